#include "UI/History/HistoryPanelController.h"

#include "Core/System/ScreenGeometry.h"
#include "Platform/KeyboardLayout.h"
#include "Platform/Linux/KeyCodeTable.h"
#include "Platform/Screens.h"
#include "UI/History/HistoryPanel.h"
#include "UI/History/HistoryView.h"
#include "UI/History/HistoryVisuals.h"
#include "UI/History/X11Focus.h"
#include "UI/Kit/KeyEvents.h"
#include "UI/Kit/PopupPanel.h"
#include "UI/Kit/TextEditingShortcuts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

namespace tekstush {

namespace {

// The program's key code of a key press: by the key's position, or, for an event made without one (a
// test's), by the keys the window handles.
std::optional<std::uint16_t> keyCodeOf(const QKeyEvent& event) {
    if (event.nativeScanCode() > 0 && event.nativeScanCode() < 256)
        if (auto code = KeyCodeTable::virtualKeyCode(static_cast<std::uint8_t>(event.nativeScanCode()))) return code;
    return keyCodeOfQtKey(event.key());
}

}  // namespace

std::shared_ptr<HistoryPanelController> HistoryPanelController::create(Dependencies dependencies) {
    std::shared_ptr<HistoryPanelController> controller(new HistoryPanelController(std::move(dependencies)));
    controller->install();
    return controller;
}

HistoryPanelController::HistoryPanelController(Dependencies dependencies)
    : d_(std::move(dependencies)), model_(HistoryPanelModel::create(d_.model)) {
    auto screens = d_.model.screens;
    auto clock = d_.model.clock;
    view_ = new HistoryView(
        model_, d_.model.main, [screens] { return screens ? screens->pointerLocation() : Point{}; },
        [clock] { return clock ? clock->now() : Date{}; });
    panel_ = std::make_unique<HistoryPanel>(view_);
    panel_->resize(static_cast<int>(HistoryPanelKeys::panelWidth), static_cast<int>(HistoryPanelKeys::panelHeight));
}

HistoryPanelController::~HistoryPanelController() = default;

void HistoryPanelController::install() {
    std::weak_ptr<HistoryPanelController> weak = weak_from_this();
    panel_->keyDownHandler = [weak](QKeyEvent& event) {
        auto self = weak.lock();
        return self && self->handleKeyDown(event);
    };
    panel_->flagsChangedHandler = [weak](Qt::KeyboardModifiers held) {
        if (auto self = weak.lock()) self->modifiersChanged(held);
    };
    panel_->onResignKey = [weak] {
        if (auto self = weak.lock()) self->hide();
    };
}

bool HistoryPanelController::isVisible() const {
    return panel_->isVisible();
}

void HistoryPanelController::setActions(HistoryPanelActions actions) {
    model_->actions = std::move(actions);
}

void HistoryPanelController::show() {
    model_->history().pruneExpired();
    model_->prepareForPresentation();
    if (d_.layout) layoutCharacters_ = d_.layout->characters(CharacterModifiers::none);

    Rect visible;
    if (auto& screens = d_.model.screens)
        if (auto screen = ScreenGeometry::screen(*screens, screens->pointerLocation())) visible = screen->visibleFrame;
    panel_->setGeometry(toQt(HistoryPanelKeys::frame(visible)));
    view_->sync();

    if (d_.focusesWindows && !panel_->isVisible()) {
        const auto active = X11Focus::activeWindow();
        if (active != static_cast<std::uint32_t>(panel_->winId())) previousWindow_ = active;
    }
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
    if (d_.focusesWindows) X11Focus::activate(static_cast<std::uint32_t>(panel_->winId()));
}

void HistoryPanelController::hide() {
    model_->finishTextEntry();
    model_->showsQuickIndexes.set(false);
    if (!panel_->isVisible()) return;
    // Closed by its own keys or buttons, the window hands the focus back; closed by a click elsewhere,
    // the focus is already where the user put it.
    const bool hadFocus = panel_->isActiveWindow();
    panel_->hide();
    if (d_.focusesWindows && hadFocus && previousWindow_) X11Focus::activate(previousWindow_);
}

bool HistoryPanelController::handleKeyDown(QKeyEvent& event) {
    const auto code = keyCodeOf(event);
    const auto modifiers = hotKeyModifiers(event.modifiers());
    std::optional<char16_t> character;
    if (code && modifiers.contains(HotKeyModifiers::ctrl))
        if (auto found = layoutCharacters_.find(*code); found != layoutCharacters_.end()) character = found->second;
    if (auto* focused = QApplication::focusWidget(); focused && focused->window() == panel_.get())
        if (TextEditingShortcuts::perform(character, modifiers, *focused)) return true;
    if (!code) return false;
    return HistoryPanelKeys::handle(*model_, {*code, modifiers, character}, [this] { hide(); });
}

void HistoryPanelController::modifiersChanged(Qt::KeyboardModifiers held) {
    HistoryPanelKeys::followModifiers(*model_, hotKeyModifiers(held));
}

}  // namespace tekstush

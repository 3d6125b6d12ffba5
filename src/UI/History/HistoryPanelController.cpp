/*
 * Shows and hides the history window and turns its key events into operations on the model.
 * create() builds the model, the view and the panel, then wires the panel's callbacks, which hold
 * the controller weakly and do nothing once it is gone. show() prepares the model and the geometry
 * before the window appears and remembers which window was active; hide() uses that to give the
 * activation back. A key press is offered to the focused widget's editing shortcuts first and to
 * the panel's own keys second.
 */
#include "UI/History/HistoryPanelController.h"

#include "Core/System/ScreenGeometry.h"
#include "Platform/KeyboardLayout.h"
#include "Platform/Screens.h"
#include "Platform/WindowSystem.h"
#include "UI/History/HistoryPanel.h"
#include "UI/History/HistoryView.h"
#include "UI/History/HistoryVisuals.h"
#include "UI/Kit/KeyEvents.h"
#include "UI/Kit/PopupPanel.h"
#include "UI/Kit/TextEditingShortcuts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

namespace tekstush {

std::shared_ptr<HistoryPanelController> HistoryPanelController::create(Dependencies dependencies) {
    // The callbacks are wired in a second step because weak_from_this() gives an empty pointer
    // until a shared_ptr owns the object, which is not yet so inside the constructor.
    std::shared_ptr<HistoryPanelController> controller(new HistoryPanelController(std::move(dependencies)));
    controller->install();
    return controller;
}

HistoryPanelController::HistoryPanelController(Dependencies dependencies)
    : d_(std::move(dependencies)), model_(HistoryPanelModel::create(d_.model)) {
    auto screens = d_.model.screens;
    auto clock = d_.model.clock;
    // The panel makes the view its child and so owns it; view_ only refers to it.
    view_ = new HistoryView(
        model_, d_.model.main, [screens] { return screens ? screens->pointerLocation() : Point{}; },
        [clock] { return clock ? clock->now() : Date{}; });
    panel_ = std::make_unique<HistoryPanel>(view_, d_.windows);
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
    // With no screen found, `visible` is still the default Rect, and frame() works from that.
    panel_->setGeometry(toQt(HistoryPanelKeys::frame(visible)));
    view_->sync();

    // Asked only while the panel is hidden and never storing the panel's own id, so calling show()
    // again keeps the window to return to.
    if (d_.windows && !panel_->isVisible()) {
        const auto active = d_.windows->activeWindow();
        if (active != static_cast<std::uint32_t>(panel_->winId())) previousWindow_ = active;
    }
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
    if (d_.windows) d_.windows->activate(static_cast<std::uint32_t>(panel_->winId()));
}

void HistoryPanelController::hide() {
    model_->finishTextEntry();
    model_->showsQuickIndexes.set(false);
    if (!panel_->isVisible()) return;
    // Closed by its own keys or buttons, the window hands the focus back; closed by a click elsewhere,
    // the focus is already where the user put it.
    const bool hadFocus = panel_->isActiveWindow();
    // Hiding ends the activation, so whether the panel had it must be read before this call.
    panel_->hide();
    if (d_.windows && hadFocus && previousWindow_) d_.windows->activate(previousWindow_);
}

bool HistoryPanelController::handleKeyDown(QKeyEvent& event) {
    // By the key's position; an event made without one (a test's) by what Qt calls the key.
    std::optional<std::uint16_t> code;
    if (d_.keyCode && event.nativeScanCode() > 0) code = d_.keyCode(event.nativeScanCode());
    if (!code) code = keyCodeOfQtKey(event.key());
    const auto modifiers = hotKeyModifiers(event.modifiers());
    // Looked up only while Ctrl is held, in the layout read at the last show(); otherwise it stays
    // empty.
    std::optional<char16_t> character;
    if (code && modifiers.contains(HotKeyModifiers::ctrl))
        if (auto found = layoutCharacters_.find(*code); found != layoutCharacters_.end()) character = found->second;
    if (auto* focused = QApplication::focusWidget(); focused && focused->window() == panel_.get())
        if (TextEditingShortcuts::perform(character, modifiers, *focused)) return true;
    // A key with no known code is reported as not handled, so it goes on to the focused field.
    if (!code) return false;
    return HistoryPanelKeys::handle(*model_, {*code, modifiers, character}, [this] { hide(); });
}

void HistoryPanelController::modifiersChanged(Qt::KeyboardModifiers held) {
    HistoryPanelKeys::followModifiers(*model_, hotKeyModifiers(held));
}

}  // namespace tekstush

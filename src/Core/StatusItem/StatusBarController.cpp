/*
 * Drives the tray item: it computes the icon's look and the menu entries from settings and state,
 * and turns a chosen entry into a settings change or a callback. The make function wires
 * everything: it gives the view its handlers, paints the icon once and then repaints when an
 * observed value changes. The menu is not observed, because it is built afresh when the view asks
 * for it. The view and the observed state are shared with the rest of the program, so the handlers
 * given to the view hold the controller weakly.
 */
#include "Core/StatusItem/StatusBarController.h"

#include "Core/Foundation/Observation.h"
#include "Core/Foundation/Text.h"

#include <utility>

namespace tekstush {

// The text order is fixed here and does not follow the bit values: a mask of 0xC0000, super and
// alt, with the character v reads "Super+Alt+V". The letter is stored in lower case and raised
// only for display.
std::u16string StatusMenuKeyEquivalent::display() const {
    std::u16string text;
    // The desktop's names in its order.
    if (modifierMask & ctrl) text += u"Ctrl+";
    if (modifierMask & super) text += u"Super+";
    if (modifierMask & alt) text += u"Alt+";
    if (modifierMask & shift) text += u"Shift+";
    return text + uppercased(std::u16string(1, character));
}

std::shared_ptr<StatusBarController> StatusBarController::make(std::shared_ptr<AppSettings> settings,
                                                               std::shared_ptr<AppState> state, Callbacks callbacks,
                                                               std::shared_ptr<StatusItemView> view,
                                                               std::shared_ptr<KeyboardLayout> keyboardLayout,
                                                               std::shared_ptr<TaskQueue> mainQueue) {
    // The constructor is private, so std::make_shared cannot reach it. The shared pointer must
    // exist before the handlers are set, since they are built from a weak pointer to it.
    std::shared_ptr<StatusBarController> controller(
        new StatusBarController(std::move(settings), std::move(state), std::move(callbacks), std::move(view),
                                std::move(keyboardLayout), std::move(mainQueue)));
    // The controller owns the view and the view keeps these handlers, so a strong pointer here
    // would make a cycle and neither would be freed. Once the controller is gone, the menu comes
    // back empty and the other two handlers do nothing.
    std::weak_ptr<StatusBarController> weak = controller;
    controller->view_->setHandlers({
        [weak] {
            auto self = weak.lock();
            return self ? self->menuNeedsUpdate() : std::vector<StatusMenuItem>{};
        },
        [weak](StatusMenuAction action) {
            if (auto self = weak.lock()) self->perform(action);
        },
        [weak] {
            if (auto self = weak.lock()) self->menuDidClose();
        },
    });
    // The first paint, so that the icon is right before anything changes.
    controller->updateIcon();
    observeContinuously<StatusBarController>(
        controller->mainQueue_, controller,
        [](StatusBarController& self) {
            // The values are read only to register them as observed, so the results are dropped.
            // This list must cover what appearance() reads, which uses peek and registers nothing:
            // a value used there but left out here would not repaint the icon when it changes.
            self.settings_->isEnabled.get();
            self.state_->isEventTapRunning.get();
            self.state_->isAccessibilityTrusted.get();
            self.state_->availableUpdateVersion.get();
        },
        [](StatusBarController& self) { self.updateIcon(); });
    return controller;
}

StatusBarController::StatusBarController(std::shared_ptr<AppSettings> settings, std::shared_ptr<AppState> state,
                                         Callbacks callbacks, std::shared_ptr<StatusItemView> view,
                                         std::shared_ptr<KeyboardLayout> keyboardLayout,
                                         std::shared_ptr<TaskQueue> mainQueue)
    : settings_(std::move(settings)),
      state_(std::move(state)),
      callbacks_(std::move(callbacks)),
      view_(std::move(view)),
      keyboardLayout_(std::move(keyboardLayout)),
      mainQueue_(std::move(mainQueue)) {}

// Working takes three things at once: the user's switch, the permission and a running event tap.
// If one is missing, the icon is drawn as disabled.
bool StatusBarController::isActive() const {
    return settings_->isEnabled.peek() && state_->isAccessibilityTrusted.peek() && state_->isEventTapRunning.peek();
}

StatusItemAppearance StatusBarController::appearance() const {
    const bool active = isActive();
    const auto& update = state_->availableUpdateVersion.peek();
    StatusItemAppearance appearance;
    // Lack of permission outranks the other states and gets its own face. With permission granted,
    // a switched-off program and a stopped tap share the resting face.
    if (!state_->isAccessibilityTrusted.peek()) {
        appearance.imageName = "CRTFaceConfused";
    } else {
        appearance.imageName = active ? "CRTFace" : "CRTFaceResting";
    }
    appearance.badged = update.has_value();
    appearance.accessibilityDescription = update ? u"Текстуш, есть обновление" : u"Текстуш";
    appearance.appearsDisabled = !active;
    // A waiting update replaces the working or resting tool tip, but leaves the face and the
    // disabled look alone, so an idle program with an update is badged and still dimmed.
    if (update) {
        appearance.toolTip = u"Доступна версия " + utf16(*update);
    } else {
        appearance.toolTip = active ? u"Текстуш на посту" : u"Текстуш отдыхает";
    }
    return appearance;
}

void StatusBarController::updateIcon() {
    // Without an item to draw on, the appearance is not even computed. Later calls ask again, so
    // an item that turns up afterwards is painted at the next change or menu close.
    if (!view_->hasButton()) return;
    view_->setAppearance(appearance());
}

std::optional<StatusMenuKeyEquivalent> StatusBarController::keyEquivalent(const std::optional<HotKey>& hotKey,
                                                                          KeyboardLayout& layout) {
    // The layout's table is keyed by 16-bit codes, so a larger code must be refused before the
    // cast: 0x10026 would wrap to 0x26 and show another key's letter.
    if (!hotKey || hotKey->keyCode > 0xFFFF) return std::nullopt;
    const auto characters = layout.characters(CharacterModifiers::none);
    const auto found = characters.find(static_cast<std::uint16_t>(hotKey->keyCode));
    if (found == characters.end()) return std::nullopt;
    const char16_t character = found->second;
    // Only the ASCII digits count as digits; other characters must pass isLetter.
    const bool digit = character >= u'0' && character <= u'9';
    if (!digit && !isLetter(character)) return std::nullopt;

    // The zero is needed because the mask defaults to ctrl; without it a hot key that has no ctrl
    // would be shown with "Ctrl+".
    StatusMenuKeyEquivalent key{character, 0};
    const HotKeyModifiers& modifiers = hotKey->modifiers;
    if (modifiers.contains(HotKeyModifiers::super)) key.modifierMask |= StatusMenuKeyEquivalent::super;
    if (modifiers.contains(HotKeyModifiers::alt)) key.modifierMask |= StatusMenuKeyEquivalent::alt;
    if (modifiers.contains(HotKeyModifiers::shift)) key.modifierMask |= StatusMenuKeyEquivalent::shift;
    if (modifiers.contains(HotKeyModifiers::ctrl)) key.modifierMask |= StatusMenuKeyEquivalent::ctrl;
    return key;
}

// Values are read with peek, since the list is a snapshot for one opening. Optional groups bring
// their own separator, so a group that is left out leaves no doubled line.
std::vector<StatusMenuItem> StatusBarController::menuNeedsUpdate() {
    std::vector<StatusMenuItem> items;
    const auto& update = state_->availableUpdateVersion.peek();
    // The update comes first, above the main switch, and is followed by its separator.
    if (update) {
        items.push_back({.title = u"Установить версию " + utf16(*update) + u"…",
                         .action = StatusMenuAction::checkForUpdates,
                         .symbolName = "arrow.down.circle.fill"});
        items.push_back(StatusMenuItem::separator());
    }
    items.push_back(
        {.title = u"Включён", .action = StatusMenuAction::toggleEnabled, .checked = settings_->isEnabled.peek()});

    const bool trusted = state_->isAccessibilityTrusted.peek();
    // At most one problem entry appears. A stopped tap is named only when permission is there;
    // otherwise the missing permission is reported instead. Both entries lead to the same settings
    // page.
    if (trusted && !state_->isEventTapRunning.peek()) {
        items.push_back(StatusMenuItem::separator());
        items.push_back({.title = u"Перехват мыши не запущен…", .action = StatusMenuAction::openPermissions});
    } else if (!trusted) {
        items.push_back(StatusMenuItem::separator());
        items.push_back({.title = u"Нужен доступ «Специальные возможности»…",
                         .action = StatusMenuAction::openPermissions,
                         .symbolName = "exclamationmark.triangle.fill"});
    }
    items.push_back(StatusMenuItem::separator());

    items.push_back({.title = u"История буфера…",
                     .action = StatusMenuAction::openHistory,
                     .symbolName = "list.clipboard",
                     .keyEquivalent = keyEquivalent(settings_->historyHotKey.peek(), *keyboardLayout_)});
    // The entry is absent, not greyed out, while the feature is switched off.
    if (settings_->screenTextEnabled.peek()) {
        items.push_back({.title = u"Текст с экрана…",
                         .action = StatusMenuAction::recognizeScreenText,
                         .symbolName = "text.viewfinder",
                         .keyEquivalent = keyEquivalent(settings_->screenTextHotKey.peek(), *keyboardLayout_)});
    }
    items.push_back(StatusMenuItem::separator());
    items.push_back({.title = u"Что я умею…", .action = StatusMenuAction::showWelcome, .symbolName = "sparkles"});
    items.push_back({.title = u"О Текстуше", .action = StatusMenuAction::showAbout, .symbolName = "info.circle"});
    items.push_back(
        {.title = u"Замолвить текстушко об ошибке…", .action = StatusMenuAction::reportBug, .symbolName = "ladybug"});
    // The keys of this entry and the next are fixed, unlike the hot keys above, which come from
    // the settings and may yield no key at all.
    items.push_back({.title = u"Настройки…",
                     .action = StatusMenuAction::openGeneralSettings,
                     .symbolName = "gearshape",
                     .keyEquivalent = StatusMenuKeyEquivalent{u',', StatusMenuKeyEquivalent::ctrl}});
    items.push_back({.title = u"Выйти из Текстуша",
                     .action = StatusMenuAction::terminate,
                     .keyEquivalent = StatusMenuKeyEquivalent{u'q', StatusMenuKeyEquivalent::ctrl}});
    return items;
}

void StatusBarController::perform(StatusMenuAction action) {
    // Calling an empty std::function throws, so a callback that was not supplied makes its entry
    // do nothing.
    auto call = [](const std::function<void()>& callback) {
        if (callback) callback();
    };
    switch (action) {
        case StatusMenuAction::toggleEnabled:
            // The icon is not touched here: isEnabled is among the observed values, so the change
            // itself brings the repaint.
            settings_->isEnabled.set(!settings_->isEnabled.peek());
            break;
        case StatusMenuAction::openPermissions:
        case StatusMenuAction::openGeneralSettings:
            if (callbacks_.onOpenSettings) callbacks_.onOpenSettings(SettingsTab::general);
            break;
        case StatusMenuAction::openHistory:
            if (callbacks_.perform) callbacks_.perform(AppCommand::showHistory);
            break;
        case StatusMenuAction::recognizeScreenText: {
            // The task waits 0.2 seconds in the queue and may outlive the controller, so it holds
            // a weak pointer and checks the callback when it runs. The call weak_from_this works
            // because make puts the controller in a shared pointer.
            std::weak_ptr<StatusBarController> weak = weak_from_this();
            mainQueue_->postAfter(screenTextDelay, [weak] {
                auto self = weak.lock();
                if (self && self->callbacks_.perform) self->callbacks_.perform(AppCommand::recognizeScreenText);
            });
            break;
        }
        case StatusMenuAction::showWelcome:
            call(callbacks_.onShowWelcome);
            break;
        case StatusMenuAction::showAbout:
            call(callbacks_.onShowAbout);
            break;
        case StatusMenuAction::reportBug:
            call(callbacks_.onReportBug);
            break;
        case StatusMenuAction::checkForUpdates:
            call(callbacks_.onCheckForUpdates);
            break;
        case StatusMenuAction::terminate:
            break;  // the view hands it to the application
    }
}

}  // namespace tekstush

/*
 * Turns the role keys of the settings into registrations in the HotKeyCenter and reports failures
 * by role in `state_->hotKeyErrors`. `start` sets up an observer and registers; later changes end
 * in `registerConfiguration`, which compares the wanted keys with `applied_` and, when they
 * differ, drops the old tokens and registers anew. Pausing and stopping clear `applied_`, so the
 * next registration is not skipped as unchanged. Handlers belong before `start`: roles without one
 * get no key, and setting handlers does not itself register anything.
 */
#include "Core/HotKeys/Control/HotKeyController.h"

#include "Core/Foundation/Observation.h"

#include <algorithm>
#include <map>
#include <string>

namespace tekstush {

namespace {

// The settings row of a role, as its page titles it.
const char* rowTitle(HotKeyRole role) {
    switch (role) {
        case HotKeyRole::paste:
            return "Вставить последнее";
        case HotKeyRole::cycler:
            return "Лента вставки";
        case HotKeyRole::history:
            return "Окно истории";
        case HotKeyRole::screenText:
            return "Текст с экрана";
        case HotKeyRole::layoutSwitch:
            return "Исправить вручную";
    }
    return "";
}

}  // namespace

HotKey HotKeyController::defaultLayoutSwitchHotKey() {
    return HotKey{37, {HotKeyModifiers::super | HotKeyModifiers::alt}};
}

std::shared_ptr<HotKeyController> HotKeyController::make(std::shared_ptr<AppSettings> settings,
                                                         std::shared_ptr<AppState> state,
                                                         std::shared_ptr<HotKeyCenter> center,
                                                         std::shared_ptr<TaskQueue> mainQueue,
                                                         LayoutSwitchHotKeyReader layoutSwitchHotKey) {
    // The private constructor rules out `make_shared`. Shared ownership is required, because
    // `start` and the press handlers call `shared_from_this` and `weak_from_this`.
    std::shared_ptr<HotKeyController> controller(new HotKeyController());
    controller->settings_ = std::move(settings);
    controller->state_ = std::move(state);
    controller->center_ = std::move(center);
    controller->mainQueue_ = std::move(mainQueue);
    // Replacing an empty reader here lets `configuration` call it without a check; calling an
    // empty std::function would throw.
    controller->layoutSwitchHotKey_ = layoutSwitchHotKey ? std::move(layoutSwitchHotKey) : [](const AppSettings&) {
        return std::optional<HotKey>(defaultLayoutSwitchHotKey());
    };
    return controller;
}

HotKeyController::Configuration HotKeyController::configuration() const {
    const AppSettings& settings = *settings_;
    Configuration configuration;
    // A role nobody handles takes no key from the other applications.
    if (handlers.paste) configuration.paste = settings.pasteHotKey();
    if (handlers.cycler) configuration.cycler = settings.cyclerHotKey();
    if (handlers.history) configuration.history = settings.historyHotKey();
    // The screen-text key is not even read while the feature is off.
    if (handlers.screenText && settings.screenTextEnabled()) configuration.screenText = settings.screenTextHotKey();
    if (handlers.layoutSwitch) configuration.layoutSwitch = layoutSwitchHotKey_(settings);
    return configuration;
}

void HotKeyController::start() {
    // A second call would otherwise add a second observer.
    if (isStarted_) return;
    isStarted_ = true;
    // The first callback runs `configuration` for its reads alone and drops the result; the second
    // one applies the change.
    observeContinuously<HotKeyController>(
        mainQueue_, shared_from_this(), [](HotKeyController& self) { (void)self.configuration(); },
        [](HotKeyController& self) { self.registerConfiguration(); });
    registerConfiguration();
}

void HotKeyController::stop() {
    // With the flag down, a settings change that arrives later registers nothing, since
    // `registerConfiguration` returns at once.
    isStarted_ = false;
    unregisterAll();
}

void HotKeyController::setPaused(bool paused) {
    // A repeated pause is ignored. A pause set before `start` holds as well: `start` then
    // registers nothing until the pause ends.
    if (paused == isPaused_) return;
    isPaused_ = paused;
    if (paused)
        unregisterAll();
    else
        registerConfiguration();
}

std::function<void()> HotKeyController::handlerFor(HotKeyRole role, const HotKey& hotKey) {
    // The handler is looked up at the press and not captured, so keys already registered follow a
    // later `setHandlers`. The pointer is weak because the controller owns the centre, which
    // stores this function: a strong one would close a cycle.
    return [weak = weak_from_this(), role, hotKey] {
        auto self = weak.lock();
        if (!self) return;
        const Handlers& h = self->handlers;
        switch (role) {
            case HotKeyRole::paste:
                if (h.paste) h.paste();
                break;
            case HotKeyRole::cycler:
                if (h.cycler) h.cycler(hotKey);
                break;
            case HotKeyRole::history:
                if (h.history) h.history();
                break;
            case HotKeyRole::screenText:
                if (h.screenText) h.screenText();
                break;
            case HotKeyRole::layoutSwitch:
                if (h.layoutSwitch) h.layoutSwitch();
                break;
        }
    };
}

void HotKeyController::registerConfiguration() {
    if (!isStarted_ || isPaused_) return;
    Configuration wanted = configuration();
    // A settings change that leaves the keys as they were does not disturb the registrations.
    if (applied_ && *applied_ == wanted) return;
    // The old keys are all released before a new one is claimed, so two roles can swap their keys
    // without colliding.
    unregisterAll();
    // This has to follow `unregisterAll`, which clears `applied_`.
    applied_ = wanted;

    std::map<HotKeyRole, std::string> errors;
    // The order sets precedence: when paste and history share a key, paste keeps it and history
    // gets the message naming paste's row.
    const std::pair<HotKeyRole, const std::optional<HotKey>*> roles[] = {
        {HotKeyRole::paste, &wanted.paste},
        {HotKeyRole::cycler, &wanted.cycler},
        {HotKeyRole::history, &wanted.history},
        {HotKeyRole::screenText, &wanted.screenText},
        {HotKeyRole::layoutSwitch, &wanted.layoutSwitch},
    };
    for (std::size_t i = 0; i < std::size(roles); ++i) {
        const auto& [role, hotKey] = roles[i];
        if (!*hotKey) continue;
        // Preferences written by hand can give two roles one key: the first keeps it, and the other says why
        // it has none instead of blaming another application.
        const auto holder =
            std::find_if(roles, roles + i, [&](const auto& earlier) { return *earlier.second == *hotKey; });
        if (holder != roles + i) {
            errors[role] = std::string("Это сочетание уже у «") + rowTitle(holder->first) + "»";
            continue;
        }
        // A failure leaves the other roles unaffected. It is not retried for the same
        // configuration, which `applied_` already holds, until a pause or stop clears that.
        auto token = center_->registerHotKey(**hotKey, handlerFor(role, **hotKey));
        if (token)
            tokens_.push_back(*token);
        else
            errors[role] = token.error().message();
    }
    // Set even when the map is empty, which removes the errors of an earlier attempt.
    state_->hotKeyErrors.set(std::move(errors));
}

void HotKeyController::unregisterAll() {
    // Only when something was registered: pausing and resuming warns once, and so does a change.
    if (applied_ && handlers.willUnregister) handlers.willUnregister();
    center_->unregisterAll(tokens_);
    tokens_.clear();
    applied_.reset();
}

}  // namespace tekstush

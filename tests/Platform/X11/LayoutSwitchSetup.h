#pragma once
// A typing session over the real X layer, as the program makes it for typing in other
// programs: the word-end fixes on, no snippets, clipboard or selection behind it.

#include "Core/App/AppState.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Typing/Control/TypingSession.h"

#include <memory>

namespace tekstush::testing {

inline std::shared_ptr<TypingSession> makeTyping(const TypingEventTap::Services& services,
                                                 const std::shared_ptr<AppSettings>& settings,
                                                 const std::shared_ptr<AppState>& state,
                                                 std::shared_ptr<TaskQueue> probeQueue,
                                                 std::shared_ptr<CapsLockSwitch> capsLock = nullptr) {
    settings->layoutSwitchEnabled.set(true);
    settings->autocorrectEnabled.set(true);
    state->isAccessibilityTrusted.set(true);
    return TypingSession::create({.settings = settings,
                                  .state = state,
                                  .tap = services,
                                  .capsLock = std::move(capsLock),
                                  .snippets = nullptr,
                                  .clipboard = {},
                                  .selection = {},
                                  .spelling = {},
                                  .isWord = {},
                                  .models = nullptr,
                                  .frequentWords = nullptr,
                                  .probeQueue = std::move(probeQueue),
                                  .beep = {}});
}

}  // namespace tekstush::testing

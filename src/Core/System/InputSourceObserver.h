#pragma once
// Calls a main-thread handler whenever a keyboard-layout notification arrives (on X11 an XKB event);
// the observation ends when the observer is released.

#include "Platform/InputSourceNotifications.h"

#include <functional>
#include <memory>

namespace tekstush {

class InputSourceObserver {
public:
    InputSourceObserver(InputSourceNotifications& notifications, InputSourceNotification name,
                        std::function<void()> handler)
        : observation_(notifications.observe(name, std::move(handler))) {}

private:
    std::unique_ptr<InputSourceNotifications::Observation> observation_;
};

}  // namespace tekstush

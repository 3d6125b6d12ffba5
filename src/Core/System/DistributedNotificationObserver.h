#pragma once
// Calls a main-thread handler whenever a keyboard-layout notification arrives; the observation ends
// when the observer is released.

#include "Platform/InputSourceNotifications.h"

#include <functional>
#include <memory>

namespace tekstush {

class DistributedNotificationObserver {
public:
    DistributedNotificationObserver(InputSourceNotifications& notifications, InputSourceNotification name,
                                    std::function<void()> handler)
        : observation_(notifications.observe(name, std::move(handler))) {}

private:
    std::unique_ptr<InputSourceNotifications::Observation> observation_;
};

}  // namespace tekstush

#pragma once
// Notifications of keyboard-layout changes: another layout was selected, or the enabled set changed.

#include <functional>
#include <memory>

namespace tekstush {

enum class InputSourceNotification { selectedKeyboardInputSourceChanged, enabledKeyboardInputSourcesChanged };

class InputSourceNotifications {
public:
    // Ends the observation when released.
    class Observation {
    public:
        virtual ~Observation() = default;
    };

    virtual ~InputSourceNotifications() = default;
    // `handler` runs on the main queue after each change, until the observation is released. Main thread.
    virtual std::unique_ptr<Observation> observe(InputSourceNotification name, std::function<void()> handler) = 0;
};

}  // namespace tekstush

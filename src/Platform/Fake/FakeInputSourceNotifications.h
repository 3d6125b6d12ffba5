#pragma once

#include "Platform/InputSourceNotifications.h"

#include <map>
#include <memory>

namespace tekstush {

// Observers in memory; the test posts the notifications.
class FakeInputSourceNotifications final : public InputSourceNotifications {
public:
    std::unique_ptr<Observation> observe(InputSourceNotification name, std::function<void()> handler) override;
    void post(InputSourceNotification name);
    std::size_t observerCount() const { return observers_->size(); }

private:
    struct Entry {
        InputSourceNotification name;
        std::function<void()> handler;
    };
    std::shared_ptr<std::map<int, Entry>> observers_ = std::make_shared<std::map<int, Entry>>();
    int nextID_ = 0;
};

}  // namespace tekstush

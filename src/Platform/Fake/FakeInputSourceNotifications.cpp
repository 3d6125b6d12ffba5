#include "Platform/Fake/FakeInputSourceNotifications.h"

#include <vector>

namespace tekstush {
namespace {

class FakeObservation final : public InputSourceNotifications::Observation {
public:
    FakeObservation(std::weak_ptr<void> observers, std::function<void()> remove)
        : observers_(std::move(observers)), remove_(std::move(remove)) {}
    ~FakeObservation() override {
        if (!observers_.expired()) remove_();
    }

private:
    std::weak_ptr<void> observers_;
    std::function<void()> remove_;
};

}  // namespace

std::unique_ptr<InputSourceNotifications::Observation> FakeInputSourceNotifications::observe(
    InputSourceNotification name, std::function<void()> handler) {
    const int id = nextID_++;
    (*observers_)[id] = {name, std::move(handler)};
    std::weak_ptr<std::map<int, Entry>> weak = observers_;
    return std::make_unique<FakeObservation>(observers_, [weak, id] {
        if (auto observers = weak.lock()) observers->erase(id);
    });
}

void FakeInputSourceNotifications::post(InputSourceNotification name) {
    std::vector<std::function<void()>> handlers;
    for (const auto& [id, entry] : *observers_)
        if (entry.name == name) handlers.push_back(entry.handler);
    for (const auto& handler : handlers) handler();
}

}  // namespace tekstush

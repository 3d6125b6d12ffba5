#include "Platform/Fake/FakeEventTaps.h"

namespace tekstush {
namespace {

class FakeTap final : public EventTap {
public:
    explicit FakeTap(std::shared_ptr<FakeEventTaps::Tap> tap) : tap_(std::move(tap)) {}
    ~FakeTap() override { invalidate(); }
    bool isEnabled() const override { return tap_->enabled && !tap_->invalidated; }
    void enable() override {
        if (!tap_->invalidated) tap_->enabled = true;
    }
    void invalidate() override {
        tap_->enabled = false;
        tap_->invalidated = true;
    }

private:
    std::shared_ptr<FakeEventTaps::Tap> tap_;
};

}  // namespace

std::unique_ptr<EventTap> FakeEventTaps::create(const EventTapOptions& options, Callback callback) {
    if (refusesTaps) return nullptr;
    auto tap = std::make_shared<Tap>(Tap{options, std::move(callback)});
    taps.push_back(tap);
    return std::make_unique<FakeTap>(tap);
}

TapDecision FakeEventTaps::send(const InputEvent& event) {
    const auto raw = static_cast<std::uint32_t>(event.type);
    TapDecision result = TapDecision::pass;
    for (const auto& tap : std::vector(taps)) {
        if (!tap->enabled || tap->invalidated) continue;
        if (raw >= 64 || !(tap->options.events & (std::uint64_t(1) << raw))) continue;
        if (tap->callback(event) == TapDecision::swallow && tap->options.active) result = TapDecision::swallow;
    }
    return result;
}

void FakeEventTaps::disableByTimeout(std::size_t index) {
    auto tap = taps.at(index);
    if (tap->invalidated) return;
    tap->enabled = false;
    InputEvent disabled;
    disabled.type = InputEventType::tapDisabledByTimeout;
    tap->callback(disabled);
}

}  // namespace tekstush

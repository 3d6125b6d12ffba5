#include "Platform/Fake/FakeKeyPoster.h"

#include <algorithm>

namespace tekstush {

bool FakeKeyPoster::post(const std::vector<SyntheticKeyEvent>& events) {
    {
        std::lock_guard lock(mutex_);
        if (!available_) return false;
        posted_.push_back(events);
        for (const auto& event : events)
            if (event.marker != 0) pending_.emplace_back(event.keyCode, event.down);
    }
    if (onPost) onPost(events);
    return true;
}

KeyPoster::Outcome FakeKeyPoster::post(const std::vector<SyntheticKeyEvent>& events,
                                       const std::function<bool()>& goAhead) {
    {
        std::lock_guard lock(mutex_);
        if (!available_) return Outcome::failed;
    }
    return KeyPoster::post(events, goAhead);
}

bool FakeKeyPoster::takeOwnEvent(std::uint16_t keyCode, bool down) {
    std::lock_guard lock(mutex_);
    const auto found = std::find(pending_.begin(), pending_.end(), std::pair{keyCode, down});
    if (found == pending_.end()) return false;
    pending_.erase(found);
    return true;
}

std::vector<std::vector<SyntheticKeyEvent>> FakeKeyPoster::posted() const {
    std::lock_guard lock(mutex_);
    return posted_;
}

std::u16string FakeKeyPoster::typedText() const {
    std::lock_guard lock(mutex_);
    std::u16string text;
    for (const auto& sequence : posted_)
        for (const auto& event : sequence)
            if (event.down) text += event.text;
    return text;
}

}  // namespace tekstush

#pragma once

#include "Platform/KeyPoster.h"

#include <functional>
#include <mutex>

namespace tekstush {

// Records what was posted; marked events are recognised once each, as the recording tells the real poster's.
class FakeKeyPoster final : public KeyPoster {
public:
    bool post(const std::vector<SyntheticKeyEvent>& events) override;
    // As the system's poster: one that cannot post fails before it asks.
    Outcome post(const std::vector<SyntheticKeyEvent>& events, const std::function<bool()>& goAhead) override;
    using KeyPoster::post;
    // Whether a key event is one posted with a marker and not recognised yet (`FakeEventTaps::ownEvents`).
    bool takeOwnEvent(std::uint16_t keyCode, bool down);

    std::vector<std::vector<SyntheticKeyEvent>> posted() const;
    // The text typed by all posted key downs, for short checks.
    std::u16string typedText() const;
    void setAvailable(bool available) { available_ = available; }
    // Called on the posting thread once the events count as posted.
    std::function<void(const std::vector<SyntheticKeyEvent>&)> onPost;

private:
    mutable std::mutex mutex_;
    std::vector<std::vector<SyntheticKeyEvent>> posted_;
    std::vector<std::pair<std::uint16_t, bool>> pending_;
    bool available_ = true;
};

}  // namespace tekstush

#pragma once
// The desktop's own touchpad settings, read only.

#include <optional>

namespace tekstush {

class TrackpadSystemSettings {
public:
    enum class Corner { bottomLeft, bottomRight };
    virtual ~TrackpadSystemSettings() = default;
    // The bottom corner where a press is the secondary (right) click; none when no touchpad clicks so.
    virtual std::optional<Corner> secondaryClickCorner() = 0;
};

}  // namespace tekstush

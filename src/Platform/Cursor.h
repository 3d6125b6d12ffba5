#pragma once
// The pointer's current cursor image, known by its theme name.

#include <optional>
#include <string>

namespace tekstush {

class CursorSource {
public:
    virtual ~CursorSource() = default;
    // The name of the cursor the pointer shows now ("xterm", "text", "left_ptr"...); none when the
    // cursor has no name or cannot be read. Main thread.
    virtual std::optional<std::string> currentCursorName() = 0;
};

}  // namespace tekstush

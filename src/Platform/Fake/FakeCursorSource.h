#pragma once

#include "Platform/Cursor.h"

namespace tekstush {

// Shows whatever cursor name the test sets.
class FakeCursorSource final : public CursorSource {
public:
    std::optional<std::string> currentCursorName() override { return name; }
    std::optional<std::string> name;
};

}  // namespace tekstush

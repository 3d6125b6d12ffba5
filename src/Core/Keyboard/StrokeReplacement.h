#pragma once
// Every retype of typed text, whatever decided it: erase these strokes, type those.

#include "Core/Keyboard/KeyStroke.h"

#include <string>
#include <vector>

namespace tekstush {

struct StrokeReplacement {
    std::vector<KeyStroke> original;     // what is erased, in typing order
    std::vector<KeyStroke> replacement;  // what is typed instead

    std::u16string originalText() const;
    std::u16string replacementText() const;

    bool operator==(const StrokeReplacement&) const = default;
};

}  // namespace tekstush

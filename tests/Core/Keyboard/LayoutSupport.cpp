/*
 * Builds the US and Russian test maps from the fake keyboard and finds the keys that type a text.
 */
#include "Core/Keyboard/LayoutSupport.h"

#include "Platform/Fake/FakeKeyboardLayout.h"

#include <stdexcept>

namespace tekstush::testing {
namespace {

KeyboardLayoutMap make(const char* id) {
    FakeKeyboardLayout keyboard = FakeKeyboardLayout::usAndRussian();
    for (const KeyboardSource& source : keyboard.sources())
        if (source.sourceID == id) return *makeLayout(keyboard, source);
    throw std::logic_error("no such fake source");
}

}  // namespace

const KeyboardLayoutMap& usLayout() {
    // Built on first use and kept, so the returned reference stays valid from test to test.
    static const KeyboardLayoutMap map = make("us");
    return map;
}

const KeyboardLayoutMap& russianLayout() {
    static const KeyboardLayoutMap map = make("ru");
    return map;
}

std::vector<TypedKey> keysFor(std::u16string_view text, const KeyboardLayoutMap& layout) {
    std::vector<TypedKey> keys;
    // A character the layout lacks arrives here as key 0 without Shift, not as an error.
    for (const KeyStroke& stroke : layout.strokes(text)) keys.push_back({stroke.keyCode, stroke.shift, false});
    return keys;
}

}  // namespace tekstush::testing

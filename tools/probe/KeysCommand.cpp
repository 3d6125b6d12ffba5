// tekstush-probe keys: the current keyboard layout's character table and the copy, cut and paste keys.

#include "Core/Foundation/Text.h"
#include "Core/System/KeyboardSimulator.h"
#include "Platform/Fake/FakeKeyboardLayout.h"
#include "probe/Probe.h"

#ifdef TEKSTUSH_HAVE_LINUX_LAYER
#include "Platform/Linux/XConnection.h"
#include "Platform/Linux/XkbKeyboardLayout.h"
#endif

#include <fmt/format.h>

#include <cstdlib>
#include <memory>

namespace TEKSTUSH_PROBE_FILE {

using namespace tekstush;

// Tabulates what key codes 0 to 127 produce under four modifier states, then prints the key codes
// resolved for copy, cut and paste. run chooses a live X layout or the built-in one and uses it
// through the same KeyboardLayout interface; cell makes each translation printable. A missing or
// empty translation becomes "-", and a control character becomes its code, so 0x1B shows as
// U+001B.
std::string cell(const std::optional<std::u16string>& text) {
    if (!text || text->empty()) return "-";
    for (char16_t unit : *text)
        if (unit < 0x20 || unit == 0x7F) return fmt::format("U+{:04X}", unsigned(unit));
    return utf8(*text);
}

int run(const std::vector<std::string>& args) {
    std::unique_ptr<KeyboardLayout> layout;
    const bool fake = !args.empty() && args[0] == "--fake";
#ifdef TEKSTUSH_HAVE_LINUX_LAYER
    // With --fake, or without DISPLAY, the pointer stays null and the built-in tables below take
    // over.
    if (!fake && std::getenv("DISPLAY")) layout = std::make_unique<XkbKeyboardLayout>(XConnection::open());
#endif
    if (!layout) {
        // The notice appears only when the fallback was not asked for.
        if (!fake) fmt::print(stderr, "no X display: showing the built-in US and Russian tables\n");
        layout = std::make_unique<FakeKeyboardLayout>(FakeKeyboardLayout::usAndRussian());
    }
    const auto sources = layout->sources();
    if (sources.empty()) {
        fmt::print(stderr, "no keyboard layout data\n");
        return 1;
    }
    // If the layout reports no current source, the first one is used and gets the "*". The list
    // was checked for emptiness above, so front() is valid.
    const auto current = layout->currentSourceID().value_or(sources.front().sourceID);
    for (const auto& source : sources)
        fmt::print("{} {} ({}, {})\n", source.sourceID == current ? "*" : " ", source.sourceID, source.localizedName,
                   source.languages.empty() ? "?" : source.languages.front());
    fmt::print("\nkey  none  shift  caps  caps+shift   [{}]\n", current);
    namespace M = KeyTranslationModifiers;
    for (std::uint16_t code = 0; code < 128; ++code) {
        const int states[] = {M::none, M::shift, M::capsLock, M::capsLock | M::shift};
        std::string row;
        bool any = false;
        for (int state : states) {
            const auto text = layout->translate(current, code, state);
            // A key is listed if at least one of the four states gives text; its other states then
            // show "-".
            any |= text && !text->empty();
            row += fmt::format("{:<8}", cell(text));
        }
        if (any) fmt::print("{:>3}  {}\n", code, row);
    }
    const auto keys = ShortcutKeyCodes::resolveForCurrentLayout(*layout);
    fmt::print("\ncopy {}  cut {}  paste {}\n", keys.copy, keys.cut, keys.paste);
    return 0;
}

const tekstush::probe::Registration registration{"keys", "[--fake]",
                                                 "print the current keyboard layout's character table", run};

}  // namespace TEKSTUSH_PROBE_FILE

// tekstush-probe hotkey-parse TEXT: reads a stored hot key as the preferences do.

#include "Core/Foundation/Text.h"
#include "Core/HotKeys/Values/HotKey.h"
#include "Platform/Fake/FakeKeyboardLayout.h"
#include "probe/Probe.h"

#include <cstdio>

namespace TEKSTUSH_PROBE_FILE {

// Parses one stored hot key and prints its parts, its validation result and its display name. Text
// that does not parse prints "none" and still returns 0, since that is an answer; only a wrong
// number of arguments returns 2. A hot key that parses but fails validation is printed in full,
// with the reason on its own line.
int run(const std::vector<std::string>& args) {
    using namespace tekstush;
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: tekstush-probe hotkey-parse TEXT\n");
        return 2;
    }
    auto hotKey = HotKey::parse(args[0]);
    if (!hotKey) {
        std::printf("none\n");
        return 0;
    }
    const char* validation = "valid";
    if (auto error = hotKey->validate())
        validation = *error == HotKeyValidationError::reservedKey ? "reservedKey" : "needsModifier";
    // Names come from the US layout: the probe reads no live keyboard.
    auto layout = FakeKeyboardLayout::usAndRussian();
    std::printf("rawValue: %s\n", hotKey->rawValue().c_str());
    std::printf("keyCode: %u\n", hotKey->keyCode);
    auto names = utf8(hotKey->modifiers.symbols());
    // Cuts the last byte of the modifier text before bracketing it, which assumes a one-byte
    // character at the end. The emptiness test also keeps size() - 1 from wrapping around.
    if (!names.empty()) names = " (" + names.substr(0, names.size() - 1) + ")";
    std::printf("modifiers: %llu%s\n", static_cast<unsigned long long>(hotKey->modifiers.rawValue), names.c_str());
    std::printf("carbonFlags: %u\n", hotKey->modifiers.carbonFlags());
    std::printf("validation: %s\n", validation);
    std::printf("name: %s\n", utf8(KeyNames::display(*hotKey, layout)).c_str());
    return 0;
}

const tekstush::probe::Registration registration{
    "hotkey-parse", "TEXT", "read a stored hot key (\"9:3\"): its parts, validation and name", run};

}  // namespace TEKSTUSH_PROBE_FILE

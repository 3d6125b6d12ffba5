// tekstush-probe transform NAME: applies a paste transform to standard input; "none" when it does not apply.
// NAME "list" prints every transform with its title.

#include "probe/Probe.h"

#include "Core/Clipboard/PasteTransform.h"
#include "Core/Foundation/Text.h"

#include <cstdio>
#include <iostream>
#include <iterator>

namespace tekstush::probe {
namespace TEKSTUSH_PROBE_FILE {

// Looks up one paste transform by name and applies it to at most 16 MiB of standard input. The
// name is resolved before any input is read, so a typing mistake fails at once.
constexpr std::size_t maxInputBytes = 16 << 20;

int run(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: tekstush-probe transform NAME|list < text\n");
        return 2;
    }
    // Checked before the name lookup, as "list" is a command of the probe and needs no input.
    if (args[0] == "list") {
        for (auto transform : PasteTransforms::allCases()) {
            if (PasteTransforms::startsGroup(transform)) std::printf("--\n");
            std::printf("%s\t%s\n", std::string(pasteTransformNames.name(transform)).c_str(),
                        utf8(PasteTransforms::title(transform)).c_str());
        }
        return 0;
    }
    auto transform = pasteTransformNames.from(args[0]);
    if (!transform) {
        std::fprintf(stderr, "unknown transform: %s (try: tekstush-probe transform list)\n", args[0].c_str());
        return 2;
    }
    std::string input;
    std::istreambuf_iterator<char> it(std::cin), end;
    // Reads at most one byte over the limit, so input of exactly the limit still passes the check
    // below.
    for (; it != end && input.size() <= maxInputBytes; ++it) input += *it;
    if (input.size() > maxInputBytes) {
        std::fprintf(stderr, "input over %zu bytes\n", maxInputBytes);
        return 2;
    }
    auto result = PasteTransforms::apply(*transform, utf16(input));
    if (!result) {
        // The exit status 1 tells this apart from a transform whose result is the text "none".
        std::printf("none\n");
        return 1;
    }
    std::string bytes = utf8(*result);
    // Written by length and without an added newline, so the output is exactly the result, zero
    // bytes included.
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    return 0;
}

const Registration registration{"transform", "NAME|list", "apply a paste transform to standard input", run};

}  // namespace TEKSTUSH_PROBE_FILE
}  // namespace tekstush::probe

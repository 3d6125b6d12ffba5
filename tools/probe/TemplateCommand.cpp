// tekstush-probe template [--clipboard TEXT] [--selection TEXT] [--input NAME=VALUE]...: renders the snippet
// template on standard input at a fixed moment (5 March 2025, 15:00 in Moscow) with UUIDs counted from 1;
// prints the text, then a line "caret: N" (characters from the end), or "none" for a plain text.

#include "probe/Probe.h"

#include "Core/Foundation/Text.h"
#include "Core/Text/SnippetTemplate.h"

#include <cstdio>
#include <iostream>
#include <iterator>

namespace tekstush::probe {
namespace TEKSTUSH_PROBE_FILE {

// Fills a template context from option pairs, then parses and renders the text of standard input
// with it. The date, the time zone and the UUID source are all fixed, so equal input and options
// can be compared between runs. The exit status is 0 for a rendered template, 1 for a text that
// does not parse as one and 2 for bad arguments or too much input.
constexpr std::size_t maxInputBytes = 1 << 20;

int usage() {
    std::fprintf(
        stderr,
        "usage: tekstush-probe template [--clipboard TEXT] [--selection TEXT] [--input NAME=VALUE]... < text\n");
    return 2;
}

int run(const std::vector<std::string>& args) {
    SnippetTemplate::Context context;
    context.date = Date::fromUnix(1741176000);
    context.timeZone = u"Europe/Moscow";
    std::uint8_t uuids = 0;
    // Holds a reference to the local counter, so the context must not be used after run returns.
    context.makeUUID = [&uuids] {
        UUID uuid;
        uuid.bytes[15] = ++uuids;
        return uuid;
    };
    // Options are read strictly in pairs, so a last option without its value is a usage error.
    for (std::size_t i = 0; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) return usage();
        const std::string& value = args[i + 1];
        if (args[i] == "--clipboard") {
            context.clipboard = utf16(value);
        } else if (args[i] == "--selection") {
            context.selection = utf16(value);
        } else if (args[i] == "--input") {
            // Split at the first "=": "a=b=c" sets a to "b=c", and "a=" sets it to an empty text.
            // A repeated name keeps the last value.
            auto equals = value.find('=');
            if (equals == std::string::npos) return usage();
            context.inputs[utf16(value.substr(0, equals))] = utf16(value.substr(equals + 1));
        } else {
            return usage();
        }
    }
    std::string input;
    std::istreambuf_iterator<char> it(std::cin), end;
    // Stops one byte past the limit, which is enough to tell too much input from exactly the limit
    // without reading the rest.
    for (; it != end && input.size() <= maxInputBytes; ++it) input += *it;
    if (input.size() > maxInputBytes) {
        std::fprintf(stderr, "input over %zu bytes\n", maxInputBytes);
        return 2;
    }
    auto parsed = SnippetTemplate::parse(utf16(input));
    if (!parsed) {
        std::printf("none\n");
        return 1;
    }
    // A missing value is only reported, on standard error; the template is still rendered and
    // standard output keeps its form.
    for (const auto& name : parsed->inputNames())
        if (!context.inputs.contains(name))
            std::fprintf(stderr, "input field without a value: %s\n", utf8(name).c_str());
    auto rendered = parsed->render(context);
    std::printf("%s\ncaret: %zu\n", utf8(rendered.text).c_str(), rendered.caretOffsetFromEnd);
    return 0;
}

const Registration registration{"template", "[--clipboard T] [--selection T] [--input NAME=VALUE]...",
                                "render a snippet template from standard input at a fixed date", run};

}  // namespace TEKSTUSH_PROBE_FILE
}  // namespace tekstush::probe

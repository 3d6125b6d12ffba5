// tekstush-probe typography: runs the typography correction over standard input.

#include "probe/Probe.h"

#include "Core/Foundation/Text.h"
#include "Core/Typography/TypographyCorrection.h"
#include "Core/Typography/TypographyRules.h"

#include <fmt/format.h>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>

namespace tekstush::probe {
namespace TEKSTUSH_PROBE_FILE {

// Checks the options first, then reads standard input, corrects it as plain text and prints either
// the corrected text or the single changes. The options reach the correction through the engine
// callback, which builds the Typography settings for the text it is handed and then overrides its
// locales and rules. Bad arguments end with status 2, input over the limit with 1.
constexpr std::size_t maxInputBytes = 1 << 20;

// Line breaks, tabs and invisible spaces written out, so that a no-break space can be told from a space.
std::string visible(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = codePointAt(text, i, &i);
        if (c == U'\n')
            out += "\\n";
        else if (c == U'\t')
            out += "\\t";
        else if (c == U'\\')
            out += "\\\\";
        else if (c < 0x20 || (c != U' ' && isWhitespace(c, WhitespaceSet::javaScript)) ||
                 (c >= 0x200B && c <= 0x200F) || c == 0x2060 || (c >= 0xE000 && c <= 0xF8FF))
            out += fmt::format("\\u{{{:X}}}", static_cast<std::uint32_t>(c));
        else {
            std::u16string one;
            appendCodePoint(one, c);
            out += utf8(one);
        }
    }
    return out;
}

std::vector<std::string> splitList(const std::string& list) {
    std::vector<std::string> out;
    std::stringstream stream(list);
    // Empty items are dropped: "a,,b," gives a and b, and an empty list gives nothing.
    for (std::string item; std::getline(stream, item, ',');)
        if (!item.empty()) out.push_back(item);
    return out;
}

int run(const std::vector<std::string>& args) {
    std::set<TypographyGroup> disabled;
    std::optional<std::string> rule;
    std::optional<TypographyLocale> locale;
    bool issues = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An option that needs a value but stands last matches no branch below and is reported as
        // an unexpected argument.
        const bool hasValue = i + 1 < args.size();
        if (arg == "--issues") {
            issues = true;
        } else if (arg == "--disable" && hasValue) {
            for (const std::string& name : splitList(args[++i])) {
                const auto group = typographyGroup(name);
                if (!group) {
                    std::fprintf(stderr, "unknown group: %s\n", name.c_str());
                    return 2;
                }
                // Groups add up over repeated --disable options, while a repeated --rule or
                // --locale keeps the last value.
                disabled.insert(*group);
            }
        } else if (arg == "--rule" && hasValue) {
            rule = args[++i];
            if (!TypographyRules::named(*rule)) {
                std::fprintf(stderr, "unknown rule: %s\n", rule->c_str());
                return 2;
            }
        } else if (arg == "--locale" && hasValue) {
            const std::string& value = args[++i];
            if (value == "ru")
                locale = TypographyLocale::russian;
            else if (value == "en-US")
                locale = TypographyLocale::english;
            else {
                std::fprintf(stderr, "unknown locale: %s (ru or en-US)\n", value.c_str());
                return 2;
            }
        } else {
            std::fprintf(stderr, "unexpected argument: %s\n", arg.c_str());
            return 2;
        }
    }

    std::string input;
    char buffer[65536];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, stdin)) {
        input.append(buffer, n);
        // Tested after each block, so the input held can pass the limit by at most one buffer
        // before the run stops.
        if (input.size() > maxInputBytes) {
            std::fprintf(stderr, "input longer than %zu bytes\n", maxInputBytes);
            return 1;
        }
    }

    // Captures the options by reference, so it is valid only while run is active.
    const auto engine = [&](std::u16string_view core) {
        Typography typography = TypographyCorrection::typography(core, disabled);
        if (locale) {
            const auto other =
                *locale == TypographyLocale::russian ? TypographyLocale::english : TypographyLocale::russian;
            // The chosen locale goes first and the other one stays as the second. Without --locale
            // the locales that typography() set for the text are kept.
            typography.locales = {*locale, other};
        }
        // Replaces the whole set, so the named rule is the only one left in it.
        if (rule) typography.enabledRules = {*rule};
        return typography;
    };
    const TextCorrection correction = TypographyCorrection::correctionUsing(RichText::plainText(utf16(input)), engine);
    if (issues) {
        // Each line gives the location, the length, the word and its first suggestion, so 5+3 is a
        // change of three units at 5. An issue without suggestions shows an empty replacement.
        for (const TextIssue& issue : correction.issues)
            std::printf("%td+%td: \"%s\" → \"%s\"\n", issue.range.location, issue.range.length,
                        visible(issue.word).c_str(),
                        visible(issue.suggestions.empty() ? u"" : issue.suggestions.front()).c_str());
    } else {
        const std::string out = utf8(correction.corrected().string);
        // No newline is added, so text that needs no correction comes out without an extra line.
        std::fwrite(out.data(), 1, out.size(), stdout);
    }
    return 0;
}

const Registration registration{"typography", "[--disable GROUP,...] [--rule NAME] [--locale ru|en-US] [--issues]",
                                "typograph standard input; --issues lists the proposed changes", run};

}  // namespace TEKSTUSH_PROBE_FILE
}  // namespace tekstush::probe

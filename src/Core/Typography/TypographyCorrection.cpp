/*
 * Turns the work of the typography engine into single corrections a user can weigh one by one. The
 * text is trimmed, typographed, passed through restoreYo when there is one, and compared with the
 * trimmed original; each difference becomes an issue with one suggestion. correction builds an
 * engine to suit the text, while correctionUsing takes the engine from its caller and does the
 * rest for both.
 */
#include "Core/Typography/TypographyCorrection.h"

#include "Core/Foundation/Text.h"
#include "Core/Text/TextDiff.h"
#include "Core/Typography/TypographyRules.h"

namespace tekstush::TypographyCorrection {

const std::vector<JSRegex>& safeTags() {
    // The fenced block comes first, since the single backtick pattern would otherwise match inside
    // its fences. Inline code has to end on the line where it began.
    static const std::vector<JSRegex> patterns{
        JSRegex(u"```[^]*?```", "g"),
        JSRegex(u"`[^`\\n]+`", "g"),
        JSRegex(u"[\\w.+-]+@[\\w-]+(?:\\.[\\w-]+)+", "g"),
    };
    return patterns;
}

Typography typography(std::u16string_view text, const std::set<TypographyGroup>& disabledGroups) {
    Typography engine(typographyLocales(text));
    for (const JSRegex& pattern : safeTags()) engine.ownTags.push_back(pattern);
    for (TypographyGroup group : disabledGroups) {
        // The name pattern "*/<group>/*" read as a regular expression over rule names.
        std::u16string namePattern = u"*/" + utf16(rawValue(group)) + u"/*";
        // For the group "nbsp" this gives ".*\/nbsp\/.*"; the slashes keep it from matching a mere
        // piece of a longer name. The group's name goes in unescaped, so it must hold no pattern
        // characters.
        std::u16string expression;
        for (char16_t c : namePattern) {
            if (c == u'/')
                expression += u"\\/";
            else if (c == u'*')
                expression += u".*";
            else
                expression += c;
        }
        const JSRegex matcher(expression);
        for (const TypographyRule& rule : TypographyRules::all())
            if (matcher.test(utf16(rule.name))) engine.enabledRules.erase(std::string(rule.name));
    }
    return engine;
}

TextCorrection correction(const RichText& text, const std::set<TypographyGroup>& disabledGroups,
                          const YoRestorer& restoreYo) {
    return correctionUsing(
        text, [&](std::u16string_view core) { return typography(core, disabledGroups); }, restoreYo);
}

TextCorrection correctionUsing(const RichText& text, const std::function<Typography(std::u16string_view core)>& engine,
                               const YoRestorer& restoreYo) {
    TextCorrection result{text};
    const std::u16string_view plain = text.string;
    const std::u16string_view core = trimmed(plain, WhitespaceSet::javaScript);
    if (core.empty()) return result;
    // core is a view into plain, so the difference of the pointers is the number of units trimmed
    // in front.
    const auto leading = static_cast<std::ptrdiff_t>(core.data() - plain.data());

    const Typography made = engine(core);
    std::u16string typographed = made.execute(core);
    // Code, addresses and markup keep their letters as written.
    if (restoreYo) typographed = made.outsideSafeTags(typographed, restoreYo);

    for (const TextDiff::Hunk& hunk : TextDiff::hunks(core, typographed)) {
        TextIssue issue;
        // Hunks count from the start of core: with two leading spaces, a hunk at 0 becomes an
        // issue at 2.
        issue.range = {hunk.oldRange.location + leading, hunk.oldRange.length};
        issue.word = std::u16string(core.substr(static_cast<std::size_t>(hunk.oldRange.location),
                                                static_cast<std::size_t>(hunk.oldRange.length)));
        issue.suggestions = {typographed.substr(static_cast<std::size_t>(hunk.newRange.location),
                                                static_cast<std::size_t>(hunk.newRange.length))};
        result.issues.push_back(std::move(issue));
    }
    // One choice for each issue, so it waits until their number is final.
    result.choices.assign(result.issues.size(), 0);
    return result;
}

}  // namespace tekstush::TypographyCorrection

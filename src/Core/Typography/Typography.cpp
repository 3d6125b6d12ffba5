/*
 * Runs a text through a table of typography rules while the fragments no rule may touch are
 * swapped for short labels. In execute the groups are hidden in the order own, html, url and shown
 * in the reverse order, because a fragment hidden later may hold labels of a group hidden earlier.
 * Between the two, the text is cut into parts that go through the middle queues one after another.
 * One TypographyContext carries the text, the label maps and the label counter through the whole
 * run. outsideSafeTags puts the same hiding around a single change supplied by the caller.
 */
#include "Core/Typography/Typography.h"

#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"
#include "Core/Typography/TypographyRules.h"

#include <algorithm>
#include <cassert>
#include <exception>
#include <iterator>
#include <optional>
#include <span>

namespace tekstush {

namespace {

// A private use code point, to which Unicode assigns no character, so ordinary prose has no reason
// to hold it.
constexpr char16_t labelEdge = 0xF000;
// Marks the edge where a part was cut from its neighbour, so a rule sees that the text does not
// really begin or end there.
constexpr char16_t partSeparator = 0xF001;

// One sign is enough: "a <b" counts as HTML, while "a < b" does not, since a space follows the
// bracket.
const JSRegex& htmlDetection() {
    static const JSRegex regex(u"(<\\/?[a-z]|<!|&[lg]t;)", "i");
    return regex;
}

// The optional "\n" makes a "\r\n" pair one match, so it turns into one line end and not two.
const JSRegex& lineEnds() {
    static const JSRegex regex(u"\\r\\n?", "g");
    return regex;
}

const JSRegex& partSeparators() {
    static const JSRegex regex(std::u16string(1, partSeparator), "g");
    return regex;
}

// Elements that are typographed apart from the rest.
constexpr std::u16string_view separateElements[] = {u"title", u"p",  u"h1", u"h2",     u"h3",
                                                    u"h4",    u"h5", u"h6", u"select", u"legend"};
// Elements no rule may touch, hidden whole in this order.
constexpr std::u16string_view untouchedElements[] = {u"code", u"kbd",    u"object", u"pre",
                                                     u"samp", u"script", u"style",  u"var"};

// Where the first "<" followed by one of the names (ASCII case ignored) stands, or npos.
std::size_t firstOpening(std::u16string_view text, std::span<const std::u16string_view> names) {
    // Only the text is folded, so the names must be given in lower case. What follows the name is
    // not looked at: "<param" counts as an opening of "p". That suits a quick first look, and
    // elementSpans checks the next character itself.
    const auto opensName = [&](std::size_t at) {
        return std::ranges::any_of(names, [&](std::u16string_view name) {
            if (text.size() - at - 1 < name.size()) return false;
            for (std::size_t i = 0; i < name.size(); ++i) {
                char16_t c = text[at + 1 + i];
                if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
                if (c != name[i]) return false;
            }
            return true;
        });
    };
    std::size_t opening = text.find(u'<');
    while (opening != std::u16string_view::npos && !opensName(opening)) opening = text.find(u'<', opening + 1);
    return opening;
}

// Where each element `<name>…</name>` or `<name attributes>…</name>` of the names stands (ASCII case
// ignored), leftmost first and never overlapping, as the lazy pattern /<(name)(\s[^>]*?)?>[^]*?<\/\1>/gi
// finds them, in linear time: the next ">" and each name's next closing tag are looked up once and
// remembered, so openings that are never closed do not send the search to the end of the text each time.
std::vector<std::pair<std::size_t, std::size_t>> elementSpans(std::u16string_view text,
                                                              std::span<const std::u16string_view> names) {
    // Most texts open none of the elements: they are not folded at all.
    if (firstOpening(text, names) == std::u16string_view::npos) return {};
    // Folding ASCII letters one for one keeps the length, so offsets found in the folded copy hold
    // for the original text too.
    std::u16string lower(text);
    for (char16_t& c : lower)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    const std::u16string_view folded = lower;
    constexpr std::size_t notFound = std::u16string_view::npos;
    // The searches go forward only; a cached answer at or past `from` is still the first one.
    struct Search {
        std::size_t from = notFound, at = notFound;
    };
    const auto find = [&](Search& search, std::u16string_view what, std::size_t from) {
        // Searches anew only when the remembered answer cannot serve. After a search from 10 that
        // found 50, a question from 30 is answered with 50 at once, and one from 60 searches
        // again. A search from 10 that found nothing settles every later start.
        if (search.from == notFound || from < search.from || (search.at != notFound && search.at < from)) {
            search.at = folded.find(what, from);
            search.from = from;
        }
        return search.at;
    };
    Search greater;
    // One memory per name, under the same index as the name and its closing tag.
    std::vector<Search> closings(names.size());
    std::vector<std::u16string> closingTags;
    for (std::u16string_view name : names) closingTags.push_back(u"</" + std::u16string(name) + u">");
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    for (std::size_t at = folded.find(u'<'); at != notFound; at = folded.find(u'<', at)) {
        std::size_t end = notFound;
        for (std::size_t name = 0; name < names.size() && end == notFound; ++name) {
            const std::size_t after = at + 1 + names[name].size();
            // A character must follow the name, and it has to be ">" or white space. This keeps
            // "<pre>" from being taken for "p", as an "r" stands where the tag should end.
            if (after >= folded.size() || folded.substr(at + 1, names[name].size()) != names[name]) continue;
            std::size_t openingEnd = notFound;
            if (folded[after] == u'>')
                openingEnd = after + 1;
            else if (isWhitespace(folded[after], WhitespaceSet::javaScript))
                if (const std::size_t found = find(greater, u">", after + 1); found != notFound) openingEnd = found + 1;
            if (openingEnd == notFound) continue;
            // The first closing tag after the opening ends the element, nested openings of the
            // same name notwithstanding: in "<p>a<p>b</p>c</p>" the opening ends at 3, the closing
            // tag is found at 8 and the span is 0 to 12.
            if (const std::size_t close = find(closings[name], closingTags[name], openingEnd); close != notFound)
                end = close + closingTags[name].size();
        }
        // An opening that is never closed is passed by one character only, so elements after it
        // are still found.
        if (end == notFound) {
            ++at;
            continue;
        }
        spans.emplace_back(at, end);
        // Going on behind the element keeps the spans from overlapping and leaves out whatever is
        // nested inside.
        at = end;
    }
    return spans;
}

bool isAsciiDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Where the first label (U+F000 "tf" <digits> U+F000) at or after `from` begins and ends. Looked for by hand:
// a run shows labels for every part and group, where an expression search cost more than most rules.
std::optional<std::pair<std::size_t, std::size_t>> nextLabelSpan(std::u16string_view text, std::size_t from) {
    for (std::size_t at = text.find(labelEdge, from); at != std::u16string_view::npos;
         at = text.find(labelEdge, at + 1)) {
        if (text.substr(at + 1, 2) != u"tf") continue;
        std::size_t end = at + 3;
        while (end < text.size() && isAsciiDigit(text[end])) ++end;
        // At least one digit and the closing edge are required. For U+F000 "tf12" U+F000 at offset
        // 0, end moves from 3 to 5 and the span returned is 0 to 6, its end exclusive.
        if (end == at + 3 || end == text.size() || text[end] != labelEdge) continue;
        return std::pair{at, end + 1};
    }
    return std::nullopt;
}

// Whether the text holds the start of a label: U+F000 "tf" and a digit.
bool hasLabelStart(std::u16string_view text) {
    // Asks for less than nextLabelSpan, as the closing edge is not checked; show uses it to skip a
    // pass over a text without labels.
    for (std::size_t at = text.find(labelEdge); at != std::u16string_view::npos; at = text.find(labelEdge, at + 1))
        if (text.substr(at + 1, 2) == u"tf" && at + 3 < text.size() && isAsciiDigit(text[at + 3])) return true;
    return false;
}

// The order matters: a whole escaped tag is taken before a lone "&lt;" or "&gt;", which would
// otherwise break "&lt;b&gt;" up and leave the "b" open to the rules.
const std::vector<JSRegex>& htmlTagPatterns() {
    static const std::vector<JSRegex> patterns{
        JSRegex(u"<\\/?[a-z][^]*?>", "gi"),
        JSRegex(u"&lt;\\/?[a-z][^]*?&gt;", "gi"),
        JSRegex(u"&[gl]t;", "gi"),
    };
    return patterns;
}

bool isTagCutCharacter(char16_t c) {
    return c == u'<' || c == u'>' || isWhitespace(c, WhitespaceSet::javaScript);
}

}  // namespace

std::string_view rawValue(TypographyLocale locale) {
    return locale == TypographyLocale::russian ? "ru" : "en-US";
}

// "ё" is named on its own because its code point lies outside the run from "а" to "я". Both ranges
// are lower case, so a pattern has to ignore case to match capitals.
std::u16string_view letterRange(TypographyLocale locale) {
    return locale == TypographyLocale::russian ? u"а-яё" : u"a-z";
}

std::vector<TypographyLocale> typographyLocales(std::u16string_view text) {
    std::size_t cyrillic = 0, latin = 0;
    for (std::size_t i = 0; i < text.size();) {
        // The call moves i past the code point it read; the loop has no other step.
        const char32_t c = codePointAt(text, i, &i);
        if (c >= 0x0400 && c <= 0x04FF)
            ++cyrillic;
        else if ((c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'))
            ++latin;
    }
    // A tie goes to Russian, and the first condition keeps a text without letters from counting as
    // one. "Привет, world" has six Cyrillic letters against five Latin ones and is Russian.
    if (cyrillic > 0 && cyrillic >= latin) return {TypographyLocale::russian, TypographyLocale::english};
    return {TypographyLocale::english, TypographyLocale::russian};
}

std::string_view rawValue(TypographyQueue queue) {
    // There is no default branch, so a compiler that checks switches over enumerations can report
    // a queue added without a name.
    switch (queue) {
        case TypographyQueue::start:
            return "start";
        case TypographyQueue::hideSafeTagsOwn:
            return "hideSafeTagsOwn";
        case TypographyQueue::hideSafeTagsHTML:
            return "hideSafeTagsHTML";
        case TypographyQueue::hideSafeTagsURL:
            return "hideSafeTagsURL";
        case TypographyQueue::hideSafeTags:
            return "hideSafeTags";
        case TypographyQueue::utf:
            return "utf";
        case TypographyQueue::default_:
            return "default";
        case TypographyQueue::htmlEntities:
            return "htmlEntities";
        case TypographyQueue::showSafeTagsURL:
            return "showSafeTagsURL";
        case TypographyQueue::showSafeTagsHTML:
            return "showSafeTagsHTML";
        case TypographyQueue::showSafeTagsOwn:
            return "showSafeTagsOwn";
        case TypographyQueue::end:
            return "end";
    }
    return {};
}

std::string_view TypographyRule::locale() const {
    // Without a slash, find gives npos and the whole name is returned.
    return name.substr(0, name.find('/'));
}

std::string_view TypographyRule::group() const {
    const auto first = name.find('/');
    if (first == std::string_view::npos) return {};
    const auto second = name.find('/', first + 1);
    // In "ru/nbsp/abbr" the slashes stand at 2 and 7, so four characters from 3 on are taken:
    // "nbsp". With one slash the group runs to the end of the name.
    return name.substr(first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
}

// Safe tags

const std::vector<JSRegex>& TypographySafeTags::htmlTags() {
    // The lazy "[^]*?" crosses line ends and stops at the first closing mark, so two comments in
    // one text stay two fragments.
    static const std::vector<JSRegex> patterns = [] {
        std::vector<JSRegex> out{
            JSRegex(u"<!--[^]*?-->", "gi"),
            JSRegex(u"<!ENTITY[^]*?>", "gi"),
            JSRegex(u"<!DOCTYPE[^]*?>", "gi"),
            JSRegex(u"<\\?xml[^]*?\\?>", "gi"),
            JSRegex(u"<!\\[CDATA\\[[^]*?\\]\\]>", "gi"),
        };
        return out;
    }();
    return patterns;
}

const JSRegex& TypographySafeTags::url() {
    static const JSRegex regex(u"(https?|file|ftp)://([a-zA-Z0-9/+-=%&:_.~?]+[a-zA-Z0-9#+]*)", "g");
    return regex;
}

const std::vector<std::u16string_view>& TypographySafeTags::inlineElements() {
    static const std::vector<std::u16string_view> names{
        u"a",     u"abbr",   u"acronym", u"b",   u"bdo",      u"big",    u"br",     u"button",
        u"cite",  u"code",   u"dfn",     u"em",  u"i",        u"img",    u"input",  u"kbd",
        u"label", u"map",    u"object",  u"q",   u"samp",     u"script", u"select", u"small",
        u"span",  u"strong", u"sub",     u"sup", u"textarea", u"time",   u"tt",     u"var"};
    return names;
}

std::optional<TypographySafeTags::Tag> TypographySafeTags::tag(std::u16string_view label) const {
    // The groups share one counter, so a label made by pasteLabel stands in one map at most and
    // the order of the search does not change the answer.
    for (Group group : {Group::own, Group::html, Group::url}) {
        const auto& map = hidden[static_cast<std::size_t>(group)];
        if (auto it = map.find(std::u16string(label)); it != map.end()) return Tag{group, it->second};
    }
    return std::nullopt;
}

std::u16string TypographySafeTags::prevLabel(std::u16string_view text, std::size_t p) {
    if (p < 1 || text.empty()) return {};
    // The search starts just below p, so an edge at p itself is not taken for the opening one. In
    // "a" U+F000 "tf1" U+F000 with p = 5, the closing edge, it finds the opening edge at 1 and
    // returns the whole label.
    const std::size_t limit = std::min(p, text.size());
    for (std::size_t i = limit; i-- > 0;) {
        if (text[i] == labelEdge) {
            const std::size_t stop = p >= text.size() - 1 ? text.size() : p + 1;
            return std::u16string(text.substr(i, stop - i));
        }
    }
    return {};
}

std::u16string TypographySafeTags::nextLabel(std::u16string_view text, std::size_t a) {
    // Starting behind a lets a stand on the opening edge of a label: the search then stops at the
    // closing edge and the whole label is returned.
    for (std::size_t i = a + 1; i < text.size(); ++i)
        if (text[i] == labelEdge) return std::u16string(text.substr(a, i - a + 1));
    return {};
}

std::optional<TypographySafeTags::TagInfo> TypographySafeTags::info(const std::optional<Tag>& tag) {
    if (!tag) return std::nullopt;
    const auto& [group, fragment] = *tag;
    switch (group) {
        case Group::own:
            return TagInfo{Group::own, std::nullopt, false, false};
        case Group::url:
            return TagInfo{Group::url, std::nullopt, true, false};
        case Group::html: {
            // The second piece when the fragment is cut at every "<", ">" and white space, empty pieces counted.
            std::optional<std::u16string> name;
            std::size_t piece = 0, start = 0;
            // The end of the fragment counts as a cut too, hence the "<=". In "<a href>" the cut
            // at 0 closes the empty piece 0 and the cut at 2 closes piece 1, the name "a".
            for (std::size_t i = 0; i <= fragment.size(); ++i) {
                if (i < fragment.size() && !isTagCutCharacter(fragment[i])) continue;
                if (piece == 1) {
                    name = fragment.substr(start, i - start);
                    break;
                }
                ++piece;
                start = i + 1;
            }
            const auto& inlines = inlineElements();
            // A fragment without any cut, such as "&lt;b&gt;", is all piece 0: it has no name and
            // is not inline.
            const bool isInline = name && std::find(inlines.begin(), inlines.end(), *name) != inlines.end();
            return TagInfo{Group::html, name, isInline, fragment.starts_with(u"</")};
        }
    }
    return std::nullopt;
}

std::u16string TypographySafeTags::pasteLabel(Group group, std::u16string fragment) {
    std::u16string label(1, labelEdge);
    label += u"tf";
    // The counter is never set back during a run, so labels stay distinct across groups and parts.
    // The closing edge keeps label 1 from being found inside label 12.
    label += utf16(std::to_string(counter));
    label += labelEdge;
    hidden[static_cast<std::size_t>(group)][label] = std::move(fragment);
    ++counter;
    return label;
}

void TypographySafeTags::hide(TypographyContext& context, Group group) {
    // Forgets the group's earlier fragments, so their labels must be shown before the group is
    // hidden again. For html this also means that hide has to come before hideHTMLTags, which adds
    // to the same map.
    hidden[static_cast<std::size_t>(group)].clear();
    // Each pattern works on what the one before it left, so a fragment may hold labels of its own
    // group; show undoes this with repeated passes.
    auto apply = [&](const JSRegex& pattern) {
        context.text = pattern.replace(
            context.text, [&](const JSRegex::Match& m) { return pasteLabel(group, std::u16string(m.text())); });
    };
    switch (group) {
        case Group::own:
            for (const JSRegex& pattern : ownTags) apply(pattern);
            break;
        case Group::html:
            for (const JSRegex& pattern : htmlTags()) apply(pattern);
            // One look for all of them first: most texts hold none.
            if (firstOpening(context.text, untouchedElements) == std::u16string::npos) break;
            // One element after another, each over the text with the earlier ones already hidden:
            // a "code" inside a "pre" becomes a label first, and the "pre" fragment then holds
            // that label.
            for (const std::u16string_view& element : untouchedElements) {
                std::u16string hiddenText;
                std::size_t position = 0;
                // The spans are offsets into context.text, which therefore stays unchanged until
                // the new text is complete.
                for (const auto& [start, end] : elementSpans(context.text, std::span(&element, 1))) {
                    hiddenText.append(context.text, position, start - position);
                    hiddenText += pasteLabel(group, context.text.substr(start, end - start));
                    position = end;
                }
                hiddenText.append(context.text, position);
                context.text = std::move(hiddenText);
            }
            break;
        case Group::url:
            apply(url());
            break;
    }
}

void TypographySafeTags::hideHTMLTags(TypographyContext& context) {
    // Does not clear the html map: it runs once for each part, while the fragments of all parts
    // are shown together after the last one.
    if (!context.isHTML) return;
    for (const JSRegex& pattern : htmlTagPatterns())
        context.text = pattern.replace(
            context.text, [&](const JSRegex::Match& m) { return pasteLabel(Group::html, std::u16string(m.text())); });
}

// The number of passes show may make. For html the untouched elements count one each, because hide
// looks for them one by one and each may wrap a label left by those before it.
std::size_t TypographySafeTags::patternCount(Group group) const {
    switch (group) {
        case Group::own:
            return ownTags.size();
        case Group::html:
            return htmlTags().size() + std::size(untouchedElements);
        case Group::url:
            return 1;
    }
    return 0;
}

void TypographySafeTags::show(TypographyContext& context, Group group) {
    const auto& map = hidden[static_cast<std::size_t>(group)];
    const std::size_t passes = patternCount(group);
    // A pass does not look inside the fragments it has just put back, so labels within them wait
    // for the next one. With "<pre><code>x</code></pre>" the first pass restores the "pre" and the
    // second the "code" within it.
    for (std::size_t pass = 0; pass < passes && hasLabelStart(context.text); ++pass) {
        // A view into context.text, valid until the assignment at the end of the pass; the new
        // text is therefore built apart.
        const std::u16string_view text = context.text;
        std::u16string shown;
        std::size_t position = 0;
        bool any = false;
        for (auto span = nextLabelSpan(text, 0); span; span = nextLabelSpan(text, span->second)) {
            if (position == 0) shown.reserve(text.size());
            shown.append(text.substr(position, span->first - position));
            const std::u16string label(text.substr(span->first, span->second - span->first));
            const auto it = map.find(label);
            any = any || it != map.end();
            // A label of another group is copied as it stands, to be resolved when that group is
            // shown.
            shown += it != map.end() ? it->second : label;
            position = span->second;
        }
        // Labels of other groups only: every further pass would find the same.
        if (!any) break;
        shown.append(text.substr(position));
        context.text = std::move(shown);
    }
}

// Context and engine

std::u16string TypographyContext::chars() const {
    std::u16string out;
    for (TypographyLocale locale : locales) out += letterRange(locale);
    return out;
}

const JSRegex& Typography::htmlEntity() {
    // The closing semicolon is required and a named entity needs at least two characters, so
    // "AT&T" is left alone.
    static const JSRegex regex(u"&(?:#\\d{1,6}|#x[\\da-f]{1,6}|[a-z\\d]{2,31});", "gi");
    return regex;
}

Typography::Typography(std::vector<TypographyLocale> locales)
    : Typography(std::move(locales), TypographyRules::byQueue()) {}

Typography::Typography(std::vector<TypographyLocale> locales_, const TypographyRulesByQueue& rules)
    : locales(std::move(locales_)), ownTags{htmlEntity()}, rules_(&rules) {
    assert(!locales.empty());
    // Takes over where NDEBUG removes the assert, because runRules reads the first locale and
    // needs one to be there.
    if (locales.empty()) locales = {TypographyLocale::russian, TypographyLocale::english};
    for (const auto& [queue, list] : rules)
        for (const TypographyRule& rule : list)
            if (rule.isEnabledByDefault) enabledRules.emplace(rule.name);
}

// The result points into the rule table, which must not change while a run uses it. Within a queue
// the rules keep the order of the table.
Typography::RunRules Typography::runRules() const {
    RunRules out;
    const std::string_view primary = rawValue(locales.front());
    for (const auto& [queue, list] : *rules_)
        for (const TypographyRule& rule : list) {
            const std::string_view locale = rule.locale();
            // Only the primary locale chooses rules: with Russian first, no "en-US" rule runs. The
            // second locale still reaches the rules through the context.
            if (locale != "common" && locale != primary) continue;
            if (!enabledRules.contains(std::string(rule.name))) continue;
            out[static_cast<std::size_t>(queue)].push_back(&rule);
        }
    return out;
}

bool Typography::run(const RunRules& rules, TypographyQueue queue, TypographyContext& context) {
    bool whole = true;
    for (const TypographyRule* rule : rules[static_cast<std::size_t>(queue)]) {
        // A rule that fails is skipped and the others still run; one that took the text over may have lost it.
        try {
            // A handler reads the text by reference and the assignment happens only after it
            // returns, so a throw leaves the text as it was before the rule. A taking rule has the
            // text moved into it, and a throw may leave nothing to go back to.
            context.text = rule->taking != nullptr ? rule->taking(std::move(context.text), context)
                                                   : rule->handler(context.text, context);
        } catch (const std::exception& error) {
            Log::app.error("Typography rule {} failed: {}", rule->name, error.what());
            if (rule->taking != nullptr) whole = false;
        }
    }
    return whole;
}

std::vector<std::u16string> Typography::splitBySeparateParts(const TypographyContext& context) {
    // Text without markup is one part, with no separators.
    if (!context.isHTML) return {context.text};
    const std::u16string_view text = context.text;
    const std::u16string separator(1, partSeparator);
    std::vector<std::u16string> parts;
    std::size_t position = 0;
    // Comments and untouched elements are labels by now, so a "<p>" inside a comment does not cut
    // the text.
    const auto found = elementSpans(text, separateElements);
    for (const auto& [start, end] : found) {
        if (start != position) {
            // Only sides that were cut get a separator, and the elements themselves get none.
            // "a<p>b</p>c" gives "a" with a separator behind it, "<p>b</p>", and "c" with one in
            // front. Between two adjoining elements there is no part at all.
            std::u16string part = position == 0 ? std::u16string() : separator;
            part += text.substr(position, start - position);
            part += separator;
            parts.push_back(std::move(part));
        }
        parts.emplace_back(text.substr(start, end - start));
        position = end;
    }
    if (found.empty())
        parts.emplace_back(text);
    else
        parts.push_back(separator + std::u16string(text.substr(position)));
    return parts;
}

TypographyContext Typography::contextFor(std::u16string_view text) const {
    TypographyContext context;
    context.text = std::u16string(text);
    context.locales = locales;
    context.safeTags.ownTags = ownTags;
    // Judged on the text before anything is hidden, while "&lt;" and comments can still be seen.
    context.isHTML = htmlDetection().test(context.text);
    return context;
}

std::u16string Typography::execute(std::u16string_view text) const {
    if (text.empty()) return {};
    using Group = TypographySafeTags::Group;
    const JSRegex::ReuseScope reuse;
    // The rules that run, chosen once: every part of the text runs the same ones.
    const RunRules rules = runRules();
    TypographyContext context = contextFor(text);
    TypographySafeTags& safeTags = context.safeTags;

    // Done before any rule runs, so rules need to know one line end only; the result keeps "\n"
    // where the input had "\r\n".
    context.text = lineEnds().replace(std::move(context.text), u"\n");
    bool whole = true;
    // The compound assignment evaluates the call even when whole is already false, so the later
    // queues run after a failure as well.
    whole &= run(rules, TypographyQueue::start, context);
    safeTags.hide(context, Group::own);
    whole &= run(rules, TypographyQueue::hideSafeTagsOwn, context);
    safeTags.hide(context, Group::html);
    whole &= run(rules, TypographyQueue::hideSafeTagsHTML, context);

    // The loop sets isHTML for each part, so the value for the whole text is kept for the stages
    // after it.
    const bool wasHTML = context.isHTML;
    std::u16string joined;
    for (std::u16string& part : splitBySeparateParts(context)) {
        context.text = std::move(part);
        // A stretch of plain text between two elements is judged for itself, and hideHTMLTags then
        // passes it by.
        context.isHTML = htmlDetection().test(context.text);
        safeTags.hideHTMLTags(context);
        // Links come after the tags so that an address in an attribute stays inside the tag's
        // fragment. Hidden earlier, it would leave a url label there, which would come to light
        // only after the url group had been shown.
        safeTags.hide(context, Group::url);
        for (TypographyQueue queue : {TypographyQueue::hideSafeTagsURL, TypographyQueue::hideSafeTags,
                                      TypographyQueue::utf, TypographyQueue::default_, TypographyQueue::htmlEntities})
            whole &= run(rules, queue, context);
        // Has to happen within the loop, because hiding the links of the next part clears the url
        // map.
        safeTags.show(context, Group::url);
        whole &= run(rules, TypographyQueue::showSafeTagsURL, context);
        joined += partSeparators().replace(std::move(context.text), u"");
    }
    context.text = std::move(joined);
    context.isHTML = wasHTML;

    // html before own: a tag may hold the label of an entity from one of its attributes, which can
    // be resolved only once the tag is back.
    safeTags.show(context, Group::html);
    whole &= run(rules, TypographyQueue::showSafeTagsHTML, context);
    safeTags.show(context, Group::own);
    whole &= run(rules, TypographyQueue::showSafeTagsOwn, context);
    whole &= run(rules, TypographyQueue::end, context);
    // A text a failing rule may have cut short would replace the user's: theirs stays as it was.
    if (!whole) return std::u16string(text);
    // A member of a local object is not moved by itself on return; the explicit move spares a
    // copy.
    return std::move(context.text);
}

std::u16string Typography::outsideSafeTags(std::u16string_view text,
                                           const std::function<std::u16string(const std::u16string&)>& change) const {
    using Group = TypographySafeTags::Group;
    const JSRegex::ReuseScope reuse;
    // The engine's link pattern stops at the first letter outside ASCII; a path such as "/wiki/Ежик" is
    // part of the link all the same.
    static const JSRegex anyLink(u"(?:https?|file|ftp):\\/\\/[^\\s\uF000]+", "g");
    TypographyContext context = contextFor(text);
    TypographySafeTags& safeTags = context.safeTags;
    safeTags.hide(context, Group::own);
    safeTags.hide(context, Group::html);
    safeTags.hideHTMLTags(context);
    // Fills the url map directly, as hide would use the narrower pattern; the context is new, so
    // there is nothing to clear.
    context.text = anyLink.replace(context.text, [&](const JSRegex::Match& m) {
        return safeTags.pasteLabel(Group::url, std::u16string(m.text()));
    });
    // No rules run here and nothing is caught: an exception from change reaches the caller.
    context.text = change(context.text);
    safeTags.show(context, Group::url);
    safeTags.show(context, Group::html);
    safeTags.show(context, Group::own);
    return std::move(context.text);
}

}  // namespace tekstush

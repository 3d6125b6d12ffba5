#pragma once
// The typography engine: decides whether a text is mainly Russian or English, hides the fragments no rule may
// touch (entities, code, markup, links) behind labels, runs the rules of the rule table in twelve stages
// (queues) and puts the hidden fragments back.

#include "Core/Typography/JSRegex.h"

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tekstush {

enum class TypographyLocale { russian, english };

std::string_view rawValue(TypographyLocale locale);  // "ru", "en-US"
// The letter range rule patterns put in their classes: "а-яё" or "a-z".
std::u16string_view letterRange(TypographyLocale locale);
// Two locales, primary first: Russian when the Cyrillic letters are at least as many as the Latin ones and
// there is one at all, English otherwise.
std::vector<TypographyLocale> typographyLocales(std::u16string_view text);

// The stages of a run, in the order they run.
enum class TypographyQueue {
    start,
    hideSafeTagsOwn,
    hideSafeTagsHTML,
    hideSafeTagsURL,
    hideSafeTags,
    utf,
    default_,
    htmlEntities,
    showSafeTagsURL,
    showSafeTagsHTML,
    showSafeTagsOwn,
    end,
};
std::string_view rawValue(TypographyQueue queue);

class TypographyContext;

// A rule's work: a pure function of the text and the run's state, callable on any thread.
using TypographyHandler = std::u16string (*)(const std::u16string& text, TypographyContext& context);
// The same work on a text it takes over: a rule that changes nothing hands it back without a copy. A rule
// of several steps hands it on from step to step, so one failing midway (for the rules of the table, only
// when memory runs out) loses the text of the part: the run then gives back the text it was given.
using TypographyTakingHandler = std::u16string (*)(std::u16string&& text, TypographyContext& context);

struct TypographyRule {
    std::string_view name;  // locale/group/own name, e.g. "ru/nbsp/abbr"
    TypographyQueue queue;
    bool isEnabledByDefault;
    TypographyHandler handler;
    TypographyTakingHandler taking = nullptr;  // the engine's way when given

    std::string_view locale() const;  // "common", "ru" or "en-US"
    std::string_view group() const;   // a TypographyGroup raw value
};

using TypographyRulesByQueue = std::map<TypographyQueue, std::vector<TypographyRule>>;

// The fragments of one run hidden behind labels: U+F000 "tf" <number> U+F000.
class TypographySafeTags {
public:
    enum class Group { own, html, url };

    struct TagInfo {
        Group group;
        std::optional<std::u16string> name;  // the tag name of an html fragment
        bool isInline = false;
        bool isClosing = false;
        bool operator==(const TagInfo&) const = default;
    };
    using Tag = std::pair<Group, std::u16string>;

    std::vector<JSRegex> ownTags;
    std::array<std::unordered_map<std::u16string, std::u16string>, 3> hidden;  // by group: label → fragment
    int counter = 0;

    // The group and fragment a label of this run stands for; groups are searched own, html, url.
    std::optional<Tag> tag(std::u16string_view label) const;
    // From the nearest U+F000 strictly before p through p (through the end when p is at or past the last
    // unit); empty when there is none or p < 1.
    static std::u16string prevLabel(std::u16string_view text, std::size_t p);
    // From a through the nearest U+F000 strictly after a; empty when there is none.
    static std::u16string nextLabel(std::u16string_view text, std::size_t a);
    static std::optional<TagInfo> info(const std::optional<Tag>& tag);

    // Comments, declarations and character data; the elements no rule may touch (code, pre, script…)
    // are found by a linear scan after them.
    static const std::vector<JSRegex>& htmlTags();
    static const JSRegex& url();
    static const std::vector<std::u16string_view>& inlineElements();

    // The engine's steps.
    void hide(TypographyContext& context, Group group);
    void hideHTMLTags(TypographyContext& context);
    void show(TypographyContext& context, Group group);
    std::u16string pasteLabel(Group group, std::u16string fragment);

private:
    std::size_t patternCount(Group group) const;
};

// The state of one run, handed to every rule.
class TypographyContext {
public:
    std::u16string text;
    bool isHTML = false;
    std::vector<TypographyLocale> locales;  // primary first
    TypographySafeTags safeTags;

    // The letter ranges of the locales in order ("а-яёa-z" when Russian is primary).
    std::u16string chars() const;
};

class Typography {
public:
    // Every rule on by default may run; the own safe tags are the HTML entities. `locales` must not be empty.
    explicit Typography(std::vector<TypographyLocale> locales);
    // The same over another rule table, which must outlive the engine.
    Typography(std::vector<TypographyLocale> locales, const TypographyRulesByQueue& rules);

    std::vector<TypographyLocale> locales;
    std::unordered_set<std::string> enabledRules;
    std::vector<JSRegex> ownTags;

    std::u16string execute(std::u16string_view text) const;
    // Runs `change` over the text with what no rule may touch (entities, the own tags, markup and links, also
    // links with letters outside ASCII) hidden behind labels, then puts it back; `change` must keep the labels.
    std::u16string outsideSafeTags(std::u16string_view text,
                                   const std::function<std::u16string(const std::u16string&)>& change) const;

    static const JSRegex& htmlEntity();

private:
    // The rules of a run by queue: enabled, and common or of the primary locale.
    using RunRules = std::array<std::vector<const TypographyRule*>, static_cast<std::size_t>(TypographyQueue::end) + 1>;
    RunRules runRules() const;
    // False when a rule that took the text over failed, and the text may be lost.
    static bool run(const RunRules& rules, TypographyQueue queue, TypographyContext& context);
    // A context over `text` with this engine's locales and own tags.
    TypographyContext contextFor(std::u16string_view text) const;
    static std::vector<std::u16string> splitBySeparateParts(const TypographyContext& context);

    const TypographyRulesByQueue* rules_;
};

}  // namespace tekstush

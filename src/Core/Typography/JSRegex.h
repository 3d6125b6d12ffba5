#pragma once
// Regular expressions written in JavaScript syntax, run on ICU with JavaScript meaning: \d, \w and \b know
// only ASCII, \s is JavaScript's fixed set, the dot and the anchors know the four JavaScript line
// terminators, [] never matches and [^] matches anything, a lone brace is a literal. Replacement templates
// follow JavaScript ("$1", "$&", "$`", "$'", "$$").

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tekstush {

class JSRegex {
public:
    // One match of a search, valid while the searched text lives.
    class Match {
    public:
        // Text of capture group n (0 is the whole match); empty when the group does not exist or took no part.
        std::u16string_view group(std::size_t n) const;
        // UTF-16 start and end of group n; nothing when the group does not exist or took no part.
        std::optional<std::pair<std::size_t, std::size_t>> range(std::size_t n) const;
        std::u16string_view text() const { return group(0); }
        std::size_t start() const { return bounds_[0]; }
        std::size_t end() const { return bounds_[1]; }
        // Capture groups of the expression, the whole match not counted.
        std::size_t groupCount() const { return bounds_.size() / 2 - 1; }
        std::u16string_view source() const { return source_; }

    private:
        friend class JSRegex;
        std::u16string_view source_;
        std::vector<std::int32_t> bounds_;  // start and end per group, -1 for a group that took no part
    };

    struct Compiled;  // opaque: the ICU pattern

    // While one is open on a thread, each expression keeps its matcher between that thread's searches
    // instead of making one per search; the matchers are released when the outermost scope closes.
    class ReuseScope {
    public:
        ReuseScope();
        ~ReuseScope();
        ReuseScope(const ReuseScope&) = delete;
        ReuseScope& operator=(const ReuseScope&) = delete;
    };

    // `flags` is any mix of "g", "i" and "m"; other letters are ignored. Compiled once per process for each
    // distinct flags-and-pattern text. A pattern ICU rejects is logged and yields an expression that never
    // matches; rejectedKeys() lists such patterns so tests can fail on them.
    JSRegex(std::u16string_view pattern, std::string_view flags = {});

    bool isGlobal() const { return isGlobal_; }
    bool isValid() const { return pattern_ != nullptr; }

    // First match anywhere in the text; "g" plays no part.
    bool test(std::u16string_view text) const;
    std::optional<Match> firstMatch(std::u16string_view text) const;
    // Every match, moving past empty ones as the engine does.
    std::vector<Match> matches(std::u16string_view text) const;

    // Replaces the first match, or every match when global.
    std::u16string replace(std::u16string_view text, std::u16string_view replacementTemplate) const;
    std::u16string replace(std::u16string_view text,
                           const std::function<std::u16string(const Match&)>& replacement) const;
    // The same for a text given away, handed back without a copy when nothing matched, as most searches
    // find nothing. Only a string itself takes this way: a literal stays with the views above.
    template <class Text, class Replacement>
    requires std::same_as<Text, std::u16string> std::u16string replace(Text&& text, Replacement&& replacement)
    const { return replaceOwned(std::move(text), std::forward<Replacement>(replacement)); }

    // How the search looks for the characters every match holds: a unit at a time, or several at once with
    // the vector instructions this processor has. Narrower ways are there to be compared with the widest.
    enum class Scan { units, sse2, avx2 };
    static Scan scan();
    // Sets the way for every thread, no wider than the processor allows; gives the way taken.
    static Scan setScan(Scan widest);

    // The ICU pattern a JavaScript pattern becomes.
    static std::u16string translate(std::u16string_view pattern, bool multiline);
    // Cache keys ("flags/pattern") whose translation ICU rejected in this process.
    static std::vector<std::u16string> rejectedKeys();
    // Distinct expressions compiled so far.
    static std::size_t cacheSize();

private:
    std::u16string replaceOwned(std::u16string&& text, std::u16string_view replacementTemplate) const;
    std::u16string replaceOwned(std::u16string&& text,
                                const std::function<std::u16string(const Match&)>& replacement) const;
    // Whether anything was replaced; `out` holds the result only then.
    bool replaceInto(std::u16string_view text, const std::function<std::u16string(const Match&)>& replacement,
                     std::u16string& out) const;
    bool replaceInto(std::u16string_view text, std::u16string_view replacementTemplate, std::u16string& out) const;

    template <class Visit>
    bool forEachMatch(std::u16string_view text, bool all, Visit&& visit) const;

    std::shared_ptr<const Compiled> pattern_;
    bool isGlobal_ = false;
};

}  // namespace tekstush

#pragma once
// An ICU regular expression, compiled once and then used from any thread. Every match runs under a
// limit of engine work: input built to make the pattern backtrack gives up and counts as no match.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace tekstush {

class IcuRegex {
public:
    // Limits are in ICU's time-limit units, each roughly ten thousand steps of the match engine.
    static constexpr std::int32_t defaultTimeLimit = 2;

    // Compiles with no options. A pattern ICU rejects gives an expression that never matches.
    explicit IcuRegex(std::u16string_view pattern, std::int32_t timeLimit = defaultTimeLimit);
    ~IcuRegex();
    IcuRegex(const IcuRegex&) = delete;
    IcuRegex& operator=(const IcuRegex&) = delete;

    bool isValid() const { return pattern_ != nullptr; }

    // The whole text matches.
    bool matches(std::u16string_view text) const;
    // A match is found anywhere in the text.
    bool find(std::u16string_view text) const;
    // A match begins exactly at `start` (it need not reach the end); the pattern still sees the text
    // before `start` for its anchors and look-arounds.
    bool lookingAt(std::u16string_view text, std::size_t start) const;
    // `lookingAt` for each start in turn until one matches; the time limit holds for each start.
    bool lookingAtAny(std::u16string_view text, std::span<const std::size_t> starts) const;

    struct Range {
        std::size_t start = 0;
        std::size_t length = 0;
        bool operator==(const Range&) const = default;
    };
    // The first match anywhere, or nothing.
    std::optional<Range> firstMatch(std::u16string_view text) const;

    // How many matches gave up on the time limit in this process, for tests and benchmarks.
    static std::uint64_t timeouts();
    // The same, counted for the calling thread only: lets a caller that runs many patterns over one text
    // stop running them once one has given up.
    static std::uint64_t timeoutsOnThisThread();

private:
    struct Pattern;
    std::unique_ptr<Pattern> pattern_;
    std::int32_t timeLimit_;
};

}  // namespace tekstush

#pragma once
// The outside spelling web service: one form POST with the selection, its answer mapped onto the text as a
// correction.

#include "Core/Text/TextCorrection.h"
#include "Platform/HttpClient.h"

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tekstush::YandexSpeller {

struct Failure {
    std::u16string message;  // shown in the correction pane
    bool operator==(const Failure&) const = default;
};

using Result = std::expected<TextCorrection, Failure>;

inline constexpr std::string_view endpointURL = "https://speller.yandex.net/services/spellservice.json/checkText";
inline constexpr std::string_view attributionURL = "https://yandex.ru/dev/speller/";
inline constexpr std::size_t longestText = 10'000;             // UTF-16 units
inline constexpr std::size_t largestAnswer = 4 * 1024 * 1024;  // bytes
// Suggestions kept per word: the pane steps through them one click at a time.
inline constexpr std::size_t mostSuggestions = 10;

// Blocks while the service answers: call it off the main thread. `stopped` (asked now and then) ends the
// transfer early.
Result check(const RichText& text, HttpClient& client, std::function<bool()> stopped = {});

HttpRequest request(std::u16string_view text);
// None when the answer is not an array of well-formed entries, or once `stopped` (asked now and then) says so.
std::optional<TextCorrection> correction(std::string_view answer, const RichText& source,
                                         const std::function<bool()>& stopped = {});

}  // namespace tekstush::YandexSpeller

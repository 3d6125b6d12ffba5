/*
 * Sends a text to the spelling service and turns the JSON answer into a correction whose issues
 * are sorted, do not overlap and match the source. check drives it all: it settles texts that need
 * no request, posts what request builds and hands the body to correction, which decodes it through
 * entries. Decoding is strict and fails on one malformed element, while placing is lenient and
 * skips an entry that does not fit the text.
 */
#include "Core/Panel/YandexSpeller.h"

#include "Core/Foundation/Json.h"
#include "Core/Foundation/Text.h"

#include <fmt/format.h>

#include <algorithm>

namespace tekstush::YandexSpeller {
namespace {

// One decoded element of the answer. Its numbers are as the service sent them; correction checks
// them against the text before use. A missing or null word leaves the optional empty, and
// correction then skips the entry.
struct Entry {
    std::int64_t code = 0, pos = 0, len = 0;
    std::optional<std::u16string> word;
    std::optional<std::vector<std::u16string>> suggestions;
};

// Escaping & and = keeps the text from ending its form field early; a space becomes %20, not a
// plus sign. One byte gives at most three characters, hence the reserve.
std::string formEncoded(std::string_view value) {
    static constexpr std::string_view unreserved = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~";
    std::string out;
    out.reserve(value.size() * 3);
    for (unsigned char c : value) {
        if (unreserved.find(static_cast<char>(c)) != std::string_view::npos) {
            out.push_back(static_cast<char>(c));
        } else {
            out += fmt::format("%{:02X}", c);
        }
    }
    return out;
}

bool hasLetter(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        std::size_t next = 0;
        if (isLetter(codePointAt(text, i, &next))) return true;
        i = next;
    }
    return false;
}

// Nothing for a missing key or a number that is not an integer, so 3.0 is refused as well.
std::optional<std::int64_t> integer(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<std::int64_t>();
}

// Every suggestion must be a string (a malformed element fails the whole answer), but only the first
// `mostSuggestions` usable ones are kept, so an answer of any length costs a bounded look per suggestion.
// Compared as UTF-8: the parser takes only valid UTF-8, so these compare as the UTF-16 texts do.
std::optional<std::vector<std::u16string>> suggestions(const Json& list, const std::string* word) {
    if (!list.is_array()) return std::nullopt;
    // Points into the strings of the parsed answer, which must outlive this list; only the kept
    // texts are converted to UTF-16.
    std::vector<const std::string*> kept;
    for (const Json& s : list) {
        if (!s.is_string()) return std::nullopt;
        const auto& text = s.get_ref<const std::string&>();
        // Goes on instead of breaking off at the limit, so the type check above still reaches the
        // remaining elements.
        if (kept.size() == mostSuggestions || text.empty() || (word && text == *word)) continue;
        if (std::ranges::any_of(kept, [&](const std::string* other) { return *other == text; })) continue;
        kept.push_back(&text);
    }
    std::vector<std::u16string> result;
    result.reserve(kept.size());
    for (const std::string* text : kept) result.push_back(utf16(*text));
    return result;
}

// Nothing can mean either a malformed answer or a stop request; check asks stopped again to tell
// them apart.
std::optional<std::vector<Entry>> entries(std::string_view answer, const std::function<bool()>& stopped) {
    std::optional<Json> parsed = parseJson(answer);
    if (!parsed || !parsed->is_array()) return std::nullopt;
    const Json& json = *parsed;
    std::vector<Entry> result;
    result.reserve(json.size());
    for (const Json& element : json) {
        if (stopped && stopped()) return std::nullopt;
        if (!element.is_object()) return std::nullopt;
        Entry entry;
        auto code = integer(element, "code"), pos = integer(element, "pos"), len = integer(element, "len");
        if (!code || !pos || !len) return std::nullopt;
        entry.code = *code;
        entry.pos = *pos;
        entry.len = *len;
        const std::string* word = nullptr;
        if (auto it = element.find("word"); it != element.end() && !it->is_null()) {
            if (!it->is_string()) return std::nullopt;
            word = &it->get_ref<const std::string&>();
            entry.word = utf16(*word);
        }
        if (auto it = element.find("s"); it != element.end() && !it->is_null()) {
            entry.suggestions = suggestions(*it, word);
            if (!entry.suggestions) return std::nullopt;
        }
        result.push_back(std::move(entry));
    }
    return result;
}

}  // namespace

HttpRequest request(std::u16string_view text) {
    HttpRequest request;
    request.method = "POST";
    request.url = std::string(endpointURL);
    request.timeout = 10;
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"}};
    request.body = "text=" + formEncoded(utf8(text)) + "&lang=" + formEncoded("ru,en") + "&options=" + formEncoded("6");
    return request;
}

std::optional<TextCorrection> correction(std::string_view answer, const RichText& source,
                                         const std::function<bool()>& stopped) {
    auto decoded = entries(answer, stopped);
    if (!decoded) return std::nullopt;
    // The overlap test below needs ascending positions. The stable sort lets the service's order
    // decide between entries at the same position.
    std::stable_sort(decoded->begin(), decoded->end(), [](const Entry& a, const Entry& b) { return a.pos < b.pos; });

    TextCorrection result;
    result.source = source;
    const auto length = static_cast<std::int64_t>(source.string.size());
    std::int64_t acceptedEnd = 0;
    for (Entry& entry : *decoded) {
        // Such an entry only marks the correction as incomplete and never becomes an issue.
        if (entry.code == 4) {
            result.isIncomplete = true;
            continue;
        }
        // Subtracting avoids the overflow that pos + len could cause. With length 10 and pos 8, a
        // len of 3 exceeds the 2 units left and is skipped; a pos past the end leaves a negative
        // rest and is skipped too, so substr cannot throw.
        if (!entry.word || entry.pos < 0 || entry.len <= 0 || entry.len > length - entry.pos) continue;
        std::u16string_view atRange =
            std::u16string_view(source.string)
                .substr(static_cast<std::size_t>(entry.pos), static_cast<std::size_t>(entry.len));
        // The word must stand exactly at its range, otherwise a shifted position would replace the
        // wrong characters.
        if (atRange != *entry.word) continue;
        // The earlier entry wins: after one covering units 0 to 4, an entry at 3 is skipped and
        // one at 5 is accepted.
        if (!result.issues.empty() && entry.pos < acceptedEnd) continue;
        TextIssue issue{
            {entry.pos, entry.len}, *entry.word, std::move(entry.suggestions).value_or(std::vector<std::u16string>{})};
        acceptedEnd = entry.pos + entry.len;
        result.issues.push_back(std::move(issue));
    }
    // Keeps choices parallel to issues, one for each.
    result.choices.assign(result.issues.size(), 0);
    return result;
}

Result check(const RichText& text, HttpClient& client, std::function<bool()> stopped) {
    // A text without letters succeeds with no issues and no request, whatever its length.
    if (!hasLetter(text.string)) {
        TextCorrection nothing;
        nothing.source = text;
        return nothing;
    }
    if (text.string.size() > longestText) return std::unexpected(Failure{u"текст длиннее 10 000 символов"});
    HttpRequest posted = request(text.string);
    // The callback now lives in posted, so the later steps must ask posted.stopped.
    posted.stopped = std::move(stopped);
    auto response = client.send(posted, largestAnswer);
    if (!response) return std::unexpected(Failure{utf16(response.error().message)});
    if (response->status < 200 || response->status > 299)
        return std::unexpected(Failure{utf16(fmt::format("сервис ответил кодом {}", response->status))});
    auto result = correction(response->body, text, posted.stopped);
    if (!result && posted.stopped && posted.stopped()) return std::unexpected(Failure{utf16(HttpErrors::cancelled)});
    if (!result) return std::unexpected(Failure{u"непонятный ответ сервиса"});
    return std::move(*result);
}

}  // namespace tekstush::YandexSpeller

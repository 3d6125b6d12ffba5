#pragma once
// The user's canned texts: saved pieces of text, each with an optional abbreviation that is replaced
// by the text when typed and a flag that offers the text as a typing suggestion; and the text
// replacement, the form in which the autocorrection rules carry one abbreviation.

#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Uuid.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tekstush {

struct SuggestionPhrase;

struct TextReplacement {
    UUID id;                 // the canned text's
    std::u16string trigger;  // as entered; matching trims and lower-cases it
    std::u16string replacement;

    bool holdsLineBreak() const;
    // The replacement without its line-break characters.
    std::u16string normalizedReplacement() const;

    // Nothing when "id" is missing or no UUID, or a member has the wrong type; missing or null texts
    // are empty.
    static std::optional<TextReplacement> fromJson(const Json& json);
    // The elements that read, in stored order; data that is no JSON array is an empty list.
    static std::vector<TextReplacement> decodeList(std::string_view data);

    bool operator==(const TextReplacement&) const = default;
};

struct CannedText {
    UUID id;
    std::u16string text;          // may hold line breaks and template tokens
    std::u16string abbreviation;  // empty: none
    bool suggests = false;

    OrderedJson json() const;
    // As for text replacements; a "suggests" that is no Boolean makes the element fail.
    static std::optional<CannedText> fromJson(const Json& json);
    static std::vector<CannedText> decodeList(std::string_view data);
    static std::string encodeList(const std::vector<CannedText>& texts);

    // The older replacement and phrase lists as one list of canned texts: every replacement in order,
    // then each phrase either marks the first canned text of the same trimmed text as suggested or
    // is appended as a suggested text without abbreviation.
    static std::vector<CannedText> merging(const std::vector<TextReplacement>& replacements,
                                           const std::vector<SuggestionPhrase>& phrases);

    bool operator==(const CannedText&) const = default;
};

}  // namespace tekstush

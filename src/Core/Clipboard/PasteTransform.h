#pragma once
// The transforms a text can go through before it is pasted. A transform that does not apply to a text gives
// nothing; callers leave it out of their menus or beep.

#include "Core/Foundation/Enum.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tekstush {

enum class PasteTransform {
    trimmed,
    singleLine,
    uppercase,
    lowercase,
    capitalized,
    sentenceCase,
    numberWords,
    transliterated,
    camelCase,
    snakeCase,
    kebabCase,
    sortedLines,
    uniqueLines,
    switchLayout,
    urlEncoded,
    urlDecoded,
    base64Encoded,
    base64Decoded,
    prettyJSON,
    compactJSON,
};

extern const EnumNames<PasteTransform, 20> pasteTransformNames;

namespace PasteTransforms {

// Every transform in menu order.
std::span<const PasteTransform> allCases();
std::u16string_view title(PasteTransform transform);
// Menus put a divider before a transform that starts a group.
bool startsGroup(PasteTransform transform);

std::optional<std::u16string> apply(PasteTransform transform, std::u16string_view text);

struct Option {
    PasteTransform transform;
    std::u16string result;
    bool operator==(const Option&) const = default;
};
// The transforms worth offering for `text`, each with its result: those that apply and change it.
std::vector<Option> options(std::u16string_view text);

}  // namespace PasteTransforms

namespace JSONFormatter {
// Re-indents JSON already known to be valid: two spaces a level and ": " when pretty, no spaces outside
// strings when compact; empty containers stay "{}" and "[]".
std::u16string format(std::u16string_view json, bool pretty);
}  // namespace JSONFormatter

}  // namespace tekstush

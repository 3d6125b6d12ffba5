#pragma once
// Whether a text is program code or a command line rather than writing, and whether it reads as prose.
// Line by line over the first 4,000 characters and 40 lines: cheap character tests first, then keyword
// sets, then anchored patterns, each only behind the keyword or character that makes it relevant.

#include <optional>
#include <string>
#include <string_view>

namespace tekstush::CodeDetection {

// The caller passes a text already trimmed of surrounding white space.
bool looksLikeCode(std::u16string_view text);
bool looksLikeProse(std::u16string_view text);
// A code editor, database tool or terminal; the identifier's letter case does not matter.
bool isCodeApp(const std::optional<std::string>& bundleID);
// One line without line breaks, trimmed of spaces and tabs.
bool isCodeLine(std::u16string_view line);

}  // namespace tekstush::CodeDetection

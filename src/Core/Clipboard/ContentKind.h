#pragma once

#include "Core/Clipboard/ClipboardItem.h"

#include <optional>
#include <string>
#include <string_view>

namespace tekstush {

// The kind of a text item: a cascade of cheap tests over the first 10,000 characters, trimmed, ending with
// the code-versus-prose heuristics. Text from a code editor or a terminal is code unless it reads as prose.
// Never gives `image` or `file`.
ClipContentKind detectContentKind(std::u16string_view text, const std::optional<std::string>& sourceBundleID);

}  // namespace tekstush

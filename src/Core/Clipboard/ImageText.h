#pragma once
// The text of stored images, read by the platform's recogniser.

#include "Core/Clipboard/ClipboardHistory.h"

#include <memory>
#include <string>
#include <vector>

namespace tekstush {

class TextRecognizer;

namespace ImageText {

inline constexpr std::size_t maximumLength = 20'000;  // UTF-16 units

// The lines joined by line feeds, each without its line terminators, cut to `maximumLength` (never
// inside a surrogate pair).
std::u16string join(const std::vector<std::u16string>& lines);

// The history's recogniser over the platform's: nothing, with an error logged, when recognition fails.
ClipboardHistory::Recognizer recognizer(std::shared_ptr<TextRecognizer> engine);

}  // namespace ImageText
}  // namespace tekstush

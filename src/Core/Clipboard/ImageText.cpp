/*
 * Turns the lines a text recogniser finds in an image file into one string of limited length for
 * the clipboard history. The returned function shares ownership of the engine, so the engine lives
 * as long as the function does.
 */
#include "Core/Clipboard/ImageText.h"

#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"
#include "Platform/TextRecognizer.h"

namespace tekstush::ImageText {

namespace {

bool isLineTerminator(char16_t c) {
    return c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
}

}  // namespace

std::u16string join(const std::vector<std::u16string>& lines) {
    std::u16string text;
    for (const auto& line : lines) {
        if (&line != &lines.front()) text += u'\n';
        for (char16_t c : line)
            if (!isLineTerminator(c)) text += c;
        // Stops early, so the text overshoots the limit by one line at most before the cut below.
        if (text.size() > maximumLength) break;
    }
    text.resize(unitPrefix(text, maximumLength).size());
    return text;
}

ClipboardHistory::Recognizer recognizer(std::shared_ptr<TextRecognizer> engine) {
    // Without an engine the caller gets an empty function, which must be tested before it is
    // called.
    if (!engine) return {};
    return [engine = std::move(engine)](const std::filesystem::path& file) -> std::optional<std::u16string> {
        auto lines = engine->recognize(file);
        if (!lines) {
            Log::clipboard.error("Text recognition failed: {}", lines.error().message);
            return std::nullopt;
        }
        return join(*lines);
    };
}

}  // namespace tekstush::ImageText

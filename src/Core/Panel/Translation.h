#pragma once
// The pieces around a translation service: naming the selection's language, keeping list markers,
// indentation and letterless lines out of the request, and putting the answer back in their place.

#include "Core/Foundation/Error.h"
#include "Core/Panel/Values/TranslationPair.h"
#include "Core/RichText/RichText.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tekstush {

namespace LanguageDetector {
// The language of the text's letters, judged by their scripts over its first 2000 characters: Cyrillic is
// Russian (Ukrainian with its own letters), Latin English; none when the text has no letters.
std::optional<std::string> dominantLanguage(std::u16string_view text);
}  // namespace LanguageDetector

struct TranslationLayout {
    struct Piece {
        enum class Kind { kept, translated };
        Kind kind = Kind::kept;
        TextRange range;
        bool operator==(const Piece&) const = default;
    };
    std::vector<Piece> pieces;  // in text order, covering the whole source

    explicit TranslationLayout(std::u16string_view source);
    bool operator==(const TranslationLayout&) const = default;

    std::vector<TextRange> translatedRanges() const;
    // The translated cores joined by single line feeds, with their styles.
    RichText request(const RichText& source) const;
    // A plain answer given the line styles of the pieces it translates.
    RichText plainTranslation(std::u16string_view translated, const RichText& source) const;
    // The answer put back between the kept pieces when it has a line for each translated one; else the
    // whole answer, trimmed.
    RichText assemble(const RichText& source, const RichText& translation) const;

private:
    void keep(TextRange range);
};

// One language pair of a translation service, used for one request at a time.
class TranslationSession {
public:
    virtual ~TranslationSession() = default;
    virtual Result<std::u16string> translate(std::u16string_view text) = 0;
    // Services that carry style attributes through translate the stretches together; the others give none.
    virtual std::optional<Result<AttributedText>> translateAttributed(const AttributedText&) { return std::nullopt; }
};

// Which pairs can be translated on this computer, and a session for one of them.
class TranslationService {
public:
    virtual ~TranslationService() = default;
    virtual bool isSupported(const TranslationPair& pair) = 0;
    virtual std::unique_ptr<TranslationSession> session(const TranslationPair& pair) = 0;
};

// There is no translation engine on this system: every pair is unsupported, and the panel offers the web
// translator instead.
class UnavailableTranslationService final : public TranslationService {
public:
    bool isSupported(const TranslationPair&) override { return false; }
    std::unique_ptr<TranslationSession> session(const TranslationPair&) override { return nullptr; }
};

namespace PanelTranslator {
// Translates the lines with letters and keeps the layout around them; a text without letters comes back
// unchanged without asking the session. Blocks while the session works.
Result<RichText> translate(const RichText& text, TranslationSession& session);
}  // namespace PanelTranslator

}  // namespace tekstush

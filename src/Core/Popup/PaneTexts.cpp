/*
 * Builds the titles, messages and tooltips of the panes from their state, keeping nothing between
 * calls. The spelling and typography titles share one path: the issue count is read from a
 * finished phase, with any other phase counting as 0, and counted() appends it to the name.
 */
#include "Core/Popup/PaneTexts.h"

#include "Core/Foundation/Text.h"

namespace tekstush::PaneTexts {

namespace {

std::u16string counted(std::u16string_view title, std::size_t n, std::u16string_view one, std::u16string_view few,
                       std::u16string_view many) {
    // Zero shows the bare title, so a pane still at work and one that found nothing read the same.
    if (n == 0) return std::u16string(title);
    const auto count = static_cast<std::int64_t>(n);
    // The word agrees with the number by Russian rules, hence three forms: 1 ошибка, 3 ошибки, 5
    // ошибок.
    return std::u16string(title) + u" · " + formatGroupedInteger(count) + u" " +
           std::u16string(russianPluralForm(count, one, few, many));
}

}  // namespace

std::u16string translationTitle(const std::optional<TranslationPair>& pair) {
    if (!pair) return u"Перевод";
    return TranslationPair::name(pair->source) + u" → " + TranslationPair::name(pair->target);
}

std::u16string spellingTitle(const PanelSpelling::Phase& phase) {
    const auto* done = std::get_if<PanelSpelling::Done>(&phase);
    return counted(u"Яндекс Спеллер", done ? done->correction.issues.size() : 0, u"ошибка", u"ошибки", u"ошибок");
}

std::u16string typographyTitle(const PanelTypography::Phase& phase) {
    const auto* done = std::get_if<PanelTypography::Done>(&phase);
    return counted(u"Типограф", done ? done->correction.issues.size() : 0, u"правка", u"правки", u"правок");
}

std::u16string definitionNotFound(std::u16string_view term) {
    return u"В словарях системы нет статьи для «" + std::u16string(term) + u"».";
}

// Only whether two numbers are equal matters for the dividers. The switch has no default, so a
// compiler that checks enum switches can point out a transform added without a group.
int transformGroup(PasteTransform transform) {
    switch (transform) {
        case PasteTransform::trimmed:
        case PasteTransform::singleLine:
            return 1;
        case PasteTransform::uppercase:
        case PasteTransform::lowercase:
        case PasteTransform::capitalized:
        case PasteTransform::sentenceCase:
            return 2;
        case PasteTransform::numberWords:
        case PasteTransform::transliterated:
            return 3;
        case PasteTransform::camelCase:
        case PasteTransform::snakeCase:
        case PasteTransform::kebabCase:
            return 4;
        case PasteTransform::sortedLines:
        case PasteTransform::uniqueLines:
            return 5;
        case PasteTransform::switchLayout:
            return 6;
        case PasteTransform::urlEncoded:
        case PasteTransform::urlDecoded:
        case PasteTransform::base64Encoded:
        case PasteTransform::base64Decoded:
            return 7;
        case PasteTransform::prettyJSON:
        case PasteTransform::compactJSON:
            return 8;
    }
    // Reached only by a value outside the listed cases; 0 matches no group above.
    return 0;
}

// Cutting by grapheme keeps a letter and its combining marks, or an emoji sequence, whole. No
// ellipsis marks the cut.
std::u16string transformHelp(std::u16string_view result) {
    return std::u16string(graphemePrefix(result, 500));
}

}  // namespace tekstush::PaneTexts

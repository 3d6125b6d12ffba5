#pragma once
// The words the selection panel's panes show, worked out from their records.

#include "Core/Popup/PopupState.h"

#include <string>

namespace tekstush::PaneTexts {

// "Перевод", or the pair's languages: "Английский → Русский".
std::u16string translationTitle(const std::optional<TranslationPair>& pair);
// "Яндекс Спеллер", with the number of errors once there are some: "Яндекс Спеллер · 3 ошибки".
std::u16string spellingTitle(const PanelSpelling::Phase& phase);
// "Типограф", with the number of changes once there are some: "Типограф · 1 234 правки".
std::u16string typographyTitle(const PanelTypography::Phase& phase);
// The sentence of a look-up that found no article.
std::u16string definitionNotFound(std::u16string_view term);
// The transforms pane's group of a transform; a divider goes between rows of different groups.
int transformGroup(PasteTransform transform);
// The first 500 characters of a transform's result: the row's tooltip.
std::u16string transformHelp(std::u16string_view result);

inline constexpr std::u16string_view replaceSelection = u"Заменить выделение";
inline constexpr std::u16string_view copy = u"Скопировать";
// On a system without an on-device engine the download hint never shows; it is kept in its words for one.
inline constexpr std::u16string_view needsDownload =
    u"Чтобы переводить на компьютере без интернета, эти языки нужно один раз загрузить.";

}  // namespace tekstush::PaneTexts

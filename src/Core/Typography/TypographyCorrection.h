#pragma once
// The front end through which the program uses typography: runs the engine over a selection without its
// leading and trailing white space and offers the differences as a correction proposal.

#include "Core/Text/TextCorrection.h"
#include "Core/Typography/Typography.h"
#include "Core/Typography/Values/TypographyGroup.h"

#include <functional>
#include <set>
#include <vector>

namespace tekstush {

namespace TypographyCorrection {

using YoRestorer = std::function<std::u16string(const std::u16string&)>;

// Fenced code, inline code and e-mail addresses: hidden from every rule.
const std::vector<JSRegex>& safeTags();

// An engine for the text: its locales, the rules on by default without those of the disabled groups.
Typography typography(std::u16string_view text, const std::set<TypographyGroup>& disabledGroups);

TextCorrection correction(const RichText& text, const std::set<TypographyGroup>& disabledGroups,
                          const YoRestorer& restoreYo = {});

// The same over an engine of the caller's making for the selection's core (the text without its edges).
TextCorrection correctionUsing(const RichText& text, const std::function<Typography(std::u16string_view core)>& engine,
                               const YoRestorer& restoreYo = {});

}  // namespace TypographyCorrection

}  // namespace tekstush

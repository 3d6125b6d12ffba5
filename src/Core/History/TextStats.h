#pragma once
// Counts of a text as the item details and the item editor show them, and the details table of one item.

#include "Core/Clipboard/ClipboardItem.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tekstush {

struct TextStats {
    std::int64_t characters = 0;  // user-perceived characters
    std::int64_t words = 0;       // runs between white space and line breaks
    std::int64_t lines = 0;       // line feeds standing alone, plus one; none for an empty text

    static TextStats of(std::u16string_view text);
    bool operator==(const TextStats&) const = default;
};

namespace ItemDetails {
// "11 символов · 2 слова · 1 строка", the image's details line, or the number of files.
std::u16string sizeTitle(const ClipboardItem& item);
// The label and value of each row of the details table, in order.
std::vector<std::pair<std::u16string, std::u16string>> rows(const ClipboardItem& item,
                                                            std::u16string_view timeZone = u"");
}  // namespace ItemDetails

}  // namespace tekstush

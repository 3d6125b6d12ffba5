#pragma once
// What the history's views draw for an item, decided without drawing: the content-kind badge, the image
// files of thumbnails and previews, the details line of an image, the search highlights, and the symbol a
// collection shows.

#include "Core/Clipboard/ClipImageStore.h"
#include "Core/Clipboard/ClipboardItem.h"
#include "Core/Clipboard/HistorySearch.h"

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tekstush {

namespace CollectionIcon {
// The symbols a collection may show, in the order the symbol grid offers them.
extern const std::array<std::string_view, 48> symbols;
// The stored symbol of a collection when it is one of `symbols`, else "folder".
std::string_view symbol(const std::map<std::u16string, std::string>& stored, std::u16string_view collection);
}  // namespace CollectionIcon

// The square badge that stands for an item's kind, `size` points on a side.
struct ClipKindBadge {
    enum class Face {
        thumbnail,  // the item's image
        fileIcon,   // the icon of the first file, with the number of files from two on
        swatch,     // the colour the text names
        symbol,     // the kind's symbol in the kind's colour
    };
    Face face = Face::symbol;
    double cornerRadius = 0;
    std::optional<ClipImage> image;
    std::optional<std::u16string> filePath;
    std::optional<std::int64_t> fileCount;  // shown from two files on
    double countFontSize = 0;
    std::optional<HexColor> color;
    std::string symbolName;
    std::string colorName;  // a system colour: "secondary", "blue", "teal", "pink", ...
    double fillOpacity = 0;
    double symbolFontSize = 0;

    static ClipKindBadge of(const ClipboardItem& item, double size);
};

namespace ClipImageFiles {
// The small rendition, or the full image when the store has no small one.
std::filesystem::path thumbnail(const ClipImageStore& store, const ClipImage& image);
// The file shown at full size.
std::filesystem::path preview(const ClipImageStore& store, const ClipImage& image);
}  // namespace ClipImageFiles

// Pixel size, format when known and byte count, joined by " · ": "1280 × 720 · PNG · 245 КБ".
std::u16string imageDetailsTitle(const ClipImage& image);

namespace SearchHighlight {
// The ranges of the tokens in the text that can be marked: inside the text, not splitting a character.
std::vector<HistorySearch::Range> ranges(std::u16string_view text, const std::vector<std::u16string>& tokens);
}  // namespace SearchHighlight

}  // namespace tekstush

/*
 * Turns a clipboard item, an image, a stored choice or a search into plain values that a view can
 * draw: a symbol name, a badge, file paths, a title and text ranges. The functions keep no state
 * between calls and work from their arguments, with the constant symbol table as the one shared
 * piece. Badge measures are derived from the side passed in, and the file count's font also has a
 * lower limit.
 */
#include "Core/History/ItemVisuals.h"

#include "Core/Foundation/Text.h"
#include "Core/History/HistoryFormatting.h"

#include <algorithm>

namespace tekstush {

// The first entry doubles as the fallback of `symbol`, so putting another one in front changes
// what collections without a valid stored choice show. The size is part of the declared type: with
// fewer entries the rest would be empty views.
const std::array<std::string_view, 48> CollectionIcon::symbols{
    "folder",
    "tray.full",
    "archivebox",
    "star",
    "heart",
    "bookmark",
    "tag",
    "flag",
    "bell",
    "sparkles",
    "lightbulb",
    "text.quote",
    "bubble.left",
    "bubble.left.and.bubble.right",
    "envelope",
    "paperplane",
    "phone",
    "person",
    "person.2",
    "briefcase",
    "doc.text",
    "list.bullet",
    "checklist",
    "calendar",
    "clock",
    "building.2",
    "graduationcap",
    "book",
    "chevron.left.forwardslash.chevron.right",
    "terminal",
    "curlybraces",
    "link",
    "globe",
    "key",
    "lock",
    "house",
    "cart",
    "creditcard",
    "gift",
    "airplane",
    "leaf",
    "pawprint",
    "music.note",
    "photo",
    "paintpalette",
    "hammer",
    "wrench.and.screwdriver",
    "gearshape",
};

std::string_view CollectionIcon::symbol(const std::map<std::u16string, std::string>& stored,
                                        std::u16string_view collection) {
    // The map has no transparent comparator, so the view has to be copied into a string for the
    // lookup.
    const auto found = stored.find(std::u16string(collection));
    // A stored name that is not in the table counts as missing. The returned view is taken from
    // the table and not from `stored`, so it stays valid when the map changes.
    if (found != stored.end() && std::find(symbols.begin(), symbols.end(), found->second) != symbols.end())
        return *std::find(symbols.begin(), symbols.end(), found->second);
    return symbols.front();
}

// The faces are tried in a fixed order and the first that fits returns, so an item with both an
// image and files shows the image.
ClipKindBadge ClipKindBadge::of(const ClipboardItem& item, double size) {
    ClipKindBadge badge;
    badge.cornerRadius = 0.27 * size;
    if (item.image) {
        badge.face = Face::thumbnail;
        badge.image = item.image;
        return badge;
    }
    // An empty list falls through to the kind's symbol, which also keeps `front()` valid.
    if (item.filePaths && !item.filePaths->empty()) {
        badge.face = Face::fileIcon;
        badge.filePath = item.filePaths->front();
        if (item.filePaths->size() >= 2) {
            badge.fileCount = static_cast<std::int64_t>(item.filePaths->size());
            // At size 40 the font is 12.8; at size 20 it would be 6.4 and is raised to 8.
            badge.countFontSize = std::max(0.32 * size, 8.0);
        }
        return badge;
    }
    // Text that does not parse as a colour is no error: the item goes on to the palette symbol
    // below.
    if (item.kind == ClipContentKind::color)
        if (auto color = HexColor::parse(trimmed(item.text))) {
            badge.face = Face::swatch;
            badge.color = color;
            return badge;
        }
    struct Look {
        ClipContentKind kind;
        std::string_view symbol;
        std::string_view color;
    };
    static constexpr Look looks[] = {
        {ClipContentKind::text, "text.alignleft", "secondary"},
        {ClipContentKind::link, "link", "blue"},
        {ClipContentKind::email, "envelope", "teal"},
        {ClipContentKind::color, "paintpalette", "pink"},
        {ClipContentKind::number, "number", "orange"},
        {ClipContentKind::path, "folder", "brown"},
        {ClipContentKind::code, "chevron.left.forwardslash.chevron.right", "purple"},
        {ClipContentKind::image, "photo", "indigo"},
        {ClipContentKind::file, "doc", "cyan"},
    };
    // A kind without a row here would leave both names empty.
    for (const auto& look : looks)
        if (look.kind == item.kind) {
            badge.symbolName = look.symbol;
            badge.colorName = look.color;
        }
    badge.face = Face::symbol;
    badge.fillOpacity = item.kind == ClipContentKind::text ? 0.12 : 0.16;
    badge.symbolFontSize = 0.46 * size;
    return badge;
}

std::filesystem::path ClipImageFiles::thumbnail(const ClipImageStore& store, const ClipImage& image) {
    auto small = store.thumbnailFile(image.hash);
    // The overload with an error code does not throw; a check that fails reads as "no thumbnail"
    // and gives the main file.
    std::error_code error;
    if (std::filesystem::exists(small, error)) return small;
    return store.mainFile(image.hash);
}

std::filesystem::path ClipImageFiles::preview(const ClipImageStore& store, const ClipImage& image) {
    return store.previewURL(image);
}

std::u16string imageDetailsTitle(const ClipImage& image) {
    std::u16string out = utf16(std::to_string(image.pixelWidth)) + u" × " + utf16(std::to_string(image.pixelHeight));
    if (image.sourceFormat) out += u" · " + utf16(*image.sourceFormat);
    out += u" · " + HistoryFormatting::byteCount(image.byteCount);
    return out;
}

std::vector<HistorySearch::Range> SearchHighlight::ranges(std::u16string_view text,
                                                          const std::vector<std::u16string>& tokens) {
    // A low surrogate at a boundary means that a pair would be cut. In "a😀" the pair takes units 1
    // and 2, so a range that starts or ends at 2 is dropped and 1 to 3 stays. A range may end at
    // the text's size, hence the bounds check before the read.
    const auto isTrail = [&](std::size_t at) { return at < text.size() && text[at] >= 0xDC00 && text[at] <= 0xDFFF; };
    auto found = HistorySearch::matchRanges(text, tokens);
    std::erase_if(found, [&](const HistorySearch::Range& r) {
        return r.start >= r.end || r.end > text.size() || isTrail(r.start) || isTrail(r.end);
    });
    return found;
}

}  // namespace tekstush

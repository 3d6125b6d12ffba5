/*
 * Checks what is derived from a history item for display: the face of its badge, the image file to
 * load, the details line, the symbol of its collection and the highlighted parts of its text. The
 * tests build plain items and call stateless helpers, so no history or window is needed. Only the
 * thumbnail test touches the disk, because the choice there depends on which file exists. Several
 * cases cover a fallback: a plain symbol for a colour that cannot be read, the full image for a
 * missing thumbnail, a folder for an unknown symbol.
 */
#include "Core/History/ItemVisuals.h"

#include "Core/Foundation/Text.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tekstush {
namespace {

ClipboardItem itemOf(std::u16string text, ClipContentKind kind) {
    ClipboardItem item;
    item.text = std::move(text);
    item.kind = kind;
    return item;
}

TEST(ClipKindBadge, FaceFollowsImageFilesColourAndKind) {
    using Face = ClipKindBadge::Face;
    // Holds both an image and a file path, to show that the image decides the face.
    auto both = itemOf(u"", ClipContentKind::image);
    both.image = ClipImage{"0123456789abcdef0123456789abcdef"};
    both.filePaths = std::vector<std::u16string>{u"/a.png"};
    EXPECT_EQ(ClipKindBadge::of(both, 40).face, Face::thumbnail);

    auto one = itemOf(u"/a", ClipContentKind::file);
    one.filePaths = std::vector<std::u16string>{u"/a"};
    EXPECT_EQ(ClipKindBadge::of(one, 40).face, Face::fileIcon);
    // A single file shows no count; the number appears when there are several, as with the three
    // below.
    EXPECT_EQ(ClipKindBadge::of(one, 40).fileCount, std::nullopt);
    auto three = one;
    three.filePaths = std::vector<std::u16string>{u"/a", u"/b", u"/c"};
    EXPECT_EQ(ClipKindBadge::of(three, 40).fileCount, 3);
    EXPECT_EQ(ClipKindBadge::of(three, 10).countFontSize, 8);

    // The last two hex digits are the opacity: 80 is 128 of 255, about 0.502.
    const auto half = ClipKindBadge::of(itemOf(u"#ff000080", ClipContentKind::color), 40);
    EXPECT_EQ(half.face, Face::swatch);
    EXPECT_NEAR(half.color->alpha, 128.0 / 255, 1e-9);
    EXPECT_EQ(ClipKindBadge::of(itemOf(u" #0f0\n", ClipContentKind::color), 40).face, Face::swatch);
    // A colour given by name is not turned into a swatch, so the badge falls back to the palette
    // symbol of its kind.
    const auto named = ClipKindBadge::of(itemOf(u"red", ClipContentKind::color), 40);
    EXPECT_EQ(named.face, Face::symbol);
    EXPECT_EQ(named.symbolName, "paintpalette");
    EXPECT_EQ(named.colorName, "pink");

    const auto text = ClipKindBadge::of(itemOf(u"x", ClipContentKind::text), 40);
    EXPECT_EQ(text.symbolName, "text.alignleft");
    EXPECT_DOUBLE_EQ(text.fillOpacity, 0.12);
    EXPECT_DOUBLE_EQ(ClipKindBadge::of(itemOf(u"x", ClipContentKind::file), 40).fillOpacity, 0.16);
    EXPECT_EQ(ClipKindBadge::of(itemOf(u"x", ClipContentKind::file), 40).symbolName, "doc");
}

TEST(ClipImageFiles, ThumbnailFallsBackToTheFullImage) {
    // The random part of the name keeps runs that overlap out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("tekstush-visuals-" + UUID::random().string());
    std::filesystem::create_directories(folder);
    const ClipImageStore store(folder);
    const ClipImage image{"0123456789abcdef0123456789abcdef"};
    // Neither file exists yet. The full image is returned without a check, so only the presence of
    // the thumbnail decides.
    EXPECT_EQ(ClipImageFiles::thumbnail(store, image), store.mainFile(image.hash));
    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // next lookup.
    std::ofstream(store.thumbnailFile(image.hash)) << "png";
    EXPECT_EQ(ClipImageFiles::thumbnail(store, image), store.thumbnailFile(image.hash));
    std::filesystem::remove_all(folder);
}

TEST(ItemVisuals, DetailsLineCollectionSymbolAndHighlights) {
    ClipImage image{"0123456789abcdef0123456789abcdef", 1280, 720, 245'000};
    // Sizes count 1000 bytes to the kilobyte: 245,000 bytes give 245, where 1024 would give 239.
    EXPECT_EQ(imageDetailsTitle(image), u"1280 × 720 · 245 КБ");
    image.sourceFormat = "PNG";
    EXPECT_EQ(imageDetailsTitle(image), u"1280 × 720 · PNG · 245 КБ");

    const std::map<std::u16string, std::string> stored{{u"Работа", "briefcase"}, {u"Дом", "no.such.symbol"}};
    EXPECT_EQ(CollectionIcon::symbol(stored, u"Работа"), "briefcase");
    EXPECT_EQ(CollectionIcon::symbol(stored, u"Дом"), "folder");
    EXPECT_EQ(CollectionIcon::symbol(stored, u"Прочее"), "folder");

    // Ranges run from the start up to but not including the end. The second match begins at 6,
    // after three letters, a space, a letter and a space, and differs from the term only in case.
    EXPECT_EQ(SearchHighlight::ranges(u"кот и Кот", {u"кот"}), (std::vector<HistorySearch::Range>{{0, 3}, {6, 9}}));
    EXPECT_TRUE(SearchHighlight::ranges(u"кот", {}).empty());
}

}  // namespace
}  // namespace tekstush

/*
 * Checks the values of the clipboard history: what kind an item is, the label it shows, when two
 * items are equal, and how colours, sources, images and payloads are read or written. The tests
 * build their values in memory with two helpers; the one for large texts also writes a file to the
 * temporary folder and removes it at its end. Expected labels are Russian, so wording and plural
 * forms are part of what is fixed here. Texts are compared by canonical equivalence, while an
 * absent field stays distinct from a zero or empty one.
 */
#include "Core/Clipboard/ClipImageStore.h"
#include "Core/Clipboard/ClipboardItem.h"

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Json.h"
#include "Core/Foundation/Text.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tekstush {
namespace {

// The id is random, so two calls give items that differ even with the same text; a test of
// equality has to copy one item. Both dates start out equal, which lets a test move one of them
// and see its effect alone.
ClipboardItem datedItem(std::u16string text) {
    ClipboardItem item;
    item.id = UUID::random();
    item.text = std::move(text);
    item.firstCopiedAt = item.lastUsedAt = Date{1000};
    return item;
}

// The hash has the 32 lower-case hexadecimal digits that reading from JSON insists on, so the
// picture survives a round trip.
ClipImage picture(std::int64_t width, std::int64_t height) {
    return ClipImage{"0123456789abcdef0123456789abcdef", width, height, 2048, "PNG"};
}

TEST(ClipboardItem, KindOfItemFollowsImageAndPaths) {
    ClipboardItem empty = datedItem(u"");
    EXPECT_TRUE(empty.isText());
    EXPECT_FALSE(empty.isImage());
    EXPECT_TRUE(empty.fileURLs().empty());

    // A list of paths that is present but empty still makes a file item: isText() is false and the
    // label falls back to the bare word, though there is no URL to give.
    ClipboardItem noFiles = datedItem(u"");
    noFiles.filePaths = std::vector<std::u16string>{};
    EXPECT_FALSE(noFiles.isText());
    EXPECT_TRUE(noFiles.fileURLs().empty());
    EXPECT_EQ(noFiles.summary(), u"Файлы");

    ClipboardItem image = datedItem(u"");
    image.image = picture(1920, 1080);
    EXPECT_TRUE(image.isImage());
    EXPECT_FALSE(image.isText());
}

// Each source of the label is tried against a weaker one that is also present: the image over the
// text, the file name over a text holding the full path, then a title over both. No item here has
// an image and files together.
TEST(ClipboardItem, SummaryPrefersTitleThenImageThenFilesThenText) {
    ClipboardItem item = datedItem(u"  как есть\n");
    EXPECT_EQ(item.summary(), u"как есть");

    item.image = picture(1920, 1080);
    EXPECT_EQ(item.summary(), u"Изображение 1920 × 1080");

    ClipboardItem files = datedItem(u"/a/b.txt");
    files.filePaths = std::vector<std::u16string>{u"/a/b.txt"};
    EXPECT_EQ(files.summary(), u"b.txt");

    for (ClipboardItem* titled : {&item, &files}) {
        titled->title = u"Мой заголовок";
        EXPECT_EQ(titled->summary(), u"Мой заголовок");
    }
}

// A 50 MB text kept in its file gives its beginning and its one-line label without being read whole, and no
// cut leaves half a surrogate pair, whether the beginning comes from the file, from memory or from what the
// history knew it to start with.
TEST(ItemText, ALargeTextInItsFileGivesItsBeginningAndLabelUnread) {
    const std::u16string start = u"  Первая строка\n\nвторая 😀 ";  // the emoji takes units 24 and 25
    std::string bytes = utf8(start);
    // Appended a block at a time: a character at a time took the sanitizer runs longer than the reading tested.
    std::string block;
    // Each ё takes two bytes in UTF-8, so a block is 8,192 bytes.
    for (int i = 0; i < 4096; ++i) block += "ё";
    // The loop below may pass 50 MB by less than one block, so the extra block of room spares the
    // string a reallocation.
    bytes.reserve((50 << 20) + block.size());
    while (bytes.size() < (50u << 20)) bytes += block;
    const auto folder = std::filesystem::temp_directory_path() / ("tekstush-item-text-" + UUID::random().string());
    std::filesystem::create_directories(folder);
    // Named by its hash, as the history names it.
    const auto file = folder / (contentHash(bytes).value() + ".txt");
    ASSERT_TRUE(writeFileAtomically(file, bytes));
    const std::u16string whole = utf16(bytes);
    bytes = {};

    const ItemText inMemory(whole);
    // The item knows either three units of its start or all 27. The longer cuts reach past what is
    // known, and the answers have to be the same both times.
    for (const std::u16string& known : {start.substr(0, 3), start}) {
        ClipboardItem item = datedItem(u"");
        item.text = ItemText::inFile(file, known);
        // The label drops the leading spaces and turns the two line breaks into one space. It then
        // holds 90 characters, 23 from the start with the emoji counted as one and 67 letters
        // after it, followed by the ellipsis.
        EXPECT_EQ(item.summary(), u"Первая строка вторая 😀 " + std::u16string(67, u'ё') + u"…");
        // A cut at 25 units falls between the halves of the emoji, so it gives back 24; a cut at
        // 26 takes the emoji whole.
        const struct {
            std::size_t units, taken;
        } cuts[] = {{0, 0}, {1, 1}, {24, 24}, {25, 24}, {26, 26}, {5001, 5001}};
        for (const auto& cut : cuts) {
            EXPECT_EQ(item.text.head(cut.units), whole.substr(0, cut.taken)) << cut.units << " of " << known.size();
            EXPECT_EQ(inMemory.head(cut.units), whole.substr(0, cut.taken)) << cut.units;
        }
        // Asked before size(), so it speaks for the label and the cuts above and not for the size.
        EXPECT_FALSE(item.text.isRead());
        EXPECT_EQ(item.text.size(), whole.size());
    }
    std::filesystem::remove_all(folder);
}

TEST(ClipboardItem, FilesTitleCountsTheRestInRussian) {
    // The first path is in the list whatever n is, so the empty list has to be built separately in
    // the loop below.
    const auto paths = [](std::size_t n) {
        std::vector<std::u16string> list{u"/Users/me/Отчёт.pdf"};
        for (std::size_t i = 1; i < n; ++i) list.push_back(u"/tmp/" + utf16(std::to_string(i)));
        return list;
    };
    // The number shown is of the files after the named one, and it picks the word form: 22 files
    // leave 21, which takes файл, while 12 leave 11, which takes файлов. 1,002 files leave 1001,
    // grouped with a no-break space.
    const struct {
        std::size_t count;
        std::u16string title;
    } cases[] = {
        {0, u"Файлы"},
        {1, u"Отчёт.pdf"},
        {2, u"Отчёт.pdf и ещё 1 файл"},
        {3, u"Отчёт.pdf и ещё 2 файла"},
        {6, u"Отчёт.pdf и ещё 5 файлов"},
        {12, u"Отчёт.pdf и ещё 11 файлов"},
        {13, u"Отчёт.pdf и ещё 12 файлов"},
        {22, u"Отчёт.pdf и ещё 21 файл"},
        {1002, u"Отчёт.pdf и ещё 1\u00A0001 файл"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClipboardItem::filesTitle(c.count ? paths(c.count) : std::vector<std::u16string>{}), c.title)
            << c.count;
    // A trailing slash is passed over when the name is taken; the root has no name and is shown as
    // it is.
    EXPECT_EQ(ClipboardItem::filesTitle({u"/Users/me/Проекты/"}), u"Проекты");
    EXPECT_EQ(ClipboardItem::filesTitle({u"/"}), u"/");
}

// An item not pasted yet answers with its last use. An earlier or equal paste changes nothing;
// only 600 against 500 moves the answer.
TEST(ClipboardItem, LastActivityIsTheLaterOfUseAndPaste) {
    ClipboardItem item = datedItem(u"x");
    item.lastUsedAt = Date{500};
    EXPECT_EQ(item.lastActivityAt(), Date{500});
    item.lastPastedAt = Date{400};
    EXPECT_EQ(item.lastActivityAt(), Date{500});
    item.lastPastedAt = Date{600};
    EXPECT_EQ(item.lastActivityAt(), Date{600});
    item.lastPastedAt = Date{500};
    EXPECT_EQ(item.lastActivityAt(), Date{500});
}

// b is set back to a between the differences, so each inequality rests on one field.
TEST(ClipboardItem, EqualityComparesEveryFieldAndTextsCanonically) {
    ClipboardItem a = datedItem(u"ёж");
    ClipboardItem b = a;
    b.text = u"е\u0308ж";  // the same text, decomposed
    EXPECT_EQ(a, b);
    b.pasteCount = 0;
    EXPECT_NE(a, b);  // absent is not zero
    b = a;
    b.collection = u"Работа";
    EXPECT_NE(a, b);
    b = a;
    b.id = UUID::random();
    EXPECT_NE(a, b);
}

// The path is escaped byte by byte in UTF-8, so М becomes %D0%9C. The # must be escaped or it
// would start a URL fragment; slashes stay, including the last one of a folder.
TEST(ClipboardItem, FileURLsEscapeThePath) {
    ClipboardItem item = datedItem(u"");
    item.filePaths = std::vector<std::u16string>{u"/home/me/Мои файлы/a#1.txt", u"/tmp/dir/"};
    EXPECT_EQ(item.fileURLs(),
              (std::vector<std::string>{"file:///home/me/%D0%9C%D0%BE%D0%B8%20%D1%84%D0%B0%D0%B9%D0%BB%D1%8B/a%231.txt",
                                        "file:///tmp/dir/"}));
}

// Names are matched with their case, so Text is refused. The origin explicit_ has an underscore
// because the plain word is a C++ keyword; its raw value goes without it.
TEST(ClipboardItem, RawValuesAreCaseNames) {
    EXPECT_EQ(clipContentKind("email"), ClipContentKind::email);
    EXPECT_EQ(clipContentKind("Text"), std::nullopt);
    EXPECT_EQ(clipContentKind("image"), ClipContentKind::image);
    EXPECT_EQ(clipboardOrigin("explicit"), ClipboardItem::Origin::explicit_);
    EXPECT_EQ(rawValue(ClipboardItem::Origin::explicit_), "explicit");
    EXPECT_EQ(clipboardOrigin("copy"), std::nullopt);
    EXPECT_EQ(joinSeparator("blankLine"), JoinSeparator::blankLine);
    EXPECT_EQ(separatorText(JoinSeparator::blankLine), u"\n\n");
    EXPECT_EQ(separatorText(JoinSeparator::comma), u", ");
    EXPECT_EQ(clipContentKindNames.all().size(), 9u);
}

// A digit of the short form stands for a full channel, so #fff is white; two-digit channels are
// divided by 255, as 0x80 gives 128 / 255. Alpha is 1 unless eight digits are given.
TEST(HexColor, ReadsThreeSixAndEightDigits) {
    const auto white = HexColor::parse(u"#fff");
    ASSERT_TRUE(white);
    EXPECT_EQ(*white, (HexColor{1, 1, 1, 1}));
    const auto red = HexColor::parse(u"#FF000080");
    ASSERT_TRUE(red);
    EXPECT_EQ(*red, (HexColor{1, 0, 0, 128 / 255.0}));
    const auto blue = HexColor::parse(u"#1E90FF");
    ASSERT_TRUE(blue);
    EXPECT_DOUBLE_EQ(blue->green, 0x90 / 255.0);
    EXPECT_EQ(blue->alpha, 1.0);
    // The parser does not trim or guess: a missing #, other lengths, signs, spaces and full-width
    // letters are refused.
    for (std::u16string_view bad :
         {u"fff", u"#ffff", u"#fffffffff", u"#ggg", u"#+ff", u"# fff", u"", u"#", u"#ｆｆｆ", u" #fff"})
        EXPECT_FALSE(HexColor::parse(bad)) << utf8(bad);
}

// No application gives no source, while an application without details gives a source with empty
// fields, so the two can be told apart.
TEST(ClipboardSource, ComesFromTheRunningApplication) {
    EXPECT_EQ(ClipboardSource::from(std::nullopt), std::nullopt);
    const auto terminal = ClipboardSource::from(RunningApplication{42, "org.gnome.Terminal", u"Терминал", "/usr/bin"});
    ASSERT_TRUE(terminal);
    EXPECT_EQ(terminal->bundleID, "org.gnome.Terminal");
    EXPECT_EQ(terminal->name, u"Терминал");
    const auto anonymous = ClipboardSource::from(RunningApplication{});
    ASSERT_TRUE(anonymous);
    EXPECT_EQ(*anonymous, ClipboardSource{});
}

TEST(ClipImage, JsonRoundTripAndRefusals) {
    const ClipImage image = picture(640, 480);
    EXPECT_EQ(
        image.toJson().dump(),
        R"({"hash":"0123456789abcdef0123456789abcdef","pixelWidth":640,"pixelHeight":480,"byteCount":2048,"sourceFormat":"PNG"})");
    EXPECT_EQ(ClipImage::fromJson(Json::parse(image.toJson().dump())), image);

    // The source format may be absent, and then its key is left out of the JSON. A key the reader
    // does not know is ignored.
    ClipImage noFormat = image;
    noFormat.sourceFormat.reset();
    EXPECT_FALSE(noFormat.toJson().contains("sourceFormat"));
    auto withExtra = Json::parse(noFormat.toJson().dump());
    withExtra["later"] = true;
    EXPECT_EQ(ClipImage::fromJson(withExtra), noFormat);

    // Each entry breaks one thing: a missing field, a number given as a string or a fraction, a
    // zero size, a wrong type, a badly formed hash, or an array in place of an object.
    const char* refused[] = {
        R"({"pixelWidth":1,"pixelHeight":1,"byteCount":1})",
        R"({"hash":"0123456789abcdef0123456789abcdef","pixelHeight":1,"byteCount":1})",
        R"({"hash":"0123456789abcdef0123456789abcdef","pixelWidth":"1","pixelHeight":1,"byteCount":1})",
        R"({"hash":"0123456789abcdef0123456789abcdef","pixelWidth":1.5,"pixelHeight":1,"byteCount":1})",
        R"({"hash":"0123456789abcdef0123456789abcdef","pixelWidth":0,"pixelHeight":1,"byteCount":1})",
        R"({"hash":"0123456789abcdef0123456789abcdef","pixelWidth":1,"pixelHeight":1,"byteCount":1,"sourceFormat":5})",
        // The hash names files: nothing but 32 lower-case hexadecimal digits.
        R"({"hash":"../../../../etc/passwd","pixelWidth":1,"pixelHeight":1,"byteCount":1})",
        R"({"hash":"0123456789ABCDEF0123456789ABCDEF","pixelWidth":1,"pixelHeight":1,"byteCount":1})",
        R"([])",
    };
    for (const char* json : refused) EXPECT_FALSE(ClipImage::fromJson(Json::parse(json))) << json;
}

// The kind of payload counts as well as its text: formatted text without any formatting is still
// unequal to plain text. Files compare in order.
TEST(ClipboardPayload, EqualByCaseAndValues) {
    const ClipboardPayload text{ClipboardPayload::Text{u"ёж"}};
    EXPECT_EQ(text, (ClipboardPayload{ClipboardPayload::Text{u"е\u0308ж"}}));
    EXPECT_NE(text, (ClipboardPayload{FormattedText{u"ёж", std::nullopt, std::nullopt}}));
    const ClipboardPayload files{ClipboardPayload::Files{{"file:///a", "file:///b"}}};
    EXPECT_NE(files, (ClipboardPayload{ClipboardPayload::Files{{"file:///b", "file:///a"}}}));
    EXPECT_NE((FormattedText{u"x", std::string("{\\rtf1}"), std::nullopt}),
              (FormattedText{u"x", std::nullopt, std::nullopt}));
}

}  // namespace
}  // namespace tekstush

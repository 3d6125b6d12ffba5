/*
 * Checks the strip that shows entries while the user cycles through them: which rows are visible,
 * their labels, the header, the hints, and the window that carries it. Small builders make items,
 * sources and a loaded selection, which setContent() takes along with the trigger that started the
 * cycling. The view is then read back through its texts, rows and size hint without being shown.
 * Only the last test puts a real window on screen, to see that input passes through it.
 */
#include "UI/Cycler/CyclerStripView.h"
#include "UI/Cycler/CyclerStripWindow.h"

#include "Core/Foundation/Text.h"

#include <QApplication>
#include <QWindow>

#include <gtest/gtest.h>

#include <filesystem>

namespace tekstush {
namespace {

QApplication& app() {
    static int argc = 1;
    static char name[] = "test_UICycler";
    static char* argv[] = {name, nullptr};
    // Never destroyed: the input devices key events made must not outlive it at exit.
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

// Each item gets an id of its own, so items with equal text remain different entries.
ClipboardItem item(std::u16string text, ClipContentKind kind = ClipContentKind::text) {
    ClipboardItem made;
    made.id = UUID::random();
    made.text = std::move(text);
    made.kind = kind;
    return made;
}

// No collection name means the history, with its own title and a clock icon; otherwise the name
// serves as the title, with a folder icon. The items are numbered from 1, so "item 8" has index 7.
CyclerSource source(std::optional<std::u16string> collection, int count) {
    CyclerSource made{{collection}, collection.value_or(u"История"), collection ? "folder" : "clock", {}};
    for (int i = 0; i < count; ++i) made.items.push_back(item(u"item " + utf16(std::to_string(i + 1))));
    return made;
}

CyclerSelection selection(std::vector<CyclerSource> sources, int index = 0, int sourceIndex = 0) {
    CyclerSelection made;
    // The position is set before load(), which must accept the sources with it in place.
    made.sourceIndex = sourceIndex;
    made.index = index;
    EXPECT_TRUE(made.load(std::move(sources)));
    return made;
}

// The two ways to start cycling: one carries a hotkey, the other none. They differ here in the
// hints the strip shows.
const CyclerTrigger hotKey{HotKey{8, {HotKeyModifiers::super | HotKeyModifiers::alt}}};
const CyclerTrigger trackpad{};

struct WithApp {
    WithApp() { app(); }
};

// Members are built in the order they are declared, so withApp has to stay above view: a widget
// cannot be made before the application.
struct CyclerStripViewTest : ::testing::Test {
    WithApp withApp;
    CyclerStripView view{nullptr};
};

TEST(CyclerWindow, KeepsTheSelectedEntryFourthAndStopsAtTheEnds) {
    struct Case {
        // The window runs from first up to but not including end. Entry 10 of 20 has three before
        // it, 10 - 3 = 7, and seven rows reach 14. Near the end the window stops at the count:
        // entry 9 of 12 would start at 6 but is moved back to 5, giving 5 to 12.
        int selected, count, first, end;
    };
    for (const auto& c : {Case{0, 20, 0, 7}, Case{10, 20, 7, 14}, Case{19, 20, 13, 20}, Case{2, 3, 0, 3},
                          Case{9, 12, 5, 12}, Case{0, 0, 0, 0}}) {
        const auto window = CyclerWindow::around(c.selected, c.count);
        EXPECT_EQ(window.first, c.first) << c.selected << " of " << c.count;
        EXPECT_EQ(window.end, c.end) << c.selected << " of " << c.count;
    }
}

TEST_F(CyclerStripViewTest, TheHistoryAloneShowsATitleAndNoCollectionHint) {
    // Index 1 is the second entry, which the header counts from one: "2 из 3".
    view.setContent(selection({source(std::nullopt, 3)}, 1), hotKey);
    EXPECT_EQ(view.headerText(), QStringLiteral("Вставить · 2 из 3"));
    EXPECT_EQ(view.hintText(), QStringLiteral("отпустите клавиши — вставить Shift назад Esc отмена"));
    view.setContent(selection({source(std::nullopt, 3)}, 1), trackpad);
    EXPECT_EQ(view.hintText(), QStringLiteral("отпустите трекпад — вставить arrow.down записи Esc отмена"));

    // One collection and no history: a tab, and still the hints of one source.
    view.setContent(selection({source(std::nullopt, 0), source(u"Работа", 2)}), hotKey);
    EXPECT_EQ(view.headerText(), QStringLiteral("Работа · 1 из 2"));
    EXPECT_EQ(view.hintText(), QStringLiteral("отпустите клавиши — вставить Shift назад Esc отмена"));

    // Two sources with entries are what brings in the hint about moving between collections.
    view.setContent(selection({source(std::nullopt, 2), source(u"Работа", 2)}), hotKey);
    EXPECT_EQ(view.hintText(), QStringLiteral("отпустите — вставить ←→ коллекции Shift назад Esc отмена"));
    view.setContent(selection({source(std::nullopt, 2), source(u"Работа", 2)}), trackpad);
    EXPECT_EQ(view.hintText(),
              QStringLiteral("отпустите — вставить arrow.down записи arrow.left.and.right коллекции Esc отмена"));
}

TEST_F(CyclerStripViewTest, AtMostSevenRowsAroundTheSelectedOne) {
    struct Case {
        int index;
        QString firstShown, lastShown;
        // The row within the window, not the entry's index: entry 10 in the window from 7 is row
        // 3, entry 19 in the window from 13 is row 6.
        int highlighted;
    };
    for (const auto& c : {Case{0, "1 item 1", "7 item 7", 0}, Case{10, "8 item 8", "14 item 14", 3},
                          Case{19, "14 item 14", "20 item 20", 6}}) {
        view.setContent(selection({source(std::nullopt, 20)}, c.index), hotKey);
        const auto rows = view.rowLabels();
        ASSERT_EQ(rows.size(), 7);
        EXPECT_EQ(rows.front(), c.firstShown);
        EXPECT_EQ(rows.back(), c.lastShown);
        EXPECT_EQ(view.highlightedRow(), c.highlighted);
    }
    // The height left by the loop's last round, which showed seven rows; it is compared with that
    // of three rows below.
    const int seven = view.sizeHint().height();
    view.setContent(selection({source(std::nullopt, 3)}), hotKey);
    EXPECT_EQ(view.rowLabels().size(), 3);
    EXPECT_EQ(view.sizeHint().width(), 400);
    EXPECT_EQ(seven - view.sizeHint().height(), 4 * (30 + 2)) << "four rows fewer";
}

TEST_F(CyclerStripViewTest, RowLabelsAreTitlesOrOneLineOfTheText) {
    auto titled = item(u"long text under a title");
    titled.title = u"Подпись";
    // The newline, the tab and the run of three spaces must each come out as a single space. The
    // 200 letters make the label long enough to be cut.
    auto lines = item(u"first line\nsecond\tline   " + std::u16string(200, u'x'));
    view.setContent(selection({CyclerSource{{}, u"История", "clock", {titled, lines}}}), hotKey);
    const auto rows = view.rowLabels();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], QStringLiteral("1 Подпись"));
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("2 first line second line xxx")));
    EXPECT_TRUE(rows[1].endsWith(QStringLiteral("…")));
    // The number and its space, 90 characters of text and the ellipsis: 93 in all.
    EXPECT_EQ(rows[1].size(), 2 + 90 + 1);
}

TEST_F(CyclerStripViewTest, AnImageWithoutItsFileShowsOnlyItsDetails) {
    // The name is random and the test puts no image in the folder, so the picture below has no
    // file to load.
    const auto folder = std::filesystem::temp_directory_path() / ("tekstush-strip-" + UUID::random().string());
    auto store = std::make_shared<const ClipImageStore>(folder);
    CyclerStripView withImages(store);
    auto picture = item(u"");
    picture.kind = ClipContentKind::image;
    picture.image = ClipImage{"0123abcd", 640, 480, 1000, "png"};
    // The picture is in the list but the text entry is selected: the preview belongs to the
    // selected entry alone. This height is the measure for the next one.
    withImages.setContent(selection({CyclerSource{{}, u"История", "clock", {item(u"text"), picture}}}), hotKey);
    const int plain = withImages.sizeHint().height();
    EXPECT_FALSE(withImages.showsImagePreview());
    withImages.setContent(selection({CyclerSource{{}, u"История", "clock", {item(u"text"), picture}}}, 1), hotKey);
    EXPECT_TRUE(withImages.showsImagePreview());
    // 34 more than without a preview, so no space is kept for a picture that cannot be drawn.
    EXPECT_EQ(withImages.sizeHint().height() - plain, 6 + 16 + 6 + 6) << "the details line on its card";
    QImage canvas(withImages.sizeHint(), QImage::Format_ARGB32_Premultiplied);
    // The view was never shown, so it is given its size by hand before it is drawn onto the
    // canvas.
    withImages.resize(withImages.sizeHint());
    withImages.render(&canvas);  // draws without the file
}

TEST(CyclerStripWindow, ClicksOverTheShownStripGoToTheApplicationBelow) {
    // Has to come before the strip, which needs the application.
    WithApp withApp;
    CyclerStripWindow strip(nullptr, nullptr);
    const Size size = strip.render(selection({source(std::nullopt, 3)}), hotKey);
    strip.show(Rect{100, 100, size.width, size.height});
    ASSERT_TRUE(strip.isVisible());
    const QWindow* shown = nullptr;
    // The test finds the strip's window by its title among the visible top-level windows, since
    // the flag to check is on the QWindow itself.
    for (const QWindow* window : QGuiApplication::topLevelWindows())
        if (window->isVisible() && window->title() == QStringLiteral("Вставка по очереди")) shown = window;
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->flags().testFlag(Qt::WindowTransparentForInput))
        << "the window system's input must pass through";
    strip.hide();
}

}  // namespace
}  // namespace tekstush

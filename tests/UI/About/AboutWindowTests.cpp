/*
 * Checks the About view's texts and button, and the window that holds it. The content tests call
 * makeAboutView directly with a sample record, a shared AppState and a ManualQueue, then find
 * labels and buttons among the children. A change to the state is followed by a run of the queue
 * before the button is read again. The window tests go through AboutWindow and follow one cycle:
 * show, reuse while open, close, and a fresh show afterwards.
 */
#include "UI/About/AboutWindow.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace tekstush {
namespace {

QApplication& qtApp() {
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so all of
    // these are static. The object itself is made once, at the first call, and is not deleted.
    static int argc = 1;
    static char name[] = "test_UIAbout";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

QStringList texts(QWidget* root) {
    QStringList all;
    for (auto* label : root->findChildren<QLabel*>()) all << label->text();
    return all;
}

AppInfo sample() {
    return makeAppInfo({.version = "1.4", .build = "57"},
                       {.productName = "Box", .cpuInfo = "model name : CPU X\n", .memInfo = "MemTotal: 8388608 kB\n"});
}

TEST(AboutWindow, ShowsTheRecordWithFallbacksForWhatIsAbsent) {
    qtApp();
    auto state = std::make_shared<AppState>();
    auto queue = std::make_shared<ManualQueue>();
    auto info = sample();
    std::unique_ptr<QWidget> bare(makeAboutView(info, state, nullptr, queue));
    const auto shown = texts(bare.get());
    for (const QString& expected :
         {QStringLiteral("Текстуш"), QStringLiteral("Версия 1.4 (57)"), QStringLiteral("Дата сборки"),
          QStringLiteral("неизвестна"), QStringLiteral("Box"), QStringLiteral("CPU X, 8 ГБ памяти")})
        EXPECT_TRUE(shown.contains(expected)) << expected.toStdString();
    EXPECT_FALSE(bare->findChild<QLabel*>(QStringLiteral("aboutCopyright")));
    EXPECT_FALSE(shown.contains(QStringLiteral("Подпись")));
    for (const QString& text : shown) {
        EXPECT_FALSE(text.contains(QStringLiteral("macOS"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Mac"))) << text.toStdString();
    }

    info.copyright = u"© 2026";
    // Midnight UTC on 1 January 2026. Any known date will do, as the test only looks for
    // "неизвестна" to be gone.
    info.buildDate = Date::fromUnix(1767225600);
    std::unique_ptr<QWidget> full(makeAboutView(info, state, nullptr, queue));
    ASSERT_TRUE(full->findChild<QLabel*>(QStringLiteral("aboutCopyright")));
    EXPECT_EQ(full->findChild<QLabel*>(QStringLiteral("aboutCopyright"))->text(), QStringLiteral("© 2026"));
    EXPECT_FALSE(texts(full.get()).contains(QStringLiteral("неизвестна")));

    // A build with no number says its version alone, not "(—)".
    info.build = u"\u2014";
    std::unique_ptr<QWidget> unnumbered(makeAboutView(info, state, nullptr, queue));
    // The list's contains() compares whole strings, so a label reading "Версия 1.4 (—)" would not
    // match.
    EXPECT_TRUE(texts(unnumbered.get()).contains(QStringLiteral("Версия 1.4")));
}

TEST(AboutWindow, UpdateButtonFollowsTheOfferedVersionAndOnlyAsks) {
    qtApp();
    auto state = std::make_shared<AppState>();
    auto queue = std::make_shared<ManualQueue>();
    int checks = 0;
    std::unique_ptr<QWidget> view(makeAboutView(
        sample(), state, [&] { ++checks; }, queue));
    auto* button = view->findChild<QPushButton*>(QStringLiteral("aboutUpdate"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), QStringLiteral("Проверить обновления…"));
    state->availableUpdateVersion.set("1.5");
    // The view was given this queue, so the new version is expected on the button only once the
    // queue has run.
    queue->runUntilIdle();
    EXPECT_EQ(button->text(), QStringLiteral("Установить версию 1.5…"));
    button->click();
    // With a version on offer the click still only calls the callback, once; the text goes back
    // when the offer is withdrawn.
    EXPECT_EQ(checks, 1);
    state->availableUpdateVersion.set(std::nullopt);
    queue->runUntilIdle();
    EXPECT_EQ(button->text(), QStringLiteral("Проверить обновления…"));
}

TEST(AboutWindow, OpeningHeightFollowsTheScreen) {
    // Pairs of visible screen height and opening height. 900 gives 540, but 500 gives 440 and not
    // the same share of it, 300. A screen of 400 gets 360, which still fits, and an unknown screen
    // gets 480.
    const std::pair<std::optional<int>, int> cases[] = {{900, 540}, {500, 440}, {400, 360}, {std::nullopt, 480}};
    for (const auto& [visible, height] : cases) EXPECT_EQ(AboutWindow::openingHeight(visible), height);
}

TEST(AboutWindow, ReusesAnOpenWindowAndBuildsAfreshAfterClosing) {
    qtApp();
    auto queue = std::make_shared<ManualQueue>();
    // Holds the windows handed to the closing callback. They are only compared as addresses and
    // counted, never used as widgets.
    std::vector<QWidget*> closed;
    AboutWindow about(sample(), std::make_shared<AppState>(), nullptr, queue,
                      [&](QWidget* window) { closed.push_back(window); });
    EXPECT_FALSE(about.window());
    about.show();
    QWidget* first = about.window();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), QStringLiteral("О Текстуше"));
    // Equal minimum and maximum widths keep the user from resizing the window sideways.
    EXPECT_EQ(first->minimumWidth(), AboutWindow::width);
    EXPECT_EQ(first->maximumWidth(), AboutWindow::width);
    EXPECT_EQ(first->minimumHeight(), AboutWindow::minimumHeight);
    about.show();
    EXPECT_EQ(about.window(), first);

    first->close();
    // No events are run in between: the callback must have come, and window() must be null, by the
    // time close() returns.
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0], first);
    EXPECT_FALSE(about.window());
    // Ctrl+W and Esc close it as the close button does.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } closingKeys[] = {{Qt::Key_W, Qt::ControlModifier}, {Qt::Key_Escape, Qt::NoModifier}};
    for (const auto& [key, modifiers] : closingKeys) {
        SCOPED_TRACE(QKeySequence(key | modifiers).toString().toStdString());
        // The list already holds the earlier closings, so each key is checked by the one entry it
        // adds.
        const auto before = closed.size();
        about.show();
        ASSERT_TRUE(about.window());
        about.window()->activateWindow();
        // Activation is asked of the window system and comes later, so the key is sent only once
        // the window really is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(about.window()));
        QTest::keyClick(about.window(), key, modifiers);
        EXPECT_EQ(closed.size(), before + 1);
        EXPECT_FALSE(about.window());
    }
}

}  // namespace
}  // namespace tekstush

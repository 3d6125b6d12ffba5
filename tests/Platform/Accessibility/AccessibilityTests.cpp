#include "Core/System/AX.h"
#include "Platform/Linux/AtSpiAccessibility.h"
#include "Platform/X11/XSession.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

extern char** environ;

namespace tekstush {
namespace {

using namespace std::chrono_literals;
using testing::eventually;

using testing::Driven;

struct AccessibilityTest : ::testing::Test {
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>();
    AtSpiAccessibility ax{queue};
    std::vector<AXNotification> heard;

    void SetUp() override { TEKSTUSH_REQUIRE_X_SESSION(); }

    std::optional<AXElement> focusedElementOf(std::int32_t pid) {
        std::optional<AXElement> found;
        eventually([&] { return (found = AX::focusedElement(ax, pid, 1.0)).has_value(); }, 10s);
        return found;
    }
    std::shared_ptr<void> listen(const AXElement& element) {
        return ax.observe(element, [this](AXNotification n) { heard.push_back(n); });
    }
    bool hears(AXNotification n) {
        return eventually([&] {
            queue->runUntilIdle();
            return std::find(heard.begin(), heard.end(), n) != heard.end();
        });
    }
};

TEST_F(AccessibilityTest, QtEditor) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);  // the test run defaults Qt to offscreen
    Driven client({TEKSTUSH_ACCESSIBILITY_CLIENT});
    ASSERT_GT(client.pid(), 0);
    ASSERT_EQ(client.readLine(10s), "ready");

    ASSERT_TRUE(eventually([&] { return ax.focusedApplicationPID(1.0) == client.pid(); }, 10s));
    auto field = focusedElementOf(client.pid());
    ASSERT_TRUE(field);
    EXPECT_EQ(ax.isEditable(*field), true);
    EXPECT_EQ(ax.isSecureText(*field), false);

    // Offsets count UTF-16 units: the emoji takes two, although the bus counts it as one character.
    const std::u16string text = u"Привет 😀 мир\nвторая строка";
    ASSERT_EQ(client.command("text Привет 😀 мир\\nвторая строка"), "ok");
    ASSERT_EQ(client.command("select 7 12"), "ok");
    EXPECT_EQ(ax.selectedRange(*field), (AXRange{7, 5}));
    EXPECT_EQ(ax.selectedText(*field), u"😀 ми");
    EXPECT_EQ(ax.string({7, 5}, *field), u"😀 ми");
    EXPECT_EQ(ax.string({14, 6}, *field), u"вторая");
    EXPECT_FALSE(ax.string({20, 100}, *field));
    EXPECT_EQ(ax.characterCount(*field), static_cast<std::int64_t>(text.size()));
    EXPECT_EQ(ax.value(*field), text);

    const auto frame = ax.frame(*field);
    ASSERT_TRUE(frame);
    EXPECT_GT(frame->width, 100);
    const auto selection = ax.bounds({7, 5}, *field);
    ASSERT_TRUE(selection);
    EXPECT_TRUE(AX::isPlausibleCaret(*selection));
    EXPECT_TRUE(frame->outset(1).contains(selection->origin()));

    // An empty selection: the caret rectangle where the editor draws its caret.
    ASSERT_EQ(client.command("select 3 3"), "ok");
    EXPECT_EQ(ax.selectedRange(*field), (AXRange{3, 0}));
    EXPECT_EQ(ax.selectedText(*field), u"");
    const auto caret = AX::caretBounds(ax, *field);
    ASSERT_TRUE(caret);
    const auto drawn = client.command("caret");
    ASSERT_TRUE(drawn);
    double x = 0, y = 0, w = 0, h = 0;
    ASSERT_EQ(std::sscanf(drawn->c_str(), "%lf %lf %lf %lf", &x, &y, &w, &h), 4);
    EXPECT_NEAR(caret->x, x, 3);
    EXPECT_LT(caret->minY(), y + h);
    EXPECT_GT(caret->maxY(), y);

    // Observers hear edits and selection moves.
    auto token = listen(*field);
    ASSERT_TRUE(token);
    ASSERT_EQ(client.command("insert abc"), "ok");
    EXPECT_TRUE(hears(AXNotification::valueChanged));
    ASSERT_EQ(client.command("select 0 2"), "ok");
    EXPECT_TRUE(hears(AXNotification::selectedTextChanged));
    token.reset();
    heard.clear();
    ASSERT_EQ(client.command("insert more"), "ok");
    std::this_thread::sleep_for(300ms);
    queue->runUntilIdle();
    EXPECT_TRUE(heard.empty());

    // Reads from several threads at once, as the reader, paste and suggestion queues make them.
    ASSERT_EQ(client.command("text Привет 😀 мир\\nвторая строка"), "ok");
    ASSERT_EQ(client.command("select 7 12"), "ok");
    std::atomic<int> right{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            for (int i = 0; i < 10; ++i)
                if (ax.selectedRange(*field) == AXRange{7, 5} && ax.selectedText(*field) == u"😀 ми") ++right;
        });
    for (auto& r : readers) r.join();
    EXPECT_EQ(right, 40);

    // An application that stops answering costs each read its time-out, and the read gives none.
    kill(client.pid(), SIGSTOP);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ax.selectedText(field->withTimeout(0.05)));
    EXPECT_FALSE(ax.selectedRange(*field));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    kill(client.pid(), SIGCONT);
    EXPECT_TRUE(eventually([&] { return ax.selectedText(*field) == u"😀 ми"; }));

    // The password field is known by its role.
    ASSERT_EQ(client.command("focus password"), "ok");
    std::optional<AXElement> secret;
    ASSERT_TRUE(eventually([&] {
        secret = AX::focusedElement(ax, client.pid());
        return secret && !(*secret == *field);
    }));
    EXPECT_EQ(ax.isSecureText(*secret), true);
}

TEST_F(AccessibilityTest, TextNearTheCaretIsReadWithoutTheRest) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    Driven client({TEKSTUSH_ACCESSIBILITY_CLIENT});
    ASSERT_EQ(client.readLine(10s), "ready");
    std::optional<AXElement> field;
    ASSERT_TRUE(eventually([&] { return (field = ax.focusedField(client.pid(), 1.0)).has_value(); }, 10s));

    ASSERT_EQ(client.command("text Привет мир\\nвторая"), "ok");
    ASSERT_EQ(client.command("select 10 10"), "ok");
    EXPECT_EQ(ax.caretHasSelection(*field), false);
    EXPECT_EQ(ax.textAroundCaret(*field, 3, 3), (TextAroundCaret{u"мир", u"\nвт"}));
    EXPECT_EQ(ax.textAroundCaret(*field, 4000, 1000), (TextAroundCaret{u"Привет мир", u"\nвторая"}));
    const auto letter = ax.boundsNearCaret(*field, -3, -2);
    ASSERT_TRUE(letter);
    EXPECT_EQ(letter, ax.bounds({7, 1}, *field));
    EXPECT_EQ(ax.boundsNearCaret(*field, 1, 5), ax.bounds({11, 4}, *field));
    EXPECT_EQ(ax.boundsNearCaret(*field, 0, 0), std::nullopt);
    EXPECT_EQ(ax.boundsNearCaret(*field, -100, -99), std::nullopt) << "before the text";
    ASSERT_EQ(client.command("select 7 12"), "ok");
    EXPECT_EQ(ax.caretHasSelection(*field), true);

    // A long document: only what is asked for near the caret.
    ASSERT_EQ(client.command("text " + std::string(12'000, 'a') + "b"), "ok");
    ASSERT_EQ(client.command("select 10000 10000"), "ok");
    const auto around = ax.textAroundCaret(*field, 4000, 1000);
    ASSERT_TRUE(around);
    EXPECT_EQ(around->before, std::u16string(4000, u'a'));
    EXPECT_EQ(around->after, std::u16string(1000, u'a'));

    kill(client.pid(), SIGSTOP);
    EXPECT_EQ(ax.textAroundCaret(field->withTimeout(0.05), 10, 10), std::nullopt);
    kill(client.pid(), SIGCONT);
}

TEST_F(AccessibilityTest, ShortTimeoutsAndUnknownProcesses) {
    EXPECT_FALSE(ax.application(999999, 0.05));
    EXPECT_FALSE(ax.selectedText(AXElement{":1.9999", "/org/a11y/atspi/accessible/1", 0.05}));
    EXPECT_FALSE(ax.frame(AXElement{"not a bus name", "/x", 0.05}));
    EXPECT_FALSE(ax.observe(AXElement{":1.9999", "/org/a11y/atspi/accessible/1", 0.05}, [](AXNotification) {}));
}

// A third-party GTK editor, to show the reads are not tailored to Qt.
TEST_F(AccessibilityTest, GtkEditor) {
    const char* mousepad = "/usr/bin/mousepad";
    if (!std::filesystem::exists(mousepad)) {
        if (std::getenv("CI")) FAIL() << "mousepad is missing: scripts/setup installs it";
        GTEST_SKIP() << "mousepad is not installed";
    }
    const auto folder = std::filesystem::temp_directory_path() / ("tekstush-ax-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto file = folder / "note.txt";
    std::ofstream(file) << "hello world\nsecond line\n";
    // A private configuration so that no earlier session or dialog gets in the way.
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    Driven editor({mousepad, "--disable-server", file.string()});
    ASSERT_GT(editor.pid(), 0);

    std::optional<AXElement> field;
    ASSERT_TRUE(eventually(
        [&] {
            field = AX::focusedElement(ax, editor.pid(), 1.0);
            return field && ax.value(*field) == u"hello world\nsecond line\n";
        },
        20s));
    EXPECT_EQ(ax.isEditable(*field), true);

    ASSERT_EQ(testing::run({"xdotool", "key", "--clearmodifiers", "ctrl+Home", "shift+End"}).status, 0);
    ASSERT_TRUE(eventually([&] { return ax.selectedText(*field) == u"hello world"; }));
    EXPECT_EQ(ax.selectedRange(*field), (AXRange{0, 11}));
    const auto bounds = ax.bounds({0, 11}, *field);
    ASSERT_TRUE(bounds);
    EXPECT_TRUE(AX::isPlausibleCaret(*bounds));
    EXPECT_TRUE(ax.frame(*field)->outset(1).contains(bounds->origin()));

    auto token = listen(*field);
    ASSERT_TRUE(token);
    ASSERT_EQ(testing::run({"xdotool", "type", "--delay", "20", "X"}).status, 0);
    EXPECT_TRUE(hears(AXNotification::valueChanged));
    EXPECT_TRUE(eventually([&] { return ax.value(*field) == u"X\nsecond line\n"; }));
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tekstush

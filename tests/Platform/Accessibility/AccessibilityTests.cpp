#include "Core/Foundation/Text.h"
#include "Core/System/AX.h"
#include "Platform/Linux/AtSpiAccessibility.h"
#include "Platform/Linux/DBus.h"
#include "Platform/Linux/XConnection.h"
#include "Platform/Linux/XFocusedWindow.h"
#include "Platform/X11/XSession.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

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

void PrintTo(const TextAroundCaret& t, std::ostream* os) {
    *os << '"' << utf8(t.before) << "|" << utf8(t.after) << '"';
}

namespace {

using namespace std::chrono_literals;
using testing::eventually;

using testing::Driven;

// A text with its caret ('|') or selection ('[' to ']'), in UTF-16 units.
struct Marked {
    std::u16string text;
    std::int64_t start = 0, end = 0;
};
Marked marked(std::u16string_view s) {
    Marked m;
    for (char16_t c : s) {
        if (c == u'|' || c == u'[')
            m.start = m.end = std::int64_t(m.text.size());
        else if (c == u']')
            m.end = std::int64_t(m.text.size());
        else
            m.text += c;
    }
    return m;
}

// Emoji and other characters of two UTF-16 units, and combining marks, on either side of the caret
// and of a selection. Some toolkits count offsets in characters, some in units.
const std::u16string_view markedTexts[] = {
    u"a😀|b",      u"a😀b|",  u"😀😀|😀",    u"|😀x",   u"x|😀",         u"𝔸b𝔹|𝔻e", u"мир 😀 дом|", u"е\u0301ж|и\u0301",
    u"😀\u0301|x", u"a[😀]b", u"a😀[bc]d", u"😀[😀]😀", u"x😀[е\u0301]", u"ab[c]😀", u"[a😀b]",      u"😀 [ghbdtn] 😀",
};

bool isLow(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}
bool isHigh(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
// Whether UTF-16 unit `i` of `s` starts a character.
bool isBoundary(std::u16string_view s, std::int64_t i) {
    return i >= 0 && i <= std::int64_t(s.size()) &&
           (i == 0 || i == std::int64_t(s.size()) || !isLow(s[i]) || !isHigh(s[i - 1]));
}
// At most `n` units before `at` and after it, never half a character.
std::u16string unitsBefore(std::u16string_view s, std::int64_t at, std::int64_t n) {
    auto from = std::max<std::int64_t>(0, at - n);
    if (!isBoundary(s, from)) ++from;
    return std::u16string(s.substr(from, at - from));
}
std::u16string unitsAfter(std::u16string_view s, std::int64_t at, std::int64_t n) {
    auto to = std::min<std::int64_t>(std::int64_t(s.size()), at + n);
    if (!isBoundary(s, to)) --to;
    return std::u16string(s.substr(at, to - at));
}

// What every read gives for the selection or caret `m` at `offset` in the field's text `whole`.
void expectReadsAround(AtSpiAccessibility& ax, const AXElement& field, const std::u16string& whole, std::int64_t offset,
                       const Marked& m) {
    const std::int64_t start = offset + m.start, end = offset + m.end;
    SCOPED_TRACE(utf8(m.text) + " at " + std::to_string(m.start) + ".." + std::to_string(m.end));
    EXPECT_EQ(ax.selectedRange(field), (AXRange{start, end - start}));
    EXPECT_EQ(ax.selectedText(field), whole.substr(start, end - start));
    EXPECT_EQ(ax.caretHasSelection(field), start != end);
    const auto from = std::max<std::int64_t>(0, start - 1), to = std::min<std::int64_t>(whole.size(), end + 1);
    EXPECT_EQ(ax.string({from, to - from}, field), whole.substr(from, to - from)) << "the neighbours";
    if (start != end) return;
    for (std::int64_t n : {1, 2, 3, 100})
        EXPECT_EQ(ax.textAroundCaret(field, n, n),
                  (TextAroundCaret{unitsBefore(whole, start, n), unitsAfter(whole, start, n)}))
            << n << " units";
    for (std::int64_t n : {-2, -1, 1, 2}) {
        const auto other = start + n;
        if (other < 0 || other > std::int64_t(whole.size())) continue;
        const auto near = ax.boundsNearCaret(field, std::min<std::int64_t>(n, 0), std::max<std::int64_t>(n, 0));
        if (!isBoundary(whole, other)) {
            EXPECT_EQ(near, std::nullopt) << "a box for half a character, " << n;
            continue;
        }
        const AXRange range{std::min(start, other), std::abs(n)};
        EXPECT_TRUE(near) << n;
        EXPECT_EQ(near, ax.bounds(range, field)) << n;
    }
}

struct AccessibilityTest : ::testing::Test {
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>();
    AtSpiAccessibility ax{queue};
    std::vector<AXNotification> heard;

    void SetUp() override {
        TEKSTUSH_REQUIRE_X_SESSION();
        // Its reader thread reads the environment as it connects; the cases change it for the programs they start.
        ASSERT_TRUE(eventually([&] { return ax.focusMoves().has_value(); }, 10s));
    }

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
    // The registry runs before the client starts: in a new session the client's first call would start it, and
    // the client would then count as started before it.
    (void)ax.application(1, 10.0);
    Driven client({TEKSTUSH_ACCESSIBILITY_CLIENT});
    ASSERT_GT(client.pid(), 0);
    ASSERT_EQ(client.readLine(10s), "ready");

    ASSERT_TRUE(eventually([&] { return ax.focusedApplicationPID(1.0) == client.pid(); }, 10s));
    auto field = focusedElementOf(client.pid());
    ASSERT_TRUE(field);
    EXPECT_EQ(ax.isEditable(*field), true);
    EXPECT_EQ(ax.isSecureText(*field), false);
    // The toolkit names itself, and it is not one that keeps its contents off the bus.
    const auto application = ax.application(client.pid(), 1.0);
    ASSERT_TRUE(application);
    EXPECT_EQ(ax.hidesContents(*application), false);
    // The client started after the session's bus; the first process before it.
    EXPECT_EQ(ax.startedBeforeBus(client.pid(), 1.0), false);
    EXPECT_EQ(ax.startedBeforeBus(1, 1.0), true);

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

// Qt counts its offsets in UTF-16 units, GTK in characters; the reads are in units for both.
TEST_F(AccessibilityTest, QtFieldsAroundCharactersOfTwoUnits) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    Driven client({TEKSTUSH_ACCESSIBILITY_CLIENT});
    ASSERT_EQ(client.readLine(10s), "ready");
    for (const char* widget : {"editor", "line"}) {
        SCOPED_TRACE(widget);
        ASSERT_EQ(client.command(std::string("focus ") + widget), "ok");
        ASSERT_EQ(client.command("text "), "ok");
        std::optional<AXElement> field;
        ASSERT_TRUE(eventually(
            [&] { return (field = ax.focusedField(client.pid(), 1.0)) && ax.characterCount(*field) == 0; }, 10s));
        for (const auto text : markedTexts) {
            const auto m = marked(text);
            ASSERT_EQ(client.command("text " + utf8(m.text)), "ok");
            ASSERT_EQ(client.command("select " + std::to_string(m.start) + " " + std::to_string(m.end)), "ok");
            expectReadsAround(ax, *field, m.text, 0, m);
            // Where the client draws the first selected character (or the one after the caret).
            if (m.start < std::int64_t(m.text.size()) && m.text[m.start] != u'\u0301') {
                const auto length = isHigh(m.text[m.start]) ? 2 : 1;
                const auto box = ax.bounds({m.start, length}, *field);
                const auto drawn = client.command("point " + std::to_string(m.start));
                ASSERT_TRUE(box && drawn);
                double x = 0, y = 0;
                ASSERT_EQ(std::sscanf(drawn->c_str(), "%lf %lf", &x, &y), 2);
                EXPECT_NEAR(box->x, x, 2) << utf8(m.text);
            }
        }
    }
}

// Offsets that count characters, through the bus as a GTK editor gives them; the caret and the
// selection are put there over the bus too.
TEST_F(AccessibilityTest, GtkEditorAroundCharactersOfTwoUnits) {
    const char* mousepad = "/usr/bin/mousepad";
    TEKSTUSH_REQUIRE_PROGRAM(mousepad);
    // Every text on a line of its own, in one document.
    std::u16string whole;
    std::vector<std::int64_t> lineStarts;
    for (const auto text : markedTexts) {
        lineStarts.push_back(std::int64_t(whole.size()));
        whole += marked(text).text + u"\n";
    }
    const auto folder = std::filesystem::temp_directory_path() / ("tekstush-ax-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "note.txt") << utf8(whole);
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    Driven editor({mousepad, "--disable-server", (folder / "note.txt").string()});
    std::optional<AXElement> field;
    ASSERT_TRUE(eventually(
        [&] { return (field = AX::focusedElement(ax, editor.pid(), 1.0)) && ax.value(*field) == whole; }, 20s));

    auto bus = dbus::Connection::open(*AtSpiAccessibility::busAddress());
    ASSERT_TRUE(bus);
    const auto characters = [&](std::int64_t units) {
        std::int64_t n = 0;
        for (std::int64_t i = 0; i < units; ++i) n += isBoundary(whole, i) ? 1 : 0;
        return std::int32_t(n);
    };
    const auto ask = [&](const char* method, std::initializer_list<std::int32_t> offsets) {
        auto m = dbus::methodCall(field->service, field->path, "org.a11y.atspi.Text", method);
        DBusMessageIter it;
        dbus_message_iter_init_append(m.get(), &it);
        for (std::int32_t v : offsets) dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &v);
        return bus->call(m, 1.0) != nullptr;
    };
    for (std::size_t i = 0; i < std::size(markedTexts); ++i) {
        const auto m = marked(markedTexts[i]);
        const auto start = lineStarts[i] + m.start, end = lineStarts[i] + m.end;
        ASSERT_TRUE(ask("SetCaretOffset", {characters(start)}));
        if (start != end) {
            ASSERT_TRUE(ask("AddSelection", {characters(start), characters(end)}));
        }
        ASSERT_TRUE(eventually([&] { return ax.selectedRange(*field) == AXRange{start, end - start}; }));
        expectReadsAround(ax, *field, whole, lineStarts[i], m);
    }
    std::filesystem::remove_all(folder);
}

TEST_F(AccessibilityTest, ShortTimeoutsAndUnknownProcesses) {
    EXPECT_FALSE(ax.application(999999, 0.05));
    EXPECT_FALSE(ax.selectedText(AXElement{":1.9999", "/org/a11y/atspi/accessible/1", 0.05}));
    EXPECT_FALSE(ax.frame(AXElement{"not a bus name", "/x", 0.05}));
    EXPECT_FALSE(ax.observe(AXElement{":1.9999", "/org/a11y/atspi/accessible/1", 0.05}, [](AXNotification) {}));
}

// The process that answers for a name on the accessibility bus; 0 when none does.
pid_t processOnTheBus(const std::string& name) {
    const auto address = AtSpiAccessibility::busAddress();
    if (!address) return 0;
    const auto reply = testing::run({"dbus-send", "--bus=" + *address, "--print-reply", "--dest=org.freedesktop.DBus",
                                     "/", "org.freedesktop.DBus.GetConnectionUnixProcessID", "string:" + name});
    const auto at = reply.output.find("uint32 ");
    return at == std::string::npos ? 0 : static_cast<pid_t>(std::stol(reply.output.substr(at + 7)));
}

// A registry started again lists only the applications started after it: one started before may have been
// listed by the registry that ended.
TEST_F(AccessibilityTest, ProcessesStartedBeforeTheRegistry) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    Driven before({TEKSTUSH_ACCESSIBILITY_CLIENT});
    ASSERT_EQ(before.readLine(10s), "ready");
    ASSERT_TRUE(eventually([&] { return ax.application(before.pid(), 1.0).has_value(); }, 10s));

    const pid_t registry = processOnTheBus("org.a11y.atspi.Registry");
    ASSERT_GT(registry, 0);
    ASSERT_EQ(kill(registry, SIGTERM), 0);
    ASSERT_TRUE(eventually([&] { return kill(registry, 0) != 0; }, 10s));
    // Asked for the applications, the bus starts it again.
    const auto address = AtSpiAccessibility::busAddress();
    ASSERT_TRUE(address);
    testing::run({"dbus-send", "--bus=" + *address, "--print-reply", "--dest=org.a11y.atspi.Registry",
                  "/org/a11y/atspi/accessible/root", "org.a11y.atspi.Accessible.GetChildren"});
    ASSERT_TRUE(eventually([&] { return processOnTheBus("org.a11y.atspi.Registry") > 0; }, 10s));
    Driven after({TEKSTUSH_ACCESSIBILITY_CLIENT});
    ASSERT_EQ(after.readLine(10s), "ready");
    ASSERT_TRUE(eventually([&] { return ax.application(after.pid(), 1.0).has_value(); }, 10s));
    EXPECT_EQ(ax.startedBeforeBus(before.pid(), 1.0), true);
    EXPECT_EQ(ax.startedBeforeBus(after.pid(), 1.0), false);
}

// An application on a bus of its own that says only what its toolkit is, under a name of its choosing.
class ToolkitTeller {
public:
    ToolkitTeller(const std::string& address, const char* name, std::string toolkit) : toolkit_(std::move(toolkit)) {
        connection_ = dbus::Connection::open(address);
        if (!connection_) return;
        DBusError error;
        dbus_error_init(&error);
        owned_ = dbus_bus_request_name(connection_->raw(), name, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) ==
                 DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
        dbus_error_free(&error);
        if (owned_) thread_ = std::thread([this] { serve(); });
    }
    ~ToolkitTeller() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    bool owned() const { return owned_; }

private:
    void serve() {
        while (!stop_ && connection_->isConnected()) {
            dbus_connection_read_write(connection_->raw(), 50);
            while (DBusMessage* message = dbus_connection_pop_message(connection_->raw())) {
                const char *interface = nullptr, *property = nullptr;
                if (dbus_message_is_method_call(message, "org.freedesktop.DBus.Properties", "Get") &&
                    dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                                          DBUS_TYPE_INVALID)) {
                    const char* value = std::string_view(property) == "ToolkitName" ? toolkit_.c_str() : "1.0";
                    DBusMessage* reply = dbus_message_new_method_return(message);
                    DBusMessageIter it, variant;
                    dbus_message_iter_init_append(reply, &it);
                    dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "s", &variant);
                    dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &value);
                    dbus_message_iter_close_container(&it, &variant);
                    dbus_connection_send(connection_->raw(), reply, nullptr);
                    dbus_connection_flush(connection_->raw());
                    dbus_message_unref(reply);
                }
                dbus_message_unref(message);
            }
        }
    }

    std::string toolkit_;
    std::unique_ptr<dbus::Connection> connection_;
    bool owned_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A bus started anew hands its names out again, to other applications: what was learnt of an application
// under a name must not be taken for the one that has the name now. Here a Chromium (whose typing is
// private) would have been read as the Qt application that had its name before.
TEST_F(AccessibilityTest, WhatWasLearntOfANameHoldsOnlyOnItsOwnBus) {
    const auto socket = std::filesystem::temp_directory_path() / ("tekstush-ax-bus-" + std::to_string(getpid()));
    const std::string address = "unix:path=" + socket.string();
    const char* const name = "org.tekstush.test.Application";
    setenv("AT_SPI_BUS_ADDRESS", address.c_str(), 1);
    // Each read on a thread of its own, whose connection to the bus is made afresh.
    auto hidesContents = [&] {
        std::optional<bool> hides;
        std::thread([&] { hides = ax.hidesContents(AXElement{name, "/org/a11y/atspi/accessible/root", 1.0}); }).join();
        return hides;
    };
    auto bus = [&] {
        std::filesystem::remove(socket);
        return std::make_unique<Driven>(std::vector<std::string>{"dbus-daemon", "--session", "--nofork",
                                                                 "--address=" + address, "--print-address=1"});
    };
    for (const auto& [toolkit, hides] : {std::pair{"Qt", false}, std::pair{"Chromium", true}}) {
        SCOPED_TRACE(toolkit);
        auto daemon = bus();
        ASSERT_TRUE(daemon->readLine(10s));
        ToolkitTeller application(address, name, toolkit);
        ASSERT_TRUE(application.owned());
        EXPECT_EQ(hidesContents(), hides);
    }
    unsetenv("AT_SPI_BUS_ADDRESS");
    std::filesystem::remove(socket);
}

// A third-party GTK editor, to show the reads are not tailored to Qt.
// On a screen at twice the scale a Qt program gives its rectangles in logical pixels, as this one's
// global space counts them, and a GTK program without GDK_SCALE in the root's pixels.
TEST_F(AccessibilityTest, RectanglesComeInTheGlobalSpaceByTheirToolkit) {
    const char* mousepad = "/usr/bin/mousepad";
    TEKSTUSH_REQUIRE_PROGRAM(mousepad);
    auto geometry = std::make_shared<RootGeometry>();
    geometry->setMonitors({{{0, 0, 1280, 1024}, {0, 0, 640, 512}}});
    AtSpiAccessibility scaled(queue);
    scaled.setRootGeometry(geometry);

    setenv("QT_QPA_PLATFORM", "xcb", 1);
    Driven qt({TEKSTUSH_ACCESSIBILITY_CLIENT});
    ASSERT_EQ(qt.readLine(10s), "ready");
    const auto qtField = focusedElementOf(qt.pid());
    ASSERT_TRUE(qtField);
    const auto qtFrame = ax.frame(*qtField);
    ASSERT_TRUE(qtFrame);
    EXPECT_EQ(scaled.frame(*qtField), qtFrame);

    const auto folder = std::filesystem::temp_directory_path() / ("tekstush-ax-scale-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    Driven editor({mousepad, "--disable-server"});
    std::optional<AXElement> gtkField;
    // Until the editor has the focus the system-wide focus is still the Qt field.
    ASSERT_TRUE(eventually(
        [&] {
            gtkField = AX::focusedElement(ax, editor.pid(), 1.0);
            return gtkField && gtkField->service != qtField->service && ax.isEditable(*gtkField) == true;
        },
        20s));
    const auto gtkFrame = ax.frame(*gtkField);
    ASSERT_TRUE(gtkFrame);
    EXPECT_EQ(scaled.frame(*gtkField),
              (Rect{gtkFrame->x / 2, gtkFrame->y / 2, gtkFrame->width / 2, gtkFrame->height / 2}));
    std::filesystem::remove_all(folder);
}

constexpr const char* python = "/usr/bin/python3";

// In CI GTK 4 for Python must be there; elsewhere the test skips.
#define TEKSTUSH_REQUIRE_GTK4_PYTHON()                                                                 \
    do {                                                                                               \
        TEKSTUSH_REQUIRE_PROGRAM(python);                                                              \
        if (testing::run({python, "-c", "import gi; gi.require_version('Gtk', '4.0')"}).status) {      \
            if (std::getenv("CI")) FAIL() << "GTK 4 for Python is missing: scripts/setup installs it"; \
            GTEST_SKIP() << "GTK 4 for Python is not installed";                                       \
        }                                                                                              \
    } while (0)

TEST_F(AccessibilityTest, Gtk4ObjectsHaveNoFrameOnTheScreen) {
    // GTK 4 answers an object's extents from its parent's corner, whatever coordinates are asked for: a
    // frame taken for the screen's would refuse every gesture in a field away from the window's corner.
    TEKSTUSH_REQUIRE_GTK4_PYTHON();
    const char* window = R"(
import gi
gi.require_version('Gtk', '4.0')
from gi.repository import Gtk
def shown(app):
    window = Gtk.ApplicationWindow(application=app, title='tekstush-gtk4-field')
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, margin_top=40, margin_start=60)
    box.append(Gtk.Label(label='above'))
    field = Gtk.Entry(text='gtk four field')
    box.append(field)
    window.set_child(box)
    window.present()
    field.grab_focus()
app = Gtk.Application(application_id='org.example.TekstushGtk4Field')
app.connect('activate', shown)
app.run(None)
)";
    Driven client({python, "-c", window});
    ASSERT_GT(client.pid(), 0);
    std::optional<AXElement> field;
    ASSERT_TRUE(eventually(
        [&] {
            field = AX::focusedElement(ax, client.pid(), 1.0);
            return field && ax.selectedText(*field) == u"gtk four field";  // a focused entry selects all
        },
        20s));
    EXPECT_EQ(ax.isEditable(*field), true);
    EXPECT_EQ(ax.frame(*field), std::nullopt);
}

// A GTK 4 application focused before the program started sent no focus event the program heard, so its
// focused field is searched for; GTK 4 says showing of its windows alone, and a field inside a box of the
// window was never found: a selection there was read as one of a read-only place.
TEST_F(AccessibilityTest, Gtk4FieldFocusedBeforeTheProgramStarted) {
    TEKSTUSH_REQUIRE_GTK4_PYTHON();
    const char* window = R"(
import gi
gi.require_version('Gtk', '4.0')
from gi.repository import Gtk, GLib
def shown(app):
    window = Gtk.ApplicationWindow(application=app, title='tekstush-gtk4-view')
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
    box.append(Gtk.Label(label='above'))
    view = Gtk.TextView()
    view.get_buffer().set_text('gtk four view')
    box.append(view)
    window.set_child(box)
    window.present()
    view.grab_focus()
    def ready():
        if not view.has_focus(): return True
        print('ready', flush=True)
        return False
    GLib.timeout_add(100, ready)
app = Gtk.Application(application_id='org.example.TekstushGtk4View')
app.connect('activate', shown)
app.run(None)
)";
    Driven client({python, "-c", window});
    ASSERT_EQ(client.readLine(20s), "ready");
    std::this_thread::sleep_for(300ms);  // the focus event goes out before anyone below listens
    AtSpiAccessibility started(queue);
    std::optional<AXElement> field;
    EXPECT_TRUE(eventually(
        [&] {
            return (field = AX::focusedElement(started, client.pid(), 1.0)) &&
                   started.value(*field) == u"gtk four view";
        },
        10s));
    ASSERT_TRUE(field);
    EXPECT_EQ(started.isEditable(*field), true);
}

// GTK 4 refuses character boxes in screen coordinates ("Unsupported coordinate space"): they are asked for from
// the window's corner, and the window's place on the screen, as the window system has it, is added. The box of a
// character in a view 60 pixels from the window's left and 40 from its top stands there on the screen.
TEST_F(AccessibilityTest, Gtk4CharacterBoxesStandOnTheScreenWhereTheWindowShowsThem) {
    TEKSTUSH_REQUIRE_GTK4_PYTHON();
    const char* window = R"(
import gi
gi.require_version('Gtk', '4.0')
from gi.repository import Gtk, GLib
def shown(app):
    window = Gtk.ApplicationWindow(application=app, title='tekstush-gtk4-boxes')
    window.set_default_size(400, 200)
    view = Gtk.TextView(margin_top=40, margin_start=60)
    view.get_buffer().set_text('gtk four boxes')
    window.set_child(view)
    window.present()
    view.grab_focus()
    def ready():
        if not view.has_focus(): return True
        print('ready', flush=True)
        return False
    GLib.timeout_add(100, ready)
app = Gtk.Application(application_id='org.example.TekstushGtk4Boxes')
app.connect('activate', shown)
app.run(None)
)";
    Driven client({python, "-c", window});
    ASSERT_EQ(client.readLine(20s), "ready");
    const auto x = XConnection::open();
    ASSERT_TRUE(x->isConnected());
    ax.setWindowOrigin([x](std::int32_t pid) { return focusedWindowOrigin(*x, pid); });
    std::optional<AXElement> field;
    ASSERT_TRUE(eventually(
        [&] { return (field = AX::focusedElement(ax, client.pid(), 1.0)) && ax.value(*field) == u"gtk four boxes"; },
        10s));
    const auto origin = focusedWindowOrigin(*x, client.pid());
    ASSERT_TRUE(origin);
    const auto first = ax.bounds({0, 1}, *field);
    ASSERT_TRUE(first);
    EXPECT_TRUE(AX::isPlausibleCaret(*first)) << first->x << " " << first->y;
    EXPECT_NEAR(first->x, origin->x + 60, 8) << origin->x;
    EXPECT_NEAR(first->y, origin->y + 40, 8) << origin->y;
    // A range and the caret's neighbours too, on the same line further right.
    const auto word = ax.bounds({4, 4}, *field);
    ASSERT_TRUE(word);
    EXPECT_GT(word->x, first->maxX());
    EXPECT_NEAR(word->y, first->y, 2);
    // Another process's window holds the focus: nothing is made up.
    EXPECT_FALSE(focusedWindowOrigin(*x, client.pid() + 100000));
}

// A keyboard grab (ours, at every key the typing tap holds) takes the focus from a GTK field for its while: the
// field says it lost the focus and got it back, which is no move of the focus. Counted as one, it had every key
// after a held one ask afresh, through the busy application, whether input is private.
TEST_F(AccessibilityTest, AFieldThatGetsTheFocusBackAfterAGrabHasNotMovedIt) {
    const char* mousepad = "/usr/bin/mousepad";
    TEKSTUSH_REQUIRE_PROGRAM(mousepad);
    const auto folder = std::filesystem::temp_directory_path() / ("tekstush-ax-grab-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    Driven editor({mousepad, "--disable-server"});
    std::optional<AXElement> field;
    ASSERT_TRUE(eventually(
        [&] { return (field = AX::focusedElement(ax, editor.pid(), 1.0)) && ax.isEditable(*field) == true; }, 20s));
    auto token = listen(*field);
    ASSERT_TRUE(token);
    // The field's own announcements of its focus are in.
    ASSERT_EQ(testing::run({"xdotool", "key", "a"}).status, 0);
    ASSERT_TRUE(hears(AXNotification::valueChanged));
    const auto before = ax.focusMoves();
    ASSERT_TRUE(before);

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    for (int i = 0; i < 3; ++i) {
        std::free(xcb_grab_keyboard_reply(
            c, xcb_grab_keyboard(c, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr));
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    xcb_disconnect(c);
    // What the field says after the grabs comes after what it said of them.
    heard.clear();
    ASSERT_EQ(testing::run({"xdotool", "key", "b"}).status, 0);
    ASSERT_TRUE(hears(AXNotification::valueChanged));
    EXPECT_EQ(ax.focusMoves(), before);
    std::filesystem::remove_all(folder);
}

TEST_F(AccessibilityTest, GtkEditor) {
    // Typed by key codes: the US layout must be the one in use, whatever the case before left.
    ASSERT_TRUE(testing::useKeyboardLayouts("us,ru", true));
    const char* mousepad = "/usr/bin/mousepad";
    TEKSTUSH_REQUIRE_PROGRAM(mousepad);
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
    const auto application = ax.application(editor.pid(), 1.0);
    ASSERT_TRUE(application);
    EXPECT_EQ(ax.hidesContents(*application), false);

    ASSERT_EQ(testing::run({"xdotool", "key", "--clearmodifiers", "ctrl+Home", "shift+End"}).status, 0);
    ASSERT_TRUE(eventually([&] { return ax.selectedText(*field) == u"hello world"; }));
    EXPECT_EQ(ax.selectedRange(*field), (AXRange{0, 11}));
    const auto bounds = ax.bounds({0, 11}, *field);
    ASSERT_TRUE(bounds);
    EXPECT_TRUE(AX::isPlausibleCaret(*bounds));
    EXPECT_TRUE(ax.frame(*field)->outset(1).contains(bounds->origin()));

    auto token = listen(*field);
    ASSERT_TRUE(token);
    ASSERT_TRUE(testing::typeByKeys("X"));
    EXPECT_TRUE(hears(AXNotification::valueChanged));
    EXPECT_TRUE(eventually([&] { return ax.value(*field) == u"X\nsecond line\n"; }));
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tekstush

// The whole program in an X session: a mouse selection in another application ends up in the history file.

#include "App/Linux/AppProcess.h"
#include "App/Linux/ProgramThreads.h"
#include "Core/Foundation/Queue.h"
#include "Core/Foundation/Text.h"
#include "Core/LanguageModel/PreferringModel.h"
#include "Platform/Linux/AtSpiAccessibility.h"
#include "Platform/Linux/DBus.h"
#include "Platform/TextRecognition/CharacterAccuracy.h"
#include "Platform/X11/OtherClient.h"
#include "Platform/X11/XSession.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

extern char** environ;

namespace tekstush {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::OtherClient;
namespace fs = std::filesystem;

using testing::contents;
using testing::markWelcomeShown;
using testing::Process;

// Held keys wait for the program's decisions as long as a loaded machine takes: these tests check what the user
// sees, not the bounds the program keeps on a responsive desktop. The program lets a held key go before the
// session would repeat it, so the session's repeat is slowed for every test here.
class SlowKeyRepeat : public ::testing::Environment {
public:
    void SetUp() override {
        if (!testing::hasXSession()) return;
        repeat_.emplace(testing::KeyRepeat::longest);
        ASSERT_TRUE(repeat_->set()) << "the session's key repeat stayed as it was";
    }
    void TearDown() override { repeat_.reset(); }

private:
    std::optional<testing::KeyRepeat> repeat_;
};
[[maybe_unused]] const auto* const slowKeyRepeat = ::testing::AddGlobalTestEnvironment(new SlowKeyRepeat);

std::unique_ptr<Process> startProgram(const fs::path& home, bool firstStart = false) {
    return testing::startProgram(TEKSTUSH_APP_BINARY, home, firstStart, {"TEKSTUSH_HELD_KEY_TIMEOUT_MS=3000"});
}

testing::RunResult runXdotool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "/usr/bin/xdotool");
    return testing::run(arguments);
}

// The program's settings window once it shows within `wait`, else empty. The tray icon's own window may bear
// the program's name too: the settings window is the wide one.
std::string settingsWindow(pid_t program, std::chrono::milliseconds wait) {
    std::string window;
    eventually(
        [&] {
            std::istringstream found(
                runXdotool({"search", "--onlyvisible", "--pid", std::to_string(program), "--name", "^Текстуш$"})
                    .output);
            for (std::string id; std::getline(found, id);)
                if (runXdotool({"getwindowgeometry", id}).output.find("815x") != std::string::npos) window = id;
            return !window.empty();
        },
        wait);
    return window;
}

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

std::optional<Rect> caretAt(Process& client, int offset) {
    if (client.command("select " + std::to_string(offset) + " " + std::to_string(offset)) != "ok") return std::nullopt;
    const auto answer = client.command("caret");
    Rect r;
    if (!answer || std::sscanf(answer->c_str(), "%d %d %d %d", &r.x, &r.y, &r.width, &r.height) != 4)
        return std::nullopt;
    return r;
}

// The program's own widgets as the accessibility bus shows them (Qt's bridge is on in the test session): the
// panels draw their rows themselves, but their panes are widgets a test can find by name.
class OwnWidgets {
public:
    explicit OwnWidgets(pid_t program) : program_(program) {}

    // Where the widget named `name` is on the screen once it shows there, within `wait`.
    std::optional<Rect> find(const std::string& name, std::chrono::milliseconds wait) {
        std::optional<Rect> found;
        eventually(
            [&] {
                found = lookUp(name);
                if (!found) std::this_thread::sleep_for(50ms);  // each look walks the program's widgets
                return found.has_value();
            },
            wait);
        return found;
    }

private:
    using Object = dbus::ObjectRef;
    static constexpr std::uint32_t showing = 1u << 25;  // ATSPI_STATE_SHOWING, in the first word of the state

    std::optional<Rect> lookUp(const std::string& name) {
        if (!bus_ || !bus_->isConnected()) {
            const auto address = AtSpiAccessibility::busAddress();
            bus_ = address ? dbus::Connection::open(*address) : nullptr;
            if (!bus_) return std::nullopt;
        }
        const auto root = application();
        if (!root) return std::nullopt;
        std::vector<Object> next{*root};
        for (std::size_t seen = 0; !next.empty() && seen < 2000; ++seen) {
            const Object object = next.back();
            next.pop_back();
            if (nameOf(object) == name) {
                const auto state = dbus::readUInt32Array(ask(request(object, accessible, "GetState")));
                auto extents = request(object, "org.a11y.atspi.Component", "GetExtents");
                const std::uint32_t screen = 0;
                dbus_message_append_args(extents.get(), DBUS_TYPE_UINT32, &screen, DBUS_TYPE_INVALID);
                const auto box = dbus::readExtents(ask(extents));
                if (state && !state->empty() && ((*state)[0] & showing) && box && box->width > 0 && box->height > 0)
                    return Rect{box->x, box->y, box->width, box->height};
            }
            if (auto children = dbus::readObjectRefs(ask(request(object, accessible, "GetChildren"))))
                next.insert(next.end(), children->begin(), children->end());
        }
        return std::nullopt;
    }
    // The program's root object among the applications on the bus.
    std::optional<Object> application() {
        const auto apps = dbus::readObjectRefs(
            ask(request({"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"}, accessible, "GetChildren")));
        if (!apps) return std::nullopt;
        for (const auto& app : *apps) {
            auto pid = request({"org.freedesktop.DBus", "/org/freedesktop/DBus"}, "org.freedesktop.DBus",
                               "GetConnectionUnixProcessID");
            const char* service = app.first.c_str();
            dbus_message_append_args(pid.get(), DBUS_TYPE_STRING, &service, DBUS_TYPE_INVALID);
            if (dbus::readUInt32(ask(pid)) == std::uint32_t(program_)) return app;
        }
        return std::nullopt;
    }
    std::string nameOf(const Object& object) {
        auto get = request(object, "org.freedesktop.DBus.Properties", "Get");
        const char* property = "Name";
        dbus_message_append_args(get.get(), DBUS_TYPE_STRING, &accessible, DBUS_TYPE_STRING, &property,
                                 DBUS_TYPE_INVALID);
        return dbus::readVariantString(ask(get)).value_or("");
    }
    static dbus::Message request(const Object& object, const char* interface, const char* method) {
        return dbus::methodCall(object.first, object.second, interface, method);
    }
    dbus::Message ask(const dbus::Message& message) { return bus_->call(message, 2); }

    static inline const char* accessible = "org.a11y.atspi.Accessible";

    pid_t program_;
    std::unique_ptr<dbus::Connection> bus_;
};

// The program in a home of its own beside a text editor that holds `text`.
class AppEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        TEKSTUSH_REQUIRE_X_SESSION();
        // The keys typed here are the US layout's, whatever layout the test before left in use.
        ASSERT_TRUE(testing::useKeyboardLayouts("us,ru", true));
        char pattern[] = "/tmp/tekstush-e2e-XXXXXX";
        home = ::mkdtemp(pattern);
        client = std::make_unique<Process>(std::vector<std::string>{TEKSTUSH_ACCESSIBILITY_CLIENT},
                                           std::vector<std::string>{"QT_QPA_PLATFORM=xcb"}, false);
        ASSERT_GT(client->pid(), 0);
        ASSERT_EQ(client->readLine(10s), "ready");
        ASSERT_EQ(client->command("text " + std::string(text)), "ok");
        prepareHome();

        app = startProgram(home);
        ASSERT_GT(app->pid(), 0);
        ASSERT_TRUE(app->waitFor("Event tap started", 20s)) << app->seen();
    }
    void TearDown() override {
        app.reset();
        client.reset();
        if (!home.empty()) fs::remove_all(home);
    }
    // Before the program starts.
    virtual void prepareHome() {}

    // Whether the history file comes to hold `quoted` (a JSON string with its quotes).
    bool historyHolds(const std::string& quoted) {
        return eventually([&] { return contents(historyFile()).find(quoted) != std::string::npos; }, 10s);
    }
    fs::path historyFile() const { return home / "data" / "Tekstush" / "history.json"; }

    static constexpr const char* text = "selected words stay here";
    fs::path home;
    std::unique_ptr<Process> client, app;
};

// Every combination another program could bind, as the second client sees it: whether it is free.
struct Combination {
    xcb_keysym_t key = 0;  // zero: a mouse button
    std::uint16_t modifiers = 0;
    std::uint8_t button = 0;
    auto operator<=>(const Combination&) const = default;
};

std::string describe(const Combination& c) {
    if (!c.key) return "button " + std::to_string(c.button);
    std::string name;
    if (c.modifiers & XCB_MOD_MASK_CONTROL) name += "Ctrl+";
    if (c.modifiers & XCB_MOD_MASK_4) name += "Super+";
    if (c.modifiers & XCB_MOD_MASK_1) name += "Alt+";
    if (c.modifiers & XCB_MOD_MASK_SHIFT) name += "Shift+";
    return name + (c.key < 0x80 ? std::string(1, char(c.key)) : std::to_string(c.key));
}

std::set<Combination> freeCombinations(OtherClient& other) {
    constexpr std::uint16_t super = XCB_MOD_MASK_4, alt = XCB_MOD_MASK_1, control = XCB_MOD_MASK_CONTROL,
                            shift = XCB_MOD_MASK_SHIFT;
    std::vector<xcb_keysym_t> keys;
    for (char c = 'a'; c <= 'z'; ++c) keys.push_back(xcb_keysym_t(c));
    for (char c = '0'; c <= '9'; ++c) keys.push_back(xcb_keysym_t(c));
    std::set<Combination> free;
    for (std::uint16_t modifiers :
         std::initializer_list<std::uint16_t>{super | alt, super | alt | shift, control | alt, super, control | shift})
        for (xcb_keysym_t key : keys)
            if (other.canGrab(key, modifiers)) free.insert({key, modifiers, 0});
    // Plain keys: letters, digits, Space (held at word ends), Tab, Backspace and Escape, which no feature holds while
    // nothing is typed.
    keys.insert(keys.end(), {' ', 0xff09, 0xff08, 0xff1b});
    for (xcb_keysym_t key : keys)
        if (other.canGrab(key, 0)) free.insert({key, 0, 0});
    // The middle click pastes only when switched on; no touchpad here, no click of the trackpad held.
    for (std::uint8_t button : {1, 2, 3})
        if (other.canGrabButton(button)) free.insert({0, 0, button});
    return free;
}

// A first start in a home of its own, no preferences at all: the program takes the hot keys of its features and
// nothing else another program could bind.
TEST(AppFirstStart, TakesOnlyTheKeysOfItsFeatures) {
    TEKSTUSH_REQUIRE_X_SESSION();
    char pattern[] = "/tmp/tekstush-first-XXXXXX";
    const fs::path home = ::mkdtemp(pattern);
    OtherClient other;
    // The window manager lets go of its keys and takes them again whenever the keyboard mapping changes (an
    // earlier test may just have changed it): a combination is free only when probes apart in time agree.
    auto before = freeCombinations(other);
    for (int probe = 0; probe < 2; ++probe) {
        std::this_thread::sleep_for(300ms);
        const auto again = freeCombinations(other);
        std::set<Combination> both;
        std::ranges::set_intersection(before, again, std::inserter(both, both.end()));
        before = std::move(both);
    }
    {
        auto app = startProgram(home, true);
        ASSERT_TRUE(app->waitFor("Event tap started", 20s)) << app->seen();
        // The paste, cycler, history, screen-text and layout-conversion keys, and Space,
        // which the layout fix (on from the start) holds at every word end.
        const std::set<Combination> taken{
            {'v', XCB_MOD_MASK_4 | XCB_MOD_MASK_1, 0}, {'c', XCB_MOD_MASK_4 | XCB_MOD_MASK_1, 0},
            {'h', XCB_MOD_MASK_4 | XCB_MOD_MASK_1, 0}, {'t', XCB_MOD_MASK_4 | XCB_MOD_MASK_1, 0},
            {'l', XCB_MOD_MASK_4 | XCB_MOD_MASK_1, 0}, {' ', 0, 0}};
        for (const auto& c : taken) ASSERT_TRUE(before.contains(c)) << describe(c) << " was taken before the start";
        std::set<Combination> expected;
        std::ranges::set_difference(before, taken, std::inserter(expected, expected.end()));
        std::set<Combination> after;
        eventually(
            [&] {
                after = freeCombinations(other);
                return after == expected;
            },
            5s);
        std::string differences;
        for (const auto& c : before)
            if (after.contains(c) != expected.contains(c))
                differences += describe(c) + (after.contains(c) ? " free" : " taken") + "\n";
        EXPECT_EQ(differences, "") << app->seen();
        EXPECT_TRUE(other.canGrabKeyboard()) << "the welcome window holds no grab";
    }
    fs::remove_all(home);
}

// A first start in a new home opens the welcome window and records it; the next start does not open it.
TEST(AppFirstStart, OpensTheWelcomeWindowOnce) {
    TEKSTUSH_REQUIRE_X_SESSION();
    char pattern[] = "/tmp/tekstush-first-XXXXXX";
    const fs::path home = ::mkdtemp(pattern);
    const fs::path preferences = home / "config" / "Tekstush" / "preferences.json";
    const auto welcomeWindows = [](const Process& app) {
        return testing::run({"/usr/bin/xdotool", "search", "--onlyvisible", "--pid", std::to_string(app.pid()),
                             "--name", "^Что я умею$"})
            .output;
    };
    {
        auto app = startProgram(home, true);
        ASSERT_TRUE(app->waitFor("Event tap started", 20s)) << app->seen();
        EXPECT_TRUE(eventually([&] { return !welcomeWindows(*app).empty(); }, 10s)) << app->seen();
        EXPECT_TRUE(
            eventually([&] { return contents(preferences).find("\"welcomeShown\": true") != std::string::npos; }, 10s))
            << contents(preferences);
    }
    {
        auto app = startProgram(home, true);
        ASSERT_TRUE(app->waitFor("Event tap started", 20s)) << app->seen();
        std::this_thread::sleep_for(1500ms);
        EXPECT_EQ(welcomeWindows(*app), "") << app->seen();
    }
    fs::remove_all(home);
}

TEST_F(AppEndToEnd, MouseSelectionInAnotherApplicationIsRecorded) {
    const auto from = caretAt(*client, 0);
    const auto to = caretAt(*client, 14);  // "selected words"
    ASSERT_TRUE(from && to);
    ASSERT_EQ(client->command("select 29 29"), "ok");

    const int y = from->y + from->height / 2;
    const auto drag =
        testing::run({"/usr/bin/xdotool", "mousemove", std::to_string(from->x + 1), std::to_string(y), "mousedown", "1",
                      "sleep", "0.2", "mousemove", std::to_string(to->x), std::to_string(y)});
    // The editor selects as the pointer moves, and the program reads at the release: a busy machine can
    // hold the move back longer than a hand takes to let go, so the release waits until the editor selected.
    const bool selected = eventually([&] { return client->command("selected") == "selected words"; }, 10s);
    const auto release = testing::run({"/usr/bin/xdotool", "mouseup", "1"});
    ASSERT_EQ(drag.status, 0) << drag.output;
    ASSERT_EQ(release.status, 0) << release.output;
    ASSERT_TRUE(selected) << client->command("selected").value_or("(no answer)");
    EXPECT_TRUE(historyHolds("\"selected words\"")) << contents(historyFile()) << "\n" << app->seen();
}

TEST_F(AppEndToEnd, CopyInAnotherApplicationIsRecorded) {
    ASSERT_EQ(client->command("select 15 24"), "ok");  // "stay here"
    const auto copy = testing::run({"/usr/bin/xdotool", "key", "--clearmodifiers", "ctrl+c"});
    ASSERT_EQ(copy.status, 0) << copy.output;
    EXPECT_TRUE(historyHolds("\"stay here\"")) << contents(historyFile()) << "\n" << app->seen();
}

TEST_F(AppEndToEnd, PasteHotKeyPastesTheNewestItem) {
    // xclip keeps serving the text until another program takes the clipboard.
    testing::run({"/usr/bin/xclip", "-selection", "clipboard"}, "pasted from history", false, 10s);
    ASSERT_TRUE(historyHolds("\"pasted from history\"")) << contents(historyFile()) << "\n" << app->seen();

    const fs::path typed = home / "typed.txt";
    Process target({TEKSTUSH_TEST_CLIENT, typed.string()}, {"QT_QPA_PLATFORM=xcb"}, false);
    ASSERT_GT(target.pid(), 0);
    ASSERT_EQ(target.readLine(10s), "ready");
    const auto paste = testing::run({"/usr/bin/xdotool", "key", "--clearmodifiers", "super+alt+v"});
    ASSERT_EQ(paste.status, 0) << paste.output;
    EXPECT_TRUE(eventually([&] { return contents(typed) == "pasted from history"; }, 10s)) << contents(typed) << "\n"
                                                                                           << app->seen();
}

TEST_F(AppEndToEnd, HistoryWindowFindsAWordAndPastesItsItemBackIntoTheApplication) {
    for (const char* text : {"первый текст про кота", "second text about dogs", "третий: привет мир"}) {
        testing::run({"/usr/bin/xclip", "-selection", "clipboard"}, text, false, 10s);
        ASSERT_TRUE(historyHolds("\"" + std::string(text) + "\"")) << contents(historyFile()) << "\n" << app->seen();
    }
    const fs::path typed = home / "typed.txt";
    Process target({TEKSTUSH_TEST_CLIENT, typed.string()}, {"QT_QPA_PLATFORM=xcb"}, false);
    ASSERT_GT(target.pid(), 0);
    ASSERT_EQ(target.readLine(10s), "ready");
    const auto activePid = [] {
        const auto active = testing::run({"/usr/bin/xdotool", "getactivewindow", "getwindowpid"});
        return active.status == 0 ? std::atoi(active.output.c_str()) : -1;
    };
    ASSERT_TRUE(eventually([&] { return activePid() == target.pid(); }, 5s));

    ASSERT_EQ(testing::run({"/usr/bin/xdotool", "key", "--clearmodifiers", "super+alt+h"}).status, 0);
    // The window takes the keyboard: what is typed now goes into its search field.
    ASSERT_TRUE(eventually([&] { return activePid() == app->pid(); }, 5s)) << app->seen();
    ASSERT_TRUE(testing::typeByKeys("dogs", 40ms));
    // The search runs in slices on the main thread; a Return before it ends takes the list as it was. The list
    // names its rows by their items on the accessibility bus: once only the found one is there, Return takes it.
    std::map<std::string, std::string> ids;
    if (const auto history = nlohmann::json::parse(contents(historyFile()), nullptr, false); history.is_object())
        for (const auto& item : history.value("items", nlohmann::json::array()))
            ids[item.value("text", "")] = item.value("id", "");
    ASSERT_EQ(ids.size(), 3u) << contents(historyFile());
    OwnWidgets widgets(app->pid());
    EXPECT_TRUE(eventually(
        [&] {
            for (const auto& [text, id] : ids)
                if (widgets.find(id, 0ms).has_value() != (text == "second text about dogs")) return false;
            return true;
        },
        10s))
        << app->seen();
    ASSERT_EQ(testing::run({"/usr/bin/xdotool", "key", "Return"}).status, 0);
    EXPECT_TRUE(eventually([&] { return contents(typed) == "second text about dogs"; }, 10s)) << contents(typed) << "\n"
                                                                                              << app->seen();
    EXPECT_EQ(activePid(), target.pid());
}

// The user adds the editor to the exclusions in the settings, which a second launch opens: its copies are
// recorded before and not after.
TEST_F(AppEndToEnd, AnApplicationAddedToTheExclusionsOnTheSettingsPageIsNoLongerRecorded) {
    const auto firstWindow = [&](pid_t pid) {
        const auto found = runXdotool({"search", "--onlyvisible", "--pid", std::to_string(pid)}).output;
        return found.substr(0, found.find('\n'));
    };
    const auto copyInClient = [&](const std::string& range) {
        const std::string window = firstWindow(client->pid());
        runXdotool({"windowactivate", "--sync", window});
        ASSERT_EQ(client->command("select " + range), "ok");
        ASSERT_EQ(runXdotool({"key", "--clearmodifiers", "ctrl+c"}).status, 0);
    };
    copyInClient("0 8");
    ASSERT_TRUE(historyHolds("\"selected\"")) << contents(historyFile()) << "\n" << app->seen();

    std::string window;
    for (int attempt = 0; attempt < 3 && window.empty(); ++attempt) {
        auto second = startProgram(home);
        window = settingsWindow(app->pid(), 5s);
    }
    ASSERT_FALSE(window.empty()) << app->seen();
    // The clipboard tab in the sidebar, then the last tab by the keyboard.
    EXPECT_TRUE(eventually(
        [&] {
            runXdotool({"mousemove", "--window", window, "60", "98", "click", "1"});
            runXdotool({"key", "End"});
            return eventually([&] { return runXdotool({"getwindowname", window}).output == "Исключения\n"; }, 1s);
        },
        10s));
    // The add button under the list (where the offscreen shot puts it); its menu's first item is the editor.
    constexpr struct { int x, y; } addButton{259, 515};
    const fs::path preferences = home / "config" / "Tekstush" / "preferences.json";
    // The menu is a window of the program's own: its keys go to it only once it shows.
    const auto visibleWindows = [&] {
        return runXdotool({"search", "--onlyvisible", "--pid", std::to_string(app->pid())}).output;
    };
    EXPECT_TRUE(eventually(
        [&] {
            runXdotool({"key", "Escape"});
            const std::string before = visibleWindows();
            runXdotool({"mousemove", "--window", window, std::to_string(addButton.x), std::to_string(addButton.y),
                        "click", "1"});
            if (!eventually([&] { return visibleWindows() != before; }, 4s)) return false;
            runXdotool({"key", "Down", "Return"});
            return eventually(
                [&] { return contents(preferences).find("tekstush-accessibility-client") != std::string::npos; }, 4s);
        },
        15s))
        << contents(preferences) << app->seen();

    copyInClient("15 24");  // "stay here"
    EXPECT_TRUE(app->waitFor("Skipping a copy from an excluded application", 10s)) << app->seen();
    app.reset();  // quits and saves
    EXPECT_EQ(contents(historyFile()).find("\"stay here\""), std::string::npos) << contents(historyFile());
    EXPECT_NE(contents(historyFile()).find("\"selected\""), std::string::npos);
}

// The program beside a tray host, as a user meets it: the tray menu opens the settings, where the paste key
// is recorded anew and the program holds the new combination at once.
class AppInTheTray : public ::testing::Test {
protected:
    void SetUp() override {
        TEKSTUSH_REQUIRE_X_SESSION();
        char pattern[] = "/tmp/tekstush-tray-XXXXXX";
        home = ::mkdtemp(pattern);
        tray = std::make_unique<Process>(
            std::vector<std::string>{"/usr/bin/trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel",
                                     "--width", "100", "--height", "24"},
            std::vector<std::string>{}, false);
        ASSERT_GT(tray->pid(), 0);
        app = startProgram(home);
        ASSERT_GT(app->pid(), 0);
        ASSERT_TRUE(app->waitFor("Status item handed to the tray host", 20s)) << app->seen();
        ASSERT_TRUE(app->waitFor("Event tap started", 20s)) << app->seen();
    }
    void TearDown() override {
        app.reset();
        tray.reset();
        if (!home.empty()) fs::remove_all(home);
    }

    fs::path home;
    std::unique_ptr<Process> tray, app;
};

TEST_F(AppInTheTray, TheSettingsRecordAPasteKeyThatTheProgramThenHolds) {
    OtherClient other;
    ASSERT_TRUE(other.canGrabSuperAlt('k'));

    // The tray icon is the only one in the tray at the top right corner; its menu answers the arrow keys.
    // A busy machine may draw the menu late: the keys then go nowhere, and the user would open it again.
    int width = 0, height = 0;
    const auto display = runXdotool({"getdisplaygeometry"});
    ASSERT_EQ(std::sscanf(display.output.c_str(), "%d %d", &width, &height), 2) << display.output;
    std::string window;
    for (int attempt = 0; attempt < 5 && window.empty(); ++attempt) {
        runXdotool({"key", "Escape"});
        ASSERT_EQ(runXdotool({"mousemove", std::to_string(width - 12), "11", "click", "1"}).status, 0);
        std::this_thread::sleep_for(700ms);
        // "Включён", "История буфера…", "Текст с экрана…", "Что я умею…", "О Текстуше", "Замолвить текстушко об
        // ошибке…", then "Настройки…".
        ASSERT_EQ(runXdotool({"key", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Return"}).status, 0);
        window = settingsWindow(app->pid(), 3s);
    }
    ASSERT_FALSE(window.empty()) << app->seen();

    // The clipboard tab in the sidebar, then the paste key's field under automatic copying (where
    // `scripts/shot settings-clipboard` puts them); the field holds the keyboard once it records.
    EXPECT_TRUE(eventually(
        [&] {
            runXdotool({"mousemove", "--window", window, "60", "98", "click", "1"});
            return eventually([&] { return runXdotool({"getwindowname", window}).output == "Буфер\n"; }, 1s);
        },
        10s));
    EXPECT_TRUE(eventually(
        [&] {
            runXdotool({"mousemove", "--window", window, "694", "551", "click", "1"});
            return eventually([&] { return !other.canGrabKeyboard(); }, 1s);
        },
        10s));
    ASSERT_EQ(runXdotool({"key", "super+alt+k"}).status, 0);

    const fs::path preferences = home / "config" / "Tekstush" / "preferences.json";
    EXPECT_TRUE(
        eventually([&] { return contents(preferences).find("\"pasteHotKey\": \"40:3\"") != std::string::npos; }, 10s))
        << contents(preferences) << app->seen();
    EXPECT_TRUE(eventually([&] { return other.canGrabKeyboard(); }, 5s)) << "the field gave the keyboard back";
    EXPECT_TRUE(eventually([&] { return !other.canGrabSuperAlt('k'); }, 5s)) << app->seen();
    EXPECT_TRUE(other.canGrabSuperAlt('v')) << "the old combination is let go";
}

// The window that holds the keyboard now.
xcb_window_t focusedWindow() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    auto* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const xcb_window_t focus = reply ? reply->focus : 0;
    std::free(reply);
    xcb_disconnect(c);
    return focus;
}

// Whether a window of that name shows.
bool shows(const std::string& name) {
    const auto found = testing::run({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", name});
    return found.status == 0 && !found.output.empty();
}

bool xdotool(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"/usr/bin/xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return testing::run(argv).status == 0;
}

// X, Y, WIDTH and HEIGHT of the first window in `found` (xdotool's list of windows, one a line).
std::map<std::string, int> windowFrame(const std::string& found) {
    std::map<std::string, int> frame;
    std::istringstream geometry(
        testing::run({"/usr/bin/xdotool", "getwindowgeometry", "--shell", found.substr(0, found.find('\n'))}).output);
    for (std::string line; std::getline(geometry, line);)
        if (const auto equals = line.find('='); equals != std::string::npos)
            frame[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
    return frame;
}

// Three copies, the cycler key pressed three times with its modifiers held: the strip shows while they
// are held, and letting go pastes the third item into the application that has the keyboard.
TEST_F(AppEndToEnd, CyclerKeyStepsWhileHeldAndPastesOnRelease) {
    for (const char* copied : {"first copy", "second copy", "third copy"}) {
        testing::run({"/usr/bin/xclip", "-selection", "clipboard"}, copied, false, 10s);
        ASSERT_TRUE(historyHolds("\"" + std::string(copied) + "\"")) << app->seen();
        std::this_thread::sleep_for(100ms);
    }
    const fs::path typed = home / "typed.txt";
    Process target({TEKSTUSH_TEST_CLIENT, typed.string()}, {"QT_QPA_PLATFORM=xcb"}, false);
    ASSERT_GT(target.pid(), 0);
    ASSERT_EQ(target.readLine(10s), "ready");
    const auto focus = focusedWindow();

    ASSERT_TRUE(xdotool({"keydown", "super+alt"}));
    ASSERT_TRUE(xdotool({"key", "c"}));
    EXPECT_TRUE(eventually([] { return shows("Вставка по очереди"); }, 5s)) << app->seen();
    // A key held down repeats; the repeats are no steps.
    ASSERT_TRUE(xdotool({"keydown", "c", "keydown", "c", "keydown", "c", "keyup", "c"}));
    ASSERT_TRUE(xdotool({"key", "c"}));
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(shows("Вставка по очереди"));
    EXPECT_EQ(focusedWindow(), focus) << "the strip never takes the keyboard";
    EXPECT_EQ(contents(typed), "") << "nothing is pasted while the modifiers are held";
    ASSERT_TRUE(xdotool({"keyup", "super+alt"}));
    EXPECT_TRUE(eventually([&] { return contents(typed) == "first copy"; }, 10s)) << contents(typed) << "\n"
                                                                                  << app->seen();
    EXPECT_FALSE(shows("Вставка по очереди"));

    // Escape, the arrows and the step back are free again for other applications.
    OtherClient other;
    constexpr std::uint16_t superAlt = XCB_MOD_MASK_4 | XCB_MOD_MASK_1;
    for (xcb_keysym_t key : {0xff1b, 0xff51, 0xff53}) EXPECT_TRUE(other.canGrab(key, superAlt)) << key;
    EXPECT_TRUE(other.canGrab('c', superAlt | XCB_MOD_MASK_SHIFT));
    ASSERT_TRUE(xdotool({"key", "Escape", "x"}));
    EXPECT_TRUE(eventually([&] { return contents(typed) == "first copyx"; }, 5s)) << contents(typed);
}

// The top-left of the visible window of that name.
std::optional<std::pair<int, int>> placeOf(const std::string& name) {
    const auto found =
        testing::run({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", name, "getwindowgeometry", "%1"});
    int x = 0, y = 0;
    const auto at = found.output.find("Position: ");
    if (found.status != 0 || at == std::string::npos ||
        std::sscanf(found.output.c_str() + at, "Position: %d,%d", &x, &y) != 2)
        return std::nullopt;
    return std::pair{x, y};
}

// A hand holds the cycler key for a moment: the strip still opens by the caret, not by the pointer in the
// screen's far corner (which may be on another monitor).
TEST_F(AppEndToEnd, TheCyclerStripOpensByTheCaretAfterAKeyHeldAsByHand) {
    testing::run({"/usr/bin/xclip", "-selection", "clipboard"}, "one copy", false, 10s);
    ASSERT_TRUE(historyHolds("\"one copy\"")) << app->seen();
    const fs::path typed = home / "typed.txt";
    Process target({TEKSTUSH_TEST_CLIENT, typed.string()}, {"QT_QPA_PLATFORM=xcb"}, false);
    ASSERT_GT(target.pid(), 0);
    ASSERT_EQ(target.readLine(10s), "ready");
    const auto client = placeOf("^tekstush-test-client$");
    ASSERT_TRUE(client);
    // An empty field has no character to give the caret a place.
    ASSERT_TRUE(testing::typeByKeys("ab"));
    ASSERT_TRUE(eventually([&] { return contents(typed) == "ab"; }, 5s));

    ASSERT_TRUE(xdotool({"mousemove", "1270", "1010", "keydown", "super+alt", "keydown", "c"}));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(xdotool({"keyup", "c"}));
    EXPECT_TRUE(eventually([] { return shows("Вставка по очереди"); }, 5s)) << app->seen();
    const auto strip = placeOf("Вставка по очереди");
    ASSERT_TRUE(xdotool({"key", "Escape", "keyup", "super+alt"}));
    ASSERT_TRUE(strip);
    // The caret is at the start of the field, by the client's top-left.
    EXPECT_LT(std::abs(strip->first - client->first), 200) << strip->first << " " << client->first;
    EXPECT_LT(std::abs(strip->second - client->second), 200) << strip->second << " " << client->second;
}

// A hand-made item that is a template with an input field.
class AppWithATemplate : public AppEndToEnd {
protected:
    void prepareHome() override {
        const auto folder = home / "data" / "Tekstush";
        fs::create_directories(folder);
        fs::permissions(home / "data", fs::perms::owner_all);
        fs::permissions(folder, fs::perms::owner_all);
        std::ofstream(folder / "history.json")
            << R"({"version":1,"items":[{"id":"00000000-0000-4000-8000-0000000000aa",)"
            << R"("text":"Здравствуйте, {ввод:Имя}!{курсор} До встречи.","kind":"text",)"
            // Dates ahead of now are brought to now: the item is new whenever the test runs.
            << R"("firstCopiedAt":2000000000,"lastUsedAt":2000000000,"copyCount":1,"origin":"manual"}],)"
            << R"("collections":[],"kindDetection":2})";
        fs::permissions(folder / "history.json", fs::perms::owner_read | fs::perms::owner_write);
    }
};

TEST_F(AppWithATemplate, ATemplateAsksForItsFieldThenPastesWithTheCaretOnItsCursor) {
    const fs::path typed = home / "typed.txt";
    const fs::path caret = home / "caret.txt";
    Process target({TEKSTUSH_TEST_CLIENT, typed.string()},
                   {"QT_QPA_PLATFORM=xcb", "TEKSTUSH_TEST_CLIENT_CARET=" + caret.string()}, false);
    ASSERT_GT(target.pid(), 0);
    ASSERT_EQ(target.readLine(10s), "ready");
    const auto focus = focusedWindow();

    ASSERT_TRUE(xdotool({"key", "--clearmodifiers", "super+alt+v"}));
    ASSERT_TRUE(eventually([] { return shows("Заполните шаблон"); }, 10s)) << app->seen();
    EXPECT_TRUE(eventually([&] { return focusedWindow() != focus; }, 5s)) << "the form has the keyboard";
    ASSERT_TRUE(testing::typeByKeys("Anna", 50ms));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    EXPECT_TRUE(eventually([&] { return contents(typed) == "Здравствуйте, Anna! До встречи."; }, 10s))
        << contents(typed) << "\n"
        << app->seen();
    EXPECT_EQ(focusedWindow(), focus) << "the keyboard went back";
    // The caret walks back only a moment after the text arrives; a key typed sooner lands at the end.
    const std::string onTheCursor = std::to_string(std::u16string_view(u"Здравствуйте, Anna!").size());
    EXPECT_TRUE(eventually([&] { return contents(caret) == onTheCursor; }, 5s)) << contents(caret);
    ASSERT_TRUE(testing::typeByKeys("X"));
    EXPECT_TRUE(eventually([&] { return contents(typed) == "Здравствуйте, Anna!X До встречи."; }, 5s))
        << contents(typed);

    // Escape asks nothing and pastes nothing.
    ASSERT_TRUE(xdotool({"key", "--clearmodifiers", "super+alt+v"}));
    ASSERT_TRUE(eventually([] { return shows("Заполните шаблон"); }, 10s)) << app->seen();
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    EXPECT_TRUE(eventually([] { return !shows("Заполните шаблон"); }, 5s));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(contents(typed), "Здравствуйте, Anna!X До встречи.");
    EXPECT_EQ(focusedWindow(), focus);
}

// A hand-made template in the history, and a snippet with an input field typed by its abbreviation.
class AppWithTwoSnippetForms : public AppWithATemplate {
protected:
    void prepareHome() override {
        AppWithATemplate::prepareHome();
        const auto folder = home / "config" / "Tekstush";
        fs::create_directories(folder);
        fs::permissions(home / "config", fs::perms::owner_all);
        fs::permissions(folder, fs::perms::owner_all);
        const std::string snippets =
            R"([{"id":"00000000-0000-4000-8000-0000000000bb","text":"Добрый день, {ввод:Кому}!",)"
            R"("abbreviation":"zzq","suggests":false}])";
        std::ofstream(folder / "preferences.json")
            << R"({"autocorrectEnabled":true,"cannedTexts":{"$data":")" << base64(snippets) << R"("}})";
        fs::permissions(folder / "preferences.json", fs::perms::owner_read | fs::perms::owner_write);
    }
    static std::string base64(std::string_view bytes) {
        static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        for (std::size_t i = 0; i < bytes.size(); i += 3) {
            std::uint32_t n = std::uint32_t(std::uint8_t(bytes[i])) << 16;
            if (i + 1 < bytes.size()) n |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
            if (i + 2 < bytes.size()) n |= std::uint8_t(bytes[i + 2]);
            out += alphabet[(n >> 18) & 63];
            out += alphabet[(n >> 12) & 63];
            out += i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=';
            out += i + 2 < bytes.size() ? alphabet[n & 63] : '=';
        }
        return out;
    }
    static int formsShown() {
        const auto found = testing::run({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "Заполните шаблон"});
        if (found.status != 0) return 0;
        return int(std::count(found.output.begin(), found.output.end(), '\n'));
    }
};

// A snippet's form is up when the paste key asks for the template's: the one form takes the newer request, and
// the abbreviation the older one took goes back into the application, not into the form.
TEST_F(AppWithTwoSnippetForms, ANewerRequestTakesTheOneFormOverAndTheOlderGivesItsTextBack) {
    const fs::path typed = home / "typed.txt";
    Process target({TEKSTUSH_TEST_CLIENT, typed.string()}, {"QT_QPA_PLATFORM=xcb"}, false);
    ASSERT_GT(target.pid(), 0);
    ASSERT_EQ(target.readLine(10s), "ready");
    // Abbreviations are expanded by the autocorrection, which starts once its spelling is ready; the keys
    // are those of the US layout, whatever an earlier test left.
    ASSERT_TRUE(testing::useKeyboardLayouts("us,ru", true));
    ASSERT_TRUE(app->waitFor("Typing tap started", 10s)) << app->seen();
    ASSERT_TRUE(app->waitFor("Spelling candidates built", 60s)) << app->seen();
    // The first word of a session can still be decided too late on a loaded machine and go on as typed:
    // the user then types it again.
    bool shown = false;
    for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
        if (attempt > 0) {
            ASSERT_TRUE(eventually([&] { return contents(typed) == "zzq "; })) << contents(typed);
            ASSERT_TRUE(xdotool({"key", "--delay", "80", "BackSpace", "BackSpace", "BackSpace", "BackSpace"}));
            ASSERT_TRUE(eventually([&] { return contents(typed).empty(); })) << contents(typed);
        }
        ASSERT_TRUE(xdotool({"key", "--delay", "80", "z", "z", "q", "space"}));
        shown = eventually([] { return formsShown() == 1; }, 5s);
    }
    ASSERT_TRUE(shown) << contents(typed) << "\n" << app->seen();
    ASSERT_TRUE(eventually([&] { return contents(typed).empty(); })) << "the abbreviation is taken away";

    ASSERT_TRUE(xdotool({"key", "--clearmodifiers", "super+alt+v"}));
    ASSERT_TRUE(app->waitFor("Snippet form asks for 1 fields", 10s, 2)) << app->seen();
    ASSERT_TRUE(testing::typeByKeys("Anna", 50ms));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    EXPECT_TRUE(eventually([&] { return contents(typed) == "zzq Здравствуйте, Anna! До встречи."; }, 10s))
        << contents(typed) << "\n"
        << app->seen();
    EXPECT_EQ(formsShown(), 0);
}

}  // namespace
}  // namespace tekstush

namespace tekstush {
namespace {

// The program beside xterm: what it does there must never harm the program running in the terminal.
class AppBesideATerminal : public ::testing::Test {
protected:
    void SetUp() override {
        TEKSTUSH_REQUIRE_X_SESSION();
        if (!fs::exists("/usr/bin/xterm")) GTEST_FAIL() << "xterm is missing: scripts/setup installs it";
        char pattern[] = "/tmp/tekstush-term-XXXXXX";
        home = ::mkdtemp(pattern);
    }
    void TearDown() override {
        terminal.reset();
        app.reset();
        if (!home.empty()) fs::remove_all(home);
    }

    void startApp(const std::string& preferences = "{}") {
        fs::create_directories(home / "config" / "Tekstush");
        std::ofstream(home / "config" / "Tekstush" / "preferences.json") << preferences;
        app = startProgram(home);
        ASSERT_GT(app->pid(), 0);
        ASSERT_TRUE(app->waitFor("Event tap started", 20s)) << app->seen();
    }
    // xterm at a known place running `script`; its output is logged to `log`.
    void startTerminal(const std::string& script) {
        terminal =
            std::make_unique<Process>(std::vector<std::string>{"/usr/bin/xterm", "-geometry", "80x12+40+40", "-l",
                                                               "-lf", log().string(), "-e", "/bin/sh", "-c", script},
                                      // A themed pointer has a name: the I-beam over its text sends the
                                      // selection reader down its copy fallback, where the harm was.
                                      std::vector<std::string>{"XCURSOR_THEME=Adwaita"}, false);
        ASSERT_GT(terminal->pid(), 0);
        const auto found = testing::run(
            {"/usr/bin/xdotool", "search", "--sync", "--onlyvisible", "--pid", std::to_string(terminal->pid())});
        ASSERT_EQ(found.status, 0) << found.output;
        window = found.output.substr(0, found.output.find('\n'));
        ASSERT_EQ(testing::run({"/usr/bin/xdotool", "windowactivate", "--sync", window}).status, 0);
        // The shell is running once it wrote its first file.
        ASSERT_TRUE(eventually([&] { return fs::exists(home / "started"); }, 10s));
    }
    // Runs xdotool with the pointer moves relative to the terminal's window.
    void pointer(const std::vector<std::string>& steps) {
        std::vector<std::string> argv{"/usr/bin/xdotool"};
        for (std::size_t i = 0; i < steps.size(); ++i) {
            argv.push_back(steps[i]);
            if (steps[i] == "mousemove") {
                argv.insert(argv.end(), {"--window", window, steps[i + 1], steps[i + 2]});
                i += 2;
            }
        }
        const auto result = testing::run(argv);
        ASSERT_EQ(result.status, 0) << result.output;
    }
    bool historyHolds(const std::string& quoted) {
        return eventually(
            [&] { return contents(home / "data" / "Tekstush" / "history.json").find(quoted) != std::string::npos; },
            10s);
    }
    fs::path log() const { return home / "xterm.log"; }

    fs::path home;
    std::string window;
    std::unique_ptr<Process> app, terminal;
};

TEST_F(AppBesideATerminal, SelectionGesturesOverBlankSpaceNeverInterruptTheRunningProgram) {
    startApp();
    const std::string pidFile = (home / "sleep.pid").string();
    startTerminal("echo some text here; : > '" + (home / "started").string() + "'; echo $$ > '" + pidFile +
                  "'; exec sleep 100");
    ASSERT_TRUE(eventually([&] { return !contents(pidFile).empty(); }));
    const pid_t sleeper = std::stoi(contents(pidFile));

    // The default font cell is 6 by 13 pixels: the text ends near x 84 on the first row.
    pointer({"mousemove", "300", "100", "click", "--repeat", "2", "--delay", "80", "1"});  // a double click on nothing
    pointer({"mousemove", "10", "72", "mousedown", "1", "sleep", "0.2", "mousemove", "300", "72", "sleep", "0.2",
             "mouseup", "1"});  // over an empty line
    pointer({"mousemove", "150", "6", "mousedown", "1", "sleep", "0.2", "mousemove", "400", "6", "sleep", "0.2",
             "mouseup", "1"});        // over the blank after text
    std::this_thread::sleep_for(1s);  // the reader's attempts and its copy fallback are over

    EXPECT_EQ(::kill(sleeper, 0), 0) << "the program in the terminal was interrupted\n" << app->seen();
    EXPECT_EQ(contents(log()).find("^C"), std::string::npos) << contents(log());
}

TEST_F(AppBesideATerminal, PasteHotKeyAndMiddleClickPasteTheItemIntoTheTerminal) {
    startApp(R"({"middleClickPaste": true})");
    testing::run({"/usr/bin/xclip", "-selection", "clipboard"}, "pasted from history", false, 10s);
    ASSERT_TRUE(historyHolds("\"pasted from history\"")) << app->seen();
    // The terminal's own middle click would paste this older selection.
    testing::run({"/usr/bin/xclip", "-selection", "primary"}, "older selection", false, 10s);

    const fs::path typed = home / "typed.txt";
    startTerminal(": > '" + (home / "started").string() + "'; stty -icanon -echo; exec cat > '" + typed.string() + "'");
    pointer({"mousemove", "200", "80", "click", "2"});
    EXPECT_TRUE(eventually([&] { return contents(typed) == "pasted from history"; }, 10s))
        << "typed: " << contents(typed) << "\n"
        << app->seen();

    testing::run({"/usr/bin/xclip", "-selection", "primary"}, "older selection", false, 10s);
    const auto paste = testing::run({"/usr/bin/xdotool", "key", "--clearmodifiers", "super+alt+v"});
    ASSERT_EQ(paste.status, 0) << paste.output;
    EXPECT_TRUE(eventually([&] { return contents(typed) == "pasted from historypasted from history"; }, 10s))
        << "typed: " << contents(typed) << "\n"
        << app->seen();
}

}  // namespace
}  // namespace tekstush

namespace tekstush {
namespace {

// The program beside a window that shows a paragraph in Russian and English and a QR code.
class AppReadsTheScreen : public ::testing::Test {
protected:
    static constexpr const char* payload = "https://example.org/заказ?id=42";
    static inline const std::vector<std::string> lines{
        "Съешь же ещё этих мягких французских булок, да выпей чаю.",
        "The quick brown fox jumps over the lazy dog by the river.",
        "Широкая электрификация южных губерний даст толчок подъёму",
        "сельского хозяйства. Pack my box with five dozen jugs: 1904.",
    };

    void SetUp() override {
        TEKSTUSH_REQUIRE_X_SESSION();
        char pattern[] = "/tmp/tekstush-e2e-XXXXXX";
        home = ::mkdtemp(pattern);
        app = startProgram(home);
        ASSERT_GT(app->pid(), 0);
        ASSERT_TRUE(app->waitFor("Event tap started", 20s)) << app->seen();
    }
    void TearDown() override {
        app.reset();
        if (!home.empty()) fs::remove_all(home);
    }

    struct Shown {
        std::unique_ptr<Process> client;
        Rect paragraph, code;
    };
    // The window with its text drawn `pixelSize` pixels high.
    static std::optional<Shown> show(int pixelSize) {
        std::vector<std::string> argv{TEKSTUSH_SCREEN_TEXT_CLIENT, std::to_string(pixelSize), payload};
        argv.insert(argv.end(), lines.begin(), lines.end());
        Shown shown{std::make_unique<Process>(argv, std::vector<std::string>{"QT_QPA_PLATFORM=xcb"}, false)};
        for (;;) {
            const auto line = shown.client->readLine(10s);
            if (!line) return std::nullopt;
            Rect r;
            char name[16] = {};
            if (std::sscanf(line->c_str(), "%15s %d %d %d %d", name, &r.x, &r.y, &r.width, &r.height) == 5)
                (std::string(name) == "paragraph" ? shown.paragraph : shown.code) = r;
            if (*line == "ready") return shown;
        }
    }

    // The screen-text hot key, then a drag across `box` on the frozen screen.
    void pick(const Rect& box) {
        ASSERT_EQ(testing::run({"/usr/bin/xdotool", "key", "--clearmodifiers", "super+alt+t"}).status, 0);
        // A search fails outright when a window it walks past goes meanwhile (the last pick's): it is asked
        // again rather than waited on.
        const bool shown = eventually(
            [] {
                const auto found =
                    testing::run({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^tekstush-screen-text$"});
                return found.status == 0 && !found.output.empty();
            },
            10s);
        ASSERT_TRUE(shown) << log();
        const auto at = [](int v) { return std::to_string(v); };
        const auto drag = testing::run({"/usr/bin/xdotool",
                                        "mousemove",
                                        at(box.x + 2),
                                        at(box.y + 2),
                                        "mousedown",
                                        "1",
                                        "sleep",
                                        "0.1",
                                        "mousemove",
                                        at(box.x + box.width / 2),
                                        at(box.y + box.height / 2),
                                        "sleep",
                                        "0.1",
                                        "mousemove",
                                        at(box.x + box.width - 2),
                                        at(box.y + box.height - 2),
                                        "sleep",
                                        "0.1",
                                        "mouseup",
                                        "1"});
        ASSERT_EQ(drag.status, 0) << drag.output;
    }

    // The text of the item the history last used, once it is another use than the one before (a text
    // copied again moves up with a new date).
    std::optional<std::u16string> nextItem() {
        std::optional<std::u16string> text;
        eventually(
            [&] {
                const auto document = nlohmann::json::parse(contents(historyFile()), nullptr, false);
                if (document.is_discarded() || !document.contains("items") || document["items"].empty()) return false;
                const auto& newest = document["items"][0];
                const double used = newest.value("lastUsedAt", 0.0);
                if (used == lastUsed_) return false;
                lastUsed_ = used;
                text = utf16(newest["text"].get<std::string>());
                return true;
            },
            20s);
        return text;
    }
    static std::u16string clipboard() {
        return utf16(testing::run({"/usr/bin/xclip", "-o", "-selection", "clipboard"}).output);
    }
    fs::path historyFile() const { return home / "data" / "Tekstush" / "history.json"; }
    // What the program logged so far.
    std::string log() {
        app->waitFor("\x01", 500ms);
        return app->seen();
    }

    fs::path home;
    std::unique_ptr<Process> app;
    double lastUsed_ = 0;
};

TEST_F(AppReadsTheScreen, ADragOverAParagraphCopiesItsTextAndOverACodeItsPayload) {
    std::u16string expected;
    for (const auto& line : lines) expected += (expected.empty() ? u"" : u"\n") + utf16(line);
    for (int pixelSize : {16, 22}) {
        auto shown = show(pixelSize);
        ASSERT_TRUE(shown) << pixelSize;
        pick(shown->paragraph);
        const auto text = nextItem();
        ASSERT_TRUE(text) << contents(historyFile()) << "\n" << log();
        EXPECT_GE(testing::characterAccuracy(*text, expected), 0.98) << pixelSize << " px: " << utf8(*text) << "\n"
                                                                     << log();
        EXPECT_EQ(clipboard(), *text);

        // The popup over the region closes with Esc; the code is read alone.
        testing::run({"/usr/bin/xdotool", "key", "Escape"});
        pick(shown->code);
        EXPECT_EQ(nextItem(), utf16(payload)) << contents(historyFile()) << "\n" << log();
        EXPECT_EQ(clipboard(), utf16(payload));
        testing::run({"/usr/bin/xdotool", "key", "Escape"});
    }
}

// Space and Backspace go by the keyboard's own keycodes (evdev + 8): by symbol, xdotool may pick one of the
// spare keycodes the program maps for its own keys, which no keyboard sends and no hold of ours covers.
const std::string spaceKey = "65", backspaceKey = "22";

// The keys of "вообщем" and a space in the Russian layout, which autocorrection makes "в общем ".
const std::vector<std::string> misspeltWord{"Cyrillic_ve",    "Cyrillic_o",  "Cyrillic_o",  "Cyrillic_be",
                                            "Cyrillic_shcha", "Cyrillic_ie", "Cyrillic_em", spaceKey};

// The program with the preferences `json` in a home of its own, its spell checker ready, beside `client` (which prints
// "ready" once its field has the keyboard), with the Russian layout in use: the keys typed are the ones of the
// layout in use.
class AppTypedIntoInRussian : public ::testing::Test {
protected:
    void SetUp() override {
        TEKSTUSH_REQUIRE_X_SESSION();
        char pattern[] = "/tmp/tekstush-typing-XXXXXX";
        home = ::mkdtemp(pattern);
        ASSERT_TRUE(testing::useKeyboardLayouts("ru,us", true));
    }
    // From the fixture's SetUp, after this one's.
    void start(const std::string& json, const std::vector<std::string>& client) {
        fs::create_directories(home / "config" / "Tekstush");
        std::ofstream(preferences()) << json;
        app = startProgram(home);
        ASSERT_GT(app->pid(), 0);
        ASSERT_TRUE(app->waitFor("Spelling candidates built", 60s)) << log();
        this->client = std::make_unique<Process>(client, std::vector<std::string>{"QT_QPA_PLATFORM=xcb"}, false);
        ASSERT_EQ(this->client->readLine(10s), "ready");
    }
    void TearDown() override {
        client.reset();
        app.reset();
        testing::useKeyboardLayouts("us,ru", true);
        if (!home.empty()) fs::remove_all(home);
    }
    fs::path preferences() const { return home / "config" / "Tekstush" / "preferences.json"; }
    // What the program logged so far.
    std::string log() {
        app->waitFor("\x01", 500ms);
        return app->seen();
    }

    fs::path home;
    std::unique_ptr<Process> app, client;
};

// The user undoes the same autocorrection twice in another application: the hint offers to leave the word
// alone, the keyboard stays where the user types, and one click puts the word on the exception list.
class AppOffersAnException : public AppTypedIntoInRussian {
protected:
    void SetUp() override {
        AppTypedIntoInRussian::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        start(R"({"autocorrectEnabled": true})", {TEKSTUSH_TEST_CLIENT, typed().string()});
    }
    fs::path typed() const { return home / "typed.txt"; }
    bool textEndsWith(const std::string& end, std::chrono::milliseconds wait = 5s) {
        return eventually([&] { return contents(typed()).ends_with(end); }, wait);
    }
    // The whole text: on the way through a retype the field shows texts with the same end.
    bool textIs(const std::string& text) {
        return eventually([&] { return contents(typed()) == text; });
    }
};

TEST_F(AppOffersAnException, TwoUndosOfTheSameCorrectionBringTheHintWhichAddsTheWord) {
    const auto focus = focusedWindow();
    std::string text;
    for (int undo = 1; undo <= 2; ++undo) {
        std::vector<std::string> keys{"key", "--delay", "60"};
        keys.insert(keys.end(), misspeltWord.begin(), misspeltWord.end());
        ASSERT_TRUE(xdotool(keys));
        ASSERT_TRUE(textIs(text + "в общем ")) << contents(typed()) << log();
        // Backspace once the program has finished the correction too, as a user reacts to it: pressed earlier
        // on a busy machine, the held key may outwait its bound and go on as a plain Backspace.
        ASSERT_TRUE(app->waitFor("Autocorrected a word (spelling)", 5s, undo)) << log();
        ASSERT_TRUE(xdotool({"key", backspaceKey}));
        text += "вообщем ";
        ASSERT_TRUE(textIs(text)) << contents(typed()) << log();
        if (undo == 1) {
            EXPECT_FALSE(shows("^Исключение$"));
        }
    }
    ASSERT_TRUE(eventually([] { return shows("^Исключение$"); }, 5s)) << app->seen();
    // Typing goes on into the same field.
    EXPECT_EQ(focusedWindow(), focus);
    ASSERT_TRUE(xdotool({"key", "--delay", "60", "Cyrillic_em", "Cyrillic_i", "Cyrillic_er"}));
    EXPECT_TRUE(textEndsWith("вообщем мир")) << contents(typed());

    // "Не трогать" is the wide button left of the close button at the hint's right end.
    const auto found = testing::run({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^Исключение$"});
    auto frame = windowFrame(found.output);
    const int x = frame["X"], y = frame["Y"], width = frame["WIDTH"], height = frame["HEIGHT"];
    ASSERT_GT(width, 200) << found.output;
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(x + width - 80), std::to_string(y + height / 2), "click", "1"}));
    ASSERT_TRUE(eventually(
        [&] {
            const auto json = nlohmann::json::parse(contents(preferences()), nullptr, false);
            return json.is_object() &&
                   json.value("autocorrectIgnoredWords", nlohmann::json::array()) == nlohmann::json::array({"вообщем"});
        },
        5s))
        << contents(preferences());
    EXPECT_EQ(focusedWindow(), focus);
    // The confirmation goes by itself.
    EXPECT_TRUE(eventually([] { return !shows("^Исключение$"); }, 6s));

    // The word stays as typed from now on.
    std::vector<std::string> keys{"key", "--delay", "60", spaceKey};
    keys.insert(keys.end(), misspeltWord.begin(), misspeltWord.end());
    ASSERT_TRUE(xdotool(keys));
    EXPECT_TRUE(textEndsWith("мир вообщем ")) << contents(typed());
}

// Suggestions switched on, the Russian layout in use, an editor and a password field beside the program.
class AppSuggestsWhileTyping : public AppTypedIntoInRussian {
protected:
    void SetUp() override {
        AppTypedIntoInRussian::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        // The spelling's completions come with the spell checker.
        start(R"({"suggestionsEnabled": true})", {TEKSTUSH_ACCESSIBILITY_CLIENT});
    }
    // The learned words as the program saves them when it quits.
    std::string vocabularyAfterQuit() {
        programLog = log();
        app.reset();
        return contents(home / "data" / "Tekstush" / "vocabulary.json");
    }
    static bool barShows() { return shows("^Подсказка при наборе$"); }

    std::string programLog;
};

// "прив" brings "привет" in a bar under the word, the editor keeps the keyboard, and Tab types the rest of the
// word. In the password field nothing is shown and nothing typed there is learned.
TEST_F(AppSuggestsWhileTyping, ABarUnderTheWordOffersItsEndAndTabTypesItButNeverInAPasswordField) {
    const auto focus = focusedWindow();
    const std::string tabKey = "23";
    ASSERT_TRUE(xdotool({"key", "--delay", "80", "Cyrillic_pe", "Cyrillic_er", "Cyrillic_i", "Cyrillic_ve"}));
    ASSERT_TRUE(eventually([] { return barShows(); }, 5s)) << log();
    EXPECT_EQ(focusedWindow(), focus) << "the bar never takes the keyboard";

    const auto caret = client->command("caret");
    Rect at;
    ASSERT_TRUE(caret && std::sscanf(caret->c_str(), "%d %d %d %d", &at.x, &at.y, &at.width, &at.height) == 4);
    const auto found =
        testing::run({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^Подсказка при наборе$"});
    auto frame = windowFrame(found.output);
    // Right under the typed word's line, starting at or before the caret.
    EXPECT_GE(frame["Y"], at.y + at.height - 2) << caret.value();
    EXPECT_LE(frame["Y"], at.y + 2 * at.height + 10) << caret.value();
    EXPECT_LE(frame["X"], at.x);
    EXPECT_GT(frame["X"] + frame["WIDTH"], at.x);

    ASSERT_TRUE(xdotool({"key", tabKey}));
    EXPECT_TRUE(eventually([&] { return client->command("plain") == "привет"; }, 5s)) << log();
    EXPECT_TRUE(eventually([] { return !barShows(); }, 3s));

    // A word typed by hand in the editor is learned; the same kind of word in the password field is not, even
    // when its application moves the focus there itself.
    ASSERT_TRUE(xdotool({"key", spaceKey}));
    // The editor reads its keys and its commands on separate channels: a focus moved before it read the
    // space would take the space into the password field.
    ASSERT_TRUE(eventually([&] { return client->command("plain") == "привет "; }, 5s))
        << client->command("plain").value_or("") << log();
    ASSERT_EQ(client->command("focus password"), "ok");
    // A password is typed fast, from memory.
    ASSERT_TRUE(xdotool({"key", "--delay", "30", "Cyrillic_es", "Cyrillic_ie", "Cyrillic_ka", "Cyrillic_er",
                         "Cyrillic_ie", "Cyrillic_te", spaceKey, "Cyrillic_pe", "Cyrillic_er", "Cyrillic_i"}));
    std::this_thread::sleep_for(1500ms);
    EXPECT_FALSE(barShows()) << "nothing is shown over a password field";
    // Back by a click after the text, as a user goes back.
    const auto point = client->command("point 7");
    int x = 0, y = 0;
    ASSERT_TRUE(point && std::sscanf(point->c_str(), "%d %d", &x, &y) == 2);
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(x + 200), std::to_string(y), "click", "1"}));
    ASSERT_TRUE(xdotool({"key", "--delay", "80", "Cyrillic_em", "Cyrillic_a", "Cyrillic_el", "Cyrillic_i",
                         "Cyrillic_en", "Cyrillic_a", spaceKey}));
    ASSERT_TRUE(eventually([&] { return client->command("plain") == "привет малина "; }, 5s))
        << client->command("plain").value_or("") << log();
    const auto vocabulary = vocabularyAfterQuit();
    EXPECT_NE(vocabulary.find("малина"), std::string::npos) << vocabulary << programLog;
    EXPECT_EQ(vocabulary.find("секрет"), std::string::npos) << vocabulary;
}

}  // namespace
}  // namespace tekstush

namespace tekstush {
namespace {

// The server's keyboard mapping, keycode by keycode.
std::vector<std::vector<std::uint32_t>> keyboardMapping() {
    std::vector<std::vector<std::uint32_t>> rows;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return rows;
    }
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    if (auto* mapping = xcb_get_keyboard_mapping_reply(
            connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, std::uint8_t(count)), nullptr)) {
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping);
        for (int key = 0; key < count; ++key)
            rows.emplace_back(syms + std::size_t(key) * mapping->keysyms_per_keycode,
                              syms + std::size_t(key + 1) * mapping->keysyms_per_keycode);
        free(mapping);
    }
    xcb_disconnect(connection);
    return rows;
}

int emptyKeycodes(const std::vector<std::vector<std::uint32_t>>& mapping) {
    return int(std::ranges::count_if(mapping,
                                     [](const auto& row) { return std::ranges::count(row, 0u) == long(row.size()); }));
}

// The program types the symbols its retypes lack through spare keycodes it maps: whatever it typed, the session's
// keymap after it quits, by SIGTERM or by SIGHUP, is the one it found, with as many empty keycodes.
TEST(AppKeymap, IsTheSameAfterQuittingAsBeforeTheStart) {
    TEKSTUSH_REQUIRE_X_SESSION();
    ASSERT_TRUE(testing::useKeyboardLayouts("us,ru", true));
    struct Case {
        const char* name;
        std::vector<std::string> keys;  // X keycodes, as a keyboard sends them
        std::string typed;
        int signal;
    };
    // a 38, b 56, Space 65, the apostrophe key 48, the backquote key 49.
    const Case cases[] = {
        {"a quote pair", {"38", "65", "shift+48", "56", "shift+48"}, "a \"b\"", SIGTERM},
        {"a code fence", {"49", "49", "49"}, "```\n\n```", SIGHUP},
    };
    // A key whose retype is not decided in time goes on as typed, which on a loaded machine can happen to any of
    // them: then nothing was mapped, and the case runs again, as often as that happens, up to a bound.
    for (const auto& c : cases) {
        std::string seen;
        for (int attempt = 0; attempt < 5 && seen != c.typed; ++attempt) {
            char pattern[] = "/tmp/tekstush-keymap-XXXXXX";
            const fs::path home = ::mkdtemp(pattern);
            fs::create_directories(home / "config" / "Tekstush");
            std::ofstream(home / "config" / "Tekstush" / "preferences.json") << R"({"autoPairsEnabled": true})";
            const auto before = keyboardMapping();
            ASSERT_FALSE(before.empty());
            auto app = startProgram(home);
            ASSERT_TRUE(app->waitFor("Event tap started", 20s)) << app->seen();
            const fs::path typed = home / "typed.txt";
            Process client({TEKSTUSH_TEST_CLIENT, typed.string()}, {"QT_QPA_PLATFORM=xcb"}, false);
            ASSERT_EQ(client.readLine(10s), "ready");
            std::vector<std::string> keys{"key", "--delay", "150"};
            keys.insert(keys.end(), c.keys.begin(), c.keys.end());
            ASSERT_EQ(runXdotool(keys).status, 0);
            const bool done = eventually([&] { return contents(typed) == c.typed; });
            seen = contents(typed);
            const bool wentOn =
                !done && (app->waitFor("left out", 2s) || app->seen().find("too long") != std::string::npos);
            EXPECT_TRUE(done || wentOn) << c.name << ": " << seen << "\n" << app->seen();
            if (!done && !wentOn) attempt = 5;
            EXPECT_EQ(app->stop(c.signal), 0) << c.name;
            const auto after = keyboardMapping();
            EXPECT_EQ(emptyKeycodes(after), emptyKeycodes(before)) << c.name;
            EXPECT_TRUE(after == before) << c.name;
            fs::remove_all(home);
        }
        EXPECT_EQ(seen, c.typed) << c.name;
    }
}

}  // namespace
}  // namespace tekstush

namespace tekstush {
namespace {

// X keycodes (evdev + 8) of the keys that type `keys` in the US layout; in the Russian layout the same keys
// type the letters in their places, as a user's fingers do.
std::vector<std::string> keycodesOf(std::string_view keys) {
    static const std::map<char, int> codes = [] {
        std::map<char, int> m;
        const auto row = [&m](std::string_view letters, int first) {
            for (std::size_t i = 0; i < letters.size(); ++i) m[letters[i]] = first + int(i);
        };
        row("qwertyuiop[]", 24);
        row("asdfghjkl;'`", 38);
        row("zxcvbnm,./", 52);
        m[' '] = 65;
        m['\n'] = 36;
        return m;
    }();
    std::vector<std::string> out;
    for (char c : keys) out.push_back(std::to_string(codes.at(c)));
    return out;
}

// The program with a language model installed by hand (the model made for tests, which prefers a few words),
// beside mousepad, which saves its text when asked.
class AppWithALanguageModel : public ::testing::Test {
protected:
    // Unless a test gives its own: the words the model prefers to every other form of them.
    static inline const std::vector<std::string> preferred{" учится", " рук"};
    // Their other forms and the words around them, each one token.
    static inline const std::vector<std::string> plain{"он", " учиться", " хорошо", " her", " привет"};

    void SetUp() override {
        TEKSTUSH_REQUIRE_X_SESSION();
        TEKSTUSH_REQUIRE_PROGRAM(mousepad);
        char pattern[] = "/tmp/tekstush-model-XXXXXX";
        home = ::mkdtemp(pattern);
    }
    void TearDown() override {
        editor.reset();
        app.reset();
        testing::useKeyboardLayouts("us,ru", true);
        if (!home.empty()) fs::remove_all(home);
    }
    void installModel(const std::vector<std::string>& preferredWords = preferred,
                      const std::vector<std::string>& plainWords = plain) {
        const auto manifest = nlohmann::json::parse(contents(TEKSTUSH_MODEL_MANIFEST), nullptr, false);
        ASSERT_TRUE(manifest.is_object());
        const auto written = testing::writePreferringModel(home / "data" / "Tekstush" / "LanguageModel", preferredWords,
                                                           plainWords, manifest.value("revision", ""));
        ASSERT_TRUE(written) << written.error().message;
    }
    // `layouts`: the first is in use; the editor opens a note that holds `text`.
    void start(const std::string& json, const std::string& layouts, const std::string& text = "") {
        ASSERT_TRUE(testing::useKeyboardLayouts(layouts, true));
        fs::create_directories(home / "config" / "Tekstush");
        std::ofstream(home / "config" / "Tekstush" / "preferences.json") << json;
        app = startProgram(home);
        ASSERT_GT(app->pid(), 0);
        ASSERT_TRUE(app->waitFor("Spelling candidates built", 60s)) << log();
        { std::ofstream(note()) << text; }
        editor = std::make_unique<Process>(
            std::vector<std::string>{mousepad, "--disable-server", note().string()},
            std::vector<std::string>{"XDG_CONFIG_HOME=" + (home / "editor").string(), "QT_QPA_PLATFORM=xcb"}, false);
        ASSERT_GT(editor->pid(), 0);
        // Keys typed before the editor holds the keyboard go elsewhere.
        ASSERT_TRUE(eventually(
            [&] {
                editorWindow = testing::windowWithKeyboardOf(editor->pid());
                return editorWindow.has_value();
            },
            20s));
    }
    bool type(std::string_view keys) {
        std::vector<std::string> arguments{"key", "--delay", "80"};
        for (auto& code : keycodesOf(keys)) arguments.push_back(std::move(code));
        return xdotool(arguments);
    }
    // The editor's text once it reads `expected`, saved each time it is looked at.
    bool noteReads(const std::string& expected) {
        return eventually(
            [&] {
                xdotool({"key", "ctrl+s"});
                return eventually([&] { return contents(note()) == expected; }, 500ms);
            },
            10s);
    }
    std::string log() {
        app->waitFor("\x01", 300ms);
        return app->seen();
    }
    std::size_t logged(const std::string& line) {
        const std::string seen = log();
        std::size_t count = 0;
        for (auto at = seen.find(line); at != std::string::npos; at = seen.find(line, at + line.size())) ++count;
        return count;
    }
    // Types `keys` until the log says `done`. A model call at a word end waits only a few hundredths of a second,
    // which a loaded machine may overrun, and the machine's memory pressure unloads the model, which the next
    // word end loads again (the log says each): then `reset` and `again` start the phrase anew.
    bool untilTheModelAnswers(std::string_view keys, std::string_view again, const std::string& done,
                              const std::function<bool()>& reset = {}) {
        const auto missed = [&] {
            return logged("Language model was too slow") + logged("Memory pressure: unloading the language model") +
                   logged("Language model loaded in");
        };
        for (int attempt = 0; attempt < 5; ++attempt) {
            const std::size_t slow = missed(), before = logged(done);
            if (attempt > 0 && ((reset && !reset()) || !type(again))) return false;
            if (!type(keys)) return false;
            if (!eventually([&] { return logged(done) > before || missed() > slow; }, 10s)) {
                ADD_FAILURE() << "neither \"" << done << "\" nor a slow or unloaded model\n" << log();
                return false;
            }
            if (logged(done) > before) return true;
        }
        ADD_FAILURE() << "the model was too slow or unloaded every time\n" << log();
        return false;
    }
    // The editor's text once it ends with `end`, saved each time it is looked at.
    bool noteEndsWith(const std::string& end) {
        return eventually(
            [&] {
                xdotool({"key", "ctrl+s"});
                return eventually([&] { return contents(note()).ends_with(end); }, 500ms);
            },
            10s);
    }
    fs::path note() const { return home / "note.txt"; }
    // The names of the program's threads, one for each.
    std::vector<std::string> threads() const {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(app->pid()) + "/task", error)) {
            std::ifstream comm(task.path() / "comm");
            if (std::string name; std::getline(comm, name)) names.push_back(name);
        }
        return names;
    }
    std::size_t threadsNamed(const std::string& name) const { return std::size_t(std::ranges::count(threads(), name)); }
    // The threads that the list of the program's threads does not name.
    std::set<std::string> unlistedThreads() const {
        std::set<std::string> listed{std::string(ProgramThreads::pooled)};
        for (const auto label : ProgramThreads::queues) listed.insert(SerialQueue::threadName(label));
        for (const auto& thread : ProgramThreads::others) listed.emplace(thread.name);
        for (const auto& thread : ProgramThreads::whileNeeded) listed.emplace(thread.name);
        std::set<std::string> unlisted;
        for (const auto& name : threads())
            if (!listed.contains(name)) unlisted.insert(name);
        return unlisted;
    }

    static constexpr const char* mousepad = "/usr/bin/mousepad";
    static constexpr const char* wordChoice =
        R"({"autocorrectEnabled": true, "autocorrectFixesWordChoice": true, "languageModelEnabled": true})";
    fs::path home;
    std::unique_ptr<Process> app, editor;
    std::optional<std::uint32_t> editorWindow;
};

// Word choice: "учиться" before "хорошо" becomes "учится" at the Space after "хорошо", as the model prefers.
TEST_F(AppWithALanguageModel, AWordChoiceAtAWordEndInMousepad) {
    installModel();
    start(wordChoice, "ru,us");
    if (HasFatalFailure()) return;
    // "он " in the Russian layout: the word end asks for the model, which loads meanwhile.
    ASSERT_TRUE(type("jy "));
    ASSERT_TRUE(app->waitFor("Typing uses the language model", 10s)) << log();
    ASSERT_TRUE(app->waitFor("Language model loaded in", 20s)) << log();
    EXPECT_TRUE(eventually([&] { return threadsNamed("tekstush-model") > 0; }, 5s))
        << "the model's workers run while it is loaded";
    EXPECT_EQ(unlistedThreads(), std::set<std::string>{}) << "the list of the program's threads names them";
    // "учиться хорошо ", on a new line "он учиться хорошо " again while the model answered too late.
    ASSERT_TRUE(untilTheModelAnswers("exbnmcz [jhjij ", "\njy ", "Autocorrected a word (wordChoice)"));
    EXPECT_TRUE(noteEndsWith("он учится хорошо ")) << contents(note()) << log();
}

// Without a model the program says so at start, no model runs, and the word stays as typed while
// autocorrection goes on.
TEST_F(AppWithALanguageModel, WithoutAModelNoWordChoiceIsMadeAndTheLogSaysWhy) {
    start(wordChoice, "ru,us");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(app->waitFor("Typing runs without the language model: no usable model is installed", 10s)) << log();
    // "он учиться хорошо вообщем ": the last word is corrected, the word choice before it is not made.
    ASSERT_TRUE(type("jy exbnmcz [jhjij djj,otv "));
    ASSERT_TRUE(app->waitFor("Autocorrected a word (spelling)", 10s)) << log();
    EXPECT_TRUE(noteReads("он учиться хорошо в общем ")) << contents(note()) << log();
    EXPECT_EQ(log().find("Language model loaded"), std::string::npos);
    EXPECT_EQ(threadsNamed("tekstush-model"), 0u);
}

// The layout fix: "her" stays English at its own word end, and when "ghbdtn" after it turns out to be "привет"
// typed in the wrong layout, the model's preference for "рук привет" takes the fix back over "her" too.
TEST_F(AppWithALanguageModel, TheLayoutFixReachesBackOverAnEarlierWord) {
    installModel();
    start(R"({"layoutSwitchEnabled": true, "layoutSwitchUsesLanguageModel": true, "autocorrectEnabled": true,
              "autocorrectFixesWordChoice": true, "languageModelEnabled": true})",
          "us,ru");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(type("her "));
    // No save in between: its Ctrl+S would end the run of words the fix reaches back over.
    ASSERT_TRUE(app->waitFor("Language model loaded in", 20s)) << log();
    // Once more on a new line in the US layout while the model answered too late.
    ASSERT_TRUE(untilTheModelAnswers("ghbdtn ", "\nher ",
                                     "Language model extended a layout correction to the words "
                                     "before it",
                                     [] { return testing::useKeyboardLayouts("us,ru", true); }));
    EXPECT_TRUE(noteEndsWith("рук привет ")) << contents(note()) << log();
}

// ё in the selection panel's typography pane: "еще" has one form with ё, which the dictionary writes; "все" and
// "всё" are both words, so the dictionary leaves the choice to the model, which prefers "всё" here. The pane's
// button puts the result in place of the selection in mousepad.
TEST_F(AppWithALanguageModel, TheTypographyPaneRestoresYoByTheModelsChoice) {
    installModel({" всё"}, {"Они", " все", " пришли"});
    // The panel holds the typography button alone and stays until it is used.
    start(R"({"languageModelEnabled": true, "typographyRestoresYo": true, "popupAutoHideDelay": 0,
              "enabledActions": ["typography"],
              "knownActions": ["copy", "cut", "paste", "search", "translate", "transform", "spellcheck", "typography",
                               "define", "more"]})",
          "us,ru", "Они все пришли еще.");
    if (HasFatalFailure()) return;
    auto frame = windowFrame(std::to_string(*editorWindow));
    ASSERT_GT(frame["WIDTH"], 200);
    // A triple click below the only line selects that line.
    ASSERT_TRUE(
        xdotool({"mousemove", std::to_string(frame["X"] + frame["WIDTH"] / 2),
                 std::to_string(frame["Y"] + frame["HEIGHT"] / 2), "click", "--repeat", "3", "--delay", "80", "1"}));

    OwnWidgets widgets(app->pid());
    const auto badge = widgets.find("Действия с выделением", 10s);
    ASSERT_TRUE(badge) << log();
    const auto middle = [](const Rect& r) {
        return std::vector<std::string>{std::to_string(r.x + r.width / 2), std::to_string(r.y + r.height / 2)};
    };
    // Under the pointer the badge grows into the row, whose one button stays in the middle as it grows.
    auto at = middle(*badge);
    ASSERT_TRUE(xdotool({"mousemove", at[0], at[1]}));
    ASSERT_TRUE(eventually(
        [&] {
            const auto panel = widgets.find("Действия с выделением", 1s);
            return panel && panel->width > badge->width;
        },
        10s))
        << log();
    // A click that came while the badge was still a badge only grew it.
    for (int click = 0; click < 3 && logged("Action: typography") == 0; ++click) {
        ASSERT_TRUE(xdotool({"click", "1"}));
        app->waitFor("Action: typography", 5s);
    }
    ASSERT_EQ(logged("Action: typography"), 1u) << log();
    // The pass waits for the model, which loads meanwhile.
    const auto apply = widgets.find("Заменить выделение", 30s);
    ASSERT_TRUE(apply) << log();
    EXPECT_NE(log().find("Language model loaded in"), std::string::npos) << log();
    // The pane grows to its text: the button is pressed where it comes to rest.
    std::optional<Rect> rest = apply;
    ASSERT_TRUE(eventually(
        [&] {
            std::this_thread::sleep_for(100ms);
            const auto again = widgets.find("Заменить выделение", 1s);
            const bool still = again && rest && again->x == rest->x && again->y == rest->y;
            rest = again;
            return still;
        },
        10s));
    at = middle(*rest);
    ASSERT_TRUE(xdotool({"mousemove", at[0], at[1], "click", "1"}));
    // The typography rules bind the particle to the word before it.
    EXPECT_TRUE(noteReads("Они всё пришли\u00A0ещё.")) << contents(note()) << log();
}

}  // namespace
}  // namespace tekstush

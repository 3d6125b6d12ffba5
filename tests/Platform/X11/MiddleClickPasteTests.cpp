// A middle click in another application's text field, heard by the real tap, pastes the newest item.

#include "Core/App/AppState.h"
#include "Core/Clipboard/ClipboardHistory.h"
#include "Core/Clipboard/Control/MiddleClickPasteController.h"
#include "Core/Clipboard/Control/PasteService.h"
#include "Core/Foundation/Files.h"
#include "Core/Selection/CursorInspector.h"
#include "Core/Settings/AppSettings.h"
#include "Core/System/PasteboardService.h"
#include "Platform/Fake/FakeDefaults.h"
#include "Platform/Fake/FakeOwnWindows.h"
#include "Platform/Fake/FakeScreens.h"
#include "Platform/Linux/EwmhWorkspace.h"
#include "Platform/Linux/XConnection.h"
#include "Platform/Linux/XFixesCursorSource.h"
#include "Platform/Linux/XRecordEventTaps.h"
#include "Platform/Linux/XTestKeyPoster.h"
#include "Platform/Linux/XTestMousePoster.h"
#include "Platform/Linux/XTypingProtocol.h"
#include "Platform/Linux/XcbPasteboard.h"
#include "Platform/X11/XSession.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

namespace tekstush {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Position and size as xdotool prints them; the test adds half of each size to the position to
// find the point it clicks.
struct WindowGeometry {
    int x = 0, y = 0, width = 0, height = 0;
};

// Asks xdotool about whichever window is active and picks four numbers out of its KEY=value lines.
// A failed command, or output lacking one of the four, gives nullopt, so no caller sees a
// half-filled geometry.
std::optional<WindowGeometry> activeWindowGeometry() {
    const auto answer = testing::run({"xdotool", "getactivewindow", "getwindowgeometry", "--shell"});
    if (answer.status != 0) return std::nullopt;
    WindowGeometry g;
    int found = 0;
    for (std::size_t start = 0; start < answer.output.size();) {
        // Without a last newline find gives npos, and min turns that into the end of the text;
        // start then lands past the end and the loop stops.
        const auto end = std::min(answer.output.find('\n', start), answer.output.size());
        const std::string line = answer.output.substr(start, end - start);
        // Each sscanf adds 1 only when its literal prefix matches and a number follows. "X=100"
        // adds 1 in total; "WINDOW=7" adds 0, as it parts from "WIDTH=" at the third letter.
        found += std::sscanf(line.c_str(), "X=%d", &g.x) + std::sscanf(line.c_str(), "Y=%d", &g.y) +
                 std::sscanf(line.c_str(), "WIDTH=%d", &g.width) + std::sscanf(line.c_str(), "HEIGHT=%d", &g.height);
        start = end + 1;
    }
    if (found != 4) return std::nullopt;
    return g;
}

TEST(MiddleClickPasteX11, AMiddleClickOverTheFieldPastesTheNewestItem) {
    TEKSTUSH_REQUIRE_X_SESSION();
    const fs::path folder = fs::temp_directory_path() / ("tekstush-middle-click-" + std::to_string(::getpid()));
    ASSERT_TRUE(ensureFolder(folder));
    // A file that can't be read counts as an empty field, so the polls below simply go on until
    // the client has written it.
    const auto field = [&] { return readFile(folder / "field.txt", 1 << 20).value_or(""); };
    testing::Child client({TEKSTUSH_TEST_CLIENT, (folder / "field.txt").string(), "-platform", "xcb"});
    ASSERT_EQ(client.readLine(10s), "ready");
    // The client prints "ready" only once its field has the focus, so the active window is the
    // client's by now.
    const auto window = activeWindowGeometry();
    ASSERT_TRUE(window);
    // What the field would paste by itself on a middle click that reached it.
    ASSERT_EQ(testing::run({"xclip", "-selection", "primary", "-i"}, "primary selection", false).status, 0);

    // One hand-driven queue serves the history, the tap, the workspace and the controller, so
    // their main-queue work moves when this test advances it below.
    auto main = std::make_shared<ManualQueue>();
    auto history = ClipboardHistory::create({.mainQueue = main, .fileQueue = main});
    // The older item is there to tell a paste of the newest from a paste of just anything: the
    // test expects the second text, taken from the front of the list.
    history->recordCopy(u"older item", ClipboardItem::Origin::systemCopy, std::nullopt);
    history->recordCopy(u"вставлено средней кнопкой", ClipboardItem::Origin::systemCopy, std::nullopt);

    const auto display = XConnection::open();
    auto board = std::make_shared<XcbPasteboard>(display);
    const auto typing = std::make_shared<XTypingProtocol>(display);
    // Declared ahead of the controller, whose pasteNewest callback holds this object and the
    // history by reference.
    PasteService paste({.pasteboard = std::make_shared<PasteboardService>(board),
                        .keys = std::make_shared<XTestKeyPoster>(typing),
                        .ownProcessIdentifier = ::getpid(),
                        .queue = std::make_shared<SerialQueue>("ru.tekstush.paste")});
    auto settings = std::make_shared<AppSettings>(std::make_shared<FakeDefaults>());
    // The switches and the permission are set before start(), since the tap is expected to exist
    // as soon as start() returns.
    settings->isEnabled.set(true);
    settings->middleClickPaste.set(true);
    auto state = std::make_shared<AppState>();
    state->isAccessibilityTrusted.set(true);
    auto screens = std::make_shared<FakeScreens>();
    screens->all = {{"screen", {0, 0, 1280, 1024}, {0, 0, 1280, 1024}}};
    auto controller = MiddleClickPasteController::create({
        .settings = settings,
        .state = state,
        .pasteNewest =
            [&](double delay) {
                // Taking front() relies on the two items recorded above; an item without a payload
                // pastes nothing.
                if (const auto payload = history->payload(history->items.peek().front()))
                    paste.paste(*payload, ShortcutKeyCodes{}, delay, false);
            },
        .taps = std::make_shared<XRecordEventTaps>(typing, main),
        .mouse = std::make_shared<XTestMousePoster>(display),
        .cursor = std::make_shared<XFixesCursorSource>(display),
        .workspace = std::make_shared<EwmhWorkspace>(display, main),
        .screens = screens,
        .windows = std::make_shared<FakeOwnWindows>(),
        .secureInput = [] { return false; },
        .main = main,
    });
    controller->start();
    ASSERT_TRUE(controller->hasTap());

    // The middle keeps the click well inside the field: a window at 100,50 of 400 by 200 gives
    // 300,150.
    const int x = window->x + window->width / 2, y = window->y + window->height / 2;
    ASSERT_EQ(testing::run({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}).status, 0);
    XFixesCursorSource pointer(display);
    // The cursor changes only after the client has handled the motion, so the shape is polled
    // rather than read once.
    ASSERT_TRUE(testing::eventually([&] { return CursorInspector::isIBeam(pointer); })) << "the field shows its I-beam";
    // The press waits in the tap's grab until the main queue answers, so xdotool runs beside it.
    std::thread clicker([] { testing::run({"xdotool", "click", "2"}); });
    // Each round advances the queue by 0.01 and then rereads the file, so the held press is
    // answered and the paste carried out from this very loop.
    const bool pasted = testing::eventually(
        [&] {
            main->advance(0.01);
            return field() == "вставлено средней кнопкой";
        },
        10s);
    // Joined before any check that could leave the test: destroying a thread still joinable would
    // end the whole program.
    clicker.join();
    EXPECT_TRUE(pasted) << field();
    // The field never saw the middle button, so it pastes nothing of its own afterwards.
    for (int i = 0; i < 30; ++i) {
        // Thirty rounds of 10 ms give a late second paste about 0.3 s to show. The primary
        // selection holds a different text, so it would change the field.
        main->advance(0.01);
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(field(), "вставлено средней кнопкой");
    controller->stop();
    fs::remove_all(folder);
}

}  // namespace
}  // namespace tekstush

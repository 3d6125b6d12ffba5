/*
 * Runs the clipboard controller against a live X session, with xclip as the foreign program, a
 * child process as the paste target and xdotool as the keyboard. The fixture shares one X
 * connection among the pasteboard, key poster and workspace, while the clock, defaults and main
 * queue are driven by hand. A foreign copy reaches the history when a test advances the main
 * queue; a pasted text is observed through the file whose path the child was given.
 */
#include "Core/App/AppState.h"
#include "Core/Clipboard/Control/ClipboardController.h"
#include "Core/Foundation/Files.h"
#include "Core/Foundation/Json.h"
#include "Core/HotKeys/Values/HotKey.h"
#include "Core/Settings/AppSettings.h"
#include "Platform/Fake/FakeDefaults.h"
#include "Platform/Linux/EwmhWorkspace.h"
#include "Platform/Linux/XConnection.h"
#include "Platform/Linux/XTestKeyPoster.h"
#include "Platform/Linux/XTypingProtocol.h"
#include "Platform/Linux/XcbHotKeyRegistrar.h"
#include "Platform/Linux/XcbPasteboard.h"
#include "Platform/X11/XSession.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

namespace tekstush {
namespace {

using testing::eventually;
using testing::run;

// Spawns a fresh xclip for each call and asks for UTF8_STRING, so the result compares byte for
// byte with the UTF-8 literals in the test.
std::string xclipOut() {
    return run({"xclip", "-selection", "clipboard", "-o", "-t", "UTF8_STRING"}).output;
}
void xclipIn(const std::string& text) {
    // xclip leaves a child serving the selection; its output must not hold our pipe.
    ASSERT_EQ(run({"xclip", "-selection", "clipboard", "-i", "-t", "UTF8_STRING"}, text, false).status, 0);
}

class ClipboardX11 : public ::testing::Test {
protected:
    void SetUp() override {
        TEKSTUSH_REQUIRE_X_SESSION();
        folder = std::filesystem::temp_directory_path() / ("tekstush-clipboard-x11-" + std::to_string(::getpid()));
        ASSERT_TRUE(ensureFolder(folder));
        client = std::make_unique<testing::Child>(
            std::vector<std::string>{TEKSTUSH_TEST_CLIENT, (folder / "field.txt").string(), "-platform", "xcb"});
        // The child must report itself within ten seconds; only after that are the pasteboard and
        // controller built, so no paste can precede its target.
        ASSERT_EQ(client->readLine(std::chrono::seconds(10)), "ready");

        board = std::make_shared<XcbPasteboard>(x);
        ASSERT_TRUE(board->isConnected());
        state->isAccessibilityTrusted.set(true);
        history = ClipboardHistory::create({std::nullopt, std::nullopt, main, files, clock});
        controller =
            ClipboardController::create({settings,
                                         state,
                                         history,
                                         std::make_shared<PasteboardService>(board),
                                         std::make_shared<XTestKeyPoster>(std::make_shared<XTypingProtocol>(x)),
                                         nullptr,
                                         std::make_shared<EwmhWorkspace>(x, main),
                                         main,
                                         std::make_shared<SerialQueue>("ru.tekstush.paste"),
                                         std::make_shared<SerialQueue>("ru.tekstush.selection-probe"),
                                         {},
                                         {},
                                         [this] { ++beeps; }});
        controller->start();
    }
    // GoogleTest calls this even when SetUp ended early, hence the null check on the controller.
    // The child goes before the folder because its text file lies in there.
    void TearDown() override {
        if (controller) controller->stop();
        client.reset();
        std::filesystem::remove_all(folder);
    }
    // A missing or unreadable file counts as empty text, so polling can begin before anything was
    // pasted.
    std::string field() { return readFile(folder / "field.txt", 1 << 20).value_or(""); }
    // Runs the main queue, the monitor's ticks included, until the condition holds.
    template <class Condition>
    bool whileRunning(Condition condition) {
        // Each try advances first and checks second, so the condition sees the effects of the tick
        // just run.
        return eventually([&] {
            main->advance(ClipboardMonitor::interval);
            return condition();
        });
    }
    // Returns a copy of the first match, which stays valid while later ticks change the history.
    std::optional<ClipboardItem> findItem(std::u16string_view text) {
        for (const auto& item : history->items.peek())
            if (item.text == text) return item;
        return std::nullopt;
    }

    std::filesystem::path folder;
    std::unique_ptr<testing::Child> client;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(Date{760000000});
    // Built from the clock's raw pointer, so the clock must stay declared above it: members are
    // initialised in declaration order.
    std::shared_ptr<ManualQueue> main = std::make_shared<ManualQueue>(clock.get());
    std::shared_ptr<ManualQueue> files = std::make_shared<ManualQueue>();
    std::shared_ptr<AppSettings> settings = std::make_shared<AppSettings>(std::make_shared<FakeDefaults>());
    std::shared_ptr<AppState> state = std::make_shared<AppState>();
    // Opened while the fixture is constructed, thus before SetUp checks for a session.
    std::shared_ptr<XConnection> x = XConnection::open();
    std::shared_ptr<XcbPasteboard> board;
    std::shared_ptr<ClipboardHistory> history;
    std::shared_ptr<ClipboardController> controller;
    int beeps = 0;
};

TEST_F(ClipboardX11, CopiesOfOtherProgramsLandInTheHistoryAndThePasteHotKeyPastesTheNewest) {
    xclipIn("скопировано в xclip");
    ASSERT_TRUE(whileRunning([&] { return findItem(u"скопировано в xclip").has_value(); }));
    EXPECT_EQ(findItem(u"скопировано в xclip")->origin, ClipboardItem::Origin::systemCopy);
    const auto owner = board->ownerProcessIdentifier();
    ASSERT_TRUE(owner) << "the X server names the owner's process";
    // The selection still belongs to xclip's process here; the last check of the test expects the
    // opposite.
    EXPECT_NE(*owner, ::getpid());

    // This entry is now newer than the xclip text, so the hot key must choose it although the
    // clipboard holds the other one.
    controller->recordExplicitCopy(u"Вставлено горячей клавишей", std::nullopt);
    // A local of the test body, so it is gone before TearDown stops the controller that its
    // handler calls.
    XcbHotKeyRegistrar registrar(x, main);
    registrar.setPressHandler([&](std::uint32_t) { controller->pasteImmediately(true); });
    ASSERT_TRUE(registrar.registerHotKey(1, 9, HotKeyModifiers::super | HotKeyModifiers::alt));  // Super+Alt+V
    ASSERT_EQ(run({"xdotool", "key", "--clearmodifiers", "super+alt+v"}).status, 0);

    EXPECT_TRUE(whileRunning([&] { return field() == "Вставлено горячей клавишей"; })) << field();
    // Unlike the checks around it, this one polls without advancing the main queue, so xclip has
    // to get its answer without help from that queue.
    EXPECT_TRUE(eventually([] { return xclipOut() == "скопировано в xclip"; })) << "the previous clipboard is back";
    // Counted once the paste went out, on the main queue.
    EXPECT_TRUE(whileRunning([&] { return findItem(u"Вставлено горячей клавишей")->pasteCount == 1; }));
    EXPECT_EQ(beeps, 0);

    // Our own paste and restore never become history items.
    for (int i = 0; i < 4; ++i) main->advance(ClipboardMonitor::interval);
    // The two are the xclip text and the explicit copy; a paste or restore mistaken for a foreign
    // copy would add a third.
    EXPECT_EQ(history->items.peek().size(), 2u);
    // The restored text is served by this process, no longer by xclip.
    EXPECT_EQ(board->ownerProcessIdentifier(), ::getpid());
}

}  // namespace
}  // namespace tekstush

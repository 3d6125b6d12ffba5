// The selection popup driven by its controller on a real X server, over a test client whose text the
// mouse selected: copying, searching, dismissal by a click elsewhere, the word menu and the typography pane.

#include "Core/Clipboard/ClipboardItem.h"
#include "Core/Foundation/Text.h"
#include "Core/LanguageModel/Control/QueuedLanguageModelService.h"
#include "Core/LanguageModel/Cpu/GptRuntimes.h"
#include "Core/LanguageModel/PreferringModel.h"
#include "Core/Popup/Control/PopupController.h"
#include "Core/Popup/Control/PopupPaneFlows.h"
#include "Core/Settings/AppSettings.h"
#include "Platform/Fake/FakeDefaults.h"
#include "Platform/Fake/FakeUrlOpener.h"
#include "Platform/Linux/QtMainQueue.h"
#include "Platform/Linux/QtScreens.h"
#include "Platform/Linux/QtWindowSystem.h"
#include "Platform/Linux/XConnection.h"
#include "Platform/Linux/XRecordEventTaps.h"
#include "Platform/Linux/XTypingProtocol.h"
#include "Platform/Linux/XcbPasteboard.h"
#include "UI/Kit/PopupPanel.h"
#include "UI/Popup/DetailPanes.h"
#include "UI/Popup/MenuDetailView.h"
#include "UI/Popup/PopupView.h"
#include "UI/Popup/PopupWindow.h"
#include "UI/Popup/QtApp.h"

#include <QLabel>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tekstush {
namespace {

using namespace std::chrono_literals;

using testing::pumpFor;
using testing::pumpUntil;

// The arguments come by value so that the program's name can be put in front of them. Only exit
// status 0 counts as success, and the callers assert on the result, so a missing display or tool
// fails the step that needed it.
bool xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return testing::run(args).status == 0;
}

// Without --sync, which waits for a motion that never comes when the pointer is already there.
bool moveTo(QPoint p) {
    // The result tells only whether xdotool ran well. The pump after it gives Qt time to deliver
    // the enter and motion events, so that a hover has taken effect before the caller goes on.
    const bool moved = xdotool({"mousemove", std::to_string(p.x()), std::to_string(p.y())});
    pumpFor(std::chrono::milliseconds(80));
    return moved;
}

// No click is sent when the move failed, since it would land wherever the pointer happened to be.
bool clickAt(QPoint p) {
    return moveTo(p) && xdotool({"click", "1"});
}

// The top left corner of the client's window on the screen. A coordinate that could not be read
// stays 0.
struct ClientWindow {
    int x = 0, y = 0;
};

// Asks about whichever window is active at the moment, so it must run while the client is in
// front: SetUp calls it right after the client reports that it is ready, before any popup exists.
ClientWindow clientWindow() {
    const auto out = testing::run({"xdotool", "getactivewindow", "getwindowgeometry", "--shell"}).output;
    ClientWindow w;
    for (const char* key : {"X=", "Y="}) {
        // A key counts only at the start of a line. In "WINDOW=7\nX=100\nY=50" the search finds
        // the line break at 8, so the key starts at 9 and the number at 11, where stoi reads 100
        // and stops at the next line break. The rfind with position 0 covers a key on the very
        // first line, which has no line break before it.
        const auto at = out.find(std::string("\n") + key);
        const auto start = at == std::string::npos ? out.rfind(key, 0) : at + 1;
        if (start == std::string::npos) continue;
        (key[0] == 'X' ? w.x : w.y) = std::stoi(out.substr(start + 2));
    }
    return w;
}

// Holds one client, one popup window and one controller per test. The controller is given plain
// pointers or references to the clock, the screens, the opener and the settings, so these fields
// have to outlive it; they are declared before it, and TearDown drops it first.
struct PopupX11 : ::testing::Test {
    std::filesystem::path folder;
    std::unique_ptr<testing::Child> client;
    std::shared_ptr<QtMainQueue> queue;
    std::shared_ptr<SerialQueue> work = std::make_shared<SerialQueue>("ru.tekstush.test-popup-work");
    SystemClock clock;
    QtScreens screens;
    std::shared_ptr<FakeDefaults> defaults = std::make_shared<FakeDefaults>();
    std::unique_ptr<AppSettings> settings;
    FakeUrlOpener opener;
    std::unique_ptr<PopupWindow> window;
    std::unique_ptr<PopupController> controller;
    // One connection serves the clipboard, the primary selection's reader and the click tap of the
    // tests.
    std::shared_ptr<XConnection> x = XConnection::open();
    std::unique_ptr<XcbPasteboard> clipboard;
    // Read once in SetUp. Every click and selection rectangle is reckoned from it, so the client's
    // window must stay where it is during a test.
    ClientWindow client0;

    void SetUp() override {
        TEKSTUSH_REQUIRE_X_SESSION();
        // Typed by key codes: the US layout must be the one in use, whatever the case before left.
        ASSERT_TRUE(testing::useKeyboardLayouts("us,ru", true));
        // The Qt application has to exist before the popup window, which is a widget, is built.
        testing::qtApp();
        // The process id in the name keeps test programs that run at the same time out of each
        // other's folder.
        folder = std::filesystem::temp_directory_path() / ("tekstush-popup2-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        client = std::make_unique<testing::Child>(
            std::vector<std::string>{TEKSTUSH_TEST_CLIENT, (folder / "out.txt").string()});
        // Typing or asking for the active window sooner could reach some other window, so
        // everything below waits for this line from the client.
        ASSERT_EQ(client->readLine(10s), "ready");
        client0 = clientWindow();
        queue = std::make_shared<QtMainQueue>();
        settings = std::make_unique<AppSettings>(defaults);
        settings->popupAutoHideDelay.set(0);
        window = std::make_unique<PopupWindow>(std::make_shared<QtWindowSystem>());
        clipboard = std::make_unique<XcbPasteboard>(x);
        makeController({});
    }
    // The controller, its flows scoring the ambiguous ё words with `yoScorer`.
    void makeController(YoRestoration::Scorer yoScorer) {
        // The old controller goes before the new one gets the same window's parts, so two of them
        // are at no time wired to one panel. Handlers that a test has set on the old controller's
        // actions go with it and must be set again.
        controller.reset();
        auto parts = window->parts();
        parts.screens = &screens;
        parts.mainQueue = queue;
        parts.clock = &clock;
        PopupActions::Services services;
        services.opener = &opener;
        services.mainQueue = queue;
        services.flows = std::make_shared<PopupPaneFlows>(
            PopupPaneFlows::Services{.mainQueue = queue, .workQueue = work, .yoScorer = std::move(yoScorer)});
        controller = std::make_unique<PopupController>(*settings, parts, services);
        controller->actions().onCopy = [this](const ClipboardPayload& payload) {
            // std::get throws on a payload of another kind, so these tests copy text only.
            const auto& text = std::get<ClipboardPayload::Text>(payload.value).text;
            clipboard->write({PasteboardItem{PasteboardEntry{PasteboardTypes::plainText, utf8(text)}}});
        };
    }
    // GoogleTest calls this even when SetUp stopped early, hence resets that accept null and the
    // check for an empty folder path. The controller goes before the window it drives, and the
    // client before the folder it writes into.
    void TearDown() override {
        controller.reset();
        window.reset();
        client.reset();
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }

    // Types a word into the client and selects it with a double click; returns where the mouse went up.
    QPoint selectWord(const std::string& word) {
        // The helper returns a value, which rules out the ASSERT macros; a failed step is recorded
        // and the remaining steps still run.
        EXPECT_TRUE(testing::typeByKeys(word));
        // A point 12 pixels inside the window's corner, over the start of the text just typed.
        const QPoint at(client0.x + 12, client0.y + 12);
        EXPECT_TRUE(moveTo(at));
        EXPECT_TRUE(xdotool({"click", "--repeat", "2", "--delay", "60", "1"}));
        return at;
    }

    // True only when the controller agreed to show the panel and it has come to rest: mapped,
    // exposed by the server and with its appearance animation at 1. Callers read button positions
    // right afterwards and click on them, which would miss a panel still on the move.
    bool showPanel(const std::u16string& text, QPoint mouseUp, bool marksCopy, PopupPresentation presentation,
                   std::function<void()> onDismiss = {}) {
        // A made-up selection rectangle near the typed word, not one measured from the client. The
        // placement check in the first test starts from its top edge, client0.y + 4.
        const Rect bounds{double(client0.x + 4), double(client0.y + 4), 40, 16};
        const bool shown =
            controller->show({text, true, client->pid(), {}, std::nullopt}, bounds,
                             {double(mouseUp.x()), double(mouseUp.y())}, marksCopy, presentation, std::move(onDismiss));
        return shown && pumpUntil([&] {
                   return window->panel().QWidget::isVisible() && window->panel().windowHandle() &&
                          window->panel().windowHandle()->isExposed() && controller->presenter().progress().value == 1;
               });
    }

    // The centre of the row button of `action`, on the screen.
    std::optional<QPoint> button(TextAction action) {
        // The view's layout and the state's items run in parallel, so one index serves both.
        // Separators are skipped because asButton gives null for them, and an action absent from
        // the row gives nullopt. The point holds only until the next layout: after a regular
        // showing, unfold the row first.
        const auto l = window->view().layout();
        const auto& items = controller->state().items;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const auto* b = items[i].asButton();
            if (b && b->id == PopupActionID::builtIn(action))
                return window->view().mapToGlobal(
                    QPoint(int(l.items[i].x + l.items[i].width / 2), int(l.items[i].y + l.items[i].height / 2)));
        }
        return std::nullopt;
    }

    // Reads the file afresh on each call, so it can be polled. A file that does not exist yet
    // reads as an empty string.
    std::string clientText() const {
        std::ifstream file(folder / "out.txt");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // Pastes `text` into the client through the clipboard, as the program replaces a selection.
    void pasteIntoClient(const std::u16string& text) {
        // An X paste is a request to the clipboard's owner, here this very process, so the
        // ownership must be in place before the key is pressed. The function returns before the
        // text has arrived; callers wait for it with clientText.
        clipboard->write({PasteboardItem{PasteboardEntry{PasteboardTypes::plainText, utf8(text)}}});
        pumpFor(100ms);
        EXPECT_TRUE(xdotool({"key", "ctrl+v"}));
    }

    // Waits for the full expansion and not just its start, because the buttons' places are looked
    // up next.
    bool expandByHover() {
        return moveTo(window->panel().geometry().center()) &&
               pumpUntil([&] { return controller->state().expansion == 1; });
    }
};

TEST_F(PopupX11, ShowsAboveTheSelectionAndCopies) {
    const QPoint up = selectWord("hello");
    XcbPasteboard primary(x, XcbPasteboard::Selection::primary);
    // X keeps the mouse selection in PRIMARY, apart from the clipboard. Seeing the word there
    // proves that the double click selected it before the popup comes up.
    ASSERT_TRUE(pumpUntil([&] { return primary.string() == u"hello"; }));
    ASSERT_TRUE(showPanel(u"hello", up, true, PopupPresentation::regular));

    // Above the selection's top edge, centred on the mouse.
    const QRect frame = window->panel().geometry();
    // QRect::bottom is the last row inside, so adding 1 gives the edge. The panel must end 8 above
    // the selection's top at client0.y + 4, with 1 allowed for rounding: for a client at y = 300
    // the edge may be at most 297.
    EXPECT_LE(frame.bottom() + 1, client0.y + 4 - 8 + 1);
    EXPECT_NEAR(frame.center().x(), up.x(), 2);
    EXPECT_EQ(controller->state().copyMark, 1) << "the copy mark on the badge";
    EXPECT_TRUE(pumpUntil([&] { return controller->state().copyMark == 0; }, 2s)) << "and its fade";

    // The regular presentation opens as a badge, so the row has to be unfolded before a button can
    // be clicked.
    ASSERT_TRUE(expandByHover());
    const auto copy = button(TextAction::copy);
    ASSERT_TRUE(copy);
    ASSERT_TRUE(clickAt(*copy));
    // The text gets here through onCopy, which the fixture sets to write to the clipboard. The
    // client's own selection is PRIMARY and could not satisfy this check.
    EXPECT_TRUE(pumpUntil([&] { return clipboard->string() == u"hello"; }));
    EXPECT_TRUE(pumpUntil([&] { return !window->panel().QWidget::isVisible(); })) << "copying leaves the panel";
}

TEST_F(PopupX11, SearchOpensTheAddressAndAClickElsewhereDismisses) {
    settings->searchURLTemplate.set(u"https://search.example/?q={query}");

    const QPoint up = selectWord("world");
    ASSERT_TRUE(showPanel(u"world", up, false, PopupPresentation::regular));
    ASSERT_TRUE(expandByHover());
    const auto search = button(TextAction::search);
    ASSERT_TRUE(search);
    ASSERT_TRUE(clickAt(*search));
    // The fake opener records addresses, so no browser starts. The template's {query} has been
    // replaced by the selected word.
    ASSERT_TRUE(pumpUntil([&] { return !opener.opened.empty(); }));
    EXPECT_EQ(opener.opened, std::vector<std::string>{"https://search.example/?q=world"});
    EXPECT_TRUE(pumpUntil([&] { return !window->panel().QWidget::isVisible(); }));

    // A counter and not a flag, so that a second call of the callback would show up below.
    int dismissed = 0;
    XRecordEventTaps taps(std::make_shared<XTypingProtocol>(x), queue);
    // The mask has one bit per event type; only left button presses are asked for. The handler
    // answers pass, as it is there to watch the click and not to hold it back.
    auto tap = taps.create({.events = 1u << unsigned(InputEventType::leftMouseDown)}, [&](const InputEvent& e) {
        // What the selection coordinator does with a click outside the panel.
        const QRect frame = window->panel().geometry();
        if (controller->isShown() && !frame.contains(QPoint(int(e.x), int(e.y)))) controller->hide();
        return TapDecision::pass;
    });
    ASSERT_TRUE(tap);
    tap->enable();
    // Gives the recording time to start on the server before the click it has to see.
    pumpFor(std::chrono::milliseconds(200));
    ASSERT_TRUE(showPanel(u"world", up, false, PopupPresentation::staysOpen, [&] { ++dismissed; }));
    // The panel stands above the selection, so a point 150 below the window's top lies outside its
    // frame and the tap's handler hides it.
    ASSERT_TRUE(clickAt(QPoint(client0.x + 200, client0.y + 150)));
    EXPECT_TRUE(pumpUntil([&] { return !window->panel().QWidget::isVisible(); }));
    EXPECT_EQ(dismissed, 1);
    EXPECT_FALSE(controller->isShown());
}

TEST_F(PopupX11, TheMoreMenuListsStatisticsAndExceptionRows) {
    const QPoint up = selectWord("hello");
    ASSERT_TRUE(showPanel(u"hello", up, false, PopupPresentation::staysOpen));
    const auto more = button(TextAction::more);
    ASSERT_TRUE(more);
    ASSERT_TRUE(clickAt(*more));
    ASSERT_TRUE(pumpUntil([&] { return window->view().menuPane() && window->view().menuPane()->isVisible(); }));
    // The pane is visible but may still be growing; positions are taken from it below, so the
    // layout gets time to settle.
    pumpFor(100ms);
    auto* pane = window->view().menuPane();
    QStringList labels;
    for (auto* label : pane->findChildren<QLabel*>()) labels << label->text();
    EXPECT_TRUE(labels.contains(QString::fromUtf16(u"5 символов · 1 слово"))) << labels.join("|").toStdString();
    auto rows = pane->findChildren<MenuRowButton*>();
    // The order matters as well as the count: the first row is clicked below and is expected to
    // change the layout list.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->text(), QString::fromUtf16(u"Не исправлять раскладку"));
    EXPECT_EQ(rows[1]->text(), QString::fromUtf16(u"Не автоисправлять"));
    // The row of buttons alone is far lower, 34 in the view's tests, so a height above 100 can
    // only come from the pane.
    EXPECT_GT(window->panel().geometry().height(), 100) << "the panel grew to show the pane";

    // A click on a row puts the word on that list and the row turns round.
    const QPoint row = rows[0]->mapToGlobal(rows[0]->rect().center());
    ASSERT_TRUE(clickAt(row));
    ASSERT_TRUE(pumpUntil([&] { return !settings->layoutSwitchIgnoredWords.peek().empty(); }));
    EXPECT_EQ(settings->layoutSwitchIgnoredWords.peek(), std::vector<std::u16string>{u"hello"});
    // The rows are looked up again on each try, because a change of the settings may rebuild the
    // pane and leave the earlier button pointers dangling.
    EXPECT_TRUE(pumpUntil([&] {
        const auto now = window->view().menuPane()->findChildren<MenuRowButton*>();
        return !now.isEmpty() && now[0]->isVisible() &&
               now[0]->text() == QString::fromUtf16(u"Снова исправлять раскладку");
    }));
    controller->hide();
    EXPECT_TRUE(pumpUntil([&] { return !window->panel().QWidget::isVisible(); }));
}

TEST_F(PopupX11, TheTypographyPaneMarksItsChangesAndApplyReplacesTheSelection) {
    // Gives the corrector several things to find: straight quotes, a hyphen between spaces and
    // three dots. The checks below look for the guillemets and the long dash in the result.
    const std::u16string sentence = u"Он сказал: \"Встретимся в 10 - у входа\"... И ушел.";
    pasteIntoClient(sentence);
    ASSERT_TRUE(pumpUntil([&] { return clientText() == utf8(sentence); })) << clientText();
    // With the whole field selected, the later paste replaces the sentence instead of adding to
    // it.
    ASSERT_TRUE(xdotool({"key", "ctrl+a"}));
    std::u16string replaced;
    // Set on the controller now in use. It keeps the text for the comparison below and pastes it
    // over the selection; the popup leaves the keyboard focus with the client, so the ctrl+v
    // arrives there.
    controller->actions().onReplace = [&](const ClipboardPayload& payload) {
        replaced = std::get<ClipboardPayload::Text>(payload.value).text;
        pasteIntoClient(replaced);
    };
    const QPoint up(client0.x + 12, client0.y + 12);
    ASSERT_TRUE(showPanel(sentence, up, false, PopupPresentation::staysOpen));
    const auto typography = button(TextAction::typography);
    ASSERT_TRUE(typography);
    ASSERT_TRUE(clickAt(*typography));

    // Null while no pane is open, while another pane is, and until the correction has finished.
    // The pointer leads into the controller's state and is good only until that changes, so call
    // this anew each time and do not keep the result.
    const auto done = [&]() -> const TextCorrection* {
        const auto& detail = controller->state().detail;
        const auto* pane = detail ? std::get_if<PanelTypography>(&detail->pane) : nullptr;
        const auto* finished = pane ? std::get_if<PanelTypography::Done>(&pane->phase) : nullptr;
        return finished ? &finished->correction : nullptr;
    };
    // The state can be finished before the view has built and shown its pane, so both are awaited.
    ASSERT_TRUE(pumpUntil([&] {
        return done() && dynamic_cast<TypographyDetailView*>(window->view().paneView()) &&
               window->view().paneView()->isVisible();
    }));
    pumpFor(200ms);
    // A copy, because it is compared after the panel has closed and its detail may be gone.
    const std::u16string corrected = done()->corrected().string;
    EXPECT_GE(done()->issues.size(), 3u);
    EXPECT_NE(corrected.find(u"«Встретимся"), std::u16string::npos) << utf8(corrected);
    EXPECT_NE(corrected.find(u"\u2014"), std::u16string::npos) << utf8(corrected);
    auto* pane = window->view().paneView();
    QStringList shown;
    PaneTextButton* apply = nullptr;
    for (auto* child : pane->findChildren<QWidget*>()) {
        if (auto* label = dynamic_cast<RichTextLabel*>(child)) shown << label->plainText();
        if (auto* b = dynamic_cast<PaneTextButton*>(child); b && b->text() == QString::fromUtf16(u"Заменить выделение"))
            apply = b;
    }
    EXPECT_TRUE(shown.contains(QString::fromStdU16String(corrected))) << shown.join("|").toStdString();
    ASSERT_TRUE(apply);
    EXPECT_GT(window->panel().geometry().height(), 100) << "the panel grew to show the pane";

    ASSERT_TRUE(clickAt(apply->mapToGlobal(apply->rect().center())));
    EXPECT_TRUE(pumpUntil([&] { return !window->panel().QWidget::isVisible(); })) << "applying leaves the panel";
    // What is handed over must equal what the pane showed, no-break spaces included.
    EXPECT_EQ(replaced, corrected);
    // The client writes its field's plain text, in which no-break spaces read as spaces.
    std::u16string written = corrected;
    std::ranges::replace(written, u'\u00A0', u' ');
    EXPECT_TRUE(pumpUntil([&] { return clientText() == utf8(written); })) << clientText();
}

// ё by context: in "Они все пришли." both все and всё are words, and the language model decides. The
// program's model service over its CPU runtime scores the two texts, as the program composes them.
TEST_F(PopupX11, TheTypographyPaneRestoresYoByTheLanguageModelsContext) {
    // Hides the fixture's folder of the same name but lies inside it, so TearDown removes the
    // model too.
    const auto folder = this->folder / "LanguageModel";
    // The first list holds the spellings with ё, which the model is to prefer; the second holds
    // the other words of the sentence.
    ASSERT_TRUE(testing::writePreferringModel(folder, {" всё", "всё"}, {" все", "все", " пришли"}, "test-1"));
    // Declared before the service, which works on it, so that it is destroyed after it.
    SerialQueue modelQueue("ru.tekstush.test-language-model");
    const auto service = QueuedLanguageModelService::create(folder, languageModelLoader(CpuModelRuntime::loader(1)),
                                                            modelQueue, *queue, clock, nullptr);
    const std::u16string sentence = u"Они все пришли.";
    pasteIntoClient(sentence);
    ASSERT_TRUE(pumpUntil([&] { return clientText() == utf8(sentence); })) << clientText();
    const QPoint up(client0.x + 12, client0.y + 12);
    // Each later case takes away one condition: the setting in the second, the scorer in the
    // third. Only with both does все become всё; otherwise the ambiguous word stays as typed.
    const struct {
        const char* name;
        bool withModel;
        bool modelOn;
        std::u16string expected;
    } cases[] = {
        {"the model scores the homograph", true, true, u"Они всё пришли."},
        {"the model switched off", true, false, u"Они все пришли."},
        {"no model", false, true, u"Они все пришли."},
    };
    for (const auto& c : cases) {
        settings->typographyRestoresYo.set(true);
        settings->languageModelEnabled.set(c.modelOn);
        // The lambda holds a shared pointer of its own, so the service lives as long as a
        // controller that scores with it.
        makeController(c.withModel ? YoRestoration::sequenceScorer([service](const std::vector<std::u16string>& texts) {
            return service->sequenceScoresWaiting(texts, YoRestoration::sequenceBudget);
        })
                                   : YoRestoration::Scorer{});
        // The sentence is passed straight to the controller. Nothing is selected in the client,
        // since this test does not apply the correction.
        ASSERT_TRUE(showPanel(sentence, up, false, PopupPresentation::staysOpen)) << c.name;
        const auto typography = button(TextAction::typography);
        ASSERT_TRUE(typography) << c.name;
        ASSERT_TRUE(clickAt(*typography)) << c.name;
        const auto done = [&]() -> const TextCorrection* {
            const auto& detail = controller->state().detail;
            const auto* pane = detail ? std::get_if<PanelTypography>(&detail->pane) : nullptr;
            const auto* finished = pane ? std::get_if<PanelTypography::Done>(&pane->phase) : nullptr;
            return finished ? &finished->correction : nullptr;
        };
        // The long limit leaves room for loading the model, which falls into the first case.
        ASSERT_TRUE(pumpUntil([&] { return done() != nullptr; }, 15s)) << c.name;
        EXPECT_EQ(done()->corrected().string, c.expected) << c.name;
        // The panel has to be gone before the next round builds a new controller on the same
        // window.
        controller->hide();
        pumpUntil([&] { return !window->panel().QWidget::isVisible(); });
    }
    // Shows that the model really was brought in, and that the first case did not pass by some
    // other route.
    EXPECT_TRUE(service->isLoaded());
    // The service goes before the queue it works on.
    makeController({});
}

}  // namespace
}  // namespace tekstush

/*
 * Tests the welcome tour as a window and page by page. The fixture joins real settings and state
 * objects to fake system services and passes them on in a WelcomeContext. A test changes a
 * setting, a state or a switch, runs the fixture's queue so that the page hears of it, and then
 * looks for widgets by their object names. Window tests walk the steps through the footer and the
 * markers, while page tests build one step with makeWelcomePage(). The last test covers handing
 * activation back when a window closes.
 */
#include "UI/Welcome/WelcomeWindow.h"

#include "Core/Foundation/Observation.h"
#include "Core/LanguageModel/Store/StoreFixture.h"
#include "Core/Settings/AppSettings.h"
#include "Platform/Fake/FakeDefaults.h"
#include "Platform/Fake/FakeKeyboardLayout.h"
#include "Platform/Fake/FakeLoginItem.h"
#include "UI/Kit/ActivationYield.h"
#include "UI/Kit/KitStyle.h"
#include "UI/Kit/Pixels.h"
#include "UI/Kit/ShotPalette.h"
#include "UI/Kit/SymbolIcon.h"
#include "UI/Settings/LanguageModelRowView.h"
#include "UI/Settings/SettingsForm.h"
#include "UI/Welcome/WelcomeIllustrations.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>

namespace tekstush {
namespace {

// Offscreen on a screen lower than the window.
QApplication& qtApp() {
    // argc counts the three strings before the null. QApplication keeps references to argc and
    // argv and takes out the options it knows, so they are static and not const.
    static int argc = 3;
    static char name[] = "test_UIWelcome";
    static char option[] = "-platform";
    static char platform[] = "offscreen:configfile=" TEKSTUSH_FIXTURES_DIR "/Screens/low-laptop.json";
    static char* argv[] = {name, option, platform, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Members are built in the order declared, and the window's initializer calls context(), so the
// window must come after the members handed over there. It is also built before the constructor's
// body calls qtApp(), so a WelcomeWindow must not create widgets before it is shown.
struct Fixture {
    explicit Fixture(std::shared_ptr<LanguageModelStore> store = nullptr) : languageModel(std::move(store)) {
        qtApp();
        layout->setCharacters(0, {{4, u'h'}, {8, u'c'}, {9, u'v'}, {17, u't'}});
    }
    std::shared_ptr<FakeDefaults> defaults = std::make_shared<FakeDefaults>();
    std::shared_ptr<AppSettings> settings = std::make_shared<AppSettings>(defaults);
    std::shared_ptr<AppState> state = std::make_shared<AppState>();
    std::shared_ptr<FakeKeyboardLayout> layout = std::make_shared<FakeKeyboardLayout>();
    std::shared_ptr<FakeLoginItem> login = std::make_shared<FakeLoginItem>();
    // Work posted here waits until a test calls runUntilIdle(), which lets the test decide when a
    // page hears of a change.
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>();
    std::vector<SettingsLocation> opened;
    std::vector<QWidget*> closed;
    Observed<LanguageModelStatus> model{LanguageModelStatus::unavailable};
    std::shared_ptr<LanguageModelStore> languageModel;

    // The functions capture this, so a page or window made from the context must not outlive the
    // fixture; tests declare the fixture first.
    WelcomeContext context() {
        return {.settings = settings,
                .state = state,
                .keyboardLayout = layout,
                .loginItem = login,
                .mainQueue = queue,
                .openSettings = [this](const SettingsLocation& l) { opened.push_back(l); },
                .languageModel = languageModel,
                .languageModelStatus = [this] { return model.get(); }};
    }
    WelcomeWindow window{context(), [this](QWidget* w) { closed.push_back(w); }};
};

// These widgets have no meta-object of their own: they are found by name.
SettingsSwitch* toggle(QWidget* page, const char* feature) {
    // The cast is unchecked, so the name must belong to a SettingsSwitch. If no widget has it, the
    // null pointer passes through the cast and the caller can test it.
    return static_cast<SettingsSwitch*>(page->findChild<QWidget*>(QStringLiteral("toggle-") + feature));
}
StepIllustration* picture(QWidget* page) {
    return static_cast<StepIllustration*>(page->findChild<QWidget*>(QStringLiteral("stepIllustration")));
}

QStringList texts(QWidget* root) {
    QStringList all;
    for (auto* label : root->findChildren<QLabel*>()) all << label->text();
    return all;
}

TEST(WelcomeWindow, ShowingRecordsTheWelcomeAndClosingStartsAfresh) {
    Fixture f;
    EXPECT_FALSE(f.settings->welcomeShown.peek());
    f.window.show();
    EXPECT_TRUE(f.settings->welcomeShown.peek());
    ASSERT_TRUE(f.window.window());
    EXPECT_EQ(f.window.window()->windowTitle(), QStringLiteral("Что я умею"));
    EXPECT_EQ(f.window.window()->size(), QSize(WelcomeWindow::width, WelcomeWindow::height));
    // Centred across a screen 1280 wide. The screen is lower than the window, so centring it
    // vertically would give a negative y; it is held at 0.
    EXPECT_EQ(f.window.window()->pos(), QPoint((1280 - WelcomeWindow::width) / 2, 0));  // the title bar on the screen
    // The first show has written the preference by now; the count proves below that showing an
    // open window writes nothing more.
    const auto writes = f.defaults->writes.size();

    f.window.view()->go(WelcomeStep::panel);
    f.window.show();  // an open window keeps its step
    EXPECT_EQ(f.window.view()->flow().step(), WelcomeStep::panel);
    EXPECT_EQ(f.defaults->writes.size(), writes);

    QWidget* first = f.window.window();
    // Closing lets go of the window, so the next show starts a new view at the first step. The old
    // pointer is only compared afterwards, not followed.
    first->close();
    EXPECT_EQ(f.closed, std::vector<QWidget*>{first});
    EXPECT_FALSE(f.window.window());
    f.window.show();
    EXPECT_EQ(f.window.view()->flow().step(), WelcomeStep::hello);
}

TEST(WelcomeWindow, FooterWalksTheTourAndFinishes) {
    Fixture f;
    f.window.show();
    auto* view = f.window.view();
    EXPECT_EQ(view->primary()->text(), QStringLiteral("Начнём"));
    // isVisibleTo() leaves out whether the window itself is on the screen and tells whether the
    // footer has hidden the button.
    EXPECT_FALSE(view->back()->isVisibleTo(view));
    EXPECT_TRUE(view->skip()->isVisibleTo(view));
    view->primary()->click();
    EXPECT_EQ(view->flow().step(), WelcomeStep::languageModel);
    EXPECT_EQ(view->primary()->text(), QStringLiteral("Далее"));
    view->back()->click();
    EXPECT_EQ(view->flow().step(), WelcomeStep::hello);
    view->skip()->click();
    EXPECT_EQ(view->flow().step(), WelcomeStep::done);
    EXPECT_TRUE(view->flow().isMovingForward());
    EXPECT_EQ(view->primary()->text(), QStringLiteral("Готово"));
    EXPECT_FALSE(view->skip()->isVisibleTo(view));
    // The last step's button closes the window, so view is not used after this.
    view->primary()->click();
    EXPECT_FALSE(f.window.window());
    EXPECT_EQ(f.closed.size(), 1u);
}

TEST(WelcomeWindow, LaterIsOfferedWhileTheModelCanStillBeFetched) {
    Fixture f;
    // Only the label depends on the status here: the button still moves on to the next step, with
    // or without the model.
    f.model.set(LanguageModelStatus::missing);
    f.window.show();
    f.window.view()->go(WelcomeStep::languageModel);
    EXPECT_EQ(f.window.view()->primary()->text(), QStringLiteral("Позже"));
    f.window.view()->primary()->click();
    EXPECT_EQ(f.window.view()->flow().step(), WelcomeStep::autoCopy);
}

TEST(WelcomeWindow, TheModelPageShowsTheStoresRowAndItsDownloadMovesTheFooter) {
    // Declared before the fixture, so that the store's surroundings outlive the widgets that watch
    // it.
    testing::StoreFixture model;
    model.make();
    Fixture f(model.store);
    f.window.show();
    auto* view = f.window.view();
    view->go(WelcomeStep::languageModel);
    auto* row = view->page()->findChild<LanguageModelRowView*>(QStringLiteral("languageModelRow"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->row()->title()->text(), QStringLiteral("Нейросеть не скачана"));
    // Here the page itself says what the model is for.
    EXPECT_TRUE(row->row()->subtitle()->text().startsWith(QStringLiteral("Скачать ")));
    EXPECT_EQ(view->primary()->text(), QStringLiteral("Позже"));
    EXPECT_FALSE(picture(view->page())->isActive());

    // The change passes through two queues, first the store's own main queue and then the
    // fixture's, which updates the page and the footer. They are run in that order.
    row->findChild<QPushButton*>(QStringLiteral("languageModelDownload"))->click();
    model.main->runUntilIdle();
    f.queue->runUntilIdle();
    EXPECT_EQ(view->primary()->text(), QStringLiteral("Далее"));
    EXPECT_TRUE(picture(view->page())->isActive());
    model.settle();
    f.queue->runUntilIdle();
    ASSERT_EQ(model.kind(), LanguageModelStore::Status::Kind::installed) << model.status().reason;
    // The same row, changed in place.
    EXPECT_EQ(view->page()->findChild<LanguageModelRowView*>(QStringLiteral("languageModelRow")), row);
    EXPECT_EQ(row->row()->title()->text(), QStringLiteral("Нейросеть на месте"));
    EXPECT_EQ(view->primary()->text(), QStringLiteral("Далее"));

    // Removal takes two clicks; the confirming button is looked up only after the first.
    row->findChild<QPushButton*>(QStringLiteral("languageModelRemove"))->click();
    row->findChild<QPushButton*>(QStringLiteral("languageModelConfirmRemoval"))->click();
    model.settle();
    f.queue->runUntilIdle();
    EXPECT_EQ(view->primary()->text(), QStringLiteral("Позже"));
    EXPECT_FALSE(picture(view->page())->isActive());
}

TEST(WelcomeWindow, MarkersJumpToTheirStep) {
    Fixture f;
    f.window.show();
    auto* view = f.window.view();
    auto markers = view->markers()->findChildren<QAbstractButton*>();
    ASSERT_EQ(markers.size(), 11);
    // Markers are indexed from 0 but steps are announced from 1, so index 2 is step 3.
    EXPECT_EQ(markers[2]->accessibleName(), QStringLiteral("Шаг 3 из 11: Автокопирование"));
    markers[5]->click();
    EXPECT_EQ(view->flow().step(), WelcomeStep::clipboard);
    EXPECT_TRUE(markers[5]->isChecked());
    markers[1]->click();
    EXPECT_EQ(view->flow().step(), WelcomeStep::languageModel);
    EXPECT_FALSE(view->flow().isMovingForward());
}

TEST(WelcomePage, SwitchesWriteThePreferencesAndThePictureFollows) {
    Fixture f;
    f.settings->screenTextEnabled.set(false);
    std::unique_ptr<QWidget> page(makeWelcomePage(WelcomeStep::screenText, f.context()));
    auto* screenText = toggle(page.get(), "screenText");
    ASSERT_TRUE(screenText && picture(page.get()));
    EXPECT_FALSE(screenText->isChecked());
    EXPECT_FALSE(picture(page.get())->isActive());
    screenText->click();
    EXPECT_TRUE(f.settings->screenTextEnabled.peek());
    f.queue->runUntilIdle();
    EXPECT_TRUE(picture(page.get())->isActive());
    // Granted screen access: no warning row; without it (a Wayland session) the row explains.
    f.state->isScreenRecordingGranted.set(true);
    f.queue->runUntilIdle();
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("screenCaptureRow")));
    // The row needs both conditions: it shows while the switch is on and access is missing, and
    // goes when either changes.
    f.state->isScreenRecordingGranted.set(false);
    f.queue->runUntilIdle();
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("screenCaptureRow")));
    EXPECT_TRUE(texts(page.get()).contains(QStringLiteral("выделить область экрана")));
    // Switched off elsewhere, the page follows.
    f.settings->screenTextEnabled.set(false);
    f.queue->runUntilIdle();
    // Looked up again instead of through screenText, so the check holds even if the page has built
    // its switch anew.
    EXPECT_FALSE(toggle(page.get(), "screenText")->isChecked());
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("screenCaptureRow")));
}

TEST(WelcomePage, TheAutocorrectCardOffersTheModelUntilItIsThere) {
    using S = LanguageModelStatus;
    Fixture f;
    f.settings->autocorrectEnabled.set(false);
    std::unique_ptr<QWidget> page(makeWelcomePage(WelcomeStep::autocorrect, f.context()));
    const auto offered = [&page] { return page->findChild<QWidget*>(QStringLiteral("languageModelRow")) != nullptr; };
    // One page goes through all the cases, so the changes between them are tested too. The row
    // shows while autocorrect is on and the status is anything but installed: on with unavailable
    // gives a row, on with installed gives none.
    const struct {
        bool autocorrect;
        S status;
    } cases[] = {{false, S::missing},    {true, S::missing}, {true, S::downloading},
                 {true, S::installing},  {true, S::failed},  {true, S::installed},
                 {true, S::unavailable}, {false, S::failed}, {false, S::installed}};
    for (const auto& c : cases) {
        f.settings->autocorrectEnabled.set(c.autocorrect);
        f.model.set(c.status);
        f.queue->runUntilIdle();
        EXPECT_EQ(offered(), c.autocorrect && c.status != S::installed)
            << "autocorrect " << c.autocorrect << ", status " << int(c.status);
    }
    // With autocorrection switched on from the card itself.
    f.model.set(S::missing);
    // The last case left autocorrect off, so this click turns it on.
    toggle(page.get(), "autocorrect")->click();
    f.queue->runUntilIdle();
    EXPECT_TRUE(offered());
}

TEST(WelcomePage, TranslationWaitsForThePanel) {
    Fixture f;
    // With showPopup off the switch is disabled, a note is shown and the picture rests. Turning it
    // on must reverse all three on the same page.
    f.settings->showPopup.set(false);
    std::unique_ptr<QWidget> page(makeWelcomePage(WelcomeStep::translation, f.context()));
    EXPECT_FALSE(toggle(page.get(), "translation")->isEnabled());
    EXPECT_TRUE(page->findChild<QLabel*>(QStringLiteral("featureNote")));
    EXPECT_FALSE(picture(page.get())->isActive());
    f.settings->showPopup.set(true);
    f.queue->runUntilIdle();
    EXPECT_TRUE(toggle(page.get(), "translation")->isEnabled());
    EXPECT_FALSE(page->findChild<QLabel*>(QStringLiteral("featureNote")));
    EXPECT_TRUE(picture(page.get())->isActive());
}

TEST(WelcomePage, TheTrackpadCardSaysWhenNoTouchpadCanBeRead) {
    Fixture f;
    f.state->isAccessibilityTrusted.set(true);
    std::unique_ptr<QWidget> page(makeWelcomePage(WelcomeStep::trackpad, f.context()));
    // Joins the row's non-empty labels with a bar, so that one comparison covers the title and the
    // explanation. No row gives an empty string, which is what the readable and unknown cases
    // expect.
    const auto note = [&page] {
        auto* row = page->findChild<QWidget*>(QStringLiteral("touchpadRow"));
        if (!row) return QString();
        QStringList shown = texts(row);
        shown.removeAll(QString());
        return shown.join(u'|');
    };
    const struct {
        TouchpadAccess access;
        QString note;
    } cases[] = {
        {TouchpadAccess::none, QStringLiteral("Сенсорная панель не найдена|Жесты заработают, как только её подключат")},
        {TouchpadAccess::readable, {}},
        {TouchpadAccess::notPermitted, QStringLiteral("Нет доступа к сенсорной панели|Её касания читает только "
                                                      "участник группы input: добавьте себя в неё и войдите "
                                                      "в систему заново")},
        {TouchpadAccess::unknown, {}}};
    for (const auto& c : cases) {
        f.state->touchpadAccess.set(c.access);
        f.queue->runUntilIdle();
        EXPECT_EQ(note().toStdString(), c.note.toStdString()) << int(c.access);
    }
    // The switch still works: gestures start once a touchpad is there.
    f.state->touchpadAccess.set(TouchpadAccess::none);
    f.queue->runUntilIdle();
    EXPECT_TRUE(toggle(page.get(), "trackpad")->isEnabled());
}

TEST(WelcomePage, SettingsLinksOpenTheStepsOwnPlace) {
    for (const auto step : WelcomeSteps::all) {
        if (step == WelcomeStep::hello || step == WelcomeStep::done) continue;
        // A new fixture for each step, so that opened holds this step's location alone.
        Fixture f;
        std::unique_ptr<QWidget> page(makeWelcomePage(step, f.context()));
        auto* more = page->findChild<QPushButton*>(QStringLiteral("moreSettings"));
        ASSERT_TRUE(more) << WelcomeSteps::rawValue(step);
        more->click();
        EXPECT_EQ(f.opened, std::vector<SettingsLocation>{WelcomeSteps::settingsLocation(step)});
    }
}

TEST(WelcomePage, EveryPictureHasSomethingToShow) {
    for (const auto step : WelcomeSteps::all) {
        if (step == WelcomeStep::hello || step == WelcomeStep::done) continue;
        Fixture f;
        std::unique_ptr<QWidget> page(makeWelcomePage(step, f.context()));
        ASSERT_TRUE(picture(page.get()));
        // A picture with no animation must at least name a symbol that exists, or its card would
        // have nothing to draw.
        EXPECT_TRUE(picture(page.get())->hasAnimation() || hasSymbol(picture(page.get())->symbol()))
            << WelcomeSteps::rawValue(step);
    }
}

TEST(WelcomePage, AccessibilityCardTurnsWhenThePermissionArrives) {
    Fixture f;
    std::unique_ptr<QWidget> page(makeWelcomePage(WelcomeStep::hello, f.context()));
    // Counted anew at each call. Both permissions are granted before the queue runs, and then no
    // push button may be left on the page.
    const auto buttons = [&] { return page->findChildren<QPushButton*>().size(); };
    EXPECT_GT(buttons(), 0);
    f.state->isAccessibilityTrusted.set(true);
    f.state->isInputMonitoringGranted.set(true);
    f.queue->runUntilIdle();
    EXPECT_EQ(buttons(), 0);
    EXPECT_TRUE(texts(page.get()).contains(QStringLiteral("Я вижу выделение и набор — можно знакомиться.")));
}

TEST(WelcomePage, LaunchAtLoginShowsTheRealStateAndWhyItFailed) {
    Fixture f;
    std::unique_ptr<QWidget> page(makeWelcomePage(WelcomeStep::done, f.context()));
    auto* launch = static_cast<SettingsSwitch*>(page->findChild<QWidget*>(QStringLiteral("launchAtLogin")));
    auto* note = page->findChild<QLabel*>(QStringLiteral("launchAtLoginNote"));
    ASSERT_TRUE(launch && note);
    launch->click();
    EXPECT_TRUE(launch->isChecked());
    EXPECT_EQ(f.login->status(), LoginItem::Status::enabled);
    // The error is spent on one attempt. Switching off fails, so the switch goes back to the real
    // state, still on, and the note gives the error's text. The click after that succeeds and
    // hides the note, which remains the same label throughout.
    f.login->nextError = Error{"Папка автозапуска недоступна"};
    launch->click();
    EXPECT_TRUE(launch->isChecked());
    EXPECT_FALSE(note->isHidden());
    EXPECT_EQ(note->text(), QStringLiteral("Папка автозапуска недоступна"));
    launch->click();
    EXPECT_FALSE(launch->isChecked());
    EXPECT_TRUE(note->isHidden());
}

TEST(WelcomePage, MenuPictureShowsTheCurrentKeys) {
    Fixture f;
    f.settings->historyHotKey.set(std::nullopt);
    std::unique_ptr<QWidget> page(makeWelcomePage(WelcomeStep::done, f.context()));
    auto* menu = static_cast<MenuBarIllustration*>(page->findChild<QWidget*>(QStringLiteral("menuBarIllustration")));
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->historyKeys().isEmpty());
    // No queue is run between the change and the check, so the picture must answer from the
    // current setting. Code 17 is t in the fixture's layout, hence Ctrl+T.
    f.settings->screenTextHotKey.set(HotKey{17, {HotKeyModifiers::ctrl}});
    EXPECT_EQ(menu->screenTextKeys(), QStringLiteral("Ctrl+T"));
}

// The words beside a feature's keys stay on one line where the row has room for them.
TEST(WelcomePage, KeyCaptionsDoNotWrap) {
    Fixture f;
    int found = 0;
    for (const auto step : WelcomeSteps::all) {
        std::unique_ptr<QWidget> page(makeWelcomePage(step, f.context()));
        // A fixed width makes the measurements repeatable, and the events processed below let the
        // layout settle before sizes are read.
        page->resize(560, 640);
        page->show();
        QApplication::processEvents();
        for (auto* caption : page->findChildren<QLabel*>(QStringLiteral("shortcutCaption"))) {
            ++found;
            // Less than two line spacings in height means one line; a width of at least the text's
            // own means that it is not cut off.
            EXPECT_LT(caption->height(), 2 * caption->fontMetrics().lineSpacing()) << caption->text().toStdString();
            EXPECT_GE(caption->width(), caption->fontMetrics().horizontalAdvance(caption->text()))
                << caption->text().toStdString();
        }
    }
    // Without this the test would pass if no caption were found at all.
    EXPECT_GT(found, 0);
}

using testing::pixelsNear;

// A link is drawn in the link colour of the scheme shown, whichever the window was made in, with the program's
// style sheet (made again for each scheme, as the program does).
TEST(WelcomePage, LinksTakeTheLinkColourOfTheSchemeShown) {
    Fixture f;
    const QPalette light = QApplication::palette();
    const QPalette dark = shotDarkPalette();
    ASSERT_NE(light.color(QPalette::Link), dark.color(QPalette::Link));
    for (const bool madeDark : {false, true}) {
        QApplication::setPalette(madeDark ? dark : light);
        WelcomeWindow window(f.context(), nullptr);
        window.show();
        auto* view = window.view();
        view->go(WelcomeStep::autoCopy);
        QApplication::processEvents();
        auto* more = view->findChild<QPushButton*>(QStringLiteral("moreSettings"));
        ASSERT_TRUE(more);
        // Shown first in the scheme it was made in, then in the other without being made again,
        // which catches colours fixed at creation.
        for (const bool shownDark : {madeDark, !madeDark}) {
            const QPalette& scheme = shownDark ? dark : light;
            QApplication::setPalette(scheme);
            // The style sheet is built from one palette's colours, so a new application palette
            // alone would leave the old ones in it.
            view->setStyleSheet(KitStyle::styleSheet(scheme));
            QApplication::processEvents();
            for (QPushButton* link : {more, view->skip()}) {
                const QImage shown = link->grab().toImage();
                const std::string what = link->text().toStdString() + (madeDark ? ", made dark" : ", made light") +
                                         (shownDark ? ", shown dark" : ", shown light");
                // A link needs more than 10 pixels close to this scheme's link colour and none
                // close to the other scheme's or to plain button text. The count is kept low
                // because smoothed edges blend into the background.
                EXPECT_GT(pixelsNear(shown, scheme.color(QPalette::Link)), 10) << what;
                EXPECT_EQ(pixelsNear(shown, (shownDark ? light : dark).color(QPalette::Link)), 0) << what;
                EXPECT_EQ(pixelsNear(shown, scheme.color(QPalette::ButtonText)), 0) << what;
            }
        }
    }
    // The palette belongs to the application, which the tests share, so it is put back for those
    // that follow.
    QApplication::setPalette(light);
}

TEST(ActivationYield, OnlyAnotherVisibleTitledWindowKeepsTheProgramActive) {
    qtApp();
    QWidget closing;
    closing.show();
    QWidget titled;
    // Both windows are visible but frameless, so neither keeps the program active. The closing
    // window is visible and titled, but it is the one passed in and does not count.
    QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    QWidget borderless(nullptr, Qt::Window | Qt::FramelessWindowHint);
    panel.show();
    borderless.show();
    int handedBack = 0;
    yieldActivation(&closing, [&] { ++handedBack; });
    EXPECT_EQ(handedBack, 1);
    titled.show();
    // The count stays at 1, because a visible titled window is now left to keep the program
    // active.
    yieldActivation(&closing, [&] { ++handedBack; });
    EXPECT_EQ(handedBack, 1);
    titled.hide();
    yieldActivation(&closing, [&] { ++handedBack; });
    EXPECT_EQ(handedBack, 2);
}

}  // namespace
}  // namespace tekstush

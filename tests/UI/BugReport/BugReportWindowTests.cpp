/*
 * Drives the bug report window through its real widgets, with clicks and key presses, over a model
 * built on fakes. The fixture's open() makes the controller, gives it a window as its view and
 * shows it. Input then travels from the form to the model, and settleView() lets the answer travel
 * back before the widgets are read. The view holds either the form or the confirmation that
 * replaces it after a report is sent or saved. Closing drops the window but not the controller, so
 * a later show() on the same controller tells whether the draft was kept or begun afresh.
 */
#include "Core/BugReport/BugReportFakes.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/PlatformNames.h"
#include "Platform/Fake/FakeDefaults.h"
#include "Platform/Fake/FakeFileOpener.h"
#include "UI/BugReport/BugReportWindow.h"
#include "UI/Settings/SettingsForm.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace tekstush {
namespace {

QApplication& qtApp() {
    // Static because QApplication refers to argc and argv for its whole life. The first call
    // creates the application and later tests share it.
    static int argc = 1;
    static char name[] = "test_UIBugReport";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Collects the labels' texts, then the buttons'. Visibility is asked relative to the root, so a
// notice or button hidden within the form is left out, whether or not the root itself is on
// screen.
QStringList texts(QWidget* root) {
    QStringList all;
    for (auto* label : root->findChildren<QLabel*>())
        if (label->isVisibleTo(root)) all << label->text();
    for (auto* button : root->findChildren<QPushButton*>())
        if (button->isVisibleTo(root)) all << button->text();
    return all;
}

// The undeclared members used here, such as server, files, main and addressFault, come from
// ModelFixture. Mind the two alike names: files is the fake that saves reports, files_ is the fake
// file manager that reveals them.
class BugReportWindowTest : public ::testing::Test, protected testing::ModelFixture {
protected:
    // The application has to exist before the first widget is made. The log sink is shared by the
    // whole process, so it is replaced here for the test and given back in TearDown().
    void SetUp() override {
        qtApp();
        setLogSink(std::make_shared<CapturingLogSink>());
    }
    void TearDown() override {
        // The window goes first because its context shares the controller. Events still pending
        // are run before the capturing sink is taken away.
        window.reset();
        controller.reset();
        QApplication::processEvents();
        setLogSink(nullptr);
    }

    // Without a server the model has no address to send to; without files it has nowhere to save
    // instead. Tests that change addressFault or the defaults for the first opening must do so
    // before calling this.
    void open(bool withServer = true, bool withFiles = true) {
        controller = BugReportWindowController::make({.model = make(withServer, withFiles),
                                                      .defaults = defaults,
                                                      .personalKeys = {"cannedTexts"},
                                                      .system = AppInfo{.name = u"Текстуш",
                                                                        .version = u"1.0",
                                                                        .build = u"57",
                                                                        .systemVersion = u"Debian GNU/Linux 12",
                                                                        .macModel = u"ThinkPad",
                                                                        .modelIdentifier = u"AMD"}});
        window = std::make_shared<BugReportWindow>(BugReportWindow::Context{
            .controller = controller,
            .mainQueue = main,
            .host = "reports.example.org",
            .files = files_,
            .closed = [this](QWidget*) { ++closings; },
        });
        // The controller needs its view before show(), and the window needs the controller in its
        // context, hence the order: controller, window, setView, show.
        controller->setView(window);
        controller->show();
        settleView();
    }
    // The model's queued work runs first, then the Qt events it gave rise to. The other way round,
    // those events would still be waiting when the test looks at the widgets.
    void settleView() {
        settle();
        QApplication::processEvents();
    }
    BugReportModel& model() { return controller->model(); }
    // Only for an open window that still shows its form. Once a report is sent or the window
    // closed there is no form to refer to, so such tests ask window->view() or window->window()
    // instead.
    BugReportForm& form() {
        EXPECT_TRUE(window->view() && window->view()->form());
        return *window->view()->form();
    }
    // Types at the cursor and clears nothing, so repeated calls add to the text already there.
    void typeTitle(const QString& text) {
        form().titleField()->setFocus();
        QTest::keyClicks(form().titleField(), text);
        settleView();
    }
    void sendFailing(const std::string& message) {
        // The answer is queued before the click, so that it is there when the send asks for one.
        // The title comes next because the send button stays disabled without it.
        server->answers.push_back(failure(message));
        typeTitle(QStringLiteral("Panel is gone"));
        QTest::mouseClick(form().sendButton(), Qt::LeftButton);
        settleView();
    }

    // Shared with the controller, so a test can seed values while the window is open and see them
    // after the next show().
    std::shared_ptr<FakeDefaults> defaults = std::make_shared<FakeDefaults>();
    std::shared_ptr<FakeFileOpener> files_ = std::make_shared<FakeFileOpener>();
    std::shared_ptr<BugReportWindowController> controller;
    std::shared_ptr<BugReportWindow> window;
    // How many times the window has reported its closing.
    int closings = 0;
};

TEST_F(BugReportWindowTest, OpensAtItsWidthWithTheFormAndFocusOnTheTitle) {
    open();
    ASSERT_TRUE(window->window());
    EXPECT_EQ(window->window()->windowTitle(), QStringLiteral("Замолвить текстушко об ошибке"));
    EXPECT_EQ(window->window()->width(), 520);
    EXPECT_EQ(window->window()->minimumHeight(), 420);
    // The width is capped at the opening width, while the height only has a lower bound.
    EXPECT_EQ(window->window()->maximumWidth(), 520);
    EXPECT_EQ(QApplication::focusWidget(), form().titleField());
    const auto shown = texts(window->window());
    for (const auto& text : shown)
        EXPECT_TRUE(PlatformNames::macOSName(text.toStdU16String()).empty()) << text.toStdString();
    for (const QString& expected : {QStringLiteral("Что-то пошло не так?"), QStringLiteral("Сведения о системе"),
                                    QStringLiteral("Настройки"), QStringLiteral("Отмена"), QStringLiteral("Отправить")})
        EXPECT_TRUE(shown.contains(expected)) << expected.toStdString();
}

TEST_F(BugReportWindowTest, TheSendButtonWaitsForATitle) {
    open();
    auto* send = form().sendButton();
    EXPECT_FALSE(send->isEnabled());
    EXPECT_EQ(send->toolTip(), QStringLiteral("Сначала напишите заголовок"));
    // Spaces alone are not a title.
    typeTitle(QStringLiteral("   "));
    EXPECT_FALSE(send->isEnabled());
    // Without this the three spaces would stay in front, and the draft's title would be "   x" and
    // not "x".
    form().titleField()->clear();
    typeTitle(QStringLiteral("x"));
    EXPECT_TRUE(send->isEnabled());
    EXPECT_EQ(send->toolTip(), QStringLiteral("Отправить отчёт (Ctrl+Enter)"));
    EXPECT_EQ(model().draft.peek().title, u"x");
}

TEST_F(BugReportWindowTest, AttachmentRows) {
    open();
    EXPECT_FALSE(form().sourceRow()->isVisibleTo(&form())) << "no process given, no application row";
    EXPECT_EQ(form().systemRow()->subtitle()->text(), QStringLiteral("Текстуш 1.0 (57), Debian GNU/Linux 12"));
    EXPECT_EQ(form().settingsRow()->subtitle()->text(), QStringLiteral("Всё по умолчанию"));
    EXPECT_EQ(form().settingsRow()->previewText(), QStringLiteral("Ни одна настройка не менялась."));

    // A fresh report over an open window takes the attachments of the moment.
    defaults->seed("historyLimit", 500);
    // One of the personal keys, so the preview must not show "[1,2]" itself, only that it holds
    // two records.
    defaults->seed("cannedTexts", DefaultsValue::data("[1,2]"));
    controller->show();
    // Changes the draft in the model, not through a widget; the application row has to appear by
    // following the model.
    model().draft.modify([](BugReportDraft& d) {
        d.sourceApp = SourceApplication{u"Mousepad", "org.xfce.mousepad", u"0.6", std::nullopt};
    });
    settleView();
    // Two values because two keys were seeded above; the personal one is counted although its
    // content is hidden.
    EXPECT_EQ(form().settingsRow()->subtitle()->text(), QStringLiteral("2 сохранённых значения"));
    EXPECT_EQ(form().settingsRow()->previewText(),
              QStringLiteral("cannedTexts = скрыто, записей: 2\nhistoryLimit = 500"));
    EXPECT_TRUE(form().sourceRow()->isVisibleTo(&form()));
    EXPECT_EQ(form().sourceRow()->subtitle()->text(), QStringLiteral("Mousepad 0.6"));

    // A switch decides only what goes; the row stays as it is.
    QTest::mouseClick(form().settingsRow()->toggle(), Qt::LeftButton);
    settleView();
    // The switch has to reach the draft in the model, not just change its own look.
    EXPECT_FALSE(model().draft.peek().includesSettings);
    EXPECT_FALSE(form().settingsRow()->toggle()->isChecked());
    EXPECT_EQ(form().settingsRow()->subtitle()->text(), QStringLiteral("2 сохранённых значения"));

    // The preview opens beside its button and closes on a second press.
    auto* row = form().settingsRow();
    QTest::mouseClick(row->showButton(), Qt::LeftButton);
    ASSERT_TRUE(row->preview());
    auto* preview = row->preview()->findChild<QPlainTextEdit*>(QStringLiteral("attachmentPreview"));
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->toPlainText(), row->previewText());
    EXPECT_EQ(preview->width(), 440);
    // The text has two lines, one for each seeded key, so the height is 2 * 15 + 28 = 58.
    EXPECT_EQ(preview->height(), 2 * 15 + 28);
    EXPECT_TRUE(preview->isReadOnly());
    QTest::mouseClick(row->showButton(), Qt::LeftButton);
    // The preview is expected to be gone only after the events that follow the second press have
    // run.
    QApplication::processEvents();
    EXPECT_FALSE(row->preview());
}

TEST_F(BugReportWindowTest, AFailureIsShownWithTheOfferToSaveAndSavingConfirms) {
    open();
    sendFailing("Сервер сейчас не может принять отчёт — попробуйте позже");
    ASSERT_TRUE(form().notice()->isVisibleTo(&form()));
    // The label may break the message over two lines with a newline of its own, so newlines are
    // read as spaces before comparing.
    EXPECT_EQ(form().noticeText()->text().replace(QChar(u'\n'), QChar(u' ')),
              QStringLiteral("Сервер сейчас не может принять отчёт — попробуйте позже"));
    ASSERT_TRUE(form().saveButton()->isVisibleTo(&form()));
    EXPECT_TRUE(form().sendButton()->isEnabled());

    // What the fake will answer when asked to save; it must be set before the click.
    files->delivery =
        BugReportDelivery::saved("/home/u/.local/share/Tekstush/Reports/bug-report-2025-03-07-090507-1A2B3C4D.json");
    QTest::mouseClick(form().saveButton(), Qt::LeftButton);
    settleView();
    ASSERT_TRUE(window->view()->sentView());
    // The confirmation takes the form's place, so form() cannot be used from here until the next
    // report.
    EXPECT_FALSE(window->view()->form());
    const auto shown = texts(window->window());
    EXPECT_TRUE(shown.contains(QStringLiteral("Записал!")));
    // The label is matched whole: it shows the file's name without its folder.
    EXPECT_TRUE(shown.contains(QStringLiteral("bug-report-2025-03-07-090507-1A2B3C4D.json")));
    auto* reveal = window->window()->findChild<QPushButton*>(QStringLiteral("bugReportReveal"));
    ASSERT_TRUE(reveal);
    EXPECT_EQ(reveal->text(), QStringLiteral("Показать в файловом менеджере"));
    // The label exists from the start and is merely hidden, so the same pointer serves both
    // presses below.
    auto* unrevealed = window->window()->findChild<QLabel*>(QStringLiteral("bugReportRevealFailed"));
    ASSERT_TRUE(unrevealed);
    // First a reveal that fails, then one that succeeds and must take the message away again. Both
    // attempts are recorded, hence the two entries in revealed.
    files_->succeeds = false;
    QTest::mouseClick(reveal, Qt::LeftButton);
    EXPECT_TRUE(unrevealed->isVisibleTo(window->window())) << "no file manager: the folder is named";
    EXPECT_TRUE(unrevealed->text().contains(QStringLiteral("/home/u/.local/share/Tekstush/Reports")));
    files_->succeeds = true;
    QTest::mouseClick(reveal, Qt::LeftButton);
    EXPECT_FALSE(unrevealed->isVisibleTo(window->window()));
    ASSERT_EQ(files_->revealed.size(), 2u);
    EXPECT_EQ(files_->revealed[0], (std::vector<std::filesystem::path>{files->delivery.file}));

    // "Готово" only closes; the next opening starts a fresh report in the form.
    QTest::mouseClick(window->window()->findChild<QPushButton*>(QStringLiteral("bugReportDone")), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(window->window());
    EXPECT_EQ(closings, 1);
    // The report was saved, so nothing of it may come back; a window closed before sending keeps
    // its draft instead.
    controller->show();
    settleView();
    EXPECT_TRUE(window->view()->form());
    EXPECT_TRUE(form().titleField()->text().isEmpty());
}

TEST_F(BugReportWindowTest, WithoutAFallbackThereIsNoOfferToSave) {
    // A server but no place to save: the failure is still told, only without the button.
    open(true, false);
    sendFailing("нет сети");
    EXPECT_TRUE(form().notice()->isVisibleTo(&form()));
    EXPECT_FALSE(form().saveButton()->isVisibleTo(&form()));
}

TEST_F(BugReportWindowTest, ALongFailureIsCutToTwoLines) {
    open();
    // 40 + 1 + 60 * 6 = 401 characters, far more than two lines hold. The long unbroken word at
    // the front also makes the wrapping deal with text that has no early space.
    sendFailing(std::string(40, 'x') + " " + [] {
        std::string words;
        for (int i = 0; i < 60; ++i) words += "слово ";
        return words;
    }());
    auto* label = form().noticeText();
    const int lineHeight = label->fontMetrics().lineSpacing();
    // Two pixels are allowed beyond the two lines.
    EXPECT_LE(label->height(), 2 * lineHeight + 2);
    // One newline means exactly two lines, and the last must end in an ellipsis (U+2026). The
    // whole message stays in the tooltip, which is why it is longer than the label.
    EXPECT_EQ(label->text().count(QChar(u'\n')), 1) << label->text().toStdString();
    EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
    EXPECT_LT(label->text().size(), label->toolTip().size());
}

TEST_F(BugReportWindowTest, AnAddressNotTakenIsNamedForWhatIsWrongWithIt) {
    // Set before open(), which builds the model.
    addressFault = AddressFault::notHttps;
    open(false, true);
    EXPECT_TRUE(form().notice()->isVisibleTo(&form()));
    // The tooltip holds the whole text, however the label wraps it.
    EXPECT_EQ(form().noticeText()->toolTip(),
              QStringLiteral("Адрес для отправки отчётов должен начинаться с https:// — сохраню файлом"));
}

TEST_F(BugReportWindowTest, WithoutAnAddressTheFormSaysSoAndSaves) {
    open(false, true);
    EXPECT_TRUE(form().notice()->isVisibleTo(&form()));
    EXPECT_TRUE(form().noticeText()->text().startsWith(QStringLiteral("Адрес для отправки отчётов не задан")));
    // With no address the send button itself saves, so a second button for saving would only
    // repeat it.
    EXPECT_FALSE(form().saveButton()->isVisibleTo(&form()));
    EXPECT_EQ(form().sendButton()->text(), QStringLiteral("Сохранить в файл"));
    typeTitle(QStringLiteral("Panel is gone"));
    QTest::mouseClick(form().sendButton(), Qt::LeftButton);
    settleView();
    // The report must reach the file fake exactly once, and saving leads to the same kind of
    // confirmation as sending.
    EXPECT_EQ(this->files->received.size(), 1u);
    EXPECT_TRUE(window->view()->sentView());
}

TEST_F(BugReportWindowTest, SentConfirmationThanksWithTheHost) {
    open();
    typeTitle(QStringLiteral("Panel is gone"));
    QTest::mouseClick(form().sendButton(), Qt::LeftButton);
    settleView();
    const auto shown = texts(window->window());
    EXPECT_TRUE(shown.contains(QStringLiteral("Отправил!")));
    EXPECT_TRUE(
        shown.contains(QStringLiteral("Спасибо, что помогаете меня чинить: отчёт уже на reports.example.org.")));
}

TEST_F(BugReportWindowTest, CancelForgetsAndCloses) {
    open();
    typeTitle(QStringLiteral("Panel is gone"));
    QTest::mouseClick(form().cancelButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(window->window());
    // Cancelling empties the draft, unlike the close button, Esc or Ctrl+W, which only put the
    // window away.
    EXPECT_TRUE(model().draft.peek().isBlank());
    EXPECT_EQ(closings, 1);
}

TEST_F(BugReportWindowTest, KeysReachTheWindowBeforeTheField) {
    open();
    // A title is given first so that sending is possible; otherwise the check that
    // Ctrl+Shift+Enter does not send would prove nothing.
    typeTitle(QStringLiteral("Panel is gone"));
    auto* details = form().detailsField();
    details->setFocus();
    QTest::keyClicks(details, QStringLiteral("line"));
    // Ctrl+Shift+Enter is the field's; Ctrl+Enter sends and never breaks the line.
    QTest::keyClick(details, Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(model().phase.peek().kind, BugReportModel::Phase::Kind::editing);
    // Taken after Ctrl+Shift+Enter, which the field may have used to change its text, so only the
    // effect of Ctrl+Enter is compared.
    const auto before = details->toPlainText();
    QTest::keyClick(details, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(details->toPlainText(), before);
    // Read before settleView(), while the answer is still queued; once it is delivered the phase
    // moves on and the confirmation appears.
    EXPECT_EQ(model().phase.peek().kind, BugReportModel::Phase::Kind::sending);
    settleView();
    EXPECT_TRUE(window->view()->sentView());

    // Ctrl+W closes.
    QTest::keyClick(window->window(), Qt::Key_W, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_FALSE(window->window());
}

TEST_F(BugReportWindowTest, AComposingInputMethodGetsEveryKey) {
    open();
    typeTitle(QStringLiteral("Panel is gone"));
    auto* details = form().detailsField();
    details->setFocus();
    // Text being composed but not yet committed. While it stands, Ctrl+Enter and Ctrl+W belong to
    // the input method and must neither send nor close.
    QInputMethodEvent composing(QStringLiteral("при"), {});
    QApplication::sendEvent(details, &composing);
    QTest::keyClick(details, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(details, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(model().phase.peek().kind, BugReportModel::Phase::Kind::editing);
    EXPECT_TRUE(window->window());
    // An empty composition together with a commit string ends the composing. The same Ctrl+Enter
    // now sends, so it was only the composition that held it back.
    QInputMethodEvent committed(QString(), {});
    committed.setCommitString(QStringLiteral("привет"));
    QApplication::sendEvent(details, &committed);
    QTest::keyClick(details, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(model().phase.peek().kind, BugReportModel::Phase::Kind::sending);
}

TEST_F(BugReportWindowTest, ReopeningAfterACloseShowsWhatWasTyped) {
    open();
    // Ways to close the window, each with a name for the trace. This local list hides the
    // fixture's counter of the same name.
    const std::pair<const char*, std::function<void()>> closings[] = {
        {"the close button", [this] { window->window()->close(); }},
        {"Esc in the title field",
         [this] {
             window->window()->activateWindow();
             // ASSERT_TRUE leaves only this lambda, not the test, and works here because the
             // lambda returns nothing.
             ASSERT_TRUE(QTest::qWaitForWindowActive(window->window()));
             QTest::keyClick(form().titleField(), Qt::Key_Escape);
         }},
    };
    for (const auto& [how, close] : closings) {
        SCOPED_TRACE(how);
        typeTitle(QStringLiteral(" gone"));
        // Read from the field and not written out, since the second round types onto the text kept
        // from the first.
        const QString typed = form().titleField()->text();
        close();
        QApplication::processEvents();
        EXPECT_FALSE(window->window());
        controller->show();
        settleView();
        EXPECT_EQ(form().titleField()->text(), typed);
    }
}

}  // namespace
}  // namespace tekstush

/*
 * Checks the editors of the search, translation, typography and custom actions against the
 * settings they write. The fixture shows one editor at a time and finds its widgets by object
 * name. A test clicks a widget or emits the signal a user's choice would send, then drains the
 * manual queue and Qt's events with settle before it reads what the editor shows. Stored values
 * are read with peek, in places straight after the signal, since the write does not wait for the
 * queue. Leaving an editor and deleting an action are seen through callbacks that raise counters.
 */
#include "UI/Settings/ActionEditorViews.h"
#include "UI/Settings/SettingsForm.h"
#include "UI/Settings/SettingsPages.h"
#include "UI/Settings/SettingsWindowFixture.h"
#include "UI/Settings/SymbolPicker.h"

#include "Core/Panel/CustomActionRunner.h"
#include "Core/Panel/Translation.h"
#include "Platform/Fake/FakeProcessRunner.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tekstush {
namespace {

using tekstush::testing::widgetsOf;
using ::testing::ElementsAre;

// The editor, the tests and the context share the same settings, state and queue, so a change made
// on one side is seen on the other.
struct ActionEditors : ::testing::Test {
    std::shared_ptr<AppSettings> settings = std::make_shared<AppSettings>(std::make_shared<FakeDefaults>());
    std::shared_ptr<AppState> state = std::make_shared<AppState>();
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>();
    // Its initializer copies the three pointers above, so they must be declared before it.
    SettingsPageContext context{.settings = settings, .state = state, .mainQueue = queue};
    std::unique_ptr<QWidget> editor;
    int done = 0, deleted = 0;

    // The application has to exist before a widget is made. The translation service is the
    // unavailable one, which is what the translation test's texts and disabled button rest on.
    ActionEditors() {
        testing::settingsApp();
        context.translation = std::make_shared<UnavailableTranslationService>();
    }
    // The editor goes first, then the queue is drained, so work it left behind runs while the
    // settings and the state are still alive.
    ~ActionEditors() override {
        editor.reset();
        queue->runUntilIdle();
    }
    // Takes ownership of the widget and deletes the editor shown before, so pointers into that one
    // are dead after the call.
    void show(QWidget* made) {
        editor.reset(made);
        editor->resize(600, 800);
        editor->show();
        settle();
    }
    // Queued work runs first because it may change widgets, whose events are then processed. Work
    // that those events put on the queue waits for the next call.
    void settle() {
        queue->runUntilIdle();
        QApplication::processEvents();
    }
    // Searches the editor's descendants, not the editor itself. The result is null when the name
    // is missing or belongs to another type.
    template <class T = QWidget>
    T* named(const char* name) const {
        return editor->findChild<T*>(name);
    }
    std::function<void()> onDone() {
        return [this] { ++done; };
    }
};

TEST_F(ActionEditors, TheSearchEditorShowsTheTemplateOnlyForACustomChoice) {
    show(makeSearchActionEditor(context, onDone()));
    auto* engines = named<QComboBox>("searchEngine");
    EXPECT_EQ(engines->currentText(), "Google");
    EXPECT_FALSE(named("searchTemplateRow")->isVisibleTo(editor.get()));

    // setCurrentIndex does not send activated, which Qt keeps for a choice made by the user, so
    // the test emits it by hand.
    engines->setCurrentIndex(3);
    Q_EMIT engines->activated(3);
    // Choosing the custom entry right after entry 3 keeps that preset's address as the starting
    // text, which is why the field below holds the Bing template.
    engines->setCurrentIndex(5);
    Q_EMIT engines->activated(5);
    settle();
    EXPECT_EQ(engines->currentText(), "Свой шаблон…");
    ASSERT_TRUE(named("searchTemplateRow")->isVisibleTo(editor.get()));
    EXPECT_EQ(named<QLineEdit>("searchTemplate")->text(), "https://www.bing.com/search?q={query}");
    // Clearing the field from code does not send textEdited, so the edit is announced separately.
    // The stored template must then be empty, with no preset put in its place.
    named<QLineEdit>("searchTemplate")->clear();
    Q_EMIT named<QLineEdit>("searchTemplate")->textEdited(QString());
    EXPECT_EQ(settings->searchURLTemplate.peek(), u"");

    // A preset chosen after the custom entry overwrites the template and hides its row again.
    Q_EMIT engines->activated(4);
    settle();
    EXPECT_EQ(settings->searchURLTemplate.peek(), u"https://kagi.com/search?q={query}");
    EXPECT_FALSE(named("searchTemplateRow")->isVisibleTo(editor.get()));
    named<QPushButton>("done")->click();
    EXPECT_EQ(done, 1);
}

TEST_F(ActionEditors, TheSearchEditorOpensOnAnAlmostPresetTemplateAsCustom) {
    // The trailing space is the whole difference from the preset. Templates are matched exactly,
    // so this one counts as custom and is shown for editing.
    settings->searchURLTemplate.set(u"https://www.google.com/search?q={query} ");
    show(makeSearchActionEditor(context, onDone()));
    EXPECT_EQ(named<QComboBox>("searchEngine")->currentText(), "Свой шаблон…");
    EXPECT_TRUE(named("searchTemplateRow")->isVisibleTo(editor.get()));
}

TEST_F(ActionEditors, TheTranslationEditorSaysThePairIsNotTranslatedHere) {
    // This language is not among the twelve usual targets, so the list gets a thirteenth entry for
    // it and shows the bare code as its text.
    settings->translateTargetLanguage.set("sv");
    // A pending request for a pair. Opening the editor has to take it, leaving nullopt in the
    // state.
    state->translationDownloadRequest.set(TranslationPair{"ja", "ru"});
    show(makeTranslateActionEditor(context, onDone()));
    auto* target = named<QComboBox>("translateTarget");
    EXPECT_EQ(target->count(), 13);
    EXPECT_EQ(target->currentText(), "sv");
    EXPECT_EQ(state->translationDownloadRequest.peek(), std::nullopt);
    auto* row = widgetsOf<SettingsRow>(named("translationLanguagesRow")).front();
    EXPECT_TRUE(row->subtitle()->text().startsWith("Система не умеет переводить: "));
    EXPECT_FALSE(named<QPushButton>("translationDownload")->isEnabled());
    // One fewer than the thirteen targets; after the change below the lists are again one apart,
    // eleven and twelve.
    EXPECT_EQ(named<QComboBox>("translationSource")->count(), 12);

    Q_EMIT target->activated(0);
    settle();
    EXPECT_EQ(settings->translateTargetLanguage.peek(), "ru");
    // The extra entry goes once its language is no longer the target. The lists are looked up
    // again instead of being read through the earlier pointer.
    EXPECT_EQ(named<QComboBox>("translateTarget")->count(), 12);
    EXPECT_EQ(named<QComboBox>("translationSource")->count(), 11);
}

TEST_F(ActionEditors, TypographySwitchesAppendTheGroupsSwitchedOff) {
    show(makeTypographyActionEditor(context, onDone()));
    // Both switches are clicked before the queue runs, so the second must add to the list the
    // first has just stored: dash, then dash and typo.
    dynamic_cast<SettingsSwitch*>(named("dash"))->click();
    dynamic_cast<SettingsSwitch*>(named("typo"))->click();
    settle();
    EXPECT_THAT(settings->typographyDisabledGroups.peek(), ElementsAre(TypographyGroup::dash, TypographyGroup::typo));
    EXPECT_FALSE(named("money"));
    // The name belongs to the switch, and the row with the subtitle is its parent.
    const auto* yo = dynamic_cast<SettingsRow*>(named("typographyRestoresYo")->parentWidget());
    EXPECT_TRUE(yo->subtitle()->text().endsWith("(Набор → Нейросеть)"));
}

TEST_F(ActionEditors, TheCommandEditorNamesTheShellThatRunsInPlaceOfZsh) {
    const UUID id = UUID::random();
    settings->customActions.set({CustomAction{.id = id, .title = u"Счёт", .kind = CustomAction::Kind::shellScript}});
    // Reads go to the settings by id. The writer does nothing, as this test only looks at the
    // footer.
    const CustomActionAccess access{[this, id] { return settings->customAction(id); }, [](const CustomAction&) {}};
    const auto processes = std::make_shared<FakeProcessRunner>();
    for (const auto& [shell, hint] : {std::pair{"/usr/bin/zsh", "Команда выполняется в zsh. "},
                                      std::pair{"/bin/sh",
                                                "Команда выполняется в /bin/sh: zsh на компьютере не "
                                                "установлен. "}}) {
        // The runner is replaced before the editor is built, so each turn shows the hint for its
        // own shell. The zsh path is shortened to its name, while the substitute is given in full
        // with the reason for it.
        context.commands = std::make_shared<CustomActionRunner>(processes, shell);
        show(makeCustomActionEditor(access, context, onDone(), [] {}));
        auto* section = dynamic_cast<SettingsSection*>(editor.get());
        ASSERT_TRUE(section);
        EXPECT_TRUE(section->footer()->text().startsWith(QString::fromUtf8(hint)))
            << section->footer()->text().toStdString();
    }
}

TEST_F(ActionEditors, TheCommandEditorWritesEveryChangeAndFollowsTheKind) {
    const UUID id = UUID::random();
    // The blank title makes the heading fall back to the name of the kind, while the field keeps
    // the two spaces as they are. The output is set although an address does not show it, so that
    // it can be found again after the change of kind.
    settings->customActions.set({CustomAction{.id = id,
                                              .title = u"  ",
                                              .systemImage = "globe",
                                              .kind = CustomAction::Kind::openURL,
                                              .output = CustomAction::Output::panel}});
    const CustomActionAccess access{[this, id] { return settings->customAction(id); },
                                    [this](const CustomAction& action) {
                                        // Replaces the entry with the same id in place, so the
                                        // order and the other entries stay. An id that is not in
                                        // the list changes nothing.
                                        settings->customActions.modify([&](auto& list) {
                                            for (auto& a : list)
                                                if (a.id == action.id) a = action;
                                        });
                                    }};
    // The runner the program would run commands with: editing never reaches it.
    const auto processes = std::make_shared<FakeProcessRunner>();
    context.commands = std::make_shared<CustomActionRunner>(processes, "/usr/bin/zsh");
    show(makeCustomActionEditor(access, context, onDone(), [this] { ++deleted; }));
    auto* section = dynamic_cast<SettingsSection*>(editor.get());
    ASSERT_TRUE(section);
    EXPECT_EQ(section->title()->text(), "Своё действие «Открыть адрес»");
    EXPECT_EQ(named<QLineEdit>("customTitle")->text(), "  ");
    EXPECT_FALSE(named("customOutputRow")->isVisibleTo(editor.get()));
    EXPECT_TRUE(named("addressTemplate")->isVisibleTo(editor.get()));

    named<QPushButton>("kindShellScript")->click();
    settle();
    // The chosen kind stands out in any palette, not only as a slightly darker pressed button.
    EXPECT_NE(named("kindShellScript")->palette().color(QPalette::Button),
              named("kindOpenURL")->palette().color(QPalette::Button));
    EXPECT_EQ(named("kindShellScript")->palette().color(QPalette::Button),
              editor->palette().color(QPalette::Highlight));
    // The icon goes from globe to terminal together with the kind, because nobody has picked one
    // in this editor yet.
    EXPECT_EQ(settings->customAction(id)->systemImage, "terminal");
    EXPECT_EQ(section->title()->text(), "Своё действие «Выполнить команду»");
    EXPECT_TRUE(section->footer()->text().startsWith("Команда выполняется в zsh."));
    EXPECT_TRUE(named("customOutputRow")->isVisibleTo(editor.get()));
    // The value stored while the row was hidden is shown once the kind has a use for it.
    EXPECT_EQ(named<QComboBox>("customOutput")->currentText(), "Показать в панели");

    auto* command = named<QPlainTextEdit>("commandTemplate");
    // Taken while the command is still empty, as the starting height that five lines have to
    // exceed.
    const int threeLines = command->height();
    command->setPlainText(QStringLiteral("a\nb\nc\nd\ne"));
    settle();
    EXPECT_EQ(settings->customAction(id)->templateText, u"a\nb\nc\nd\ne");
    EXPECT_GT(command->height(), threeLines);
    command->setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11"));
    // Eleven and thirteen lines must give the same height: the field stops growing at a limit and
    // scrolls beyond it. The height is read without settle, so it has to follow the text at once.
    const int eightLines = command->height();
    command->setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13"));
    EXPECT_EQ(command->height(), eightLines);

    // The icon is chosen in the picker and kept across a change of kind.
    auto* picker = named<SymbolPicker>("symbolPicker");
    ASSERT_TRUE(picker);
    picker->present();
    picker->cell("star")->click();
    settle();
    EXPECT_FALSE(picker->isPresented());
    EXPECT_EQ(settings->customAction(id)->systemImage, "star");
    named<QPushButton>("kindOpenURL")->click();
    settle();
    EXPECT_EQ(settings->customAction(id)->systemImage, "star");
    // A change of kind leaves the text alone, here the thirteen lines typed as a command.
    EXPECT_EQ(settings->customAction(id)->templateText, u"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13");

    named<QLineEdit>("customTitle")->setText(QStringLiteral("Верхний"));
    // setText does not send textEdited, the signal for typing, so it is emitted by hand.
    Q_EMIT named<QLineEdit>("customTitle")->textEdited(QStringLiteral("Верхний"));
    settle();
    EXPECT_EQ(section->title()->text(), "Своё действие «Верхний»");
    EXPECT_TRUE(processes->requests.empty());
    // The editor reports the deletion through the callback given to it; here that only counts.
    named<QPushButton>("deleteCustomAction")->click();
    EXPECT_EQ(deleted, 1);
}

}  // namespace
}  // namespace tekstush

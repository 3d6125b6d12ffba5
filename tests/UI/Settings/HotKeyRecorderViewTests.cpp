/*
 * Exercises the recorder for the paste combination on the clipboard page with key events sent
 * straight to its field. A click starts recording, which grabs the keyboard and logs "pause"; the
 * end of recording releases it and logs "resume". The tests compare three things: the field's
 * text, the stored combination, and the fixture's log of calls. They cover a successful recording,
 * the ways to abandon one, the display of held modifiers, window shortcuts, and clearing.
 */
#include "UI/Settings/SettingsWindowFixture.h"

#include <QKeyEvent>
#include <QLabel>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tekstush {
namespace {

using tekstush::testing::SettingsWindowFixture;
using tekstush::testing::xKeycodeEscape;
using tekstush::testing::xKeycodeK;
using ::testing::ElementsAre;

// Shows the page first and then finds the recorder on it. The pointer holds only as long as that
// page does, and it is null if the lookup fails, so tests assert it.
struct RecorderOnThePage : SettingsWindowFixture {
    HotKeyRecorderView* view = nullptr;
    RecorderOnThePage() {
        show({SettingsTab::clipboard, std::nullopt});
        view = window->page()->findChild<HotKeyRecorderView*>("pasteHotKeyRecorder");
    }
    // The event goes directly to the field, past focus and grab. It carries both the Qt key and
    // the native scan code.
    void press(quint32 scanCode, int key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent down(QEvent::KeyPress, key, modifiers, scanCode, 0, 0);
        QApplication::sendEvent(view->field(), &down);
    }
    // Keeps only these two entries, in order, so other calls in the log cannot upset a comparison.
    std::vector<std::string> pauses() const {
        std::vector<std::string> out;
        for (const auto& call : calls)
            if (call == "pause" || call == "resume") out.push_back(call);
        return out;
    }
};

TEST(HotKeyRecorderView, RecordsACombinationIntoThePreferences) {
    RecorderOnThePage f;
    ASSERT_NE(f.view, nullptr);
    EXPECT_EQ(f.view->field()->text(), "Super+Alt+V");
    f.view->field()->click();
    EXPECT_TRUE(f.view->isGrabbing());
    EXPECT_EQ(QWidget::keyboardGrabber(), f.view->field());
    EXPECT_EQ(f.view->field()->text(), "Нажмите сочетание…");
    EXPECT_FALSE(f.view->clearButton()->isVisible());

    // Super held alone shows; then K with it and Alt.
    QKeyEvent super(QEvent::KeyPress, Qt::Key_Super_L, Qt::NoModifier, 133, 0, 0);
    // The event has no modifier flag set, so the "Super+…" below can come only from the key
    // itself.
    QApplication::sendEvent(f.view->field(), &super);
    EXPECT_EQ(f.view->field()->text(), "Super+…");
    f.press(xKeycodeK, Qt::Key_K, Qt::MetaModifier | Qt::AltModifier);
    EXPECT_EQ(f.settings->pasteHotKey.peek(), (HotKey{40, HotKeyModifiers{3}}));
    // The raw form is key number, colon, modifier bits; the 3 stands for Super and Alt together.
    EXPECT_EQ(rawValue(f.settings->pasteHotKey.peek()), "40:3");
    EXPECT_EQ(f.view->field()->text(), "Super+Alt+K");
    EXPECT_FALSE(f.view->isGrabbing());
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
    // Exactly one of each: recording pauses once at its start and resumes once at its end.
    EXPECT_THAT(f.pauses(), ElementsAre("pause", "resume"));
}

TEST(HotKeyRecorderView, EveryWayOutReleasesTheKeyboard) {
    struct Case {
        const char* way;
        std::function<void(RecorderOnThePage&)> end;
    };
    const Case cases[] = {
        {"Esc", [](RecorderOnThePage& f) { f.press(xKeycodeEscape, Qt::Key_Escape, Qt::NoModifier); }},
        {"a second click", [](RecorderOnThePage& f) { f.view->field()->click(); }},
        {"the window losing the focus",
         [](RecorderOnThePage& f) {
             QEvent deactivate(QEvent::WindowDeactivate);
             QApplication::sendEvent(f.window->window(), &deactivate);
         }},
        {"the window closed", [](RecorderOnThePage& f) { f.window->window()->close(); }},
        {"another page",
         [](RecorderOnThePage& f) {
             f.controller->navigator().go({SettingsTab::general, std::nullopt});
             f.settle();
         }},
    };
    // Each way gets a fixture of its own, so the call log and the stored combination start fresh.
    for (const Case& c : cases) {
        RecorderOnThePage f;
        ASSERT_NE(f.view, nullptr);
        f.view->field()->click();
        ASSERT_EQ(QWidget::keyboardGrabber(), f.view->field()) << c.way;
        c.end(f);
        // From here on the view is left alone, because going to another page may have destroyed
        // it. The grabber, the log and the settings outlive it.
        EXPECT_EQ(QWidget::keyboardGrabber(), nullptr) << c.way;
        EXPECT_THAT(f.pauses(), ElementsAre("pause", "resume")) << c.way;
        // Still the default, shown as Super+Alt+V: an abandoned recording stores nothing.
        EXPECT_EQ(rawValue(f.settings->pasteHotKey.peek()), "9:3") << c.way;
    }
}

// Qt's X platform gives a modifier key's event the modifiers held after it, and QKeyEvent::modifiers()
// then turns the key's own one over: its press lacks it and its release still has it.
TEST(HotKeyRecorderView, TheHeldModifiersFollowPressesAndReleasesOnX) {
    RecorderOnThePage f;
    f.view->field()->click();
    // One event: after is the set of modifiers held once it has happened, and label is the field's
    // text expected then.
    struct Step {
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers after;
        const char* label;
    };
    // The steps build on one another within a single recording. The text has a fixed order, not
    // the order of pressing: Ctrl pressed after Alt still gives "Ctrl+Alt+…". With nothing held
    // the prompt returns.
    const Step steps[] = {
        {QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier, "Alt+…"},
        {QEvent::KeyPress, Qt::Key_Shift, Qt::AltModifier | Qt::ShiftModifier, "Alt+Shift+…"},
        {QEvent::KeyRelease, Qt::Key_Shift, Qt::AltModifier, "Alt+…"},
        {QEvent::KeyPress, Qt::Key_Control, Qt::AltModifier | Qt::ControlModifier, "Ctrl+Alt+…"},
        {QEvent::KeyRelease, Qt::Key_Alt, Qt::ControlModifier, "Ctrl+…"},
        {QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier, "Нажмите сочетание…"},
        {QEvent::KeyPress, Qt::Key_Meta, Qt::MetaModifier, "Super+…"},
        {QEvent::KeyRelease, Qt::Key_Meta, Qt::NoModifier, "Нажмите сочетание…"},
    };
    for (const auto& step : steps) {
        QKeyEvent event(step.type, step.key, step.after, 0, 0, 0);
        QApplication::sendEvent(f.view->field(), &event);
        EXPECT_EQ(f.view->field()->text().toStdString(), step.label)
            << (step.type == QEvent::KeyPress ? "press " : "release ")
            << QKeySequence(step.key).toString().toStdString();
    }
    // Letting go of all modifiers does not end the recording; it still waits for a key.
    EXPECT_TRUE(f.view->isGrabbing());
}

TEST(HotKeyRecorderView, WhileRecordingTheWindowsShortcutsAreTheFields) {
    RecorderOnThePage f;
    // Qt sends this event before it looks for a matching shortcut. If the widget accepts it, the
    // key arrives as an ordinary press instead of triggering the shortcut.
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_BracketLeft, Qt::ControlModifier);
    override.ignore();
    QApplication::sendEvent(f.view->field(), &override);
    EXPECT_FALSE(override.isAccepted()) << "idle, the window keeps its shortcuts";
    f.view->field()->click();
    // Reset, because the same event is sent twice and must not carry an answer over.
    override.ignore();
    QApplication::sendEvent(f.view->field(), &override);
    EXPECT_TRUE(override.isAccepted());
}

TEST(HotKeyRecorderView, TheClearButtonRemovesTheKeyAndARegistrationErrorShows) {
    RecorderOnThePage f;
    ASSERT_TRUE(f.view->clearButton()->isVisible());
    f.view->clearButton()->click();
    // No value means no combination is set, and with nothing left to clear the button hides too.
    EXPECT_EQ(f.settings->pasteHotKey.peek(), std::nullopt);
    EXPECT_EQ(f.view->field()->text(), "Не задано");
    EXPECT_FALSE(f.view->clearButton()->isVisible());

    f.state->hotKeyErrors.set({{HotKeyRole::paste, "Сочетание уже занято другим приложением"},
                               {HotKeyRole::screenText, "Не удалось назначить сочетание (код -50)"}});
    f.settle();
    // Gathers just the labels that show, so a hidden error text cannot pass. The expected line
    // puts the name of the row before the message.
    QStringList texts;
    for (auto* label : f.window->page()->findChildren<QLabel*>())
        if (label->isVisible()) texts << label->text();
    EXPECT_TRUE(texts.contains(
        "⚠️ Вставка: Сочетание уже занято другим приложением"))
        << texts.join("\n").toStdString();
}

}  // namespace
}  // namespace tekstush

/*
 * Pins what pasting does in the three Qt text fields, first through TextEditingShortcuts::perform
 * and then through a key press sent to the editor itself. The clipboard is global to the process,
 * so each test sets its content before it pastes.
 */
#include "UI/Kit/TextEditingShortcuts.h"

#include "UI/Kit/KitApp.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <memory>

namespace tekstush {
namespace {

constexpr HotKeyModifiers control{HotKeyModifiers::ctrl};

// A clipboard whose owner does not answer is read as data without a single format.
void putUnansweredClipboard() {
    // The clipboard takes ownership of the new object, so nothing here deletes it.
    QGuiApplication::clipboard()->setMimeData(new QMimeData);
}

template <class Field>
QString pasteInto(const QString& before) {
    Field field;
    if constexpr (std::is_same_v<Field, QLineEdit>)
        field.setText(before);
    else
        field.setPlainText(before);
    EXPECT_TRUE(TextEditingShortcuts::perform(u'v', control, field));
    if constexpr (std::is_same_v<Field, QLineEdit>)
        return field.text();
    else
        return field.toPlainText();
}

TEST(TextEditingShortcuts, PastingAClipboardWithoutFormatsLeavesEveryFieldAsItWas) {
    testing::kitApp();
    putUnansweredClipboard();
    EXPECT_EQ(pasteInto<QLineEdit>(QStringLiteral("line")), QStringLiteral("line"));
    EXPECT_EQ(pasteInto<QPlainTextEdit>(QStringLiteral("plain")), QStringLiteral("plain"));
    EXPECT_EQ(pasteInto<QTextEdit>(QStringLiteral("rich")), QStringLiteral("rich"));
}

TEST(TextEditingShortcuts, PastesTheClipboardTextIntoEveryField) {
    testing::kitApp();
    QGuiApplication::clipboard()->setText(QStringLiteral("вставка"));
    EXPECT_EQ(pasteInto<QLineEdit>({}), QStringLiteral("вставка"));
    EXPECT_EQ(pasteInto<QPlainTextEdit>({}), QStringLiteral("вставка"));
    EXPECT_EQ(pasteInto<QTextEdit>({}), QStringLiteral("вставка"));
}

TEST(TextEditingShortcuts, TheEditorsOwnPasteKeysAreHeldBackFromAClipboardWithoutFormats) {
    auto& app = testing::kitApp();
    // The static local makes guardPasting run once per process even when the test is repeated; the
    // comma expression only supplies the value to store.
    static const bool guarded = (TextEditingShortcuts::guardPasting(app), true);
    ASSERT_TRUE(guarded);
    const auto pressPaste = [](QWidget& editor) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("v"));
        // Sending through the application lets its event filters see the key before the editor
        // does, and the call returns after delivery, so the text can be read at once.
        QApplication::sendEvent(&editor, &press);
    };
    QPlainTextEdit plain;
    QTextEdit rich;
    putUnansweredClipboard();
    pressPaste(plain);
    pressPaste(rich);
    EXPECT_EQ(plain.toPlainText(), QString());
    EXPECT_EQ(rich.toPlainText(), QString());

    // The same two editors now get real text, which shows that the guard holds back only the
    // clipboard without formats.
    QGuiApplication::clipboard()->setText(QStringLiteral("текст"));
    pressPaste(plain);
    pressPaste(rich);
    EXPECT_EQ(plain.toPlainText(), QStringLiteral("текст"));
    EXPECT_EQ(rich.toPlainText(), QStringLiteral("текст"));
}

}  // namespace
}  // namespace tekstush

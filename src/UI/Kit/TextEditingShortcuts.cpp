/*
 * Carries out editing shortcuts on text fields and keeps pastes from reading a clipboard without
 * formats. `perform` maps a character and its modifiers to an action on one field, while
 * `guardPasting` installs an application filter for the pastes Qt's editors start themselves. Both
 * paths rely on `hasFormats`.
 */
#include "UI/Kit/TextEditingShortcuts.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace tekstush {

namespace {

// Compares the low four bits as a whole, so Ctrl with a further modifier among them does not
// count; higher bits are ignored.
bool exactlyCommand(HotKeyModifiers m) {
    return (m.rawValue & 0xF) == HotKeyModifiers::ctrl;
}

// A clipboard whose owner does not answer in time reads as data without formats, which the text editors
// of this Qt dereference as if it had one: the paste would end the program.
bool hasFormats(QClipboard::Mode mode) {
    const auto* data = QGuiApplication::clipboard()->mimeData(mode);
    return data && !data->formats().isEmpty();
}

template <class Editor>
void pasteInto(Editor& editor) {
    if (hasFormats(QClipboard::Clipboard)) editor.paste();
}

bool isTextEditor(QObject* object) {
    return qobject_cast<QPlainTextEdit*>(object) || qobject_cast<QTextEdit*>(object);
}

class PasteGuard final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // True swallows the event, so a paste is dropped only when the clipboard has no formats;
        // otherwise the editor handles it as usual.
        if (event->type() == QEvent::KeyPress) {
            if (isTextEditor(watched) && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste))
                return !hasFormats(QClipboard::Clipboard);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            // The editors paste the selection from their viewport, a child of the editor.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton && watched->isWidgetType() &&
                isTextEditor(watched->parent()) && QGuiApplication::clipboard()->supportsSelection())
                return !hasFormats(QClipboard::Selection);
        }
        return false;
    }
};

}  // namespace

// True means the shortcut was handled, false leaves the key to the caller. Characters are compared
// in lower case, so redo must arrive as `z` with Ctrl and Shift, not as `Z`.
bool TextEditingShortcuts::perform(std::optional<char16_t> character, HotKeyModifiers modifiers, QWidget& field) {
    if (!character) return false;
    const bool command = exactlyCommand(modifiers);
    const bool commandShift = (modifiers.rawValue & 0xF) == (HotKeyModifiers::ctrl | HotKeyModifiers::shift);
    auto* line = qobject_cast<QLineEdit*>(&field);
    auto* text = qobject_cast<QTextEdit*>(&field);
    auto* plain = qobject_cast<QPlainTextEdit*>(&field);
    if (!line && !text && !plain) return false;
    const auto hasSelection = [&] {
        if (line) return line->hasSelectedText();
        if (text) return text->textCursor().hasSelection();
        return plain->textCursor().hasSelection();
    };
    // QTextEdit and QPlainTextEdit name these actions alike but share no base class that declares
    // them, so one generic lambda serves both and QLineEdit gets its own.
    const auto run = [&](auto onLine, auto onText) {
        if (line)
            onLine(*line);
        else if (text)
            onText(*text);
        else
            onText(*plain);
        return true;
    };
    switch (*character) {
        case u'a':
            if (!command) return false;
            return run([](QLineEdit& f) { f.selectAll(); }, [](auto& f) { f.selectAll(); });
        case u'c':
            // Copying without a selection is reported as unhandled, so the key can still serve
            // something else; cutting is reported as handled either way.
            if (!command || !hasSelection()) return false;
            return run([](QLineEdit& f) { f.copy(); }, [](auto& f) { f.copy(); });
        case u'x':
            if (!command) return false;
            return run([](QLineEdit& f) { f.cut(); }, [](auto& f) { f.cut(); });
        case u'v':
            if (!command) return false;
            // Counts as handled even when `pasteInto` finds no formats and leaves the text
            // unchanged.
            return run([](QLineEdit& f) { f.paste(); }, [](auto& f) { pasteInto(f); });
        case u'z':
            if (command) return run([](QLineEdit& f) { f.undo(); }, [](auto& f) { f.undo(); });
            if (commandShift) return run([](QLineEdit& f) { f.redo(); }, [](auto& f) { f.redo(); });
            return false;
        default:
            return false;
    }
}

void TextEditingShortcuts::guardPasting(QApplication& application) {
    // The application owns the guard, which therefore stays in force as long as the application
    // lives.
    application.installEventFilter(new PasteGuard(&application));
}

}  // namespace tekstush

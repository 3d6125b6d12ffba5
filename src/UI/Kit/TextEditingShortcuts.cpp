#include "UI/Kit/TextEditingShortcuts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace tekstush {

namespace {

bool exactlyCommand(HotKeyModifiers m) {
    return (m.rawValue & 0xF) == HotKeyModifiers::command;
}

// A clipboard whose owner does not answer in time reads as data without formats, which the text editors
// of this Qt dereference as if it had one: the paste would end the program.
template <class Editor>
void pasteInto(Editor& editor) {
    const auto* data = QGuiApplication::clipboard()->mimeData();
    if (data && !data->formats().isEmpty()) editor.paste();
}

}  // namespace

bool TextEditingShortcuts::perform(std::optional<char16_t> character, HotKeyModifiers modifiers, QWidget& field) {
    if (!character) return false;
    const bool command = exactlyCommand(modifiers);
    const bool commandShift = (modifiers.rawValue & 0xF) == (HotKeyModifiers::command | HotKeyModifiers::shift);
    auto* line = qobject_cast<QLineEdit*>(&field);
    auto* text = qobject_cast<QTextEdit*>(&field);
    auto* plain = qobject_cast<QPlainTextEdit*>(&field);
    if (!line && !text && !plain) return false;
    const auto hasSelection = [&] {
        if (line) return line->hasSelectedText();
        if (text) return text->textCursor().hasSelection();
        return plain->textCursor().hasSelection();
    };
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
            if (!command || !hasSelection()) return false;
            return run([](QLineEdit& f) { f.copy(); }, [](auto& f) { f.copy(); });
        case u'x':
            if (!command) return false;
            return run([](QLineEdit& f) { f.cut(); }, [](auto& f) { f.cut(); });
        case u'v':
            if (!command) return false;
            return run([](QLineEdit& f) { f.paste(); }, [](auto& f) { pasteInto(f); });
        case u'z':
            if (command) return run([](QLineEdit& f) { f.undo(); }, [](auto& f) { f.undo(); });
            if (commandShift) return run([](QLineEdit& f) { f.redo(); }, [](auto& f) { f.redo(); });
            return false;
        default:
            return false;
    }
}

}  // namespace tekstush

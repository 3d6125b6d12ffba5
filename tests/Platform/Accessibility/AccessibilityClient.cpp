// A small application with a text editor and a password field, driven line by line on its standard
// input, for tests that read it over the accessibility bus. Prints "ready" once the editor has the
// keyboard focus, then answers every command with one line:
//   text T          replace the editor's text (\n in T is a line break)
//   select A B      select UTF-16 units A to B in the editor
//   insert T        type T at the editor's caret
//   focus editor|line|password   (text, select, insert, selected and plain act on the one-line field
//                                 while it has the focus)
//   caret           the editor's caret rectangle on the screen: "X Y W H"
//   point N         the screen point in the middle of the line just before UTF-16 unit N: "X Y"
//   selected        the editor's selected text (line breaks as \n)
//   plain           the editor's whole text (line breaks as \n)

#include "Platform/X11/InputFocus.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSocketNotifier>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

void reply(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

QString unescape(const std::string& s) {
    return QString::fromUtf8(s.c_str()).replace("\\n", "\n");
}
std::string escape(QString s) {
    return s.replace(QChar::ParagraphSeparator, "\\n").replace("\n", "\\n").toStdString();
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("tekstush-accessibility-client");
    auto* layout = new QVBoxLayout(&window);
    auto* editor = new QPlainTextEdit;
    auto* oneLine = new QLineEdit;
    auto* password = new QLineEdit;
    password->setEchoMode(QLineEdit::Password);
    layout->addWidget(editor);
    layout->addWidget(oneLine);
    layout->addWidget(password);
    window.resize(500, 300);
    window.show();
    window.activateWindow();
    editor->setFocus();

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!window.isActiveWindow() || !editor->hasFocus()) {
            window.activateWindow();
            editor->setFocus();
            return;
        }
        if (!tekstush::testing::holdsInputFocus(window)) return;
        poll.stop();
        reply("ready");
    });
    poll.start(20);

    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        std::string line;
        if (!std::getline(std::cin, line)) {
            app.quit();
            return;
        }
        const auto space = line.find(' ');
        const std::string command = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        const bool onLine = oneLine->hasFocus();
        if (command == "text" && onLine) {
            oneLine->setText(unescape(rest));
        } else if (command == "text") {
            editor->setPlainText(unescape(rest));
        } else if (command == "select" && onLine) {
            int a = 0, b = 0;
            std::sscanf(rest.c_str(), "%d %d", &a, &b);
            if (a == b)
                oneLine->setCursorPosition(a);
            else
                oneLine->setSelection(a, b - a);
        } else if (command == "select") {
            int a = 0, b = 0;
            std::sscanf(rest.c_str(), "%d %d", &a, &b);
            QTextCursor cursor = editor->textCursor();
            cursor.setPosition(a);
            cursor.setPosition(b, QTextCursor::KeepAnchor);
            editor->setTextCursor(cursor);
        } else if (command == "insert" && onLine) {
            oneLine->insert(unescape(rest));
        } else if (command == "insert") {
            editor->insertPlainText(unescape(rest));
        } else if (command == "focus") {
            (rest == "password" ? static_cast<QWidget*>(password)
             : rest == "line"   ? static_cast<QWidget*>(oneLine)
                                : editor)
                ->setFocus();
        } else if (command == "point" && onLine) {
            const int start = oneLine->selectionStart(), length = oneLine->selectionLength(),
                      at = oneLine->cursorPosition();
            oneLine->setCursorPosition(std::atoi(rest.c_str()));
            const QRect r = oneLine->inputMethodQuery(Qt::ImCursorRectangle).toRect();
            const QPoint point = oneLine->mapToGlobal(QPoint(r.left() + 1, r.center().y()));
            if (length > 0)
                oneLine->setSelection(start, length);
            else
                oneLine->setCursorPosition(at);
            reply(std::to_string(point.x()) + " " + std::to_string(point.y()));
            return;
        } else if (command == "point") {
            QTextCursor cursor = editor->textCursor();
            cursor.setPosition(std::atoi(rest.c_str()));
            const QRect r = editor->cursorRect(cursor);
            const QPoint point = editor->viewport()->mapToGlobal(QPoint(r.left() + 1, r.center().y()));
            reply(std::to_string(point.x()) + " " + std::to_string(point.y()));
            return;
        } else if (command == "selected") {
            reply(escape(onLine ? oneLine->selectedText() : editor->textCursor().selectedText()));
            return;
        } else if (command == "plain") {
            reply(escape(onLine ? oneLine->text() : editor->toPlainText()));
            return;
        } else if (command == "caret") {
            const QRect r = editor->cursorRect();
            const QPoint topLeft = editor->viewport()->mapToGlobal(r.topLeft());
            reply(std::to_string(topLeft.x()) + " " + std::to_string(topLeft.y()) + " " + std::to_string(r.width()) +
                  " " + std::to_string(r.height()));
            return;
        }
        reply("ok");
    });
    return app.exec();
}

// A tiny application with one text field, for tests that type and paste into another program.
// Usage: tekstush-test-client OUTPUT_FILE
// Prints "ready" once its field has the keyboard focus, as the X server says, and rewrites OUTPUT_FILE
// with the field's text after every change; with TEKSTUSH_TEST_CLIENT_CARET set, that file with the caret's
// place (in UTF-16 units) after every move.

#include "Platform/X11/InputFocus.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: tekstush-test-client OUTPUT_FILE\n");
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    QPlainTextEdit edit;
    edit.setWindowTitle("tekstush-test-client");
    edit.resize(400, 200);
    QObject::connect(&edit, &QPlainTextEdit::textChanged, [&] {
        QSaveFile file(output);
        if (!file.open(QIODevice::WriteOnly)) return;
        file.write(edit.toPlainText().toUtf8());
        file.commit();
    });
    // Only when asked: a second file written at every key slows the client down under typing at full speed.
    if (const char* caret = std::getenv("TEKSTUSH_TEST_CLIENT_CARET"); caret && *caret) {
        QObject::connect(&edit, &QPlainTextEdit::cursorPositionChanged, [&edit, caret = QString::fromLocal8Bit(caret)] {
            QSaveFile file(caret);
            if (!file.open(QIODevice::WriteOnly)) return;
            file.write(QByteArray::number(edit.textCursor().position()));
            file.commit();
        });
    }
    edit.show();
    edit.activateWindow();
    edit.setFocus();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!edit.isActiveWindow() || !edit.hasFocus()) {
            edit.activateWindow();
            return;
        }
        if (!tekstush::testing::holdsInputFocus(edit)) return;
        poll.stop();
        std::printf("ready\n");
        std::fflush(stdout);
    });
    poll.start(20);
    return app.exec();
}

// A tiny application with one text field, for tests that type and paste into another program.
// Usage: tekstush-test-client OUTPUT_FILE
// Prints "ready" once its field has the keyboard focus, as the X server says, and rewrites OUTPUT_FILE
// with the field's text after every change.

#include "Platform/X11/InputFocus.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QTimer>

#include <cstdio>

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

// Renders the exception hint's looks to PNG files for a person to look at.
// Usage: tekstush-shot-exceptionhint OUTPUT_FOLDER

#include "UI/ExceptionHint/ExceptionHintWindow.h"
#include "UI/Kit/PopupPanel.h"
#include "UI/Kit/ShotPalette.h"
#include "UI/Popup/PopupContainerView.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <cstdio>

using namespace tekstush;

// Makes eight pictures: two palettes, two kinds of exception, and the hint before and after
// adding. Returns 2 without a folder argument, and 1 when the folder can't be made or some picture
// can't be written.
int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: tekstush-shot-exceptionhint OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) return 1;
    constexpr int margin = 16;
    bool ok = true;
    for (const bool dark : {false, true})
        for (const auto exception : {WordException::layout, WordException::autocorrect})
            for (const bool added : {false, true}) {
                // A new window for each picture, so no palette or hint carries over from the one
                // before.
                ExceptionHintWindow window(nullptr);
                if (dark) window.container().setPalette(shotDarkPalette());
                const Size size = window.render({u"вообщем", exception, added});
                const QSize pixels(int(size.width), int(size.height));
                // The panel is never shown here, so it is given the rendered size by hand.
                window.panel().resize(pixels);
                QImage image(pixels + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
                image.fill(dark ? QColor(40, 44, 52) : QColor(226, 230, 236));
                // Drawn at the origin first: the panel's scale effect would count an offset twice.
                QImage hint(pixels, QImage::Format_ARGB32_Premultiplied);
                // A new QImage holds undefined pixels, and the panel may not cover all of them.
                hint.fill(Qt::transparent);
                // DrawChildren alone leaves out the panel's own window background, so the backdrop
                // filled in above shows through around the hint.
                window.panel().render(&hint, QPoint(), QRegion(), QWidget::DrawChildren);
                QPainter painter(&image);
                painter.drawImage(QPoint(margin, margin), hint);
                painter.end();
                // For example, an added layout exception in the dark palette gives
                // "exceptionhint-layout-added-dark.png".
                const QString name = QStringLiteral("exceptionhint-%1%2%3.png")
                                         .arg(exception == WordException::layout ? "layout" : "autocorrect")
                                         .arg(added ? "-added" : "")
                                         .arg(dark ? "-dark" : "");
                const QString path = out.filePath(name);
                // Saved at twice the size, enlarged from the finished picture. A failed write is
                // noted and the remaining pictures are still made.
                if (!image.scaled(image.size() * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(path)) {
                    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                    ok = false;
                    continue;
                }
                std::printf("%s\n", qPrintable(path));
            }
    return ok ? 0 : 1;
}

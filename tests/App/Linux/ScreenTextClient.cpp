// A window showing a paragraph of text and a QR code, for the screen-text tests and benchmark.
// Usage: tekstush-screen-text-client PIXEL_SIZE QR_PAYLOAD LINE...
// Once the window is on screen it prints "paragraph X Y W H" and "code X Y W H" (root coordinates of
// the text's and the code's boxes) and "ready".

#define ZX_USE_UTF8 1
#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace {

QPixmap qrCode(const std::string& payload) {
    constexpr int module = 6;
    const auto matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                            .setEncoding(ZXing::CharacterSet::UTF8)
                            .setMargin(4)
                            .encode(payload, 0, 0);
    QImage image(matrix.width() * module, matrix.height() * module, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < matrix.height(); ++y)
        for (int x = 0; x < matrix.width(); ++x)
            if (matrix.get(x, y))
                for (int dy = 0; dy < module; ++dy)
                    for (int dx = 0; dx < module; ++dx) image.setPixel(x * module + dx, y * module + dy, 0xff000000);
    return QPixmap::fromImage(image);
}

void printBox(const char* name, const QWidget& widget) {
    const QPoint at = widget.mapToGlobal(QPoint(0, 0));
    std::printf("%s %d %d %d %d\n", name, at.x(), at.y(), widget.width(), widget.height());
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: tekstush-screen-text-client PIXEL_SIZE QR_PAYLOAD LINE...\n");
        return 2;
    }
    QStringList lines;
    for (int i = 3; i < argc; ++i) lines << QString::fromUtf8(argv[i]);

    QWidget window;
    window.setWindowTitle("tekstush-screen-text-client");
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(48);
    auto* paragraph = new QLabel(lines.join('\n'));
    QFont font("DejaVu Sans");
    font.setPixelSize(std::atoi(argv[1]));
    paragraph->setFont(font);
    paragraph->setContentsMargins(12, 12, 12, 12);
    auto* code = new QLabel;
    code->setPixmap(qrCode(argv[2]));
    code->setFixedSize(code->pixmap().size());
    layout->addWidget(paragraph);
    layout->addWidget(code, 0, Qt::AlignTop);
    window.move(20, 20);
    window.show();

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!window.isVisible() || !window.windowHandle() || !window.windowHandle()->isExposed()) return;
        poll.stop();
        // Give the window manager a moment to settle the frame before the positions are read.
        QTimer::singleShot(300, [&] {
            printBox("paragraph", *paragraph);
            printBox("code", *code);
            std::printf("ready\n");
            std::fflush(stdout);
        });
    });
    poll.start(20);
    return app.exec();
}

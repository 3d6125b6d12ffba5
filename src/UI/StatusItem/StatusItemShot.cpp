// Renders the tray item's faces and its menu to PNG files for a person to look at.
// Usage: tekstush-shot-statusitem OUTPUT_FOLDER

#include "UI/Kit/KitStyle.h"
#include "UI/StatusItem/TrayStatusItem.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QPainter>

#include <cstdio>

using namespace tekstush;

namespace {

// Failures go to stderr and the path goes to stdout only once the file is written, so stdout lists
// exactly the pictures that exist.
bool save(const QImage& image, const QString& path) {
    if (!image.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Each face plain, drawn disabled and badged, as the tray shows it, on a light panel and on a dark one.
QImage faces() {
    // Three names in three variants give nine cells of 56 pixels and a closing gap, 9 * 56 + 12 =
    // 516 wide; the two rows make 2 * 56 + 12 = 124 high.
    constexpr int size = 44, gap = 12;
    const char* names[] = {"CRTFace", "CRTFaceResting", "CRTFaceConfused"};
    QImage image(3 * 3 * (size + gap) + gap, 2 * (size + gap) + gap, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    const QColor panels[] = {QColor(0xf0, 0xf0, 0xf0), QColor(0x20, 0x20, 0x20)};
    for (int row = 0; row < 2; ++row) {
        // Each band is 68 high but the rows are 56 apart, so the second band, from 56 to 124,
        // paints over the last 12 pixels of the first. The faces of row 0 end at 56 and are not
        // touched.
        painter.fillRect(0, row * (size + gap), image.width(), size + 2 * gap, panels[row]);
        int x = gap;
        for (const char* name : names) {
            for (int variant = 0; variant < 3; ++variant) {
                // Variant 0 is plain, 1 disabled, 2 badged. An image that cannot be loaded comes
                // back as a null pixmap; the cell then stays blank and x still moves on, so the
                // other faces keep their places.
                const QPixmap face = TrayStatusItem::trayImage(
                    {.imageName = name, .badged = variant == 2, .appearsDisabled = variant == 1}, size);
                painter.drawPixmap(x, gap + row * (size + gap), face);
                x += size + gap;
            }
        }
    }
    return image;
}

}  // namespace

int main(int argc, char* argv[]) {
    // The application object must exist before any pixmap or widget is made. It also takes the
    // options Qt knows out of argv, so the count below sees only what is left.
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: tekstush-shot-statusitem OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // An existing folder counts as success, and missing parents are created too.
    if (!QDir().mkpath(out.path())) return 1;
    KitStyle::install(app);
    bool ok = save(faces(), out.filePath("statusitem-faces.png"));

    std::vector<StatusMenuItem> items{
        {.title = u"Установить версию 2.0…",
         .action = StatusMenuAction::checkForUpdates,
         .symbolName = "arrow.down.circle.fill"},
        StatusMenuItem::separator(),
        {.title = u"Включён", .action = StatusMenuAction::toggleEnabled, .checked = true},
        StatusMenuItem::separator(),
        {.title = u"Нужен доступ «Специальные возможности»…",
         .action = StatusMenuAction::openPermissions,
         .symbolName = "exclamationmark.triangle.fill"},
        StatusMenuItem::separator(),
        {.title = u"История буфера…",
         .action = StatusMenuAction::openHistory,
         .symbolName = "list.clipboard",
         .keyEquivalent = StatusMenuKeyEquivalent{u'v', StatusMenuKeyEquivalent::super | StatusMenuKeyEquivalent::alt}},
        {.title = u"Текст с экрана…",
         .action = StatusMenuAction::recognizeScreenText,
         .symbolName = "text.viewfinder",
         .keyEquivalent = StatusMenuKeyEquivalent{u't', StatusMenuKeyEquivalent::super | StatusMenuKeyEquivalent::alt}},
        StatusMenuItem::separator(),
        {.title = u"Что я умею…", .action = StatusMenuAction::showWelcome, .symbolName = "sparkles"},
        {.title = u"О Текстуше", .action = StatusMenuAction::showAbout, .symbolName = "info.circle"},
        {.title = u"Замолвить текстушко об ошибке…", .action = StatusMenuAction::reportBug, .symbolName = "ladybug"},
        {.title = u"Настройки…",
         .action = StatusMenuAction::openGeneralSettings,
         .symbolName = "gearshape",
         .keyEquivalent = StatusMenuKeyEquivalent{u',', StatusMenuKeyEquivalent::ctrl}},
        {.title = u"Выйти из Текстуша",
         .action = StatusMenuAction::terminate,
         .keyEquivalent = StatusMenuKeyEquivalent{u'q', StatusMenuKeyEquivalent::ctrl}},
    };
    QMenu menu;
    // The same fill builds the live tray menu. The empty callback is enough here: the entries are
    // only drawn, and fill tests it before calling.
    TrayStatusItem::fill(menu, items, menu.palette().color(QPalette::WindowText), {});
    // The menu is never shown, so it is polished by hand for the size hint to be measured with the
    // style applied.
    menu.ensurePolished();
    menu.resize(menu.sizeHint());
    // save stands before ok so that the menu is still written when the faces failed; the other
    // order would skip it.
    ok = save(menu.grab().toImage(), out.filePath("statusitem-menu.png")) && ok;
    return ok ? 0 : 1;
}

// Renders the selection popup's looks to PNG files for a person to look at.
// Usage: tekstush-shot-popup OUTPUT_FOLDER

#include "Core/Popup/PopupItem.h"
#include "UI/Popup/PopupContainerView.h"
#include "UI/Popup/PopupTooltipPanel.h"
#include "UI/Popup/PopupView.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <cstdio>

using namespace tekstush;

namespace {

constexpr int margin = 16;

bool save(QWidget& widget, QSize size, const QString& path, bool dark) {
    widget.resize(size);
    QImage image(size + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1);
    image.fill(dark ? QColor(40, 44, 52) : QColor(226, 230, 236));
    QPainter painter(&image);
    widget.render(&painter, QPoint(margin, margin), QRegion(), QWidget::DrawChildren);
    painter.end();
    const QImage scaled = image.scaled(image.size() * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (!scaled.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: tekstush-shot-popup OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) return 1;

    PopupState base;
    base.items = PopupItem::resolve(PopupActionID::defaultLayout(), {}, {u"слово", true}, {});
    base.isEditable = true;

    struct Shot {
        const char* name;
        double expansion;
        double copyMark;
        bool dark;
        bool active;
    };
    bool ok = true;
    for (const Shot shot :
         {Shot{"popup-collapsed", 0, 0, false, false}, Shot{"popup-collapsed-copied", 0, 1, false, false},
          Shot{"popup-expanding", 0.5, 0, false, false}, Shot{"popup-expanded", 1, 0, false, true},
          Shot{"popup-expanded-dark", 1, 0, true, false}, Shot{"popup-collapsed-dark", 0, 0.3, true, false}}) {
        auto* view = new PopupView;
        PopupContainerView container(view, 10);
        if (shot.dark) {
            QPalette palette = container.palette();
            palette.setColor(QPalette::Window, QColor(30, 30, 30));
            palette.setColor(QPalette::WindowText, Qt::white);
            container.setPalette(palette);
        }
        PopupState state = base;
        state.expansion = shot.expansion;
        state.copyMark = shot.copyMark;
        if (shot.active) state.detail = PopupDetail{PanelSpelling{}};
        state.detailAbove = false;
        const auto layout = PopupExpansion::frame(state.expansion, state.icon.size);
        container.setCornerRadius(layout.cornerRadius);
        view->setState(state);
        ok &= save(container, view->sizeHint(), out.filePath(QString(shot.name) + ".png"), shot.dark);
    }

    PopupTooltipPanel tooltip;
    const auto size = tooltip.fittingSize(u"Проверить орфографию");
    tooltip.show(u"Проверить орфографию", {0, 0, size.width, size.height});
    ok &= save(tooltip, QSize(int(size.width), int(size.height)), out.filePath("popup-tooltip.png"), false);
    tooltip.hide();
    return ok ? 0 : 1;
}

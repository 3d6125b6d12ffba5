/*
 * Paints the tour's pictures with QPainter on widgets of one fixed size, 520 by 260. A step's tile
 * settles at construction whether it has a playable animation; painting then composes the tile off
 * screen, from the current frame or a symbol, and turns it grey if the step is inactive. The last
 * page's picture is drawn straight onto the widget from the palette and the current hot keys, and
 * it repaints itself when those keys change.
 */
#include "UI/Welcome/WelcomeIllustrations.h"

#include "Core/Foundation/Resources.h"
#include "Core/HotKeys/Values/HotKey.h"
#include "Core/Settings/AppSettings.h"
#include "UI/Kit/SymbolIcon.h"
#include "UI/Settings/SettingsForm.h"
#include "UI/Settings/SettingsPages.h"

#include <QFileInfo>
#include <QMovie>
#include <QPainter>
#include <QPainterPath>

#include <filesystem>

namespace tekstush {

QColor welcomeColor(WelcomeColor color) {
    switch (color) {
        case WelcomeColor::orange:
            return {255, 149, 0};
        case WelcomeColor::teal:
            return {48, 176, 199};
        case WelcomeColor::blue:
            return {0, 122, 255};
        case WelcomeColor::indigo:
            return {88, 86, 214};
        case WelcomeColor::purple:
            return {175, 82, 222};
        case WelcomeColor::pink:
            return {255, 45, 85};
        case WelcomeColor::cyan:
            return {50, 173, 230};
        case WelcomeColor::green:
            return {52, 199, 89};
        case WelcomeColor::mint:
            return {0, 199, 190};
        case WelcomeColor::gray:
            return {142, 142, 147};
    }
    // For a value that none of the cases names, as the switch has no default.
    return Qt::gray;
}

namespace {

// Works on a copy in ARGB32, whose colours are not multiplied by alpha, so a translucent pixel
// gets the grey of its real colour; the 32-bit format also makes the QRgb cast valid. Alpha is
// kept: opaque orange 255, 149, 0 becomes 162, 162, 162 with the same opacity.
QImage grey(const QImage& image) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const int g = qGray(line[x]);
            line[x] = qRgba(g, g, g, qAlpha(line[x]));
        }
    }
    return out;
}

// The shipped icon set lacks a few of the steps' symbols: a near one stands in, so no tile is empty.
std::string_view shownSymbol(WelcomeStep step) {
    const auto name = WelcomeSteps::systemImage(step);
    if (hasSymbol(name)) return name;
    switch (step) {
        case WelcomeStep::autoCopy:
            return "character.cursor.ibeam";
        case WelcomeStep::languageModel:
            return "circle.hexagongrid";
        default:
            return "sparkles";
    }
}

}  // namespace

StepIllustration::StepIllustration(WelcomeStep step, bool isActive, QWidget* parent)
    : QWidget(parent), step_(step), isActive_(isActive) {
    setObjectName(QStringLiteral("stepIllustration"));
    setFixedSize(520, 260);
    setAccessibleName(QString());
    const auto path = resourceFile("welcome/" + WelcomeSteps::illustrationName(step) + ".gif");
    std::error_code error;
    // The overload with an error code does not throw: a missing or unreadable path just gives
    // false, and the tile falls back to its symbol.
    if (std::filesystem::is_regular_file(path, error)) {
        movie_ = new QMovie(QString::fromStdString(path.string()), QByteArray(), this);
        // A file that exists may still not decode. The pointer must go back to null then, as
        // hasAnimation() and paintEvent() choose between film and symbol by it alone.
        if (!movie_->isValid()) {
            delete movie_;
            movie_ = nullptr;
        } else {
            // QMovie only announces its frames, so the widget has to ask for a repaint itself.
            // Connected before the movie starts, so the first frame is not missed.
            connect(movie_, &QMovie::frameChanged, this, [this] { update(); });
            // Plays only while the step is in use; a grey picture stands still.
            if (isActive_)
                movie_->start();
            else
                movie_->jumpToFrame(0);
        }
    }
}

std::string_view StepIllustration::symbol() const {
    return shownSymbol(step_);
}

void StepIllustration::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    // The tile goes into an image first because grey() needs its pixels. The image is sized in
    // device pixels, 1040 by 520 at a ratio of 2, and told the ratio, so the drawing below can use
    // the widget's own coordinates and stay sharp.
    QImage tile(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    tile.setDevicePixelRatio(ratio);
    // A new QImage holds uninitialised memory, which would show at the corners that the clip
    // leaves unpainted.
    tile.fill(Qt::transparent);
    {
        // The block ends this painter before the image is read below.
        QPainter p(&tile);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 16, 16);
        p.setClipPath(shape);
        const QColor color = welcomeColor(WelcomeSteps::color(step_));
        QLinearGradient gradient(QPointF(0, 0), QPointF(width(), height()));
        QColor from = color, to = color;
        from.setAlphaF(0.24);
        to.setAlphaF(0.08);
        gradient.setColorAt(0, from);
        gradient.setColorAt(1, to);
        p.fillRect(rect(), gradient);
        if (movie_) {
            const QPixmap frame = movie_->currentPixmap();
            // The frame is fitted whole and centred: one of 400 by 400 shrinks to 260 by 260 and
            // starts at x = (520 - 260) / 2 = 130, leaving the gradient visible at both sides.
            const QSize fitted = frame.size().scaled(size(), Qt::KeepAspectRatio);
            p.drawPixmap(QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted),
                         frame);
        } else {
            const QRectF symbol(QPointF(width() / 2.0 - 60, height() / 2.0 - 60), QSizeF(120, 120));
            drawSymbol(p, shownSymbol(step_), symbol, color);
        }
    }
    QPainter painter(this);
    if (isActive_) {
        painter.drawImage(QPointF(0, 0), tile);
    } else {
        // An inactive step is faded as well as grey, the opacity applying to the whole tile at
        // once, gradient and picture together.
        painter.setOpacity(0.55);
        painter.drawImage(QPointF(0, 0), grey(tile));
    }
}

MenuBarIllustration::MenuBarIllustration(std::shared_ptr<AppSettings> settings, std::shared_ptr<KeyboardLayout> layout,
                                         const std::shared_ptr<TaskQueue>& mainQueue, QWidget* parent)
    : QWidget(parent), settings_(std::move(settings)), layout_(std::move(layout)) {
    setObjectName(QStringLiteral("menuBarIllustration"));
    setFixedSize(520, 260);
    // The first function reads the settings the drawing depends on, the second repaints. A further
    // setting shown in the menu has to be read here too, or the picture would keep its old value.
    // The settings are captured by shared pointer, not through the widget.
    follow(
        this, mainQueue,
        [settings = settings_] {
            (void)settings->historyHotKey.get();
            (void)settings->screenTextHotKey.get();
        },
        [this] { update(); });
}

namespace {

// An unset key or an absent layout gives an empty text, and the menu row then draws its title
// alone.
QString keysText(const std::optional<HotKey>& key, KeyboardLayout* layout) {
    if (!key || !layout) return {};
    return QString::fromStdU16String(KeyNames::display(*key, *layout));
}

}  // namespace

QString MenuBarIllustration::historyKeys() const {
    return keysText(settings_->historyHotKey.peek(), layout_.get());
}
QString MenuBarIllustration::screenTextKeys() const {
    return keysText(settings_->screenTextHotKey.peek(), layout_.get());
}

void MenuBarIllustration::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 16, 16);
    // Everything after this is cut to the rounded shape, so the desktop and the panel can be
    // filled as plain rectangles.
    p.setClipPath(shape);
    const QPalette pal = palette();
    const QColor text = pal.color(QPalette::WindowText);

    // The desktop.
    QLinearGradient desk(QPointF(0, 0), QPointF(width(), height()));
    desk.setColorAt(0, QColor(255, 149, 0, 89));
    desk.setColorAt(1, QColor(255, 45, 85, 46));
    p.fillRect(rect(), desk);

    // The panel along the top: the applications menu at the left, the tray and the clock at the right.
    const QRectF bar(0, 0, width(), 30);
    QColor barFill = pal.color(QPalette::Window);
    barFill.setAlphaF(0.8);
    p.fillRect(bar, barFill);
    QFont font = p.font();
    font.setPixelSize(13);
    p.setFont(font);
    p.setPen(text);
    drawSymbol(p, "square.grid.2x2.fill", QRectF(16, 8, 14, 14), text);
    QFont bold = font;
    bold.setBold(true);
    p.setFont(bold);
    p.drawText(QRectF(40, 0, 150, 30), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Приложения"));
    p.setFont(font);
    const QString clock = QStringLiteral("9:41");
    const qreal clockWidth = p.fontMetrics().horizontalAdvance(clock);
    // From here the panel is laid out from right to left, each step taking its place from the one
    // before. With a clock 30 wide it starts at 520 - 16 - 30 = 474, and x moves to 458.
    const qreal clockX = width() - 16 - clockWidth;
    p.drawText(QRectF(clockX, 0, clockWidth, 30), Qt::AlignVCenter, clock);
    qreal x = clockX - 16;
    // Each icon takes 16 and leaves a gap of 16 to its left. Starting from 458 the battery is
    // drawn at 442 and the network at 410, and x ends at 394.
    for (const char* symbol : {"battery.75percent", "wifi"}) {
        x -= 16;
        drawSymbol(p, symbol, QRectF(x, 7, 16, 16), text);
        x -= 16;
    }
    // The program's own item, drawn as with its menu open.
    const QRectF item(x - 6 - 18 - 6, 4, 30, 22);
    QColor capsule = text;
    capsule.setAlphaF(0.14);
    p.setPen(Qt::NoPen);
    p.setBrush(capsule);
    p.drawRoundedRect(item, 11, 11);
    drawTemplateImage(p, "statusitem/CRTFace.svg", QRectF(item.x() + 6, item.y() + 2, 18, 18), text);

    // The menu hanging below it.
    struct Row {
        // A null symbol marks a divider, and the loop below skips the rest of that row; an empty
        // string means a row without an icon.
        const char* symbol;
        QString title, keys;
        bool highlighted;
    };
    const Row rows[] = {{"list.clipboard", QStringLiteral("История буфера…"), historyKeys(), false},
                        {"text.viewfinder", QStringLiteral("Текст с экрана…"), screenTextKeys(), false},
                        {nullptr, {}, {}, false},
                        {"sparkles", QStringLiteral("Что я умею…"), {}, true},
                        {"", QStringLiteral("Настройки…"), QStringLiteral("Ctrl+,"), false}};
    // Wider than a menu with glyph keys: "Super+Alt+H" is spelled out.
    const qreal menuWidth = 290;
    // The menu hangs from the item's left edge unless it would come nearer than 8 to the right
    // side: with the item at 364 the limit 520 - 290 - 8 = 222 wins.
    const qreal menuX = std::min(item.left(), width() - menuWidth - 8);
    // The height is four rows of 22, one divider of 9 and a padding of 5 at both ends, 107 in all.
    // It has to agree with the rows above and the steps of y below, so a new row changes it too.
    const QRectF menu(menuX, item.top() + 29, menuWidth, 5 + 22 * 4 + 9 + 5);
    // The shadow, the menu's own shape moved down by 4, is drawn first so that the menu covers all
    // but its lower rim.
    p.setBrush(QColor(0, 0, 0, 46));
    p.drawRoundedRect(menu.translated(0, 4), 10, 10);
    p.setBrush(pal.color(QPalette::Base));
    QColor border = text;
    border.setAlphaF(0.1);
    p.setPen(QPen(border, 0.5));
    p.drawRoundedRect(menu, 10, 10);
    qreal y = menu.top() + 5;
    for (const Row& row : rows) {
        if (!row.symbol) {
            p.setPen(QPen(border, 1));
            p.drawLine(QPointF(menu.left() + 15, y + 4.5), QPointF(menu.right() - 15, y + 4.5));
            y += 9;
            continue;
        }
        const QRectF line(menu.left() + 5, y, menuWidth - 10, 22);
        QColor ink = text;
        if (row.highlighted) {
            p.setPen(Qt::NoPen);
            p.setBrush(pal.color(QPalette::Highlight));
            p.drawRoundedRect(line, 5, 5);
            ink = pal.color(QPalette::HighlightedText);
        }
        if (*row.symbol) drawSymbol(p, row.symbol, QRectF(line.left() + 8, y + 3, 16, 16), ink);
        p.setPen(ink);
        // The title starts 32 in: 8 of margin, 18 for the icon's column and a gap of 6. A row
        // without an icon keeps the same indent, so the titles line up.
        p.drawText(line.adjusted(8 + 18 + 6, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, row.title);
        if (!row.keys.isEmpty()) {
            QColor keys = row.highlighted ? QColor(255, 255, 255, 204) : secondaryTextColor(pal);
            p.setPen(keys);
            p.drawText(line.adjusted(0, 0, -8, 0), Qt::AlignVCenter | Qt::AlignRight, row.keys);
        }
        y += 22;
    }
}

}  // namespace tekstush

#pragma once
// What the history window's views draw with: its colours and fonts, highlighted text, the content-kind
// badge, the key cap, and the image cache whose files are read off the main thread.

#include "Core/Clipboard/ClipImageStore.h"
#include "Core/Clipboard/ClipboardItem.h"
#include "Core/HotKeys/Values/HotKey.h"

#include <QAbstractButton>
#include <QCache>
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QObject>
#include <QRectF>
#include <QSet>
#include <QTextLayout>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPainter;
class QWidget;

namespace tekstush {

namespace HistoryLook {

QString toQString(std::u16string_view text);
// The folder of a path with the home folder written "~".
QString folderOf(const QString& path);
// A symbol drawn into a menu entry's icon.
QIcon symbolIcon(std::string_view name, const QColor& color);
// The separators of a combined paste with their titles, in the order the menus offer them.
inline constexpr std::pair<JoinSeparator, const char*> separatorChoices[] = {
    {JoinSeparator::newline, "С новой строки"},
    {JoinSeparator::blankLine, "Через пустую строку"},
    {JoinSeparator::space, "Через пробел"},
    {JoinSeparator::comma, "Через запятую"},
};

bool isDark(const QWidget& widget);
QColor primary(bool dark);
QColor secondary(bool dark);
QColor tertiary(bool dark);
QColor accent(const QWidget& widget);
// A system colour by name: "blue", "teal", "pink", "orange", "brown", "purple", "indigo", "cyan", "yellow".
QColor system(std::string_view name, bool dark);
// The system font at a size given in points, drawn as that many pixels.
QFont font(double size, QFont::Weight weight = QFont::Normal, bool monospaced = false);

// `text` laid out as drawText lays it out into a rectangle of `size`, kept to be drawn again anywhere without
// being shaped or measured again.
class LaidOutText {
public:
    // Where the last line is cut: measured on the text already laid out where that is the same as measuring a
    // layout of the line's text alone, of that text no more shaped than the lines can show, or always on such a
    // layout, the whole text shaped (the slower way, kept to check the other).
    enum class CutMeasure { reused, afresh };
    LaidOutText(QSizeF size, const std::u16string& text, const std::vector<std::pair<std::size_t, std::size_t>>& marked,
                const QFont& font, int maxLines, Qt::TextElideMode elide = Qt::ElideRight,
                CutMeasure measure = CutMeasure::reused);
    void draw(QPainter& painter, QPointF topLeft, const QColor& color) const;

private:
    // Lays out the first `length` units of `shown` into the pieces; false, with nothing laid out, where that
    // part is too short to show what the whole text would.
    bool layOut(QSizeF size, const QString& shown, int length, const QList<QTextLayout::FormatRange>& formats,
                const QFont& font, int maxLines, Qt::TextElideMode elide, bool reuse);
    // A line of a layout drawn at `place`'s top left, or a plain text drawn in `place`.
    struct Piece {
        std::shared_ptr<QTextLayout> layout;
        int line = 0;
        QRectF place;
        QString plain;
    };
    QFont font_;
    std::vector<Piece> pieces_;
};

// Draws `text` into `rect` on at most `maxLines` lines, the marked ranges (UTF-16 offsets) in bold on a
// yellow ground; the last line is cut with an ellipsis at its end, or at its start or middle.
void drawText(QPainter& painter, const QRectF& rect, const std::u16string& text,
              const std::vector<std::pair<std::size_t, std::size_t>>& marked, const QFont& font, const QColor& color,
              int maxLines, Qt::TextElideMode elide = Qt::ElideRight);
// The marked ranges of the tokens in the text.
std::vector<std::pair<std::size_t, std::size_t>> marks(std::u16string_view text,
                                                       const std::vector<std::u16string>& tokens);

// A key cap: the text on a faint rounded key; answers its width.
double drawKeyCap(QPainter& painter, const QPointF& topLeft, const QString& text, bool dark);
double keyCapWidth(const QString& text);

}  // namespace HistoryLook

// A label of one line cut with an ellipsis where its room ends, so that a long text never widens the pane
// it stands in; one set to wrap lays its lines out as any label does.
class OneLineLabel final : public QLabel {
public:
    explicit OneLineLabel(const QString& text = {}, Qt::TextElideMode elide = Qt::ElideRight,
                          QWidget* parent = nullptr);
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::TextElideMode elide_;
};

// Images of the history's items at the sizes the window draws them, read and scaled on two threads of its
// own, which it waits for when it goes.
// A missing image is asked for again at the next draw; `changed` runs on the main thread when one arrived.
class ClipImageCache : public QObject {
public:
    explicit ClipImageCache(std::shared_ptr<ClipImageStore> store);
    ~ClipImageCache() override;

    // The image scaled to fit `pixels` (a thumbnail from its small rendition), or null while it loads or
    // when it cannot be read.
    QImage thumbnail(const ClipImage& image, QSize pixels);
    QImage preview(const ClipImage& image, QSize pixels);
    std::function<void()> changed;
    // Waits for the images being read; their arrival is posted to the main thread.
    void waitForLoads() { pool_.waitForDone(); }

private:
    QImage load(const std::filesystem::path& file, const std::filesystem::path& fallback, QSize pixels);

    std::shared_ptr<ClipImageStore> store_;
    QCache<QString, QImage> images_;
    QSet<QString> loading_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    QThreadPool pool_;
};

// The square that stands for an item's kind, `size` points on a side.
// `onSelection`: the row under it is selected, and a tinted badge gets a solid ground to stand out from it.
void drawKindBadge(QPainter& painter, const QRectF& rect, const ClipboardItem& item, ClipImageCache* images, bool dark,
                   bool onSelection = false);
// An image filled into a rounded rectangle, the "photo" symbol while it loads.
void drawThumbnail(QPainter& painter, const QRectF& rect, double cornerRadius, const ClipImage& image,
                   ClipImageCache* images, bool dark);

// A rounded translucent card behind its children.
class Card final : public QWidget {
public:
    explicit Card(double radius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double radius_;
};

// A button with a title and a dimmed key hint; prominent ones are filled with the accent colour.
class GlassButton final : public QAbstractButton {
public:
    GlassButton(QString title, QString key, bool prominent, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    void setProminent(bool prominent);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString key_;
    bool prominent_;
};

// A round 28-point button with a symbol on a faint capsule.
class RoundButton final : public QAbstractButton {
public:
    RoundButton(std::string symbol, QString help, std::optional<QColor> tint, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::string symbol_;
    std::optional<QColor> tint_;
};

}  // namespace tekstush

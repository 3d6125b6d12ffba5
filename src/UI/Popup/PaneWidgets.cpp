/*
 * Builds, measures and clears the rows of a detail pane, and paints the small widgets such rows
 * are made of. A subclass adds its rows in build(); setPane empties the old ones first and lays
 * out the new ones at once, so that the height a parent asks for next is the new one. The buttons
 * share one fill painter and the hover flag kept by HoverButton. Heights follow the offered width
 * throughout, and CappedScrollView puts a limit on them and scrolls the rest.
 */
#include "UI/Popup/PaneWidgets.h"

#include "UI/Kit/GlassStyle.h"
#include "UI/Kit/SymbolIcon.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace tekstush {

DetailPaneView::DetailPaneView(QWidget* parent) : QWidget(parent), rows_(new QVBoxLayout(this)) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int DetailPaneView::heightForWidth(int width) const {
    // A layout without any wrapping row has no height for a width of its own.
    return rows_->hasHeightForWidth() ? rows_->totalHeightForWidth(width) : rows_->totalSizeHint().height();
}

QSize DetailPaneView::sizeHint() const {
    // The width of 320 is only a reference for the hint; a layout that offers another width gets
    // its height from heightForWidth.
    return {320, heightForWidth(320)};
}

void DetailPaneView::setPane(const PopupDetail& detail, bool isEditable, const std::optional<PopupHandlers>& handlers) {
    // Stored before the early return, so a call with an unchanged record still replaces the
    // handlers without rebuilding any row.
    handlers_ = handlers;
    if (shown_ == detail && isEditable_ == isEditable) return;
    shown_ = detail;
    isEditable_ = isEditable;
    clearRows();
    build(detail, isEditable);
    // Rows added to a pane on screen would show only later, and be left out of its measured height.
    std::function<void(QLayout*)> showAll = [&](QLayout* layout) {
        // Rows can be nested layouts, hence the recursion. An item with neither a widget nor a
        // layout is a spacer and has nothing to show.
        for (int i = 0; i < layout->count(); ++i) {
            auto* item = layout->itemAt(i);
            if (auto* widget = item->widget())
                widget->show();
            else if (auto* inner = item->layout())
                showAll(inner);
        }
    };
    // A hidden pane can skip this, because its new children appear together with it.
    if (isVisible()) showAll(rows_);
    // Lays the rows out now instead of at the next event; updateGeometry then tells the parent
    // layout to ask for the size again.
    rows_->activate();
    updateGeometry();
}

// The call is queued and handlers_ is read only when it runs: a setPane in between makes it use
// the newer handlers, and with none set it does nothing. The pane is the context object, so Qt
// drops the call if the pane is destroyed first.
void DetailPaneView::later(std::function<void(const PopupHandlers&)> call) {
    QMetaObject::invokeMethod(
        this,
        [this, call = std::move(call)] {
            if (handlers_) call(*handlers_);
        },
        Qt::QueuedConnection);
}

void DetailPaneView::clearRows() {
    std::function<void(QLayout*)> clear = [&](QLayout* layout) {
        while (auto* item = layout->takeAt(0)) {
            if (auto* widget = item->widget()) {
                // The widget lives on until the event loop deletes it, so it is hidden now to keep
                // it from showing among the new rows.
                widget->hide();
                widget->deleteLater();
            } else if (auto* inner = item->layout()) {
                // Deleting a layout does not delete the widgets it arranges, so a nested one is
                // emptied before its item goes.
                clear(inner);
            }
            // takeAt hands the item over to the caller. For a nested layout the item is the layout
            // itself.
            delete item;
        }
    };
    clear(rows_);
}

namespace PaneStyle {

QFont font(const QWidget& widget, int pixels, QFont::Weight weight, bool monospaced) {
    QFont f = monospaced ? QFont(QStringLiteral("monospace")) : widget.font();
    // The hint lets Qt pick another fixed-width font where no family has the name "monospace".
    if (monospaced) f.setStyleHint(QFont::Monospace);
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

QColor secondary(const QWidget& widget) {
    QColor c = Glass::primary(Glass::isDark(widget));
    c.setAlphaF(0.55);
    return c;
}

QColor tertiary(const QWidget& widget) {
    QColor c = Glass::primary(Glass::isDark(widget));
    c.setAlphaF(0.3);
    return c;
}

// The parent must not be null, as font and colour are taken from it. The colour is fixed here, so
// a label does not follow a later change between light and dark. Plain text format shows any
// markup in the text as it is.
QLabel* label(const QString& text, int pixels, bool isSecondary, bool wraps, QWidget* parent, QFont::Weight weight) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(wraps);
    l->setFont(font(*parent, pixels, weight));
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, isSecondary ? secondary(*parent) : Glass::primary(Glass::isDark(*parent)));
    l->setPalette(palette);
    // Ignoring the text's own width keeps a long single line from widening the pane; it gets
    // whatever room the row has.
    if (!wraps) l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return l;
}

// The returned row has no parent yet, so the caller must add it to a layout. The 20-point minimum
// on the title keeps the header from changing height when the 12-point spinner comes or goes.
QHBoxLayout* header(const QString& title, bool busy, QWidget* parent) {
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    row->setContentsMargins(0, 0, 0, 0);
    auto* text = label(title, 11, true, false, parent, QFont::Medium);
    text->setMinimumHeight(20);
    text->setAccessibleName(title);
    row->addWidget(text, 1);
    row->addSpacing(8);
    if (busy) row->addWidget(new PaneSpinner(parent), 0, Qt::AlignVCenter);
    return row;
}

QWidget* symbolLabel(const std::string& symbol, const QString& text, int pixels, QWidget* parent) {
    class SymbolLabel : public QWidget {
    public:
        SymbolLabel(std::string symbol, QWidget* parent) : QWidget(parent), symbol_(std::move(symbol)) {}
        std::string symbol_;

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            // A 14-point symbol starting at 2 sits in the middle of the 18-point height. Its
            // colour is looked up at each paint.
            drawSymbol(painter, symbol_, QRectF(0, 2, 14, 14), secondary(*this));
        }
    };
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    auto* icon = new SymbolLabel(symbol, holder);
    icon->setFixedSize(14, 18);
    icon->setObjectName(QString::fromStdString(symbol));
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(label(text, pixels, true, true, holder), 1);
    return holder;
}

}  // namespace PaneStyle

PaneSpinner::PaneSpinner(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
    setFixedSize(12, 12);
    setAccessibleName(QString::fromUtf16(u"Идёт работа"));
    timer_->setInterval(80);
    // Twelve steps of 80 ms make one turn in 0.96 seconds. The timer runs only between showEvent
    // and hideEvent, so a hidden spinner costs nothing.
    connect(timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % 12;
        update();
    });
}

void PaneSpinner::showEvent(QShowEvent*) {
    timer_->start();
}

void PaneSpinner::hideEvent(QHideEvent*) {
    timer_->stop();
}

void PaneSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const QColor base = Glass::primary(Glass::isDark(*this));
    for (int i = 0; i < 12; ++i) {
        QColor c = base;
        // Opacity rises from 0.15 at spoke step_ to 0.75 at the spoke just before it. With step_
        // 3, spoke 3 gives 0 and spoke 2 gives 11 of 11. Adding 12 keeps the remainder from going
        // negative.
        c.setAlphaF(0.15 + 0.6 * ((i + 12 - step_) % 12) / 11.0);
        QPen pen(c, 1.4, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        painter.save();
        painter.translate(centre);
        painter.rotate(i * 30.0);
        painter.drawLine(QPointF(0, -2.6), QPointF(0, -5.2));
        painter.restore();
    }
}

namespace {
constexpr double paneButtonRadius = 7;

// Uses a painter of its own that ends on return, since a widget can have only one active painter;
// callers open theirs after this.
void paintFill(QWidget& widget, bool pressed, bool hovered, bool active = false) {
    const double fill = Glass::buttonFillOpacity(pressed, active, hovered);
    if (fill <= 0) return;
    QPainter painter(&widget);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor c = Glass::primary(Glass::isDark(widget));
    c.setAlphaF(fill);
    painter.setPen(Qt::NoPen);
    painter.setBrush(c);
    painter.drawRoundedRect(QRectF(widget.rect()), paneButtonRadius, paneButtonRadius);
}
}  // namespace

HoverButton::HoverButton(QWidget* parent) : QAbstractButton(parent) {
    setAttribute(Qt::WA_Hover);
    // The panel never becomes the active window; its tooltips must show all the same.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    // A click on a button leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
}

void HoverButton::enterEvent(QEnterEvent*) {
    hovered_ = true;
    update();
}

void HoverButton::leaveEvent(QEvent*) {
    hovered_ = false;
    update();
}

PaneTextButton::PaneTextButton(const QString& title, QWidget* parent) : HoverButton(parent) {
    setText(title);
    setAccessibleName(title);
    setFont(PaneStyle::font(*this, 13));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize PaneTextButton::sizeHint() const {
    // Ten points on each side of the text, but at least 32 wide: a text of 50 gives 70, one of 8
    // gives 32.
    return {std::max(32, fontMetrics().horizontalAdvance(text()) + 20), 28};
}

void PaneTextButton::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    update();
}

void PaneTextButton::paintEvent(QPaintEvent*) {
    paintFill(*this, isDown(), hovered_, active_);
    QPainter painter(this);
    painter.setPen(Glass::primary(Glass::isDark(*this)));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

PaneIconButton::PaneIconButton(std::string systemImage, const QString& title, QWidget* parent)
    : HoverButton(parent), systemImage_(std::move(systemImage)) {
    setToolTip(title);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PaneIconButton::setLabel(const QString& label) {
    setText(label);
    setFont(PaneStyle::font(*this, 12));
    // The width hint depends on the text, so the layout has to ask for it again.
    updateGeometry();
}

QSize PaneIconButton::sizeHint() const {
    if (text().isEmpty()) return {22, 20};
    // The symbol keeps its 22-point cell and the text follows: a text of 40 gives 70, of which
    // paintEvent leaves 42 for it after the 6-point right margin.
    return {22 + fontMetrics().horizontalAdvance(text()) + 8, 20};
}

void PaneIconButton::paintEvent(QPaintEvent*) {
    paintFill(*this, isDown(), hovered_);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ink = Glass::primary(Glass::isDark(*this));
    ink.setAlphaF(0.85);
    const double side = 13;
    if (text().isEmpty()) {
        drawSymbol(painter, systemImage_, QRectF((width() - side) / 2, (height() - side) / 2, side, side), ink);
        return;
    }
    drawSymbol(painter, systemImage_, QRectF((22 - side) / 2, (height() - side) / 2, side, side), ink);
    painter.setPen(ink);
    painter.drawText(QRect(22, 0, width() - 22 - 6, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

CappedScrollView::CappedScrollView(QWidget* content, int maxHeight, QWidget* parent)
    : QWidget(parent), content_(content), area_(new QScrollArea(this)), maxHeight_(maxHeight) {
    area_->setFrameShape(QFrame::NoFrame);
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // resizeEvent sizes the content itself, so the scroll area must not.
    area_->setWidgetResizable(false);
    area_->setAutoFillBackground(false);
    area_->viewport()->setAutoFillBackground(false);
    area_->setWidget(content_);
    // Has to follow setWidget, which turns the background fill of its widget on.
    content_->setAutoFillBackground(false);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int CappedScrollView::heightForWidth(int width) const {
    // The content must be able to give a height for a width; a plain QWidget without such a layout
    // answers -1.
    return std::min(content_->heightForWidth(width), maxHeight_);
}

QSize CappedScrollView::sizeHint() const {
    return {320, heightForWidth(320)};
}

bool CappedScrollView::scrolls() const {
    return content_->heightForWidth(width()) > maxHeight_;
}

void CappedScrollView::resizeEvent(QResizeEvent*) {
    // Whether to scroll is decided by the height really given, which may differ from the cap that
    // scrolls() compares with.
    area_->setGeometry(rect());
    // Short content shows without a scroll bar at its own height.
    const bool scrolling = content_->heightForWidth(width()) > height();
    area_->setVerticalScrollBarPolicy(scrolling ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    const int bar = scrolling ? area_->verticalScrollBar()->sizeHint().width() : 0;
    const int width = std::max(1, this->width() - bar);
    // Measured again at the narrower width, because text wraps into more lines beside the bar: 320
    // wide with a bar of 14 leaves 306.
    content_->resize(width, content_->heightForWidth(width));
}

}  // namespace tekstush

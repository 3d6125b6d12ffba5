/*
 * Provides the building blocks of a settings page: a scrolling form that stacks sections, sections
 * that group rows on a card, and the switches, help icons, pills and buttons placed in them.
 * Widgets handed to a form, section or row are reparented by it and so belong to it from then on.
 * Colours are derived from the palette, with secondary and disabled texts expressed as lower
 * opacity of the text colour. Creating a form also installs one application-wide event filter that
 * keeps the wheel from changing controls the user has not focused.
 */
#include "UI/Settings/SettingsForm.h"

#include "UI/Kit/SymbolIcon.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>

namespace tekstush {

QColor settingsColor(SettingsColor color) {
    switch (color) {
        case SettingsColor::orange:
            return {255, 149, 0};
        case SettingsColor::cyan:
            return {50, 173, 230};
        case SettingsColor::indigo:
            return {88, 86, 214};
        case SettingsColor::green:
            return {52, 199, 89};
        case SettingsColor::teal:
            return {48, 176, 199};
        case SettingsColor::red:
            return {255, 59, 48};
        case SettingsColor::purple:
            return {175, 82, 222};
        case SettingsColor::blue:
            return {0, 122, 255};
        case SettingsColor::gray:
            return {142, 142, 147};
    }
    // Reached only by a value outside the enumerators listed above.
    return Qt::gray;
}

// Sets the alpha outright, whatever the palette's colour had. SettingsRow multiplies it further
// for a disabled row: 0.6 × 0.45 = 0.27.
QColor secondaryTextColor(const QPalette& palette) {
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.6f);
    return color;
}

QColor tertiaryTextColor(const QPalette& palette) {
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.35f);
    return color;
}

// The length is passed explicitly, so the view need not end in a zero; the characters are copied
// into the result.
QString qstring(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Sets the role labels draw with and the one text fields draw with, in all colour groups, so the
// widget keeps this colour when it is disabled or its window is inactive.
void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

namespace {

QLabel* wrappingLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Plain text keeps Qt from guessing at markup: angle brackets in a text appear as written.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A wrapping label asks for a quarter of its text's width or so; beside a help icon, with no stretch, it would
// wrap a short title that has the whole row. This one asks for its line and wraps only when given less.
class TitleLabel final : public QLabel {
public:
    using QLabel::QLabel;
    // For a text 180 pixels wide without margins, `line` is 181. If the base class suggests a
    // width of 90, the hint becomes 181 with the height the label needs at that width; a hint that
    // is already wide enough is left alone.
    QSize sizeHint() const override {
        QSize hint = QLabel::sizeHint();
        const QMargins margins = contentsMargins();
        const int line = fontMetrics().horizontalAdvance(text()) + margins.left() + margins.right() + 2 * margin() + 1;
        if (line > hint.width()) hint = {line, heightForWidth(line)};
        return hint;
    }
};

// The font comes in by value, so the caller's own is untouched: 12 points at 0.85 give 10.2.
QFont scaled(QFont font, double factor) {
    font.setPointSizeF(font.pointSizeF() * factor);
    return font;
}

// The rounded background of a group, with a line between neighbouring rows.
class Group final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette& p = palette();
        // A disabled group keeps its card; only its rows dim.
        QColor fill = p.color(QPalette::Active, QPalette::Base);
        QColor stroke = p.color(QPalette::Active, QPalette::WindowText);
        stroke.setAlphaF(0.1f);
        painter.setPen(QPen(stroke, 0.5));
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        // The cast is unchecked: a Group must carry a QVBoxLayout before it is painted, as
        // SettingsSection arranges.
        const auto* box = static_cast<QVBoxLayout*>(layout());
        // Starts at 1 because a line belongs above a row and the first has no neighbour there.
        // Hidden rows are skipped, so they leave no stray line.
        for (int i = 1; i < box->count(); ++i) {
            const QWidget* row = box->itemAt(i)->widget();
            if (!row || !row->isVisible()) continue;
            // The middle of the gap: with a spacing of 14, a row starting at 50 gets its line at
            // 42, drawn at 42.5 to fall on the centre of a pixel. The 12 at either end equals the
            // group's side margins, so the line is as wide as the rows.
            const int y = row->geometry().top() - box->spacing() / 2 - 1;
            painter.drawLine(QPointF(12, y + 0.5), QPointF(width() - 12, y + 0.5));
        }
    }
};

// The wheel over a picker, slider or number field that the user has not clicked goes on scrolling the page:
// otherwise scrolling a page past one changes a setting unseen.
class PageWheel final : public QObject {
public:
    using QObject::QObject;

    // Called by every form, but the object name lets a later call find the first filter among the
    // application's children, so only one is ever installed this way. The application owns it;
    // without an application object nothing happens.
    static void install() {
        static const QString name = QStringLiteral("tekstushPageWheel");
        if (!qApp || qApp->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) return;
        auto* filter = new PageWheel(qApp);
        filter->setObjectName(name);
        qApp->installEventFilter(filter);
    }

protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        // The filter sees every event of the application, so the cheap test of the type comes
        // first and the walk up the parents only after it.
        if (event->type() != QEvent::Wheel && event->type() != QEvent::Polish) return false;
        auto* control = qobject_cast<QWidget*>(target);
        if (!control || !onPage(control)) return false;
        if (event->type() == QEvent::Polish) {
            // The wheel would otherwise give it the focus before anyone could ask whether it had it.
            if (control->focusPolicy() == Qt::WheelFocus) control->setFocusPolicy(Qt::StrongFocus);
            return false;
        }
        // A control that the user has clicked or reached with Tab keeps the wheel for itself.
        if (control->hasFocus()) return false;
        // Left unaccepted, the event goes on to the control's parents and so to the page.
        event->ignore();
        return true;
    }

private:
    // Only the three kinds of control that change their value on the wheel count, and only inside
    // a SettingsForm, at any depth. The same controls in other windows keep their usual behaviour.
    static bool onPage(QWidget* control) {
        if (!qobject_cast<QComboBox*>(control) && !qobject_cast<QSlider*>(control) &&
            !qobject_cast<QAbstractSpinBox*>(control))
            return false;
        for (QWidget* up = control->parentWidget(); up; up = up->parentWidget())
            if (dynamic_cast<SettingsForm*>(up)) return true;
        return false;
    }
};

}  // namespace

SettingsForm::SettingsForm(QWidget* parent) : QScrollArea(parent) {
    PageWheel::install();
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // With the content resized to the viewport and no horizontal bar, long texts have to wrap
    // rather than scroll sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setObjectName("SettingsFormContent");
    layout_ = new QVBoxLayout(content);
    layout_->setContentsMargins(20, 16, 20, 20);
    layout_->setSpacing(18);
    // This stretch takes the spare height and keeps the sections at the top. It must remain the
    // last item, since addSection counts on it.
    layout_->addStretch(1);
    // Done after the layout is in place, as QScrollArea needs in order to size the content. The
    // scroll area now owns it.
    setWidget(content);
}

// Inserts before the closing stretch: the first section goes to index 0 of 1 item, the third to
// index 2 of 3.
void SettingsForm::addSection(QWidget* section) {
    layout_->insertWidget(layout_->count() - 1, section);
}

// `help` has an effect only together with a title, as its icon sits on the title's line. The
// footer label is made even when there is no text and just hidden, so setFooter can bring it in
// later without touching the layout.
SettingsSection::SettingsSection(std::optional<QString> title, std::optional<QString> help,
                                 std::optional<QString> footer, QWidget* parent)
    : QWidget(parent) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(6);
    if (title) {
        auto* header = new QWidget(this);
        auto* line = new QHBoxLayout(header);
        line->setContentsMargins(8, 0, 8, 0);
        line->setSpacing(4);
        title_ = new QLabel(*title, header);
        title_->setTextFormat(Qt::PlainText);
        QFont font = title_->font();
        font.setWeight(QFont::DemiBold);
        title_->setFont(font);
        line->addWidget(title_);
        if (help) line->addWidget(new SettingsHelpIcon(*help, header));
        line->addStretch(1);
        box->addWidget(header);
    }
    group_ = new Group(this);
    rows_ = new QVBoxLayout(group_);
    rows_->setContentsMargins(12, 8, 12, 8);
    rows_->setSpacing(14);
    box->addWidget(group_);
    footer_ = new SettingsFooter(footer.value_or(QString()), this);
    footer_->setContentsMargins(8, 0, 8, 0);
    footer_->setVisible(footer.has_value());
    box->addWidget(footer_);
}

void SettingsSection::addRow(QWidget* row) {
    rows_->addWidget(row);
}

// A hidden label takes neither height nor spacing, so a section without a footer ends at its card.
void SettingsSection::setFooter(const std::optional<QString>& footer) {
    footer_->setText(footer.value_or(QString()));
    footer_->setVisible(footer.has_value());
}

// Texts stand on the left and take all spare width; the accessory, which may be null, keeps its
// own width on the right, centred vertically.
SettingsRow::SettingsRow(const QString& title, std::optional<QString> subtitle, std::optional<QString> help,
                         QWidget* accessory, QWidget* parent)
    : QWidget(parent), accessory_(accessory) {
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(16);
    texts_ = new QWidget(this);
    auto* column = new QVBoxLayout(texts_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* first = new QWidget(texts_);
    auto* titleLine = new QHBoxLayout(first);
    titleLine->setContentsMargins(0, 0, 0, 0);
    titleLine->setSpacing(4);
    if (help) {
        title_ = new TitleLabel(title, first);
        title_->setWordWrap(true);
        title_->setTextFormat(Qt::PlainText);
    } else {
        title_ = wrappingLabel(title, first);
    }
    // Without help the title fills its line. With help it gets no stretch, so the icon stands
    // right behind the text and the stretch added after the icon takes the rest.
    titleLine->addWidget(title_, help ? 0 : 1);
    if (help) {
        titleLine->addWidget(new SettingsHelpIcon(*help, first));
        titleLine->addStretch(1);
    }
    column->addWidget(first);
    if (subtitle) {
        subtitle_ = wrappingLabel(*subtitle, texts_);
        subtitle_->setFont(scaled(subtitle_->font(), 0.85));
        setTextColor(subtitle_, secondaryTextColor(palette()));
        column->addWidget(subtitle_);
    }
    line->addWidget(texts_, 1);
    if (accessory_) {
        accessory_->setParent(this);
        line->addWidget(accessory_, 0, Qt::AlignVCenter);
    }
}

// Labels inside the added widget become descendants of `texts_`, so updateOpacity recolours them
// along with the row's own.
void SettingsRow::addBelowTexts(QWidget* widget) {
    widget->setParent(texts_);
    texts_->layout()->addWidget(widget);
}

double SettingsRow::textOpacity() const {
    return isEnabled() ? 1.0 : 0.45;
}

// Qt sends EnabledChange also when an ancestor is disabled, so a row dims with its section. A
// palette change needs the same pass because the labels carry colours set explicitly, which do not
// follow the page's. Those palettes are set on the labels, not on the row, so this does not call
// itself again.
void SettingsRow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange) updateOpacity();
    QWidget::changeEvent(event);
}

void SettingsRow::updateOpacity() {
    // Disabled labels would take the style's own grey; the design dims them to 45 % instead.
    const double opacity = textOpacity();
    // The search is recursive. Every label but the subtitle is given the full text colour before
    // dimming.
    for (QLabel* label : texts_->findChildren<QLabel*>()) {
        QColor color = label == subtitle_ ? secondaryTextColor(palette()) : palette().color(QPalette::WindowText);
        color.setAlphaF(color.alphaF() * static_cast<float>(opacity));
        QPalette p = label->palette();
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            p.setColor(group, QPalette::WindowText, color);
        label->setPalette(p);
    }
}

SettingsSwitch::SettingsSwitch(const QString& title, QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the switch, but a click flips it without taking the focus, so clicking brings up
    // no focus ring.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SettingsSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(4, 4, -4, -4);
    // The active group's colours: a palette may give a disabled accent as bright as the live one (dark schemes
    // often do), and a switch that cannot be flipped must not look live.
    const QColor on = palette().color(QPalette::Active, QPalette::Highlight);
    // The accent is used only for a switch that is on and enabled; the other states use the text
    // colour, with an alpha of 0.2 for off, 0.3 for disabled and on, and 0.09 for disabled and
    // off.
    QColor fill = isChecked() && isEnabled() ? on : palette().color(QPalette::Active, QPalette::WindowText);
    if (isEnabled())
        fill.setAlphaF(isChecked() ? 1.0f : 0.2f);
    else
        fill.setAlphaF(isChecked() ? 0.3f : 0.09f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // The knob keeps 2 pixels from the track's edge. In a widget 46 by 28 the track runs from 4 to
    // 42 and is 20 high, so the knob is 16 wide and starts at 6 when off and at 24 when on.
    const double knob = track.height() - 4;
    const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(isEnabled() ? QColor(Qt::white) : QColor(240, 240, 240));
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (hasFocus()) {
        // Apart from the track by a gap, so that it shows on a switch that is on as well.
        const QRectF ring = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.setBrush(Qt::NoBrush);
        // A pen 2 wide on an outline inset by 1 covers 0 to 2, while the track starts at 4, which
        // leaves the gap of 2.
        painter.setPen(QPen(on, 2));
        painter.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
    }
}

// Overwrites `toggle` with the new switch, which belongs to the returned row; the caller's pointer
// is only for wiring it up. The title also becomes the switch's accessible name.
SettingsRow* makeToggleRow(const QString& title, std::optional<QString> subtitle, std::optional<QString> help,
                           SettingsSwitch*& toggle) {
    toggle = new SettingsSwitch(title);
    return new SettingsRow(title, std::move(subtitle), std::move(help), toggle);
}

SettingsHelpIcon::SettingsHelpIcon(const QString& text, QWidget* parent) : QToolButton(parent), text_(text) {
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Пояснение"));
    setAccessibleDescription(text);
    const int side = fontMetrics().height();
    setFixedSize(side, side);
    // Single shot: one stay of the pointer opens the popover once, after the delay.
    hover_.setSingleShot(true);
    hover_.setInterval(hoverDelayMs);
    connect(&hover_, &QTimer::timeout, this, [this] { present(); });
    connect(this, &QToolButton::clicked, this, [this] {
        // A click opens the popover at once, and the pending hover timer must not present it a
        // second time.
        hover_.stop();
        present();
    });
}

// The popover is a window without a parent, so Qt does not delete it with the icon. Deleting null
// is harmless if it was never opened.
SettingsHelpIcon::~SettingsHelpIcon() {
    delete popover_;
}

bool SettingsHelpIcon::isPresented() const {
    return popover_ && popover_->isVisible();
}

void SettingsHelpIcon::enterEvent(QEnterEvent* event) {
    hover_.start();
    QToolButton::enterEvent(event);
}

// Leaving before the delay is over cancels the popover; leaving later hides it but keeps it for
// the next time.
void SettingsHelpIcon::leaveEvent(QEvent* event) {
    hover_.stop();
    if (popover_) popover_->hide();
    QToolButton::leaveEvent(event);
}

void SettingsHelpIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool focused = hasFocus();
    const QColor accent = palette().color(QPalette::Highlight);
    drawSymbol(painter, "info.circle", QRectF(rect()).adjusted(1, 1, -1, -1),
               focused ? accent : secondaryTextColor(palette()));
    if (focused) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(accent, 1.5));
        painter.drawEllipse(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
    }
}

// The popover is built at the first use and then reused, so its text and palette are those of that
// moment.
void SettingsHelpIcon::present() {
    if (!popover_) {
        // A tool tip window: it takes no focus and no grab, so the pointer leaving the icon closes it.
        auto* frame = new QFrame(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
        frame->setFrameShape(QFrame::StyledPanel);  // the page's colour around it: only a line sets it apart
        popover_ = frame;
        popover_->setObjectName("SettingsHelpPopover");
        auto* box = new QVBoxLayout(popover_);
        box->setContentsMargins(12, 12, 12, 12);
        auto* label = wrappingLabel(text_, popover_);
        // A fixed width gives the wrapping text a definite height, which adjustSize needs below;
        // with the margins the content comes to 324.
        label->setFixedWidth(300);
        box->addWidget(label);
        // Without a parent the frame inherits no palette, so the page's is copied to it.
        popover_->setPalette(window()->palette());
        popover_->setAutoFillBackground(true);
    }
    popover_->adjustSize();
    // The popover opens 4 pixels under the icon with its left edge 24 to the left of the icon's
    // centre: a centre at 500 on the screen puts the edge at 476.
    const QPoint below = mapToGlobal(QPoint(width() / 2, height() + 4));
    popover_->move(below.x() - 24, below.y());
    popover_->show();
}

SettingsFooter::SettingsFooter(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    // AlignLeading follows the layout direction, so the text starts on the right in a
    // right-to-left interface.
    setAlignment(Qt::AlignLeading | Qt::AlignTop);
    setFont(scaled(font(), 0.85));
    setTextColor(this, secondaryTextColor(palette()));
}

SettingsButtonsRow::SettingsButtonsRow(QWidget* parent) : QWidget(parent) {
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    // The stretch comes first, so buttons gather at the trailing edge in the order they are added.
    line->addStretch(1);
}

void SettingsButtonsRow::addButton(QWidget* button) {
    layout()->addWidget(button);
}

SettingsIcon::SettingsIcon(std::string_view symbol, SettingsColor color, int size, QWidget* parent)
    : QWidget(parent), symbol_(symbol), color_(settingsColor(color)) {
    setFixedSize(size, size);
    // The picture is decoration and offers no name to assistive tools.
    setAccessibleName({});
}

// Draws from its arguments alone, and scales the corners and the symbol with the width: 28 gives a
// radius of 6.72 and a symbol of 14.56. The painter's pen, brush and antialiasing hint are left
// changed, so a caller that goes on drawing has to set its own.
void SettingsIcon::paint(QPainter& painter, const QRectF& rect, std::string_view symbol, const QColor& color) {
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = rect.width() * 0.24;
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, color.lighter(112));
    gradient.setColorAt(1, color.darker(108));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(rect, radius, radius);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, 46), 0.5));
    painter.drawRoundedRect(rect.adjusted(0.25, 0.25, -0.25, -0.25), radius, radius);
    const double glyph = rect.width() * 0.52;
    drawSymbol(painter, symbol, QRectF(rect.center() - QPointF(glyph / 2, glyph / 2), QSizeF(glyph, glyph)), Qt::white);
}

void SettingsIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QRectF(rect()), symbol_, color_);
}

namespace {
const QColor pillGreen(52, 168, 83), pillOrange(230, 126, 0);
}

StatusPill::StatusPill(bool isOK, const QString& okText, const QString& failText, QWidget* parent)
    : QWidget(parent), isOK_(isOK), okText_(okText), failText_(failText) {
    QFont f = font();
    f.setWeight(QFont::Medium);
    // Set before anything is measured, since sizeHint() takes its widths from this font.
    setFont(f);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text());
}

QSize StatusPill::sizeHint() const {
    const QFontMetrics metrics(font());
    const int glyph = metrics.height();
    // With a text height of 16 and a text 60 wide this is 9 + 16 + 4 + 60 + 9 = 98 by 22. The size
    // policy is fixed, so these numbers have to leave room for what paintEvent draws.
    return {9 + glyph + 4 + metrics.horizontalAdvance(text()) + 9, metrics.height() + 6};
}

void StatusPill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = isOK_ ? pillGreen : pillOrange;
    QColor fill = color;
    fill.setAlphaF(0.13f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    const QFontMetrics metrics(font());
    // Two less than sizeHint() reserves: at a text height of 16 the symbol is 14, the text starts
    // at 27 and a text 60 wide ends at 87 of 98.
    const int glyph = metrics.height() - 2;
    drawSymbol(painter, isOK_ ? "checkmark.circle.fill" : "exclamationmark.triangle.fill",
               QRectF(9, (height() - glyph) / 2.0, glyph, glyph), color);
    painter.setPen(color);
    painter.drawText(QRect(9 + glyph + 4, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

}  // namespace tekstush

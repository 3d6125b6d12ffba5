/*
 * Shows styled runs through a QTextDocument wrapped to the widget's width. setRuns builds the
 * document; measuring, painting and hit tests first bring its text width up to date with layOut,
 * because the line positions they read depend on it. The limit on lines cuts the reported height,
 * the painting and the links alike.
 */
#include "UI/Popup/RichTextLabel.h"

#include "UI/Kit/GlassStyle.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

namespace tekstush {

RichTextLabel::RichTextLabel(int baseSize, int lineSpacing, QWidget* parent)
    : QWidget(parent), baseSize_(baseSize), lineSpacing_(lineSpacing) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMouseTracking(true);
    // The document's default margin would put blank space round the text and count towards the
    // height.
    document_.setDocumentMargin(0);
}

std::vector<LabelRun> RichTextLabel::correctionRuns(const TextCorrection& correction, CorrectionText::Mode mode) {
    std::vector<LabelRun> runs;
    for (auto& run : CorrectionText::runs(correction, mode)) {
        std::optional<StyleFont> font;
        // An index outside the style table leaves the font empty, so the run takes the label's
        // own: with 3 styles, 0 to 2 are looked up, while -1 and 3 are not.
        if (run.style >= 0 && static_cast<std::size_t>(run.style) < correction.source.styles.size())
            font = styleFont(correction.source.styles[run.style], 16);
        runs.push_back({std::move(run.text), std::move(font), run.mark, std::move(run.link)});
    }
    return runs;
}

std::vector<LabelRun> RichTextLabel::richRuns(const RichText& text, double baseSize) {
    std::vector<LabelRun> runs;
    for (const auto& run : text.runs) {
        // A run that reaches outside the text is left out whole, not trimmed: in a text of 10
        // units, one that ends at 11 is skipped.
        if (run.range.location < 0 || run.range.length < 0 ||
            static_cast<std::size_t>(run.range.end()) > text.string.size())
            continue;
        LabelRun piece{text.string.substr(run.range.location, run.range.length), std::nullopt,
                       CorrectionText::Mark::none, std::nullopt};
        if (run.style >= 0 && static_cast<std::size_t>(run.style) < text.styles.size()) {
            piece.font = styleFont(text.styles[run.style], baseSize);
            // Here the link comes with the style, whereas correctionRuns takes it from the run
            // itself.
            if (piece.font) piece.link = piece.font->link;
        }
        runs.push_back(std::move(piece));
    }
    return runs;
}

void RichTextLabel::setRuns(const std::vector<LabelRun>& runs) {
    // Kept so that changeEvent can build the document again, since colours and the base font are
    // fixed in its formats. That call passes runs_ itself, which this assignment leaves as it is.
    runs_ = runs;
    document_.clear();
    QFont base = font();
    base.setPixelSize(baseSize_);
    document_.setDefaultFont(base);
    const bool dark = Glass::isDark(*this);
    QTextCursor cursor(&document_);
    for (const auto& run : runs_) {
        QTextCharFormat format;
        if (run.font) {
            QFont f = run.font->monospaced ? QFont(QStringLiteral("monospace")) : base;
            if (run.font->monospaced) f.setStyleHint(QFont::Monospace);
            // Qt takes only pixel sizes above zero, so sizes are rounded and held at 1 or more:
            // 12.5 gives 13 and 0.4 gives 1.
            f.setPixelSize(std::max(1, static_cast<int>(std::lround(run.font->pointSize))));
            f.setWeight(run.font->semibold ? QFont::DemiBold : QFont::Normal);
            f.setItalic(run.font->italic);
            f.setUnderline(run.font->underlined);
            f.setStrikeOut(run.font->struckThrough);
            format.setFont(f);
        }
        if (run.dimmed) {
            QColor grey = Glass::primary(dark);
            grey.setAlphaF(0.55);
            format.setForeground(grey);
        }
        if (run.link) {
            format.setAnchor(true);
            format.setAnchorHref(QString::fromStdString(*run.link));
        }
        // Marks come after the font, because setFont also writes the underline and would undo a
        // mark's line.
        switch (run.mark) {
            case CorrectionText::Mark::none:
                break;
            case CorrectionText::Mark::corrected:
                format.setBackground(QColor(52, 199, 89, int(0.28 * 255)));
                break;
            case CorrectionText::Mark::originalSolidRed:
                format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
                format.setUnderlineColor(QColor(255, 59, 48));
                break;
            case CorrectionText::Mark::originalDottedGrey: {
                QColor grey = Glass::primary(dark);
                grey.setAlphaF(0.55);
                format.setUnderlineStyle(QTextCharFormat::DotLine);
                format.setUnderlineColor(grey);
                break;
            }
            case CorrectionText::Mark::unknownDottedRed:
                format.setUnderlineStyle(QTextCharFormat::DotLine);
                format.setUnderlineColor(QColor(255, 59, 48));
                break;
        }
        // Line breaks of the text become paragraphs of the document.
        QString piece = QString::fromStdU16String(run.text);
        // One character is swapped for one, so positions in the document still match UTF-16
        // positions in the runs, as pointOf needs.
        piece.replace(QChar(u'\r'), QChar(u'\n'));
        cursor.insertText(piece, format);
    }
    // Spacing belongs to paragraphs, and these exist only once all the text is in, hence the
    // second pass.
    for (auto block = document_.begin(); block.isValid(); block = block.next()) {
        QTextCursor c(block);
        QTextBlockFormat format = block.blockFormat();
        format.setLineHeight(lineSpacing_, QTextBlockFormat::LineDistanceHeight);
        c.setBlockFormat(format);
    }
    updateGeometry();
    update();
}

void RichTextLabel::setSecondary(bool secondary) {
    // The colour is chosen in paintEvent, so a repaint is enough and the document stays as built.
    secondary_ = secondary;
    update();
}

void RichTextLabel::setMaximumLines(int lines) {
    maximumLines_ = lines;
    updateGeometry();
}

void RichTextLabel::layOut(int width) const {
    // A new width lays the whole text out again, so an unchanged one is skipped. Const methods can
    // call this because document_ is mutable.
    if (document_.textWidth() != width) document_.setTextWidth(width);
}

// Counts wrapped lines across paragraphs and returns the bottom of the last one allowed. With a
// limit of 3 and paragraphs of 2 and 4 lines, that is the first line of the second paragraph. A
// text with fewer lines gives its whole height. The width must have been set by layOut before.
double RichTextLabel::shownHeight() const {
    const double whole = document_.size().height();
    if (maximumLines_ <= 0) return whole;
    int lines = 0;
    for (auto block = document_.begin(); block.isValid(); block = block.next()) {
        const auto* layout = block.layout();
        const QRectF blockRect = document_.documentLayout()->blockBoundingRect(block);
        for (int i = 0; i < layout->lineCount(); ++i) {
            if (++lines == maximumLines_) {
                const QTextLine line = layout->lineAt(i);
                return blockRect.top() + line.rect().bottom();
            }
        }
    }
    return whole;
}

int RichTextLabel::heightForWidth(int width) const {
    // QTextDocument takes a width of -1 as no wrapping at all, so anything below 1 is raised to 1.
    layOut(std::max(width, 1));
    return static_cast<int>(std::ceil(shownHeight()));
}

QSize RichTextLabel::sizeHint() const {
    return {320, heightForWidth(320)};
}

void RichTextLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) setRuns(runs_);
    QWidget::changeEvent(event);
}

void RichTextLabel::paintEvent(QPaintEvent*) {
    layOut(width());
    QPainter painter(this);
    // The document always draws all its lines; the clip hides those beyond the limit.
    painter.setClipRect(QRectF(0, 0, width(), shownHeight()));
    QAbstractTextDocumentLayout::PaintContext context;
    // Clickable words keep the text's own colour rather than a link colour.
    QColor ink = Glass::primary(Glass::isDark(*this));
    if (secondary_) ink.setAlphaF(0.55);
    context.palette.setColor(QPalette::Text, ink);
    context.palette.setColor(QPalette::Link, ink);
    document_.documentLayout()->draw(&painter, context);
}

std::optional<std::string> RichTextLabel::linkAt(QPointF point) const {
    layOut(width());
    // Links on hidden lines are still in the document and must not react.
    if (point.y() > shownHeight()) return std::nullopt;
    const QString href = document_.documentLayout()->anchorAt(point);
    if (href.isEmpty()) return std::nullopt;
    return href.toStdString();
}

QPointF RichTextLabel::pointOf(int position) const {
    layOut(width());
    const QTextBlock block = document_.findBlock(position);
    if (!block.isValid()) return {};
    const QRectF blockRect = document_.documentLayout()->blockBoundingRect(block);
    // Line lookups count from the start of the paragraph: in one that starts at 12, position 15 is
    // 3.
    const int inBlock = position - block.position();
    const QTextLine line = block.layout()->lineForTextPosition(inBlock);
    if (!line.isValid()) return {};
    const double x = line.cursorToX(inBlock);
    // cursorToX gives the character's edge, so 2 is added to land inside it, halfway down the
    // line.
    return {x + 2, blockRect.top() + line.y() + line.height() / 2};
}

void RichTextLabel::mousePressEvent(QMouseEvent* event) {
    pressedLink_ = event->button() == Qt::LeftButton ? linkAt(event->position()) : std::nullopt;
}

void RichTextLabel::mouseReleaseEvent(QMouseEvent* event) {
    const auto pressed = std::exchange(pressedLink_, std::nullopt);
    // Press and release are compared by address, so letting go on another word with the same link
    // also counts as a click.
    if (event->button() != Qt::LeftButton || !pressed || linkAt(event->position()) != pressed) return;
    if (onLink) onLink(*pressed);
}

void RichTextLabel::mouseMoveEvent(QMouseEvent* event) {
    setCursor(linkAt(event->position()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

}  // namespace tekstush

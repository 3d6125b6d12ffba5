#pragma once
// Wrapping text with the selection's own styles, as the correction and translation panes show it: the
// correction's marks over flagged words, and links that a click hands to `onLink`.

#include "Core/Popup/CorrectionText.h"
#include "Core/RichText/RichText.h"

#include <QTextDocument>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tekstush {

struct LabelRun {
    std::u16string text;
    std::optional<StyleFont> font;  // none: the label's own font
    CorrectionText::Mark mark = CorrectionText::Mark::none;
    std::optional<std::string> link;
    bool dimmed = false;  // in the secondary colour
};

class RichTextLabel : public QWidget {
public:
    RichTextLabel(int baseSize, int lineSpacing, QWidget* parent = nullptr);

    void setRuns(const std::vector<LabelRun>& runs);
    // Lines beyond this are not shown; 0 shows all.
    void setMaximumLines(int lines);
    // Drawn in the secondary colour rather than the primary one.
    void setSecondary(bool secondary);
    // A click on a link; none set: links do nothing.
    std::function<void(const std::string& url)> onLink;

    // The text as given, no-break spaces kept.
    QString plainText() const { return document_.toRawText().replace(QChar::ParagraphSeparator, u'\n'); }
    const QTextDocument& document() const { return document_; }
    // A point inside the character at a UTF-16 position, in this widget's coordinates.
    QPointF pointOf(int position) const;
    std::optional<std::string> linkAt(QPointF point) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // The marked text of a correction, its styles at base size 16.
    static std::vector<LabelRun> correctionRuns(const TextCorrection& correction, CorrectionText::Mode mode);
    // The runs of a rich text at a base size; text outside every run is left out.
    static std::vector<LabelRun> richRuns(const RichText& text, double baseSize);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void changeEvent(QEvent*) override;

private:
    void layOut(int width) const;
    double shownHeight() const;

    int baseSize_;
    int lineSpacing_;
    int maximumLines_ = 0;
    bool secondary_ = false;
    std::vector<LabelRun> runs_;
    mutable QTextDocument document_;
    std::optional<std::string> pressedLink_;
};

}  // namespace tekstush

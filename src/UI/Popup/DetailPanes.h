#pragma once
// The selection panel's detail panes other than the word menu: transforms, translation, spelling,
// typography, definition and a command's output. Each draws its record and calls the handlers.

#include "UI/Popup/PaneWidgets.h"
#include "UI/Popup/RichTextLabel.h"

class QTimer;

namespace tekstush {

// A row of the transforms pane: the transform's title and a one-line preview of its result.
class TransformRowButton : public HoverButton {
public:
    TransformRowButton(const QString& title, const QString& preview, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QString preview() const { return preview_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString preview_;
};

class TransformsDetailView : public DetailPaneView {
public:
    using DetailPaneView::DetailPaneView;
    QList<TransformRowButton*> rows() const;
    // Dividers between rows of different groups.
    int dividerCount() const;

protected:
    void build(const PopupDetail& detail, bool isEditable) override;
};

class TranslationDetailView : public DetailPaneView {
public:
    using DetailPaneView::DetailPaneView;

protected:
    void build(const PopupDetail& detail, bool isEditable) override;
};

// The marked text of a correction; a click on a marked word names its issue, other links open as links.
class CorrectionTextView : public CappedScrollView {
public:
    CorrectionTextView(const TextCorrection& correction, CorrectionText::Mode mode, std::function<void(int)> onIssue,
                       std::function<void(const std::string&)> onLink, QWidget* parent = nullptr);
    RichTextLabel* label() const;
};

class SpellingDetailView : public DetailPaneView {
public:
    using DetailPaneView::DetailPaneView;

protected:
    void build(const PopupDetail& detail, bool isEditable) override;
};

class TypographyDetailView : public DetailPaneView {
public:
    using DetailPaneView::DetailPaneView;

protected:
    void build(const PopupDetail& detail, bool isEditable) override;
};

// One dictionary article: the heading, the senses (numbered when there are several) and the sections.
class DictionaryEntryView : public QWidget {
public:
    explicit DictionaryEntryView(const DictionaryEntry& entry, QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
};

class DefinitionDetailView : public DetailPaneView {
public:
    using DetailPaneView::DetailPaneView;

protected:
    void build(const PopupDetail& detail, bool isEditable) override;
};

class CommandDetailView : public DetailPaneView {
public:
    explicit CommandDetailView(QWidget* parent = nullptr);
    // The elapsed time after "Выполняю…" as it reads at `now`; empty in the first second.
    static QString elapsed(Date startedAt, Date now);

protected:
    void build(const PopupDetail& detail, bool isEditable) override;

private:
    void tick();

    QTimer* ticker_;
    QLabel* elapsed_ = nullptr;
    Date startedAt_;
};

// The pane's view for a detail record's kind other than the word menu.
DetailPaneView* makeDetailPaneView(const PopupDetail& detail, QWidget* parent);

}  // namespace tekstush

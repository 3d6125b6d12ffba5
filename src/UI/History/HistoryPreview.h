#pragma once
// The right pane of the history window: the item editor, the keyboard help, the preview of several
// selected items, the preview of the one selected item, or nothing. Rebuilt from the model whenever what
// it shows changes, but for the query: the words of a new one are marked in the text already laid out.

#include "Core/History/HistoryPanelModel.h"

#include <QTextCharFormat>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QTextEdit;
class QVBoxLayout;

namespace tekstush {

class ClipImageCache;
class ItemEditor;

class HistoryPreview final : public QWidget {
public:
    enum class Content { nothing, editor, shortcuts, several, one };

    HistoryPreview(std::shared_ptr<HistoryPanelModel> model, ClipImageCache* images, std::function<Date()> now,
                   QWidget* parent = nullptr);
    void sync();
    Content content() const { return content_; }
    ItemEditor* editor() const { return editor_; }
    // The texts the pane shows now, top to bottom: for tests and a look at the pane without a screen.
    QStringList shownTexts() const;
    // The pane's button with this title, if shown.
    QAbstractButton* button(const QString& title) const;

    // Opens the item's actions menu below a widget; the window sets it.
    std::function<void(const ClipboardItem&, QWidget* below)> onItemMenu;
    std::function<void(const std::vector<ClipboardItem>&, QWidget* below)> onCollectionMenu;
    std::function<void(const std::vector<ClipboardItem>&, QWidget* below)> onSeveralMenu;

    // A text the pane shows with the query's words marked.
    struct MarkedText {
        QTextEdit* area;
        std::u16string text;
        QTextCharFormat plain;                                   // of the text unmarked
        std::vector<std::pair<std::size_t, std::size_t>> marks;  // the ranges marked now
        // Marks the tokens' ranges in place of the ranges marked now.
        void mark(const std::vector<std::u16string>& tokens);
    };

private:
    struct Shown {
        Content content = Content::nothing;
        std::vector<UUID> items;
        std::vector<std::uint64_t> versions;
        bool details = false;
        std::u16string query;
        JoinSeparator separator = JoinSeparator::newline;
        std::map<std::u16string, std::string> icons;
        bool dark = false;
        bool operator==(const Shown&) const = default;
    };
    void rebuild(const std::vector<ClipboardItem>& items);
    void buildOne(QVBoxLayout& column, const ClipboardItem& item);
    void buildSeveral(QVBoxLayout& column, const std::vector<ClipboardItem>& items);
    void buildShortcuts(QVBoxLayout& column);
    // Marks the words of the new query in the item's text, laid out as it was.
    void remark(const ClipboardItem& item);

    std::shared_ptr<HistoryPanelModel> model_;
    ClipImageCache* images_;
    std::function<Date()> now_;
    Content content_ = Content::nothing;
    std::optional<Shown> shown_;
    QWidget* body_ = nullptr;
    ItemEditor* editor_ = nullptr;
    std::vector<MarkedText> marked_;
    std::vector<std::u16string> markedTokens_;
};

}  // namespace tekstush

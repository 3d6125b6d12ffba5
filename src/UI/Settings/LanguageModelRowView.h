#pragma once
// The language-model row: what the store says of the model, a progress bar while it downloads, and the
// control of the moment (download, retry, cancel, a spinner, or remove with an inline confirmation). Built
// once and changed in place as the status moves, so a click is never lost to a redraw.

#include "Core/Foundation/Queue.h"
#include "Core/SettingsUI/LanguageModelRow.h"

#include <QWidget>

#include <memory>

class QProgressBar;
class QPushButton;

namespace tekstush {

class SettingsRow;

class LanguageModelRowView final : public QWidget {
public:
    LanguageModelRowView(std::shared_ptr<LanguageModelStore> store, bool explainsPurpose,
                         const std::shared_ptr<TaskQueue>& mainQueue, QWidget* parent = nullptr);

    SettingsRow* row() const { return row_; }
    QProgressBar* progress() const { return progress_; }
    LanguageModelRow::Content content() const;
    // Draws `content`; the store's next change draws its own again.
    void show(const LanguageModelRow::Content& content);

private:
    void refresh() { show(content()); }
    QPushButton* button(const QString& title, const char* name);

    std::shared_ptr<LanguageModelStore> store_;
    bool explainsPurpose_;
    bool confirmsRemoval_ = false;
    SettingsRow* row_;
    QProgressBar* progress_;
    QWidget* accessory_;
    QPushButton *download_, *retry_, *cancel_, *remove_, *keep_, *confirm_;
    QWidget* spinner_;
};

}  // namespace tekstush

/*
 * Builds the rows that edit one word list of the settings, leaving the rules to an
 * IgnoredWordsEditor and keeping only widgets here. The field, the buttons and the Delete key call
 * the editor, which reaches the preference through its binding. No handler redraws the list
 * itself: the change comes back through the followed preference, and refill draws the rows again.
 * The selection is kept in the editor, so it outlasts the clearing of the list.
 */
#include "UI/Settings/IgnoredWordsEditorView.h"

#include "Core/SettingsUI/IgnoredWordsEditor.h"
#include "UI/Settings/SettingsControls.h"
#include "UI/Settings/SettingsForm.h"
#include "UI/Settings/SettingsPages.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>

namespace tekstush {

namespace {

// The length comes from the QString, so a null character inside the text does not cut the word. It
// counts UTF-16 units, and the cast is needed because braces refuse a signed size.
std::u16string wordU16(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())};
}

}  // namespace

void addIgnoredWordsEditor(SettingsSection& section, std::shared_ptr<AppSettings> settings,
                           Preference<std::vector<std::u16string>> AppSettings::*words,
                           const std::shared_ptr<TaskQueue>& mainQueue) {
    // The member pointer picks the list, so the same code can edit any preference of this type.
    // The getter uses peek(); the get() that makes the rows follow the list is in the follow call
    // at the end.
    auto editor = std::make_shared<IgnoredWordsEditor>(IgnoredWordsEditor::Binding{
        [settings, words] { return ((*settings).*words).peek(); },
        [settings, words](std::vector<std::u16string> list) { ((*settings).*words).set(std::move(list)); }});

    auto* input = new QWidget;
    input->setObjectName("wordInput");
    keepAlive(input, editor);
    auto* line = new QHBoxLayout(input);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* field = new QLineEdit(input);
    field->setObjectName("newWord");
    field->setAccessibleName(QStringLiteral("Слово"));
    field->setPlaceholderText(QStringLiteral("Например, cfg"));
    auto* add = new QPushButton(QStringLiteral("Добавить"), input);
    add->setObjectName("addWord");
    line->addWidget(field, 1);
    line->addWidget(add);
    section.addRow(input);

    auto* list = new QListWidget;
    list->setObjectName("wordList");
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setFrameShape(QFrame::NoFrame);
    list->setStyleSheet(
        QStringLiteral("QListWidget { background: transparent; } QListWidget::item { padding: 0 "
                       "14px; min-height: 26px; }"));
    section.addRow(list);

    auto* bar = new QWidget;
    bar->setObjectName("wordBar");
    auto* barLine = new QHBoxLayout(bar);
    barLine->setContentsMargins(8, 5, 8, 5);
    barLine->setSpacing(0);
    auto* remove = symbolButton("minus", QStringLiteral("Удалить выбранные"), bar);
    remove->setObjectName("removeWords");
    remove->setFixedSize(26, 22);
    auto* count = captionLabel(bar);
    count->setObjectName("wordCount");
    count->setContentsMargins(0, 0, 6, 0);
    barLine->addWidget(remove);
    barLine->addStretch(1);
    barLine->addWidget(count);
    section.addRow(bar);

    const auto refreshAdd = [editor, field, add] { add->setEnabled(editor->canAdd(wordU16(field->text()))); };
    const auto refill = [editor, list, bar, count, remove, refreshAdd] {
        const auto shown = editor->words();
        {
            // Without the blocker setSelected(true) would run the selection handler in the middle
            // of the refill. With words a and b selected, selecting a would store {a} in the
            // editor, and b would then come back unselected.
            const QSignalBlocker quiet(list);
            list->clear();
            for (const auto& word : shown) {
                auto* item = new QListWidgetItem(qstring(word), list);
                item->setSelected(editor->selection().contains(word));
            }
        }
        list->setFixedHeight(IgnoredWordsEditor::listHeight(shown.size()));
        list->setVisible(!shown.empty());
        bar->setVisible(!shown.empty());
        count->setText(qstring(IgnoredWordsEditor::countTitle(std::int64_t(shown.size()))));
        // Set by hand, because the blocked signal did not run the handler that does this after a
        // click.
        remove->setEnabled(!editor->selection().empty());
        refreshAdd();
    };
    const auto submit = [editor, field] {
        // A refused word stays in the field to be corrected. Clearing the field after a success
        // fires textChanged, which updates the add button.
        if (editor->add(wordU16(field->text()))) field->clear();
    };
    QObject::connect(field, &QLineEdit::textChanged, field, refreshAdd);
    QObject::connect(field, &QLineEdit::returnPressed, field, submit);
    QObject::connect(add, &QPushButton::clicked, add, submit);
    QObject::connect(list, &QListWidget::itemSelectionChanged, list, [editor, list, remove] {
        std::set<std::u16string> selected;
        for (QListWidgetItem* item : list->selectedItems()) selected.insert(wordU16(item->text()));
        editor->setSelection(std::move(selected));
        remove->setEnabled(!editor->selection().empty());
    });
    const auto removeSelected = [editor] { editor->removeSelected(); };
    QObject::connect(remove, &QToolButton::clicked, remove, removeSelected);
    // WidgetShortcut limits the key to the time when the list has the focus, so Delete pressed in
    // the word field still edits the text there.
    auto* deleteKey = new QShortcut(QKeySequence::Delete, list, nullptr, nullptr, Qt::WidgetShortcut);
    QObject::connect(deleteKey, &QShortcut::activated, list, removeSelected);
    follow(
        list, mainQueue, [settings, words] { (void)((*settings).*words).get(); }, refill);
    refill();
}

}  // namespace tekstush

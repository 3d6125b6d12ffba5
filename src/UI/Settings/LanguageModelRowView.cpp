/*
 * Shows the state of the language model and turns clicks into calls to the store. The constructor
 * makes every control once; after that content() gathers the store's state and the view's own
 * confirmation flag into a description, and show() applies it by setting texts and visibility. The
 * store's status is followed on the main queue, so a download moves the row without help from the
 * click handlers. Only the removal question lives in the view, and its handlers therefore refresh
 * by themselves.
 */
#include "UI/Settings/LanguageModelRowView.h"

#include "UI/Popup/PaneWidgets.h"
#include "UI/Settings/SettingsForm.h"
#include "UI/Settings/SettingsPages.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tekstush {

namespace {

// The length is passed along, so the text is not scanned for a terminating null.
QString qstring(const std::u16string& text) {
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

}  // namespace

LanguageModelRowView::LanguageModelRowView(std::shared_ptr<LanguageModelStore> store, bool explainsPurpose,
                                           const std::shared_ptr<TaskQueue>& mainQueue, QWidget* parent)
    : QWidget(parent), store_(std::move(store)), explainsPurpose_(explainsPurpose) {
    setObjectName("languageModelRow");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // Made before the buttons, since button() gives each of them this widget as parent.
    accessory_ = new QWidget;
    auto* line = new QHBoxLayout(accessory_);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    download_ = button(QStringLiteral("Скачать"), "languageModelDownload");
    retry_ = button(QStringLiteral("Повторить"), "languageModelRetry");
    cancel_ = button(QStringLiteral("Отменить"), "languageModelCancel");
    remove_ = button(QStringLiteral("Удалить…"), "languageModelRemove");
    keep_ = button(QStringLiteral("Отмена"), "languageModelKeep");
    confirm_ = button(QStringLiteral("Удалить"), "languageModelConfirmRemoval");
    QPalette red = confirm_->palette();
    red.setColor(QPalette::ButtonText, QColor(255, 59, 48));
    confirm_->setPalette(red);
    auto* spinner = new PaneSpinner(accessory_);
    spinner->setObjectName("languageModelSpinner");
    spinner_ = spinner;
    // All the controls sit in the line at once. A hidden widget takes no room in a Qt layout, so
    // the ones that show() leaves visible close up together.
    for (QWidget* w :
         {static_cast<QWidget*>(download_), static_cast<QWidget*>(retry_), static_cast<QWidget*>(cancel_), spinner_,
          static_cast<QWidget*>(remove_), static_cast<QWidget*>(keep_), static_cast<QWidget*>(confirm_)})
        line->addWidget(w, 0, Qt::AlignVCenter);

    row_ = new SettingsRow(QString(), QString(), std::nullopt, accessory_, this);
    progress_ = new QProgressBar;
    progress_->setObjectName("languageModelProgress");
    progress_->setAccessibleName(QStringLiteral("Скачано"));
    progress_->setTextVisible(false);
    progress_->setFixedHeight(6);
    progress_->setRange(0, 1000);
    // The wrapper carries the gap above the bar. show() hides the wrapper, not the bar alone, so
    // the gap goes away with it.
    auto* padded = new QWidget;
    auto* padding = new QVBoxLayout(padded);
    padding->setContentsMargins(0, 4, 0, 0);
    padding->addWidget(progress_);
    row_->addBelowTexts(padded);
    layout->addWidget(row_);

    // The parameter was moved from in the initializer list and is empty by now. It is filled again
    // so that the lambdas below can copy a live pointer.
    store = store_;
    connect(download_, &QPushButton::clicked, this, [store] { store->download(); });
    connect(retry_, &QPushButton::clicked, this, [store] { store->download(); });
    connect(cancel_, &QPushButton::clicked, this, [store] { store->cancel(); });
    // Asks first: the store is not touched here, so no status change would redraw the row and
    // refresh() has to be called.
    connect(remove_, &QPushButton::clicked, this, [this] {
        confirmsRemoval_ = true;
        refresh();
    });
    connect(keep_, &QPushButton::clicked, this, [this] {
        confirmsRemoval_ = false;
        refresh();
    });
    // The flag is dropped before the removal, so a redraw from here on no longer shows the
    // question.
    connect(confirm_, &QPushButton::clicked, this, [this, store] {
        confirmsRemoval_ = false;
        store->remove();
        refresh();
    });
    refresh();
    // The status alone is followed; the other facts about the store are read again at each
    // refresh.
    follow(
        this, mainQueue, [store] { (void)store->status().get(); }, [this] { refresh(); });
}

QPushButton* LanguageModelRowView::button(const QString& title, const char* name) {
    auto* b = new QPushButton(title, accessory_);
    b->setObjectName(name);
    return b;
}

LanguageModelRow::Content LanguageModelRowView::content() const {
    return LanguageModelRow::content(store_->status().peek(), store_->isBundled(), store_->archive(),
                                     store_->canDownload(), explainsPurpose_, confirmsRemoval_);
}

void LanguageModelRowView::show(const LanguageModelRow::Content& c) {
    using A = LanguageModelRow::Accessory;
    row_->title()->setText(qstring(c.title));
    row_->subtitle()->setText(c.subtitle ? qstring(*c.subtitle) : QString());
    row_->subtitle()->setVisible(c.subtitle.has_value());
    progress_->parentWidget()->setVisible(c.progress.has_value());
    // The bar counts in thousandths, and adding 0.5 makes the cast round to the nearest: a ratio
    // of 0.3336 gives 333.6, then 334.1, and is cut to 334.
    if (c.progress) progress_->setValue(int(c.progress->first / c.progress->second * 1000 + 0.5));
    download_->setVisible(c.accessory == A::download);
    download_->setEnabled(c.actionEnabled);
    retry_->setVisible(c.accessory == A::retry);
    retry_->setEnabled(c.actionEnabled);
    cancel_->setVisible(c.accessory == A::cancel);
    spinner_->setVisible(c.accessory == A::spinner);
    remove_->setVisible(c.accessory == A::remove);
    // The question needs two controls, so this one accessory value shows both the way back and the
    // red confirmation.
    keep_->setVisible(c.accessory == A::confirmRemoval);
    confirm_->setVisible(c.accessory == A::confirmRemoval);
    accessory_->setVisible(c.accessory != A::none);
}

}  // namespace tekstush

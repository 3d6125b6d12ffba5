/*
 * Builds the settings rows in which the user picks what a trackpad gesture does and edits the
 * details. GestureActionRows keeps no copy of the action: refresh reads it through the binding,
 * then updates the icon, the subtitle, the picker and the detail widget under them. A choice in
 * the picker or an edit in the detail writes a changed action back through the same binding.
 * GestureCommandRow is the detail for a shell command; it saves each edit at once, and a test run
 * reports back through the main queue into its status line.
 */
#include "UI/Settings/GestureActionRows.h"

#include "UI/Kit/SymbolIcon.h"
#include "UI/Settings/HotKeyRecorderView.h"
#include "UI/Settings/SettingsForm.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace tekstush {

namespace {

// Equals the icon's width of 20 plus the spacing of 10 beside it, so the detail starts under the
// title's left edge. Change it together with those two in the GestureActionRows constructor.
constexpr int indent = 30;

QLabel* captionLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // By default QLabel guesses the format, and a text that looks like markup would be rendered
    // instead of shown as it is.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    // Scales from the inherited size, so 10 points become 8.5. The font must be sized in points,
    // since pointSizeF() is -1 for one sized in pixels.
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, secondaryTextColor(p));
    label->setPalette(p);
    return label;
}

// Copies the UTF-16 units by their count rather than up to a terminator, so null characters inside
// survive and the result does not depend on the QString's lifetime.
std::u16string text(const QString& string) {
    return {reinterpret_cast<const char16_t*>(string.utf16()), std::size_t(string.size())};
}

// Draws the symbol into a 32 by 32 pixmap with 2 pixels free on each side (2 + 28 + 2). The
// transparent fill is required because a new pixmap's contents are undefined.
QIcon symbolIcon(std::string_view symbol, const QColor& color) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    drawSymbol(painter, symbol, QRectF(2, 2, 28, 28), color);
    return QIcon(pixmap);
}

}  // namespace

// Both get and set must be callable, as neither is checked and get is called during construction.
// The runner may be null: the row still edits the script, but the button stays disabled.
GestureCommandRow::GestureCommandRow(std::function<std::u16string()> get,
                                     std::function<void(const std::u16string&)> set,
                                     std::shared_ptr<const CustomActionRunner> runner,
                                     std::shared_ptr<TaskQueue> mainQueue, QWidget* parent)
    : QWidget(parent),
      get_(std::move(get)),
      set_(std::move(set)),
      runner_(std::move(runner)),
      mainQueue_(std::move(mainQueue)) {
    setObjectName("gestureCommand");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(indent, 0, 0, 0);
    column->setSpacing(6);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    field_ = new QPlainTextEdit(this);
    field_->setObjectName("gestureScript");
    field_->setAccessibleName(QStringLiteral("Команда"));
    field_->setPlaceholderText(QStringLiteral("xdg-open https://ya.ru"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(13);
    field_->setFont(mono);
    // Tab moves on to the next control instead of putting a tab character into the command.
    field_->setTabChangesFocus(true);
    // Loaded before textChanged is connected, so opening the row does not write the script back.
    field_->setPlainText(qstring(get_()));
    // From one line up to five as the command grows.
    const auto fit = [this] {
        // A QPlainTextEdit's document reports its height in lines, not pixels. With a line spacing
        // of 17, three lines give 3 * 17 + 12 = 63 pixels, and eight lines are held at five, 97
        // pixels, with the rest reached by scrolling.
        const int lines = std::clamp(int(field_->document()->size().height()), 1, 5);
        field_->setFixedHeight(lines * field_->fontMetrics().lineSpacing() + 12);
    };
    fit();
    connect(field_, &QPlainTextEdit::textChanged, this, [this, fit] {
        fit();
        // Saved before showStatus, which reads the script back through get_ to decide whether the
        // button is enabled. The last result is dropped because it belongs to the text before the
        // edit.
        set_(text(field_->toPlainText()));
        result_.reset();
        showStatus();
    });
    line->addWidget(field_, 1);
    auto* spinner = new QProgressBar(this);
    // An empty range turns the progress bar into a busy indicator, as a command has no measurable
    // progress.
    spinner->setRange(0, 0);
    spinner->setFixedSize(40, 8);
    spinner->setTextVisible(false);
    spinner_ = spinner;
    spinner_->setVisible(false);
    line->addWidget(spinner_, 0, Qt::AlignVCenter);
    run_ = new QPushButton(QStringLiteral("Выполнить"), this);
    run_->setObjectName("gestureRun");
    run_->setToolTip(QStringLiteral("Выполнить команду сейчас, чтобы проверить её"));
    connect(run_, &QPushButton::clicked, this, [this] { run(); });
    line->addWidget(run_, 0, Qt::AlignTop);
    column->addLayout(line);
    status_ = captionLabel(QString(), this);
    status_->setObjectName("gestureStatus");
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(status_);
    // Comes last because it touches the spinner, the button and the status label, which all have
    // to exist by now.
    showStatus();
}

void GestureCommandRow::refresh() {
    const QString stored = qstring(get_());
    // Text that already matches is left alone, since setPlainText would reset the cursor and the
    // undo history.
    if (field_->toPlainText() != stored && !field_->hasFocus()) {
        // Without the blocker textChanged would send the stored script back through set_ and
        // discard the result of the last run.
        const QSignalBlocker quiet(field_);
        field_->setPlainText(stored);
    }
    showStatus();
}

// Runs the stored script, not the field's text; the two agree after an edit because each one is
// saved at once. The guards repeat the button's conditions since this method is public and can be
// called without the button.
void GestureCommandRow::run() {
    if (isRunning_ || !runner_ || !GestureAction::canRun(get_())) return;
    isRunning_ = true;
    result_.reset();
    showStatus();
    // The command runs to its end even when the row goes away; only a row still there shows the result.
    runner_->run(get_(), u"", CustomActionRunner::timeout, mainQueue_,
                 [row = QPointer<GestureCommandRow>(this)](CustomActionRunner::Result result) {
                     // The pointer is null once the row is deleted, for example when the user
                     // picks another kind of action during the run and showDetail replaces this
                     // widget.
                     if (!row) return;
                     row->isRunning_ = false;
                     row->result_ = std::move(result);
                     row->showStatus();
                 });
}

// Derives the spinner, the button and the text from isRunning_, result_ and the stored script.
// Call it after changing any of them; calling it again without a change does no harm.
void GestureCommandRow::showStatus() {
    spinner_->setVisible(isRunning_);
    run_->setEnabled(!isRunning_ && runner_ && GestureAction::canRun(get_()));
    const auto status = GestureAction::commandStatus(result_);
    // With no runner to ask, the hint names zsh.
    const QString shell = !runner_ || runner_->runsInZsh()
                              ? QStringLiteral("Команда zsh")
                              : QStringLiteral("Команда /bin/sh (zsh на компьютере не установлен)");
    status_->setText(status
                         ? qstring(status->text)
                         : shell + QStringLiteral(" из домашней папки: xdg-open …, notify-send «Текст», "
                                                  "xdotool … Её вывод никуда не попадает, дольше минуты я её не жду"));
    QPalette p = status_->palette();
    // Set on each call, so the orange of an error goes away with the next status. The normal
    // colour is derived from the row's palette, because the label's own WindowText is the one
    // overwritten here.
    p.setColor(QPalette::WindowText, status && status->isError ? QColor(255, 149, 0) : secondaryTextColor(palette()));
    status_->setPalette(p);
}

// The note may be an empty function, but the binding's get must be callable, as refresh runs
// before the constructor returns.
GestureActionRows::GestureActionRows(std::string_view symbol, const QString& title,
                                     std::function<std::optional<std::u16string>()> note, bool allowsCycler,
                                     Binding action, const SettingsPageContext& context, QWidget* parent)
    : QWidget(parent),
      symbol_(symbol),
      note_(std::move(note)),
      allowsCycler_(allowsCycler),
      action_(std::move(action)),
      context_(context) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* line = new QHBoxLayout;
    line->setSpacing(10);
    // The holder keeps its 20 by 20 place in the line while refresh deletes the icon inside it and
    // puts in another.
    iconHolder_ = new QWidget(this);
    iconHolder_->setFixedSize(20, 20);
    new QHBoxLayout(iconHolder_);
    iconHolder_->layout()->setContentsMargins(0, 0, 0, 0);
    line->addWidget(iconHolder_, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel = new QLabel(title, this);
    titleLabel->setWordWrap(true);
    texts->addWidget(titleLabel);
    subtitle_ = captionLabel(QString(), this);
    subtitle_->setObjectName("gestureSubtitle");
    texts->addWidget(subtitle_);
    line->addLayout(texts, 1);
    picker_ = new QComboBox(this);
    picker_->setObjectName("gesturePicker");
    picker_->setAccessibleName(title);
    picker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The activated signal comes only from the user's choice, not from setCurrentIndex, so
    // fillPicker cannot lead back into choose.
    connect(picker_, &QComboBox::activated, this, [this](int index) { choose(index); });
    line->addWidget(picker_, 0, Qt::AlignVCenter);
    column->addLayout(line);
    detailBox_ = new QVBoxLayout;
    detailBox_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(detailBox_);
    // The detail editors write through the binding without calling refresh themselves, so the icon
    // and the subtitle depend on this to keep up with them. It is set up after the widgets that
    // refresh uses.
    follow(this, context_.mainQueue, action_.track, [this] { refresh(); });
    refresh();
}

// Brings the picker in line with the action. The items are rebuilt only when the number of menu
// entries changes or the box is empty; otherwise only the selected row is updated.
void GestureActionRows::fillPicker() {
    const TrackpadAction action = action_.get();
    const auto entries = GestureAction::menu(allowsCycler_, action);
    const bool same = entries.size() == entries_.size();
    entries_ = entries;
    // Filling the box and selecting a row here are not the user's doing, so the box emits nothing
    // for them.
    const QSignalBlocker quiet(picker_);
    if (!same || picker_->count() == 0) {
        picker_->clear();
        const QColor ink = palette().color(QPalette::Text);
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const auto& entry = entries_[i];
            if (entry.role == GestureAction::MenuEntry::Role::section) {
                picker_->insertSeparator(picker_->count());
                picker_->addItem(qstring(entry.title));
                // A header, not a choice.
                auto* model = static_cast<QStandardItemModel*>(picker_->model());
                // The cast above relies on the model QComboBox creates for itself; giving picker_
                // another kind of model would break it.
                QStandardItem* item = model->item(picker_->count() - 1);
                item->setFlags(Qt::NoItemFlags);
                QFont bold = picker_->font();
                bold.setBold(true);
                item->setFont(bold);
            } else if (entry.symbol.empty()) {
                picker_->addItem(qstring(entry.title));
            } else {
                picker_->addItem(symbolIcon(entry.symbol, ink), qstring(entry.title));
            }
            // Rows and entries do not line up, because a separator takes a row of its own. For an
            // item, a section and an item, the rows are item 0, separator, header 1, item 2, so
            // each row but the separator stores its index into entries_.
            picker_->setItemData(picker_->count() - 1, int(i));
        }
        // The open list as wide as its longest entry: a list no wider than the box cut the longest ones
        // in the middle.
        QAbstractItemView* list = picker_->view();
        list->setTextElideMode(Qt::ElideNone);
        int widest = 0;
        for (int row = 0; row < picker_->count(); ++row) {
            // Headers carry their own bold font and are wider than the list's font would suggest.
            const QVariant font = picker_->itemData(row, Qt::FontRole);
            const QFontMetrics metrics(font.isValid() ? font.value<QFont>() : list->font());
            const int icon = picker_->itemIcon(row).isNull() ? 0 : picker_->iconSize().width() + 8;
            widest = std::max(widest, metrics.horizontalAdvance(picker_->itemText(row)) + icon);
        }
        // A text of 200 pixels with a 16 pixel icon counts as 200 + 16 + 8 = 224; with a frame of
        // 1 the list gets at least 224 + 2 + 32 = 258.
        list->setMinimumWidth(widest + 2 * list->frameWidth() + 32);
    }
    const GestureAction::Choice current = GestureAction::choice(action);
    for (int row = 0; row < picker_->count(); ++row) {
        const QVariant index = picker_->itemData(row);
        // Separators hold no index.
        if (!index.isValid()) continue;
        const auto& entry = entries_[std::size_t(index.toInt())];
        if (entry.role == GestureAction::MenuEntry::Role::item && entry.choice == current) {
            picker_->setCurrentIndex(row);
            break;
        }
    }
}

// Takes a row of the box, not an index into entries_; the row's stored data gives that. Separators
// and headers change nothing.
void GestureActionRows::choose(int row) {
    const QVariant index = picker_->itemData(row);
    if (!index.isValid()) return;
    const auto& entry = entries_[std::size_t(index.toInt())];
    if (entry.role != GestureAction::MenuEntry::Role::item) return;
    // The entry is a reference into entries_, which refresh replaces through fillPicker, so it
    // must not be read after this call.
    action_.set(GestureAction::choosing(action_.get(), entry.choice));
    refresh();
}

void GestureActionRows::refresh() {
    const TrackpadAction action = action_.get();
    const bool assigned = GestureAction::isAssigned(action, allowsCycler_);
    // The icon is replaced only when its colour has to change. The test for a missing icon covers
    // the first call, when an unassigned gesture already equals the initial assignedLook_.
    if (!icon_ || assigned != assignedLook_) {
        delete icon_;
        icon_ = new SettingsIcon(symbol_, assigned ? SettingsColor::teal : SettingsColor::gray, 20, iconHolder_);
        iconHolder_->layout()->addWidget(icon_);
        assignedLook_ = assigned;
    }
    const auto subtitle = GestureAction::subtitle(action, note_ ? note_() : std::nullopt, allowsCycler_);
    subtitle_->setVisible(subtitle.has_value());
    subtitle_->setText(subtitle ? qstring(*subtitle) : QString());
    fillPicker();
    showDetail(action.kind);
}

// Keeps the detail widget as long as the kind stays the same, because each edit can lead back here
// and a new widget would lose the focus, the cursor or a recording in progress. detailKind_ starts
// empty, so the first call goes on to build whatever the kind needs.
void GestureActionRows::showDetail(TrackpadAction::Kind kind) {
    using K = TrackpadAction::Kind;
    if (detailKind_ == kind) {
        // The detail can also be null, a label or the recorder's container, and the cast then
        // gives null.
        if (auto* command = dynamic_cast<GestureCommandRow*>(detail_)) command->refresh();
        return;
    }
    detailKind_ = kind;
    // Deleting a recorder while it records also ends the recording, through the destructor of
    // HotKeyRecorderView.
    delete detail_;
    detail_ = nullptr;
    if (kind == K::shortcut) {
        detail_ = new QWidget(this);
        detail_->setObjectName("shortcut");
        auto* line = new QHBoxLayout(detail_);
        line->setContentsMargins(indent, 0, 0, 0);
        line->setSpacing(16);
        line->addWidget(
            captionLabel(QStringLiteral("Щёлкните поле и нажмите любую клавишу, даже Esc или Backspace, или "
                                        "сочетание — подойдёт и системное, например Ctrl+Alt+→ — соседний "
                                        "рабочий стол. Чтобы отменить запись, щёлкните поле ещё раз"),
                         detail_),
            1);
        // The callbacks below capture this copy by value, so they hold no pointer to the row.
        auto binding = action_;
        auto recorder = std::make_unique<HotKeyRecorder>(
            HotKeyRecorder::Binding{.get = [binding] { return binding.get().shortcut; },
                                    .set =
                                        [binding](const std::optional<HotKey>& key) {
                                            // Reads the action afresh and changes one field of it,
                                            // so the rest of the action is stored as it is now,
                                            // not as it was when the recorder was built.
                                            TrackpadAction changed = binding.get();
                                            changed.shortcut = key;
                                            binding.set(changed);
                                        }},
            context_.actions.setHotKeysPaused, HotKeyRecordingPurpose::keystroke, context_.keyboardLayout,
            context_.recorderSlot);
        auto* view = new HotKeyRecorderView(std::move(recorder), context_.keyCode, context_.windows, detail_);
        view->setObjectName("gestureRecorder");
        line->addWidget(view, 0, Qt::AlignVCenter);
    } else if (kind == K::shell) {
        auto binding = action_;
        detail_ = new GestureCommandRow([binding] { return binding.get().script; },
                                        [binding](const std::u16string& script) {
                                            // As with the shortcut, only the script is replaced in
                                            // the current action.
                                            TrackpadAction changed = binding.get();
                                            changed.script = script;
                                            binding.set(changed);
                                        },
                                        context_.commands, context_.mainQueue, this);
    } else if (kind == K::cycler) {
        detail_ = captionLabel(QStringLiteral("Нажмите и, не отпуская трекпад, ведите пальцем: вниз — записи, вправо "
                                              "и влево — история и коллекции. Отпустили — вставилось, Esc — отмена. "
                                              "Просто щелчок вставит последнее"),
                               this);
        detail_->setObjectName("cycler");
        // The label is the whole detail, with no layout around it, so its own margins provide the
        // indent.
        detail_->setContentsMargins(indent, 0, 0, 0);
    }
    // A kind with no branch above has no detail, and nothing shows under the row.
    if (detail_) detailBox_->addWidget(detail_);
}

}  // namespace tekstush

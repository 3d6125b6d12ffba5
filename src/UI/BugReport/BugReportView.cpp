/*
 * Shows the bug-report model as widgets: a form while a report is being written, and a
 * confirmation once the phase is "sent". Data runs in a loop. An edit or a switch changes the
 * model's draft, follow() notices the change, and sync() writes the model back into the widgets.
 * The root view watches only the phase and swaps the two views; the form watches the draft as
 * well. Both call sync() once before they start to follow, so the widgets are right from the
 * start. The confirmation follows nothing and is built once from the delivery it is given.
 */
#include "UI/BugReport/BugReportView.h"

#include "Core/BugReport/BugReportFormTexts.h"
#include "Core/Foundation/Text.h"
#include "Platform/FileOpener.h"
#include "UI/Kit/LinkButton.h"
#include "UI/Settings/SettingsForm.h"
#include "UI/Settings/SettingsPages.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

namespace tekstush {

namespace {

// Needs a font sized in points. One sized in pixels, like the heading's, reports a point size of
// -1 and would scale to nonsense. At 0.92 a 10 pt font becomes 9.2 pt.
QFont scaled(QFont font, double factor) {
    font.setPointSizeF(font.pointSizeF() * factor);
    return font;
}

QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    // A size in pixels, so the heading does not grow or shrink with the application's font.
    font.setPixelSize(22);
    font.setBold(true);
    label->setFont(font);
    label->setAccessibleName(text);
    return label;
}

QLabel* centredText(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Some of these texts carry a host or a folder path; as plain text, characters such as < in
    // them are shown and not read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    setTextColor(label, secondaryTextColor(label->palette()));
    return label;
}

QFont monospaced(QWidget* widget) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Scales the fixed-width font from the widget's own size in the ratio 11 to 13: beside 13 pt
    // text it is 11 pt.
    font.setPointSizeF(widget->font().pointSizeF() * 11.0 / 13.0);
    return font;
}

// A failure text shown whole up to two lines, broken where the width allows; a longer one ends in an
// ellipsis on the second.
class TwoLineLabel final : public QLabel {
public:
    explicit TwoLineLabel(QWidget* parent) : QLabel(parent) {
        setTextFormat(Qt::PlainText);
        // Ignoring the width hint lets the layout decide the width, so a long failure text cannot
        // push the window wider.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    // The whole text is kept apart from the label's own, which holds only the fitted lines. Change
    // the text through here: a plain setText would be overwritten from full_ at the next resize.
    void setFullText(const QString& text) {
        full_ = text;
        setToolTip(text);
        fit();
    }
    // Without word wrap a QLabel asks for the width of its longest line; 40 lets the label shrink
    // below that. The height still comes from the one or two lines set now.
    QSize minimumSizeHint() const override { return {40, QLabel::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        fit();
    }

private:
    // Lays the full text out at the present width, keeps at most two lines and joins them with a
    // line break. It starts from full_ each time, so a wider label gets back words that a narrow
    // one had cut. The floor of 40 covers calls made before the layout has given the label a
    // width.
    void fit() {
        const int width = std::max(contentsRect().width(), 40);
        QTextLayout layout(full_, font());
        layout.beginLayout();
        QStringList lines;
        // consumed is the index just past the last line laid out, secondStart where the second
        // begins. With 100 characters and lines of 40, the second starts at 40 and consumed ends
        // at 80. As 80 is less than 100, everything from 40 on is elided into the second line.
        // simplified() there also turns line breaks in the rest into spaces, which would otherwise
        // add a third line.
        int secondStart = 0, consumed = 0;
        for (int i = 0; i < 2; ++i) {
            QTextLine line = layout.createLine();
            // A text that fits on one line has nothing left for a second, and the loop ends with a
            // single entry.
            if (!line.isValid()) break;
            line.setLineWidth(width);
            if (i == 1) secondStart = line.textStart();
            consumed = line.textStart() + line.textLength();
            lines << full_.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        // More than two lines: the second runs to the end and is cut there.
        if (lines.size() == 2 && consumed < full_.size())
            lines.back() = fontMetrics().elidedText(full_.mid(secondStart).simplified(), Qt::ElideRight, width);
        const QString shown = lines.join(QChar(u'\n'));
        // Setting a text makes the label ask for a new layout, which can resize it and come back
        // here; skipping an equal text ends that circle.
        if (shown != text()) setText(shown);
    }
    QString full_;
};

}  // namespace

// ---- the description editor ----

DetailsEditor::DetailsEditor(QWidget* parent) : QFrame(parent), editor_(new QPlainTextEdit(this)) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(3, 5, 3, 5);
    editor_->setFrameShape(QFrame::NoFrame);
    // Both the editor and its viewport must leave their background unpainted, or they would cover
    // the rounded field that paintEvent draws beneath them.
    editor_->viewport()->setAutoFillBackground(false);
    editor_->setAutoFillBackground(false);
    // Tab moves on to the next control, so the keyboard can leave the field; in return a tab
    // character cannot be typed.
    editor_->setTabChangesFocus(true);
    editor_->setPlaceholderText(QStringLiteral("Если ошибка повторяется — как её повторить."));
    editor_->document()->setDocumentMargin(1);
    QPalette palette = editor_->palette();
    palette.setColor(QPalette::PlaceholderText, tertiaryTextColor(palette));
    editor_->setPalette(palette);
    box->addWidget(editor_);
    setMinimumHeight(150);
}

void DetailsEditor::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is 1 wide and centred on the path. Moved in by 0.5, the line covers the outermost
    // pixel exactly; on the bare edge half of it would be clipped.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 6, 6);
    painter.fillPath(path, palette().color(QPalette::Base));
    QColor line = palette().color(QPalette::WindowText);
    // The focus is asked of the inner editor, as that is what the user types in; the border is
    // then drawn at 0.45 instead of 0.18.
    line.setAlphaF(editor_->hasFocus() ? 0.45f : 0.18f);
    painter.setPen(QPen(line, 1));
    painter.drawPath(path);
}

// ---- attachments ----

QWidget* makeAttachmentPreview(const QString& text, QWidget* parent) {
    auto* view = new QPlainTextEdit(parent);
    view->setObjectName(QStringLiteral("attachmentPreview"));
    view->setReadOnly(true);
    // Has to follow setReadOnly, which sets interaction flags of its own; these add selecting with
    // the keyboard.
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    view->setPlainText(text);
    view->setFont(monospaced(view));
    view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view->setFrameShape(QFrame::NoFrame);
    view->document()->setDocumentMargin(12);
    // The popup has no size of its own: togglePreview lets it shrink around this fixed one, so the
    // height must be settled here, from the text.
    view->setFixedSize(440, BugReportFormTexts::previewHeight(text.toStdU16String()));
    return view;
}

AttachmentRow::AttachmentRow(const QString& title, QWidget* parent) : QWidget(parent) {
    auto* accessory = new QWidget;
    auto* line = new QHBoxLayout(accessory);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    show_ = new QPushButton(QStringLiteral("Показать"), accessory);
    show_->setToolTip(QStringLiteral("Посмотреть, что приложится"));
    line->addWidget(show_);
    toggle_ = new SettingsSwitch(title, accessory);
    line->addWidget(toggle_);
    // The subtitle is passed as an empty string and not left out, because its text arrives only
    // later, through setContent.
    row_ = new SettingsRow(title, QString(), std::nullopt, accessory, this);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(row_);
    connect(show_, &QPushButton::clicked, this, [this] { togglePreview(); });
}

QLabel* AttachmentRow::subtitle() const {
    return row_->subtitle();
}

// Runs on each sync of the form, so also on each typed letter; the label is touched only when its
// text differs. An open preview keeps the text it was opened with, since previewText_ is read only
// when a popup is built.
void AttachmentRow::setContent(const QString& subtitle, const QString& preview) {
    if (row_->subtitle() && row_->subtitle()->text() != subtitle) row_->subtitle()->setText(subtitle);
    previewText_ = preview;
}

// Opens the preview, or closes it when one is open. The popup deletes itself on closing, whether
// through this method or by a click outside it, and the QPointer then turns null by itself, so no
// other bookkeeping is needed.
void AttachmentRow::togglePreview() {
    if (preview_) {
        preview_->close();
        return;
    }
    auto* popup = new QFrame(this, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFrameShape(QFrame::StyledPanel);
    auto* box = new QVBoxLayout(popup);
    box->setContentsMargins(1, 1, 1, 1);
    box->addWidget(makeAttachmentPreview(previewText_, popup));
    // The size must be final before the position is worked out, which uses the popup's width and
    // height.
    popup->adjustSize();
    // Beside the button on its trailing side, kept on the button's screen.
    QPoint at = show_->mapToGlobal(QPoint(show_->width() + 6, show_->height() / 2 - popup->height() / 2));
    if (const QScreen* screen = show_->screen()) {
        const QRect area = screen->availableGeometry();
        // Flips to the button's other side when the right edge is passed. With a button 80 wide at
        // x 1700 and a popup 444 wide, the first try is 1786 and would end at 2230; on a screen
        // that ends at 1919 it moves to 1700 - 444 - 6 = 1250.
        if (at.x() + popup->width() > area.right()) at.setX(show_->mapToGlobal(QPoint(0, 0)).x() - popup->width() - 6);
        // For a popup taller than the screen the lower limit would lie above the upper one, which
        // std::clamp does not allow; the inner max makes both the top, and the popup's beginning
        // stays visible.
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - popup->height())));
    }
    popup->move(at);
    preview_ = popup;
    popup->show();
}

// ---- the form ----

BugReportForm::BugReportForm(BugReportViewContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* form = new SettingsForm(this);

    auto* header = new QWidget;
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 8, 0, 8);
    headerColumn->setSpacing(6);
    headerColumn->addWidget(new SettingsIcon("ladybug.fill", SettingsColor::red, 52, header), 0, Qt::AlignHCenter);
    headerColumn->addSpacing(4);
    headerColumn->addWidget(heading(QStringLiteral("Что-то пошло не так?"), header), 0, Qt::AlignHCenter);
    auto* lead =
        centredText(QStringLiteral("Расскажите, что вы делали, чего ждали и что я сделал вместо этого."), header);
    lead->setFont(scaled(lead->font(), 0.92));
    headerColumn->addWidget(lead);
    form->addSection(header);

    auto* what = new SettingsSection(QStringLiteral("Что случилось"), std::nullopt, std::nullopt);
    title_ = new QLineEdit;
    title_->setObjectName(QStringLiteral("bugReportTitle"));
    title_->setPlaceholderText(QStringLiteral("Коротко: что не так"));
    title_->setMinimumWidth(300);
    title_->setAccessibleName(QStringLiteral("Заголовок"));
    what->addRow(new SettingsRow(QStringLiteral("Заголовок"), std::nullopt, std::nullopt, title_));
    auto* description = new QWidget;
    auto* descriptionColumn = new QVBoxLayout(description);
    descriptionColumn->setContentsMargins(0, 0, 0, 0);
    descriptionColumn->setSpacing(6);
    descriptionColumn->addWidget(new QLabel(QStringLiteral("Описание"), description));
    details_ = new DetailsEditor(description);
    details_->editor()->setAccessibleName(QStringLiteral("Описание"));
    descriptionColumn->addWidget(details_);
    what->addRow(description);
    form->addSection(what);

    // The footer tells the user what is left out, but the form filters nothing: the preview shows
    // what draft.settings holds. Whoever changes the collected settings has to keep this text
    // true.
    auto* attach = new SettingsSection(
        QStringLiteral("Приложить"), std::nullopt,
        QStringLiteral("Это поможет разобраться. Заготовки, свои команды, слова-исключения и действия трекпада не "
                       "прикладываются — только их количество."));
    system_ = new AttachmentRow(QStringLiteral("Сведения о системе"));
    source_ = new AttachmentRow(QStringLiteral("Приложение"));
    settings_ = new AttachmentRow(QStringLiteral("Настройки"));
    for (auto* row : {system_, source_, settings_}) attach->addRow(row);
    form->addSection(attach);
    column->addWidget(form, 1);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    setTextColor(divider, tertiaryTextColor(divider->palette()));
    column->addWidget(divider);

    auto* buttons = new QWidget(this);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(20, 14, 20, 14);
    row->setSpacing(8);
    // Groups the failure text with the save link, so that sync can show or hide both at once.
    notice_ = new QWidget(buttons);
    auto* noticeColumn = new QVBoxLayout(notice_);
    noticeColumn->setContentsMargins(0, 0, 0, 0);
    noticeColumn->setSpacing(2);
    auto* noticeLine = new QHBoxLayout;
    noticeLine->setSpacing(6);
    noticeLine->addWidget(symbolImage("exclamationmark.triangle", secondaryTextColor(palette()), 14, notice_), 0,
                          Qt::AlignTop);
    // The member is declared as a plain QLabel because this class is local to the file. sync casts
    // it back without a check, so noticeText_ must stay a TwoLineLabel.
    auto* message = new TwoLineLabel(notice_);
    message->setFont(scaled(message->font(), 0.92));
    setTextColor(message, secondaryTextColor(message->palette()));
    noticeText_ = message;
    noticeLine->addWidget(message, 1);
    noticeColumn->addLayout(noticeLine);
    save_ = new LinkButton(QStringLiteral("Сохранить в файл"), notice_);
    save_->setToolTip(QStringLiteral("Сохранить отчёт файлом, чтобы приложить к письму"));
    save_->setFont(scaled(save_->font(), 0.92));
    noticeColumn->addWidget(save_, 0, Qt::AlignLeft);
    row->addWidget(notice_, 1);
    // Keeps the buttons at the trailing edge while the notice is hidden. When the notice is
    // visible, its stretch of 1 takes the spare width instead.
    row->addStretch(0);
    cancel_ = new QPushButton(QStringLiteral("Отмена"), buttons);
    cancel_->setToolTip(QStringLiteral("Закрыть окно и забыть набранное"));
    cancel_->setAutoDefault(false);
    row->addWidget(cancel_);
    send_ = new QPushButton(buttons);
    send_->setObjectName(QStringLiteral("bugReportSend"));
    send_->setDefault(true);
    row->addWidget(send_);
    column->addWidget(buttons);

    const auto weakModel = std::weak_ptr<BugReportModel>(context_.model);
    // textEdited fires for the user's edits only, not for the setText in sync, so writing the
    // model into the field does not come back as a change.
    connect(title_, &QLineEdit::textEdited, this, [weakModel](const QString& text) {
        if (auto m = weakModel.lock()) m->draft.modify([&](BugReportDraft& d) { d.title = text.toStdU16String(); });
    });
    // textChanged, unlike the title's signal, also fires when sync sets the text. Comparing with
    // the draft first keeps that echo from modifying the model again.
    connect(details_->editor(), &QPlainTextEdit::textChanged, this, [this, weakModel] {
        auto m = weakModel.lock();
        if (!m) return;
        const auto text = details_->editor()->toPlainText().toStdU16String();
        if (text != m->draft.peek().details) m->draft.modify([&](BugReportDraft& d) { d.details = text; });
    });
    // Pairs each row with the draft flag it controls, so one handler serves all three. The member
    // pointer is captured by value, as this array is gone once the constructor returns.
    const std::pair<AttachmentRow*, bool BugReportDraft::*> switches[] = {
        {system_, &BugReportDraft::includesSystem},
        {source_, &BugReportDraft::includesSourceApp},
        {settings_, &BugReportDraft::includesSettings},
    };
    for (const auto& [attachment, flag] : switches) {
        connect(attachment->toggle(), &QAbstractButton::clicked, this, [weakModel, flag = flag](bool on) {
            if (auto m = weakModel.lock()) m->draft.modify([&](BugReportDraft& d) { d.*flag = on; });
        });
    }
    // Nothing is handled here on return: success and failure both arrive as a change of the phase,
    // which sync and the root view pick up.
    connect(send_, &QPushButton::clicked, this, [weakModel] {
        if (auto m = weakModel.lock()) m->send();
    });
    connect(save_, &QPushButton::clicked, this, [weakModel] {
        if (auto m = weakModel.lock()) m->saveToFile();
    });
    connect(cancel_, &QPushButton::clicked, this, [cancel = context_.cancel] {
        if (cancel) cancel();
    });

    sync();
    // The first function only marks what to watch: it reads the draft and the phase with get() and
    // drops the values. sync reads with peek(), so a new model value it depends on has to be added
    // here too.
    follow(
        this, context_.mainQueue,
        [weakModel] {
            if (auto m = weakModel.lock()) {
                (void)m->draft.get();
                (void)m->phase.get();
            }
        },
        [this] { sync(); });
}

void BugReportForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    title_->setFocus();
}

// Writes the whole model state into the widgets, whatever changed. It can run any number of times
// with the same result, and must not alter the model, or it would set itself off again.
void BugReportForm::sync() {
    const auto& model = *context_.model;
    const auto& draft = model.draft.peek();
    const auto& phase = model.phase.peek();
    const auto title = qstring(draft.title);
    // Setting a line edit's text moves the cursor to the end. While the user types, the draft
    // already equals the field, so this leaves the cursor where it is.
    if (title_->text() != title) title_->setText(title);
    const auto details = qstring(draft.details);
    // The same guard matters more here: setPlainText also throws away the undo history.
    if (details_->editor()->toPlainText() != details) details_->editor()->setPlainText(details);

    system_->setContent(qstring(BugReportFormTexts::systemSubtitle(draft.system)), qstring(draft.system.report()));
    // Without a source application the row disappears, though its switch is still kept in step
    // with the draft below.
    source_->setVisible(draft.sourceApp.has_value());
    if (draft.sourceApp) source_->setContent(qstring(draft.sourceApp->summary()), qstring(draft.sourceApp->details()));
    settings_->setContent(qstring(BugReportFormTexts::settingsSubtitle(draft.settings)),
                          qstring(BugReportFormTexts::settingsPreview(draft.settings)));
    // setChecked does not emit clicked, the signal the switches are connected to, so these three
    // lines do not write back to the draft.
    system_->toggle()->setChecked(draft.includesSystem);
    source_->toggle()->setChecked(draft.includesSourceApp);
    settings_->toggle()->setChecked(draft.includesSettings);

    send_->setText(qstring(BugReportFormTexts::sendTitle(model.hasSender())));
    send_->setToolTip(qstring(BugReportFormTexts::sendTooltip(draft.title, model.hasSender())));
    send_->setEnabled(model.canSend());

    auto* message = static_cast<TwoLineLabel*>(noticeText_);
    // A failure comes before the missing address, so its reason is seen in either case. The save
    // link needs both a fallback and a sender: without a sender the main button itself already
    // delivers through the fallback.
    if (phase.kind == BugReportModel::Phase::Kind::failed) {
        message->setFullText(qstring(phase.failure));
        save_->setVisible(model.hasFallback() && model.hasSender());
        notice_->setVisible(true);
    } else if (!model.hasSender()) {
        message->setFullText(qstring(BugReportFormTexts::noAddress(model.addressFault())));
        save_->setVisible(false);
        notice_->setVisible(true);
    } else {
        notice_->setVisible(false);
    }
}

// ---- the confirmation ----

BugReportSentView::BugReportSentView(const BugReportDelivery& delivery, const BugReportViewContext& context,
                                     QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(12);
    column->addStretch(1);
    auto* mark = symbolImage("checkmark.circle.fill", settingsColor(SettingsColor::green), 48, this);
    mark->setAccessibleName({});
    column->addWidget(mark, 0, Qt::AlignHCenter);
    // Made before the branch because both outcomes use it: alone under the thanks, or beside the
    // button that reveals the file.
    auto* done = new QPushButton(QStringLiteral("Готово"), this);
    done->setObjectName(QStringLiteral("bugReportDone"));
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, [close = context.close] {
        if (close) close();
    });
    // Any delivery other than "sent" is shown as a saved file and must therefore carry its path.
    if (delivery.kind == BugReportDelivery::Kind::sent) {
        column->addWidget(heading(QStringLiteral("Отправил!"), this), 0, Qt::AlignHCenter);
        column->addWidget(centredText(QStringLiteral("Спасибо, что помогаете меня чинить: отчёт уже на %1.")
                                          .arg(QString::fromStdString(context.host)),
                                      this));
        column->addSpacing(8);
        column->addWidget(done, 0, Qt::AlignHCenter);
    } else {
        column->addWidget(heading(QStringLiteral("Записал!"), this), 0, Qt::AlignHCenter);
        column->addWidget(centredText(QStringLiteral("Отчёт сохранён в файл — его можно приложить к письму."), this));
        // Only the file name is shown, without its folder; the folder appears in the note below if
        // revealing fails.
        auto* name = new QLabel(QString::fromStdString(delivery.file.filename().string()), this);
        name->setObjectName(QStringLiteral("bugReportFileName"));
        name->setTextFormat(Qt::PlainText);
        name->setFont(monospaced(name));
        name->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setTextColor(name, tertiaryTextColor(name->palette()));
        column->addWidget(name, 0, Qt::AlignHCenter);
        column->addSpacing(8);
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addStretch(1);
        auto* reveal = new QPushButton(QStringLiteral("Показать в файловом менеджере"), this);
        reveal->setObjectName(QStringLiteral("bugReportReveal"));
        // Without a file manager the button would seem to do nothing: the folder is named instead.
        auto* unrevealed = centredText(QStringLiteral("Файловый менеджер не ответил. Отчёт лежит в папке\n%1")
                                           .arg(QString::fromStdString(delivery.file.parent_path().string())),
                                       this);
        unrevealed->setObjectName(QStringLiteral("bugReportRevealFailed"));
        unrevealed->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        unrevealed->hide();
        // The opener and the path are copied into the handler because context and delivery are
        // references that need not outlive the constructor. The note is set on each click, so a
        // later success hides it again. A missing opener counts as a failure.
        connect(reveal, &QPushButton::clicked, this, [files = context.files, file = delivery.file, unrevealed] {
            unrevealed->setVisible(!files || !files->reveal({file}));
        });
        row->addWidget(reveal);
        row->addWidget(done);
        row->addStretch(1);
        column->addLayout(row);
        column->addWidget(unrevealed);
    }
    column->addStretch(1);
}

// ---- the root ----

BugReportView::BugReportView(BugReportViewContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    sync();
    const auto weakModel = std::weak_ptr<BugReportModel>(context_.model);
    follow(
        this, context_.mainQueue,
        [weakModel] {
            if (auto m = weakModel.lock()) (void)m->phase.get();
        },
        [this] { sync(); });
}

// Acts only when the wrong view, or none, is there. Phases other than "sent" share the form, so a
// failed send keeps the same fields, cursor and focus. Deleting a view clears its QPointer, which
// is what the next call tests; on the first call both are null and the form is built.
void BugReportView::sync() {
    const auto& phase = context_.model->phase.peek();
    const bool sent = phase.kind == BugReportModel::Phase::Kind::sent;
    if (sent && !sent_) {
        delete form_.data();
        sent_ = new BugReportSentView(phase.delivery, context_, this);
        layout()->addWidget(sent_);
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        sent_->show();
    } else if (!sent && !form_) {
        delete sent_.data();
        form_ = new BugReportForm(context_, this);
        layout()->addWidget(form_);
        form_->show();
        form_->titleField()->setFocus();
    }
}

}  // namespace tekstush

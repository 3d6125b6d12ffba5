/*
 * Provides the two editing forms of the history window: one for an item's title and text, one for
 * a collection's name and symbol. The model holds the draft values; user edits are written to it,
 * and sync() copies its state back into the widgets, touching a field only when its text differs.
 * Saving and cancelling also go through the model, so neither form stores anything itself. The
 * collection bar draws its symbol grid by hand, and painting, clicks and height must agree on the
 * same geometry.
 */
#include "UI/History/HistoryEditors.h"

#include "Core/Clipboard/ContentKind.h"
#include "Core/Foundation/Text.h"
#include "Core/History/HistoryFormatting.h"
#include "Core/History/ItemVisuals.h"
#include "Core/History/TextStats.h"
#include "UI/History/HistoryVisuals.h"
#include "UI/Kit/GlassStyle.h"
#include "UI/Kit/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace tekstush {

namespace {

QLabel* label(const QFont& font, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setFont(font);
    // Some labels contain names typed by the user. Plain text shows a name such as <b> literally
    // instead of reading it as markup.
    l->setTextFormat(Qt::PlainText);
    return l;
}

// Works on a copy of the widget's palette, so its other colour roles stay as they were.
void tint(QWidget& widget, QPalette::ColorRole role, const QColor& color) {
    QPalette palette = widget.palette();
    palette.setColor(role, color);
    widget.setPalette(palette);
}

// A field drawn on the window's glass without a frame of its own.
void makePlain(QWidget& field) {
    field.setAttribute(Qt::WA_MacShowFocusRect, false);
    field.setStyleSheet(QStringLiteral("background: transparent; border: none;"));
}

// The title is what the menu shows; the token is the literal text put into the item. Both are
// UTF-8 and are converted when the menu is built.
struct Placeholder {
    const char* title;
    const char* token;
};
constexpr Placeholder placeholders[] = {
    {"Дата", "{date}"},
    {"Время", "{time}"},
    {"Дата и время", "{datetime}"},
    {"День недели", "{weekday}"},
    {"Дата в своём формате", "{date:yyyy-MM-dd}"},
    {"Системный буфер", "{clipboard}"},
    {"Выделенный текст", "{selection}"},
    {"Поле для ввода", "{input:Имя}"},
    {"Курсор после вставки", "{cursor}"},
    {"UUID", "{uuid}"},
};

}  // namespace

ItemEditor::ItemEditor(std::shared_ptr<HistoryPanelModel> model, QWidget* parent)
    : QWidget(parent),
      model_(std::move(model)),
      heading_(label(HistoryLook::font(15, QFont::DemiBold), this)),
      subtitle_(label(HistoryLook::font(11), this)),
      placeholders_(new QToolButton(this)),
      title_(new QLineEdit(this)),
      text_(new QPlainTextEdit(this)),
      stats_(label(HistoryLook::font(11), this)),
      cancel_(new GlassButton(QStringLiteral("Отмена"), QStringLiteral("Esc"), false, this)),
      save_(new GlassButton(QStringLiteral("Сохранить"), QStringLiteral("Ctrl+S"), true, this)) {
    const bool dark = HistoryLook::isDark(*this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    titles->addWidget(heading_);
    // Wrapped, not cut: beside the placeholders button a one-line subtitle never had the room.
    subtitle_->setWordWrap(true);
    titles->addWidget(subtitle_);
    tint(*subtitle_, QPalette::WindowText, HistoryLook::secondary(dark));
    header->addLayout(titles, 1);
    placeholders_->setObjectName("placeholders");
    placeholders_->setText(QStringLiteral("Подстановки"));
    placeholders_->setFont(HistoryLook::font(11, QFont::Medium));
    {
        // The pixmap has physical pixels while drawing uses logical ones: at a ratio of 2 it is 28
        // by 28 pixels, yet the symbol is still drawn into 14 by 14. Without the ratio the icon
        // would look blurred on dense screens.
        const qreal ratio = devicePixelRatioF();
        QPixmap braces(QSize(14, 14) * ratio);
        braces.setDevicePixelRatio(ratio);
        braces.fill(Qt::transparent);
        QPainter painter(&braces);
        painter.setRenderHint(QPainter::Antialiasing);
        drawSymbol(painter, "curlybraces", QRectF(0, 0, 14, 14), HistoryLook::primary(dark));
        // Painting has to end before the pixmap is handed to the icon, because a pixmap should not
        // be copied while a painter is active on it.
        painter.end();
        placeholders_->setIcon(QIcon(braces));
        placeholders_->setIconSize(QSize(14, 14));
    }
    placeholders_->setToolTip(QStringLiteral("Дата, буфер, выделение, поля для ввода и место курсора"));
    placeholders_->setPopupMode(QToolButton::InstantPopup);
    placeholders_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Clicking the button must leave the focus in the text field: insert() checks that focus to
    // decide whether the token goes in at the cursor.
    placeholders_->setFocusPolicy(Qt::NoFocus);
    // A button of the window's own kind: a faint rounded fill with a hairline, as the glass buttons below.
    {
        // One base colour at three strengths: 0.06 for the fill, 0.14 for the border and 0.12 for
        // hovered or pressed. The style sheet needs them as text, hence the small formatter below.
        QColor fill = HistoryLook::primary(dark), edge = HistoryLook::primary(dark), hover = HistoryLook::primary(dark);
        fill.setAlphaF(0.06);
        edge.setAlphaF(0.14);
        hover.setAlphaF(0.12);
        const auto rgba = [](const QColor& c) {
            return QStringLiteral("rgba(%1, %2, %3, %4)")
                .arg(c.red())
                .arg(c.green())
                .arg(c.blue())
                .arg(QString::number(c.alphaF(), 'f', 2));
        };
        placeholders_->setStyleSheet(
            QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: 6px; padding: 3px 8px; }"
                           "QToolButton:hover, QToolButton:pressed { background: %3; }"
                           "QToolButton::menu-indicator { image: none; width: 0; }")
                .arg(rgba(fill), rgba(edge), rgba(hover)));
    }
    auto* menu = new QMenu(placeholders_);
    for (const auto& p : placeholders) {
        const QString token = QString::fromUtf8(p.token);
        // The token is captured by value, as the string belongs to a single pass of the loop. The
        // entry shows the title and the token together, so the user learns what will appear in the
        // text.
        connect(menu->addAction(QString::fromUtf8(p.title) + QStringLiteral("   ") + token), &QAction::triggered, this,
                [this, token] { insert(token); });
    }
    menu->addSeparator();
    // A disabled entry serves as a note at the foot of the menu and cannot be chosen.
    menu->addAction(QStringLiteral("Раскрываются при вставке записи, созданной или изменённой вручную"))
        ->setEnabled(false);
    placeholders_->setMenu(menu);
    header->addWidget(placeholders_, 0, Qt::AlignTop);
    column->addLayout(header);

    auto* titleCard = new Card(10);
    titleCard->setFixedHeight(32);
    auto* titleRow = new QHBoxLayout(titleCard);
    titleRow->setContentsMargins(12, 0, 12, 0);
    title_->setPlaceholderText(QStringLiteral("Название (необязательно)"));
    title_->setFont(HistoryLook::font(13, QFont::Medium));
    makePlain(*title_);
    titleRow->addWidget(title_);
    column->addWidget(titleCard);

    auto* textCard = new Card(14);
    auto* textRow = new QVBoxLayout(textCard);
    textRow->setContentsMargins(8, 8, 8, 8);
    text_->setFrameShape(QFrame::NoFrame);
    makePlain(*text_);
    // The viewport paints its own background, separately from the field around it; left on, it
    // would cover the card.
    text_->viewport()->setAutoFillBackground(false);
    textRow->addWidget(text_);
    column->addWidget(textCard, 1);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    tint(*stats_, QPalette::WindowText, HistoryLook::secondary(dark));
    footer->addWidget(stats_, 1);
    footer->addWidget(cancel_);
    footer->addWidget(save_);
    column->addLayout(footer);

    // textEdited reports the user's typing only, so the title needs no guard against what sync()
    // writes.
    connect(title_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_->editorTitle.set(text.toStdU16String()); });
    // QPlainTextEdit has no signal for user edits alone: textChanged also fires when sync()
    // replaces the text. The flag keeps that from being written back to the model. Tokens inserted
    // at the cursor reach the model through this connection too.
    connect(text_, &QPlainTextEdit::textChanged, this, [this] {
        if (!syncing_) model_->editorText.set(text_->toPlainText().toStdU16String());
    });
    // Cancelling just clears the model's editor state; the draft is not committed.
    connect(cancel_, &QAbstractButton::clicked, this, [this] { model_->editor.set(std::nullopt); });
    connect(save_, &QAbstractButton::clicked, this, [this] { model_->commitEditor(); });
    // Fills the fields from the model before the form is first seen, then puts the cursor in the
    // text, not in the optional title.
    sync();
    text_->setFocus(Qt::OtherFocusReason);
}

QString ItemEditor::heading() const {
    return heading_->text();
}

QString ItemEditor::subtitle() const {
    return subtitle_->text();
}

QString ItemEditor::statistics() const {
    return stats_->text();
}

// Copies the model's draft into the form and refreshes what follows from the text: the font, the
// statistics and the save button. Without an open editor it returns at once and leaves the widgets
// as they are.
void ItemEditor::sync() {
    const auto& editor = model_->editor.get();
    if (!editor) return;
    syncing_ = true;
    // An item means an existing entry is being changed. Otherwise the entry is new, and the
    // subtitle tells where it will go: into the named collection, or to the top of the history
    // when there is none.
    if (editor->item) {
        heading_->setText(QStringLiteral("Изменить запись"));
        subtitle_->setText(QStringLiteral("Позиция записи в истории не изменится"));
    } else {
        heading_->setText(QStringLiteral("Новая запись"));
        subtitle_->setText(editor->collection
                               ? QStringLiteral("Попадёт в коллекцию «%1» и будет храниться всегда")
                                     .arg(HistoryLook::toQString(*editor->collection))
                               : QStringLiteral("Встанет первой в истории — её вставит горячая клавиша"));
    }
    const auto& text = model_->editorText.get();
    // After each keystroke the model already holds the same text, so nothing is replaced. Calling
    // setPlainText() regardless would reset the cursor and the undo history while the user types.
    if (text_->toPlainText().toStdU16String() != text) text_->setPlainText(HistoryLook::toQString(text));
    const auto& title = model_->editorTitle.get();
    if (title_->text().toStdU16String() != title) title_->setText(HistoryLook::toQString(title));
    // Stays empty for a new entry, and also when the edited item can no longer be found in the
    // model; the kind is then detected without a source.
    std::optional<std::string> bundle;
    if (editor->item)
        if (const auto* item = model_->item(*editor->item)) bundle = item->sourceBundleID;
    // Judged again on each sync, so the font can change while the user types, as soon as the text
    // starts or stops looking like code.
    const bool code = detectContentKind(text, bundle) == ClipContentKind::code;
    text_->setFont(HistoryLook::font(13, QFont::Normal, code));
    const auto stats = TextStats::of(text);
    stats_->setText(HistoryLook::toQString(HistoryFormatting::characters(stats.characters) + u" · " +
                                           HistoryFormatting::lines(stats.lines)));
    // Text that is blank cannot be saved, even if a title has been entered.
    save_->setEnabled(!isBlank(text));
    syncing_ = false;
}

// With the focus in the text the token goes in at the cursor. Otherwise it is appended to the
// model's text: "a " and "{date}" become "a {date}", and the field shows it at the next sync().
void ItemEditor::insert(const QString& token) {
    if (text_->hasFocus()) {
        text_->insertPlainText(token);  // at the selection, replacing it
        return;
    }
    model_->editorText.set(model_->editorText.peek() + token.toStdU16String());
}

CollectionEditorBar::CollectionEditorBar(std::shared_ptr<HistoryPanelModel> model, QWidget* parent)
    : QWidget(parent),
      model_(std::move(model)),
      name_(new QLineEdit(this)),
      cancel_(new GlassButton(QStringLiteral("Отмена"), {}, false, this)),
      confirm_(new GlassButton(QStringLiteral("Создать"), {}, true, this)) {
    name_->setFont(HistoryLook::font(13));
    makePlain(*name_);
    cancel_->setMinimumHeight(24);
    confirm_->setMinimumHeight(24);
    connect(name_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_->promptText.set(text.toStdU16String()); });
    connect(name_, &QLineEdit::returnPressed, this, [this] { model_->commitPrompt(); });
    connect(cancel_, &QAbstractButton::clicked, this, [this] { model_->prompt.set(std::nullopt); });
    connect(confirm_, &QAbstractButton::clicked, this, [this] { model_->commitPrompt(); });
    // Hidden until a prompt is set; sync() then shows the bar.
    hide();
}

// Of the width, 28 is the space outside the card and 20 the padding inside it. Since n cells need
// only n - 1 gaps, one gap is added before dividing. With cells of 28 and gaps of 4, for example,
// a width of 400 leaves 352, and 356 / 32 gives 11 columns. A very narrow bar still gets one,
// which avoids dividing by zero elsewhere.
int CollectionEditorBar::columns() const {
    const int inner = width() - 28 - 20;
    return std::max(1, (inner + gap) / (cell + gap));
}

// Tells how much height the bar needs at a width it may not have yet, so the columns are worked
// out from the argument by the same formula as in columns(). Without a prompt it needs none.
int CollectionEditorBar::heightFor(int width) const {
    if (!model_->prompt.peek()) return 0;
    const int inner = width - 28 - 20;
    const int cols = std::max(1, (inner + gap) / (cell + gap));
    // Rounds up so that a partly filled last row counts: 25 symbols in 11 columns give 35 / 11 = 3
    // rows.
    const int rows = static_cast<int>((CollectionIcon::symbols.size() + cols - 1) / cols);
    // From top to bottom: padding, the name row of 28, a space, the grid, padding, and 10 left
    // free below the card, which paintEvent() also subtracts.
    return 10 + 28 + 10 + rows * cell + (rows - 1) * gap + 10 + 10;
}

// Cells fill row by row. With 11 columns, index 12 lands in column 1 of row 1. Painting and mouse
// handling both use this rectangle, so a click hits the symbol that is drawn there.
QRect CollectionEditorBar::cellRect(std::size_t index) const {
    const int cols = columns();
    const int col = static_cast<int>(index) % cols, row = static_cast<int>(index) / cols;
    return {14 + 10 + col * (cell + gap), 10 + 28 + 10 + row * (cell + gap), cell, cell};
}

void CollectionEditorBar::sync() {
    const auto& prompt = model_->prompt.get();
    (void)model_->promptIcon.get();
    if (!prompt) {
        hide();
        return;
    }
    syncing_ = true;
    const bool editing = prompt->editedCollection.has_value();
    name_->setPlaceholderText(editing ? QStringLiteral("Название коллекции") : QStringLiteral("Новая коллекция"));
    confirm_->setText(editing ? QStringLiteral("Сохранить") : QStringLiteral("Создать"));
    const auto& text = model_->promptText.get();
    if (name_->text().toStdU16String() != text) name_->setText(HistoryLook::toQString(text));
    confirm_->setEnabled(!isBlank(text));
    syncing_ = false;
    // The focus moves to the name only when the bar appears. Later syncs, such as those after a
    // keystroke or a newly picked symbol, leave it where the user put it.
    if (isHidden()) {
        show();
        name_->setFocus(Qt::OtherFocusReason);
    }
    // The confirm button's caption may just have changed, and with it the button's width, so the
    // row is placed again; the repaint then shows the current symbol.
    layOut();
    update();
}

void CollectionEditorBar::resizeEvent(QResizeEvent*) {
    layOut();
}

// Places the row from the right: confirm, then cancel, and the name takes what is left. At a width
// of 400 with buttons of 80 and 70, confirm starts at 296, cancel at 218, and the name runs from
// 60 to 210, with gaps of 8 between them.
void CollectionEditorBar::layOut() {
    const int left = 14 + 10, top = 10, right = width() - 14 - 10;
    const int confirmWidth = confirm_->sizeHint().width(), cancelWidth = cancel_->sizeHint().width();
    confirm_->setGeometry(right - confirmWidth, top + 2, confirmWidth, 24);
    cancel_->setGeometry(right - confirmWidth - 8 - cancelWidth, top + 2, cancelWidth, 24);
    name_->setGeometry(left + 28 + 8, top, right - confirmWidth - cancelWidth - 16 - (left + 36), 28);
}

void CollectionEditorBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = HistoryLook::isDark(*this);
    Glass::paintCard(painter, QRectF(14, 0, width() - 28, height() - 10), 14, dark);
    const QColor ground = dark ? QColor::fromRgbF(1, 1, 1, 0.12) : QColor::fromRgbF(0, 0, 0, 0.07);
    const auto& icon = model_->promptIcon.peek();
    // The badge previews the chosen symbol. It spans 24 to 52, just before the name field that
    // layOut() places at 60.
    const QRectF badge(14 + 10, 10, 28, 28);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ground);
    painter.drawRoundedRect(badge, 7, 7);
    drawSymbol(painter, icon, badge.adjusted(7, 7, -7, -7), HistoryLook::primary(dark));
    for (std::size_t i = 0; i < CollectionIcon::symbols.size(); ++i) {
        const QRectF r = cellRect(i);
        const bool selected = CollectionIcon::symbols[i] == icon;
        if (selected) {
            painter.setBrush(ground);
            painter.drawRoundedRect(r, 7, 7);
        }
        drawSymbol(painter, CollectionIcon::symbols[i], r.adjusted(7, 7, -7, -7),
                   selected ? HistoryLook::primary(dark) : HistoryLook::secondary(dark));
    }
}

// Picks the symbol under the pointer and stores it in the model, where it waits for the prompt to
// be committed. Clicks in the gaps or beside the grid change nothing.
void CollectionEditorBar::mousePressEvent(QMouseEvent* event) {
    for (std::size_t i = 0; i < CollectionIcon::symbols.size(); ++i)
        if (cellRect(i).contains(event->position().toPoint())) {
            model_->promptIcon.set(std::string(CollectionIcon::symbols[i]));
            update();
            return;
        }
}

}  // namespace tekstush

/*
 * Builds the parts that several settings pages have in common and keeps them in step with the
 * preferences. The helpers that react to changes register with follow(), giving it one callback
 * that reads the watched values and another that applies them. Two strategies exist: rebuilt()
 * destroys and remakes its widget, while shownWhile() keeps one widget and toggles its visibility.
 * The language-model functions use the live model when the context has one and otherwise fall back
 * to a reported status.
 */
#include "UI/Settings/SettingsControls.h"

#include "Core/SettingsUI/HotKeyRecorder.h"
#include "Core/SettingsUI/TypingPages.h"
#include "UI/Kit/SymbolIcon.h"
#include "UI/Settings/HotKeyRecorderView.h"
#include "UI/Settings/LanguageModelRowView.h"
#include "UI/Settings/SettingsPages.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tekstush {

// The preference is a pointer to a member of AppSettings, so one function serves every hot key of
// that type. The callbacks capture it by value along with the settings pointer and look the
// preference up at each call. The view is returned without a parent, for the caller to place.
HotKeyRecorderView* recorder(HotKeyPreference preference, const SettingsPageContext& context, const char* name) {
    const auto& settings = context.settings;
    auto model = std::make_unique<HotKeyRecorder>(
        HotKeyRecorder::Binding{
            .get = [settings, preference] { return ((*settings).*preference).get(); },
            .set = [settings, preference](const std::optional<HotKey>& key) { ((*settings).*preference).set(key); },
            .holder = [settings, preference](const HotKey& key) { return hotKeyHolder(*settings, key, preference); }},
        context.actions.setHotKeysPaused, HotKeyRecordingPurpose::hotKey, context.keyboardLayout, context.recorderSlot);
    auto* view = new HotKeyRecorderView(std::move(model), context.keyCode, context.windows);
    view->setObjectName(name);
    return view;
}

QWidget* rebuilt(const SettingsPageContext& context, std::function<void()> track, std::function<QWidget*()> make) {
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    // Copies `make`, which runs once now and again on every change, so it must return a fresh
    // widget or null each time and must not hand out one it made before.
    const auto refill = [holder, layout, make] {
        // takeAt only detaches the item from the layout; the widget and the item are separate
        // objects and both have to be deleted.
        while (QLayoutItem* item = layout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        QWidget* made = make();
        if (made) layout->addWidget(made);
        // Hiding the holder when nothing was made also frees its place in the surrounding layout.
        holder->setVisible(made != nullptr);
    };
    refill();
    follow(holder, context.mainQueue, std::move(track), refill);
    return holder;
}

QLabel* captionLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    QFont caption = label->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    label->setFont(caption);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, secondaryTextColor(p));
    label->setPalette(p);
    return label;
}

GrowingTextEdit::GrowingTextEdit(int minimum, int maximum, QWidget* parent)
    : QPlainTextEdit(parent), min_(minimum), max_(maximum) {
    // Tab leaves the field instead of typing a tab character.
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, [this] { fit(); });
    fit();
}

// With a minimum of 2 and a maximum of 6, 1 line gives 2, 4 gives 4 and 9 gives 6. std::clamp
// requires the minimum not to exceed the maximum.
int GrowingTextEdit::visibleLines() const {
    return std::clamp(wrappedLines(), min_, max_);
}

int GrowingTextEdit::wrappedLines() const {
    // The document's size counts a block not laid out yet as one line, however long it wraps: each block is
    // laid out here (asking for its rectangle does it) and its lines counted.
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        (void)document()->documentLayout()->blockBoundingRect(block);
        lines += std::max(block.layout() ? block.layout()->lineCount() : 1, 1);
    }
    return lines;
}

// A new width wraps the text differently, so the lines are counted again after the base class has
// passed the width on to the document. The height that fit() sets can bring another resize here,
// which settles once the count stays the same.
void GrowingTextEdit::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    fit();
}

void GrowingTextEdit::keyPressEvent(QKeyEvent* event) {
    // testFlag lets other modifiers be held along with Alt. Return without Alt goes to the base
    // class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers().testFlag(Qt::AltModifier)) {
        insertPlainText(QStringLiteral("\n"));
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// Runs at construction, on each text change and on each resize. The scroll bar is allowed only
// past the maximum, so a text of exactly that many lines shows none. With 4 lines of 17 pixels, a
// document margin of 4 and content margins of 1, the height is 68 + 8 + 2 + 2 = 80.
void GrowingTextEdit::fit() {
    const int lines = wrappedLines();
    setVerticalScrollBarPolicy(lines > max_ ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    const QMargins margins = contentsMargins();
    const int frame = int(document()->documentMargin() * 2) + margins.top() + margins.bottom() + 2;
    setFixedHeight(visibleLines() * fontMetrics().lineSpacing() + frame);
}

// With a model in the context the row is given the queue to follow it; without one it is a plain
// row whose title is read once, here.
QWidget* languageModelRow(const SettingsPageContext& context, bool explainsPurpose) {
    if (context.languageModel)
        return new LanguageModelRowView(context.languageModel, explainsPurpose, context.mainQueue);
    auto* row = new SettingsRow(qstring(LanguageModelRows::title(languageModelStatus(context))), std::nullopt,
                                std::nullopt, nullptr);
    row->setObjectName("languageModelRow");
    return row;
}

// `shows` serves both as the tracker and as the answer, so it has to read the values it depends on
// with get() for their changes to be noticed.
QWidget* shownWhile(QWidget* content, const SettingsPageContext& context, std::function<bool()> shows) {
    content->setVisible(shows());
    follow(
        content, context.mainQueue, [shows] { (void)shows(); }, [content, shows] { content->setVisible(shows()); });
    return content;
}

// The live model comes first, then the context's callback, and `unavailable` when neither is
// there. The kind is read with get(), so a tracking callback that calls this follows it.
LanguageModelStatus languageModelStatus(const SettingsPageContext& context) {
    if (context.languageModel) return LanguageModelRow::status(context.languageModel->kind().get());
    return context.languageModelStatus ? context.languageModelStatus() : LanguageModelStatus::unavailable;
}

std::optional<std::u16string> languageModelHint(const SettingsPageContext& context) {
    if (context.languageModel) return context.languageModel->unavailableHint(*context.settings);
    return AutocorrectPage::languageModelHint(*context.settings, languageModelStatus(context));
}

// Makes four pixmaps: normal and disabled, each at single and double scale. For size 16 the
// bitmaps are 16 and 32 pixels square, but the device pixel ratio keeps the drawing coordinates at
// 0 to 16 in both. The factor 0.45 is the one SettingsRow::textOpacity gives a disabled row.
QIcon symbolIcon(std::string_view symbol, const QPalette& palette, int size, std::optional<QColor> color) {
    QIcon icon;
    const QColor normal = color.value_or(palette.color(QPalette::ButtonText));
    // A disabled button's symbol fades as a disabled row's texts do; the style's own greying leaves a
    // black outline black.
    QColor faded = normal;
    faded.setAlphaF(normal.alphaF() * 0.45f);
    for (const auto& [mode, tint] : {std::pair{QIcon::Normal, normal}, std::pair{QIcon::Disabled, faded}})
        for (const qreal scale : {1.0, 2.0}) {
            QPixmap pixmap(QSize(size, size) * scale);
            pixmap.setDevicePixelRatio(scale);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            drawSymbol(painter, symbol, QRectF(0, 0, size, size), tint);
            // Painting has to be finished before the icon takes the pixmap; the painter would
            // otherwise stay active on it until the end of the loop body.
            painter.end();
            icon.addPixmap(pixmap, mode);
        }
    return icon;
}

QToolButton* symbolButton(std::string_view symbol, const QString& tooltip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolTip(tooltip);
    // The button has no text, so the tooltip also serves as its name for assistive tools.
    button->setAccessibleName(tooltip);
    button->setIconSize(QSize(16, 16));
    setSymbol(button, symbol);
    return button;
}

// The tint comes from the button's palette at the moment of the call, so a changed palette shows
// only after another call. The symbol's name is kept as a property because the finished icon
// cannot tell it, and the length is passed because a string_view need not end in a zero.
void setSymbol(QToolButton* button, std::string_view symbol) {
    button->setIcon(symbolIcon(symbol, button->palette(), 16));
    button->setProperty("symbol", QString::fromLatin1(symbol.data(), qsizetype(symbol.size())));
}

}  // namespace tekstush

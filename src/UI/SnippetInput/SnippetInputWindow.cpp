/*
 * Shows a form with one text field per template input and passes everything the user does to a
 * controller held only weakly. A reload rebuilds the fields from the model and returns the height
 * they need; show then presents the panel for a numbered request, and hide dismisses it. An event
 * filter on the fields offers key presses to the controller before the field sees them. The
 * request numbers let a loss of the keyboard be reported for the request that had it, even when
 * another has since been shown.
 */
#include "UI/SnippetInput/SnippetInputWindow.h"

#include "UI/Kit/GlassStyle.h"
#include "UI/Kit/ItemBadge.h"
#include "UI/Kit/KeyEvents.h"
#include "UI/Kit/KeyPanel.h"
#include "UI/Kit/PopupPanel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tekstush {

namespace {

QFont sized(int pixels, QFont::Weight weight = QFont::Normal) {
    QFont font;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// The rounded translucent ground of the form.
class FormBackground : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The property is set by show() when the panel could not be shaped. Until then it is unset
        // and reads as false, so the last argument is true.
        Glass::paintPanelBackground(painter, rect(), 16, Glass::isDark(*this), !property("opaqueBackground").toBool());
    }
};

// A field on a glass card, 30 high, its text 10 in from either side.
class CardField : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void paintEvent(QPaintEvent* event) override {
        {
            // The inner scope ends this painter before the base class opens its own: Qt allows
            // only one active painter on a widget at a time.
            QPainter painter(this);
            Glass::paintCard(painter, rect(), 8, Glass::isDark(*this));
        }
        QLineEdit::paintEvent(event);
    }
};

// The hint is only part of the caption; no key is bound here. Without focus or default status the
// button leaves the keyboard in the field when clicked, and Enter and Esc reach the controller
// through the event filter.
QPushButton* button(const QString& title, const QString& hint, bool prominent, QWidget* parent) {
    auto* made = new QPushButton(title + QStringLiteral("  ") + hint, parent);
    made->setFont(sized(13, prominent ? QFont::DemiBold : QFont::Normal));
    made->setMinimumHeight(28);
    made->setDefault(false);
    made->setAutoDefault(false);
    made->setFocusPolicy(Qt::NoFocus);
    return made;
}

}  // namespace

// The panel is built from the member windows_, as the parameter has already been moved from. This
// relies on windows_ being declared before panel_ in the class.
SnippetInputWindow::SnippetInputWindow(std::weak_ptr<SnippetInputController> controller,
                                       std::shared_ptr<WindowSystem> windows)
    : controller_(std::move(controller)), windows_(std::move(windows)), panel_(std::make_unique<KeyPanel>(windows_)) {
    panel_->setWindowTitle(QStringLiteral("Заполните шаблон"));
    form_ = new FormBackground(panel_.get());
    auto* outer = new QVBoxLayout(panel_.get());
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(form_);
    auto* stack = new QVBoxLayout(form_);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(12);

    auto* heading = new QVBoxLayout;
    heading->setSpacing(1);
    title_ = new QLabel(form_);
    title_->setFont(sized(15, QFont::DemiBold));
    auto* subtitle = new QLabel(QStringLiteral("Значения подставятся в текст при вставке"), form_);
    subtitle->setFont(sized(11));
    QPalette secondary = subtitle->palette();
    secondary.setColor(QPalette::WindowText, systemColor("secondary", Glass::isDark(*form_)));
    subtitle->setPalette(secondary);
    heading->addWidget(title_);
    heading->addWidget(subtitle);
    stack->addLayout(heading);

    rows_ = new QVBoxLayout;
    rows_->setSpacing(12);
    stack->addLayout(rows_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* cancel = button(QStringLiteral("Отмена"), QStringLiteral("Esc"), false, form_);
    auto* paste = button(QStringLiteral("Вставить"), QStringLiteral("Enter"), true, form_);
    buttons->addWidget(cancel);
    buttons->addWidget(paste);
    stack->addLayout(buttons);
    // Only the weak pointer is captured, so a click after the controller is gone does nothing.
    QObject::connect(cancel, &QPushButton::clicked, [weak = controller_] {
        if (auto c = weak.lock()) c->cancel();
    });
    QObject::connect(paste, &QPushButton::clicked, [weak = controller_] {
        if (auto c = weak.lock()) c->submit();
    });

    panel_->setFixedWidth(static_cast<int>(SnippetInputController::width));
    // Gaining the keyboard ties it to the request now shown. Losing it clears keyFor_ before the
    // controller is told, so a call back into this window finds nothing left to report.
    panel_->onActiveChange = [this](bool active) {
        if (active) {
            keyFor_ = shownFor_;
            return;
        }
        // Lost for the request it was had for; a newer request shown meanwhile is not touched.
        const auto lost = std::exchange(keyFor_, std::nullopt);
        if (auto c = controller_.lock(); c && lost) c->resignedKey(*lost);
    };
}

SnippetInputWindow::~SnippetInputWindow() {
    // The callback uses members that are destroyed before panel_, so it must not run if the panel
    // loses the keyboard while being torn down.
    panel_->onActiveChange = nullptr;
}

double SnippetInputWindow::reload(const SnippetInputModel& model) {
    title_->setText(model.title ? QString::fromStdU16String(*model.title) : QStringLiteral("Заполните шаблон"));
    // Later: a key in one of these fields may be what asked again.
    for (auto* row : rowWidgets_) {
        rows_->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    // The old rows live on until their deferred deletion, but emptying the lists now means a late
    // focus event from one matches no index.
    rowWidgets_.clear();
    fields_.clear();
    // Unfinished input method text goes with the old fields; a flag left set would make the first
    // keys in the new ones count as composing.
    composing_ = false;
    for (std::size_t i = 0; i < model.names.size(); ++i) {
        auto* row = new QWidget(form_);
        auto* column = new QVBoxLayout(row);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        const QString name = QString::fromStdU16String(model.names[i]);
        auto* label = new QLabel(name, row);
        label->setFont(sized(12, QFont::Medium));
        QPalette secondary = label->palette();
        secondary.setColor(QPalette::WindowText, systemColor("secondary", Glass::isDark(*form_)));
        label->setPalette(secondary);
        auto* field = new CardField(row);
        field->setFont(sized(13));
        field->setFixedHeight(30);
        // QLineEdit adds 2 pixels of its own on each side, so a margin of 8 puts the text 10 in.
        field->setTextMargins(10 - 2, 0, 10 - 2, 0);
        field->setFrame(false);
        field->setAttribute(Qt::WA_MacShowFocusRect, false);
        field->setAccessibleName(name);
        // Values may be fewer than names: with three names and one value, the second and third
        // fields start empty.
        field->setText(i < model.values.size() ? QString::fromStdU16String(model.values[i]) : QString());
        field->installEventFilter(this);
        const int index = static_cast<int>(i);
        // textEdited fires for the user's edits and not for setText, so filling a field from code
        // is not sent back as input.
        QObject::connect(field, &QLineEdit::textEdited, [weak = controller_, index](const QString& text) {
            if (auto c = weak.lock()) c->setValue(index, text.toStdU16String());
        });
        label->setBuddy(field);
        column->addWidget(label);
        column->addWidget(field);
        rows_->addWidget(row);
        row->show();  // a child made while the panel shows stays hidden otherwise
        rowWidgets_.push_back(row);
        fields_.push_back(field);
    }
    // The inner layout is recomputed before the outer one, so that the height returned counts the
    // new rows and not a cached size.
    form_->layout()->invalidate();
    form_->layout()->activate();
    panel_->layout()->invalidate();
    panel_->layout()->activate();
    return panel_->layout()->sizeHint().height();
}

void SnippetInputWindow::focusField(int index) {
    // An index outside the fields is ignored. The Tab reason makes QLineEdit select its text, so
    // typing replaces the value already there.
    if (index >= 0 && index < static_cast<int>(fields_.size())) fields_[index]->setFocus(Qt::TabFocusReason);
}

void SnippetInputWindow::show(const Rect& frame, std::uint64_t request) {
    // Set before the panel is presented, because becoming active copies it into keyFor_. If
    // request 8 replaces 7 on a panel that is already active, no new activation comes, so keyFor_
    // is moved to 8 by hand.
    shownFor_ = request;
    // Still holding the keyboard from the request this one replaced: it holds it for this one now.
    if (keyFor_ && panel_->isActiveWindow()) keyFor_ = request;
    panel_->present(toQt(frame));
    form_->setProperty("opaqueBackground", !shapeToOutline(*panel_, 16, isComposited(windows_.get())));
}

void SnippetInputWindow::hide() {
    // Cleared first, so that the loss of the keyboard caused by this dismissal is not reported as
    // resigned.
    keyFor_.reset();
    panel_->dismiss();
}

bool SnippetInputWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::InputMethod) {
        // The preedit text is empty once a composition is committed or cancelled, which ends the
        // composing state.
        composing_ = !static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty();
        return false;
    }
    // Reports focus however it came, by click, by Tab or from focusField, so the controller knows
    // the current field.
    if (event->type() == QEvent::FocusIn) {
        for (std::size_t i = 0; i < fields_.size(); ++i)
            if (fields_[i] == watched)
                if (auto c = controller_.lock()) c->fieldFocused(static_cast<int>(i));
        return false;
    }
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const auto code = keyCodeOfQtKey(key->key());
    auto c = controller_.lock();
    if (!code || !c) return false;
    // True swallows the key and false lets the field have it. The locked pointer keeps the
    // controller alive until the call returns.
    return c->handleKey(*code, hotKeyModifiers(*key), composing_);
}

}  // namespace tekstush

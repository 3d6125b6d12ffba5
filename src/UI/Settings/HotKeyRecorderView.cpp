/*
 * Shows a hot key as a clickable field with a clear button and feeds the keyboard to a
 * HotKeyRecorder, which holds the recording state and the label. Clicks and keys go from the
 * widgets to the recorder; it answers through onChange, which redraws the view, and through begin
 * and end, which take and release the keyboard. Losing the server's focus, hiding, closing or
 * destroying the view stops the recorder rather than just dropping the grab, so that the two stay
 * in step.
 */
#include "UI/Settings/HotKeyRecorderView.h"

#include "UI/Kit/KeyEvents.h"
#include "UI/Kit/KeyPanel.h"
#include "UI/Kit/SymbolIcon.h"
#include "UI/Settings/SettingsForm.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace tekstush {

namespace {

// Keys listed here only update the held modifiers; a key left out goes on to keyDown as a key of
// its own. The lock keys are included for that reason.
bool isModifierKey(int key) {
    switch (key) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_AltGr:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
        case Qt::Key_Hyper_L:
        case Qt::Key_Hyper_R:
            return true;
        default:
            return false;
    }
}

}  // namespace

// The button that shows the recorder's label. It keeps no recording state and asks the owner's
// recorder each time, so it must be used only with an owner that has one.
class HotKeyRecorderView::Field final : public QAbstractButton {
public:
    explicit Field(HotKeyRecorderView& owner) : QAbstractButton(&owner), owner_(owner) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override {
        // Measured in the heavier weight that paintEvent may use, so a bold label fits too. The 16
        // is the 8 pixel margin on both sides: a text of 100 gives 116 and is raised to 128, one
        // of 150 gives 166.
        QFont f = font();
        f.setWeight(QFont::Medium);
        return {std::max(128, QFontMetrics(f).horizontalAdvance(text()) + 16), 24};
    }

protected:
    bool event(QEvent* event) override {
        // While recording every combination is the field's, also those the window has shortcuts for.
        if (event->type() == QEvent::ShortcutOverride && owner_.recorder_->isRecording()) {
            // Accepting the override makes Qt deliver the combination as an ordinary key press
            // instead of triggering the shortcut.
            event->accept();
            return true;
        }
        return QAbstractButton::event(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        // Outside recording the button keeps its usual keys, so Space still clicks the field.
        if (owner_.recorder_->isRecording())
            owner_.handleKey(event);
        else
            QAbstractButton::keyPressEvent(event);
    }
    // Releases matter as well, because letting go of a modifier changes the combination being
    // held.
    void keyReleaseEvent(QKeyEvent* event) override {
        if (owner_.recorder_->isRecording())
            owner_.handleKey(event);
        else
            QAbstractButton::keyReleaseEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override {
        // Focus that leaves the window ends recording; focus moving inside it (to the grab) does not.
        if (event->reason() == Qt::ActiveWindowFocusReason) owner_.windowDeactivated();
        QAbstractButton::focusOutEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const HotKeyRecorder& recorder = *owner_.recorder_;
        // Inset by half of the thickest pen, 1.5, so the border is not cut off at the widget's
        // edge.
        const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        painter.setBrush(palette().color(QPalette::Base));
        QColor border = palette().color(QPalette::WindowText);
        border.setAlphaF(0.15f);
        painter.setPen(recorder.isRecording() ? QPen(palette().color(QPalette::Highlight), 1.5) : QPen(border, 0.5));
        painter.drawRoundedRect(box, 6, 6);
        QFont f = font();
        if (recorder.labelIsBold()) f.setWeight(QFont::Medium);
        painter.setFont(f);
        QColor ink = palette().color(QPalette::WindowText);
        switch (recorder.labelStyle()) {
            case HotKeyRecorder::LabelStyle::primary:
                break;
            case HotKeyRecorder::LabelStyle::secondary:
                ink = secondaryTextColor(palette());
                break;
            case HotKeyRecorder::LabelStyle::warning:
                ink = QColor(230, 126, 0);
                break;
        }
        painter.setPen(ink);
        painter.drawText(rect().adjusted(8, 0, -8, 0), Qt::AlignCenter, text());
    }

private:
    HotKeyRecorderView& owner_;
};

// The recorder must not be null, as its tooltip is read right away.
HotKeyRecorderView::HotKeyRecorderView(std::unique_ptr<HotKeyRecorder> recorder, KeyCodeOfEvent keyCode,
                                       std::shared_ptr<WindowSystem> windows, QWidget* parent)
    : QWidget(parent), recorder_(std::move(recorder)), keyCode_(std::move(keyCode)), windows_(std::move(windows)) {
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    field_ = new Field(*this);
    clear_ = new QToolButton(this);
    clear_->setAutoRaise(true);
    clear_->setCursor(Qt::PointingHandCursor);
    clear_->setFixedSize(18, 18);
    clear_->setToolTip(qstring(recorder_->clearTooltip()));
    clear_->setAccessibleName(qstring(recorder_->clearTooltip()));
    QPixmap xmark(QSize(16, 16) * devicePixelRatioF());
    // At a ratio of 2 the pixmap has 32 by 32 pixels, and setting the ratio before painting lets
    // the symbol be drawn in 16 by 16 coordinates.
    xmark.setDevicePixelRatio(devicePixelRatioF());
    xmark.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the icon.
        QPainter painter(&xmark);
        drawSymbol(painter, "xmark.circle.fill", QRectF(1, 1, 14, 14), tertiaryTextColor(palette()));
    }
    clear_->setIcon(QIcon(xmark));
    line->addWidget(field_);
    line->addWidget(clear_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The clear button keeps its place while hidden, so the row does not shift.
    QSizePolicy keep = clear_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    clear_->setSizePolicy(keep);

    recorder_->setCapture(this);
    recorder_->onChange = [this] { refresh(); };
    recorder_->beep = [] { QApplication::beep(); };
    focusWatch_.setInterval(100);
    // Polls while Qt considers the window inactive but the server still gives it the focus. It
    // stops once the grab is over or the window is active again; if the server's focus has gone,
    // stopping the recording is what ends it.
    connect(&focusWatch_, &QTimer::timeout, this, [this] {
        if (!grabbing_ || window()->isActiveWindow())
            focusWatch_.stop();
        else if (!holdsServerFocus(*window(), windows_.get()))
            recorder_->stopRecording();
    });
    connect(field_, &QAbstractButton::clicked, this, [this] { recorder_->click(); });
    connect(clear_, &QToolButton::clicked, this, [this] { recorder_->clear(); });
    refresh();
}

QAbstractButton* HotKeyRecorderView::field() const {
    return field_;
}

HotKeyRecorderView::~HotKeyRecorderView() {
    // Stopped while the capture is still set, so that the recorder can have the keyboard released.
    // Only then are the callbacks cut, as the recorder itself lives on until the members are
    // destroyed.
    recorder_->stopRecording();
    recorder_->onChange = nullptr;
    recorder_->setCapture(nullptr);
}

void HotKeyRecorderView::refresh() {
    field_->setText(qstring(recorder_->label()));
    field_->setToolTip(qstring(recorder_->helpText()));
    field_->setAccessibleDescription(field_->toolTip());
    const bool canClear = recorder_->canClear();
    clear_->setVisible(canClear);
    clear_->setEnabled(canClear);
    // A new label can change the size hint, and the layout has to ask for it again.
    field_->updateGeometry();
    field_->update();
}

// The window is looked up at each start because the view may have been placed into another one
// since it was built.
void HotKeyRecorderView::begin() {
    // The window's deactivation and closing end recording.
    if (QWidget* top = window(); top != watchedWindow_) {
        // Null if the earlier window has been destroyed, and then there is no filter to remove.
        if (watchedWindow_) watchedWindow_->removeEventFilter(this);
        watchedWindow_ = top;
        top->installEventFilter(this);
    }
    field_->setFocus(Qt::OtherFocusReason);
    field_->grabKeyboard();
    grabbing_ = true;
}

// A call without a grab does nothing, so ending twice is allowed.
void HotKeyRecorderView::end() {
    if (!grabbing_) return;
    grabbing_ = false;
    focusWatch_.stop();
    field_->releaseKeyboard();
}

bool HotKeyRecorderView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow_) {
        switch (event->type()) {
            case QEvent::WindowDeactivate:
                // Deactivation may be a false alarm and is checked against the server first, while
                // hiding and closing below end the recording at once.
                windowDeactivated();
                break;
            case QEvent::Hide:
            case QEvent::Close:
                recorder_->stopRecording();
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void HotKeyRecorderView::windowDeactivated() {
    // Qt may call the window inactive while the server still gives it the focus (around another client's
    // keyboard grab, or a window that just closed): recording goes on until the focus has really gone.
    if (grabbing_ && holdsServerFocus(*window(), windows_.get())) {
        // From here the timer decides when the recording ends.
        focusWatch_.start();
        return;
    }
    recorder_->stopRecording();
}

// Covers the view being hidden while its window stays open, which the window's event filter does
// not see.
void HotKeyRecorderView::hideEvent(QHideEvent* event) {
    recorder_->stopRecording();
    QWidget::hideEvent(event);
}

// Accepts each key, so none travels on to the parent widgets during recording. Modifiers count on
// press and release, other keys on press only.
void HotKeyRecorderView::handleKey(QKeyEvent* event) {
    event->accept();
    const HotKeyModifiers modifiers = hotKeyModifiers(heldModifiers(*event, false));
    if (isModifierKey(event->key())) {
        recorder_->modifiersChanged(modifiers);
        return;
    }
    if (event->type() != QEvent::KeyPress) return;
    // Uses the scan code because key() depends on the active keyboard layout. Without a keyCode_
    // function no ordinary key is known.
    const auto code = keyCode_ ? keyCode_(event->nativeScanCode()) : std::nullopt;
    if (!code) {
        // An unknown key only beeps; the recorder is not told, so the user can try another one.
        QApplication::beep();
        return;
    }
    recorder_->keyDown(*code, modifiers);
}

}  // namespace tekstush

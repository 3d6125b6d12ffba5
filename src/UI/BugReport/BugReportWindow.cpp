/*
 * Owns the bug-report window and passes its keys on. The window is built by the first present()
 * and again after each closing; in between, present() only brings it to the front. What was typed
 * lives in the controller's model, so a rebuilt window shows it again. A filter on the application
 * sees key presses before the widgets do and hands them to handleKeyPress, which tries text
 * editing first and the controller second. The filter also keeps composing_ up to date, and while
 * that is set no shortcut is taken.
 */
#include "UI/BugReport/BugReportWindow.h"

#include "Platform/KeyboardLayout.h"
#include "UI/Kit/ActivationYield.h"
#include "UI/Kit/KeyEvents.h"
#include "UI/Kit/TextEditingShortcuts.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace tekstush {

namespace {

// Passed to the controller when no key code was found, so that a shortcut can still be told by its
// character.
constexpr std::uint16_t unknownKey = 0xFFFF;

// The application's filter also sees objects that are not widgets, which the cast turns to null.
// An open attachment preview is a popup and so a window of its own; its keys are left alone.
bool inside(QObject* object, const QWidget* window) {
    auto* widget = qobject_cast<QWidget*>(object);
    return widget && window && widget->window() == window;
}

}  // namespace

// Sees the window's key presses and input-method events before the widget they are for.
class BugReportWindow::Filter final : public QObject {
public:
    // As a child of the window the filter dies with it, and Qt then drops it from the application
    // by itself.
    Filter(BugReportWindow& owner, QWidget* window) : QObject(window), owner_(owner), window_(window) {
        qApp->installEventFilter(this);
    }

protected:
    // Input-method events are only watched and go on to their widget; an empty preedit text means
    // the composition has ended. A key press is swallowed when handleKeyPress returns true.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!inside(watched, window_)) return false;
        if (event->type() == QEvent::InputMethod)
            owner_.composing_ = !static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty();
        else if (event->type() == QEvent::KeyPress)
            return owner_.handleKeyPress(*static_cast<QKeyEvent*>(event));
        return false;
    }

private:
    BugReportWindow& owner_;
    QWidget* window_;
};

BugReportWindow::BugReportWindow(Context context) : context_(std::move(context)) {}

BugReportWindow::~BugReportWindow() {
    // The window's closing callback and the filter both refer to this object, so the window must
    // not outlive it.
    delete window_.data();
}

void BugReportWindow::present() {
    // Read at each present(), so a keyboard layout changed since the last one is picked up.
    if (context_.layout) characters_ = context_.layout->characters(CharacterModifiers::none);
    if (!window_) {
        auto controller = context_.controller.lock();
        if (!controller) return;
        // Clearing window_ makes the next present() build a new one. composing_ is reset too, as a
        // window closed in mid-composition may send no event that ends it.
        auto* window = new ClosingWindow([this](QWidget* closing) {
            window_ = nullptr;
            composing_ = false;
            if (context_.closed) context_.closed(closing);
        });
        window->setWindowTitle(QStringLiteral("Замолвить текстушко об ошибке"));
        // Closing keeps what was typed, as Ctrl+W does.
        closesWithEscape(window);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        // Held weakly, so the view's buttons do not keep the controller alive; once it is gone
        // they do nothing.
        const auto weak = context_.controller;
        view_ = new BugReportView({
                                      .model = controller->sharedModel(),
                                      .mainQueue = context_.mainQueue,
                                      .host = context_.host,
                                      .files = context_.files,
                                      .cancel =
                                          [weak] {
                                              if (auto c = weak.lock()) c->cancel();
                                          },
                                      .close =
                                          [weak] {
                                              if (auto c = weak.lock()) c->close();
                                          },
                                  },
                                  window);
        layout->addWidget(view_);
        const QScreen* screen = QGuiApplication::primaryScreen();
        const int height = BugReportWindowController::openingHeight(
            screen ? std::optional(screen->availableGeometry().height()) : std::nullopt);
        // Only the height may change.
        window->setMinimumSize(BugReportWindowController::width, BugReportWindowController::minimumHeight);
        window->setMaximumSize(BugReportWindowController::width, QWIDGETSIZE_MAX);
        window->resize(BugReportWindowController::width, height);
        // Centres by subtracting the window's own middle: in an area 1080 high, from 0, a window
        // 800 high lands at 539 - 399 = 140.
        if (screen) window->move(screen->availableGeometry().center() - window->rect().center());
        new Filter(*this, window);
        window_ = window;
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void BugReportWindow::close() {
    if (window_) window_->close();
}

// Returns true when the key was used and must not reach the widget. Only combinations with Ctrl
// are considered; plain typing passes through.
bool BugReportWindow::handleKeyPress(const QKeyEvent& event) {
    auto controller = context_.controller.lock();
    if (!window_ || !controller) return false;
    // Every key belongs to the input method while it composes.
    if (composing_) return false;
    const auto modifiers = hotKeyModifiers(event);
    if (!modifiers.contains(HotKeyModifiers::ctrl)) return false;

    std::optional<std::uint16_t> code;
    // The scan code names the physical key and comes first. Made-up key presses carry 0 there and
    // fall back to Qt's key.
    if (context_.keyCode && event.nativeScanCode() > 0) code = context_.keyCode(event.nativeScanCode());
    if (!code) code = keyCodeOfQtKey(event.key());
    // Looked up by key code in the layout's table. With an empty table a letter stands for itself:
    // Key_W is 22 after Key_A, which gives 'w'.
    std::optional<char16_t> character;
    if (code)
        if (auto found = characters_.find(*code); found != characters_.end()) character = found->second;
    // A key press made without a layout (a test's, or no layout data): its own letter.
    if (!character && characters_.empty() && event.key() >= Qt::Key_A && event.key() <= Qt::Key_Z)
        character = static_cast<char16_t>(u'a' + (event.key() - Qt::Key_A));

    // The focused field gets the first chance, so editing shortcuts work in it before the window's
    // own are tried.
    if (auto* focused = QApplication::focusWidget(); focused && focused->window() == window_.data())
        if (TextEditingShortcuts::perform(character, modifiers, *focused)) return true;
    return controller->handleKey(code.value_or(unknownKey), modifiers, character);
}

}  // namespace tekstush

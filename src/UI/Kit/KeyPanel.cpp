#include "UI/Kit/KeyPanel.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace tekstush {

namespace {

xcb_connection_t* connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

}  // namespace

bool holdsServerFocus(const QWidget& window) {
    xcb_connection_t* c = connection();
    if (!c) return false;
    const Reply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr),
                                                   &std::free);
    return focus && focus->focus == static_cast<xcb_window_t>(window.winId());
}

KeyPanel::KeyPanel(QWidget* parent) : QWidget(parent) {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint |
                   Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
}

void KeyPanel::present(const QRect& frame) {
    xcb_connection_t* c = connection();
    if (c && !isVisible()) {
        const Reply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr),
                                                       &std::free);
        // None and PointerRoot are no window to return to.
        previousFocus_ = focus && focus->focus > 1 ? focus->focus : 0;
    }
    setGeometry(frame);
    show();
    raise();
    activateWindow();
    if (c) {
        // By the server's current time: the program's last event may be older than the user's last
        // click, and the server ignores a focus change dated before the one it has.
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, static_cast<xcb_window_t>(winId()), XCB_CURRENT_TIME);
        xcb_flush(c);
    }
}

void KeyPanel::dismiss() {
    const bool wasVisible = isVisible();
    hide();
    xcb_connection_t* c = connection();
    const auto previous = std::exchange(previousFocus_, 0);
    if (!c || !wasVisible || !previous) return;
    const Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, previous), nullptr), &std::free);
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return;
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, previous, XCB_CURRENT_TIME);
    xcb_flush(c);
}

bool KeyPanel::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate && onActiveChange) onActiveChange(true);
    if (event->type() == QEvent::WindowDeactivate && onActiveChange) onActiveChange(false);
    return QWidget::event(event);
}

}  // namespace tekstush

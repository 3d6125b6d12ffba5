#pragma once
// For the test clients: whether their window holds the keyboard as the X server sees it.

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>

namespace tekstush::testing {

// Qt calls a window active as soon as the window manager offers it the focus, before the server moves the
// focus there: until then keys still go to the window that had it.
inline bool holdsInputFocus(const QWidget& window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return true;
    auto* reply = xcb_get_input_focus_reply(x11->connection(), xcb_get_input_focus(x11->connection()), nullptr);
    const bool holds = reply && reply->focus == window.winId();
    std::free(reply);
    return holds;
}

}  // namespace tekstush::testing

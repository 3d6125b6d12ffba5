#pragma once
// Replies, events and errors of xcb, freed by whoever holds them.

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace tekstush {

struct XFree {
    void operator()(void* p) const { std::free(p); }
};

template <class T>
using Reply = std::unique_ptr<T, XFree>;

template <class T>
Reply<T> reply(T* value) {
    return Reply<T>(value);
}

// The error of a checked request; none when it succeeded.
inline Reply<xcb_generic_error_t> requestError(xcb_connection_t* connection, xcb_void_cookie_t cookie) {
    return Reply<xcb_generic_error_t>(xcb_request_check(connection, cookie));
}

}  // namespace tekstush

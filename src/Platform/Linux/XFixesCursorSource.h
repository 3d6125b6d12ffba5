#pragma once
// The pointer's cursor name through XFixes, which reports the name a cursor was given by the
// theme library that loaded it.

#include "Platform/Cursor.h"

typedef struct xcb_connection_t xcb_connection_t;

namespace tekstush {

class XFixesCursorSource final : public CursorSource {
public:
    // Connects to $DISPLAY; without one, or without XFixes 2, no cursor has a name.
    XFixesCursorSource();
    ~XFixesCursorSource() override;
    XFixesCursorSource(const XFixesCursorSource&) = delete;
    XFixesCursorSource& operator=(const XFixesCursorSource&) = delete;

    std::optional<std::string> currentCursorName() override;

private:
    xcb_connection_t* connection_ = nullptr;
    bool available_ = false;
};

}  // namespace tekstush

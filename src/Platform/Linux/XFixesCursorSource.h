#pragma once
// The pointer's cursor name through XFixes, which reports the name a cursor was given by the
// theme library that loaded it.

#include "Platform/Cursor.h"

#include <memory>

namespace tekstush {

class XConnection;

class XFixesCursorSource final : public CursorSource {
public:
    // Without a display, or without XFixes 2, no cursor has a name.
    explicit XFixesCursorSource(std::shared_ptr<XConnection> x);
    ~XFixesCursorSource() override;
    XFixesCursorSource(const XFixesCursorSource&) = delete;
    XFixesCursorSource& operator=(const XFixesCursorSource&) = delete;

    std::optional<std::string> currentCursorName() override;

private:
    std::shared_ptr<XConnection> x_;
    bool available_ = false;
};

}  // namespace tekstush

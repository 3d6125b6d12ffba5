#pragma once
// Links handed to the desktop's default application (xdg-open behind Qt).

#include "Platform/UrlOpener.h"

namespace tekstush {

class DesktopUrlOpener final : public UrlOpener {
public:
    bool open(const std::string& url) override;
};

}  // namespace tekstush

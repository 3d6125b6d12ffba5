#pragma once

#include "Platform/UrlOpener.h"

#include <vector>

namespace tekstush {

// Remembers what it was asked to open; `succeeds` false is a desktop without a browser.
class FakeUrlOpener final : public UrlOpener {
public:
    bool open(const std::string& url) override {
        opened.push_back(url);
        return succeeds;
    }
    std::vector<std::string> opened;
    bool succeeds = true;
};

}  // namespace tekstush

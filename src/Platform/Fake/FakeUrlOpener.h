#pragma once

#include "Platform/UrlOpener.h"

#include <vector>

namespace tekstush {

// Remembers what it was asked to open.
class FakeUrlOpener final : public UrlOpener {
public:
    bool open(const std::string& url) override {
        opened.push_back(url);
        return true;
    }
    std::vector<std::string> opened;
};

}  // namespace tekstush

#pragma once

#include "Platform/Notifier.h"

#include <utility>
#include <vector>

namespace tekstush {

// Remembers what it was asked to show.
class FakeNotifier final : public Notifier {
public:
    bool notify(const std::u16string& title, const std::u16string& body) override {
        shown.emplace_back(title, body);
        return true;
    }
    std::vector<std::pair<std::u16string, std::u16string>> shown;
};

}  // namespace tekstush

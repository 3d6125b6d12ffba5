#pragma once
// The modifier keys held now, from the server's keyboard state: every keyboard, whoever has the focus
// or a grab.

#include "Platform/ModifierKeys.h"

#include <memory>

namespace tekstush {

class XConnection;

class XkbModifierKeys final : public ModifierKeys {
public:
    explicit XkbModifierKeys(std::shared_ptr<XConnection> x);
    std::uint64_t held() override;

private:
    std::shared_ptr<XConnection> x_;
    bool hasXkb_ = false;
};

}  // namespace tekstush

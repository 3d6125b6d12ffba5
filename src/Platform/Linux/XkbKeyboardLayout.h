#pragma once
// Keyboard layouts of the X session: each group of the XKB keymap is one source.

#include "Platform/KeyboardLayout.h"

#include <memory>
#include <mutex>

namespace tekstush {

class XConnection;
class XkbKeymap;

class XkbKeyboardLayout final : public KeyboardLayout {
public:
    // Without a display every answer is empty.
    explicit XkbKeyboardLayout(std::shared_ptr<XConnection> x);
    ~XkbKeyboardLayout() override;

    std::map<std::uint16_t, char16_t> characters(int carbonModifiers) override;
    std::vector<KeyboardSource> sources() override;
    std::optional<std::string> currentSourceID() override;
    std::optional<std::u16string> translate(const std::string& sourceID, std::uint16_t keyCode,
                                            int modifierState) override;

    // The language of an XKB layout id ("us" -> "en", "ru(winkeys)" -> "ru").
    static std::string language(const std::string& layoutID);

private:
    std::mutex mutex_;
    std::unique_ptr<XkbKeymap> keymap_;
};

}  // namespace tekstush

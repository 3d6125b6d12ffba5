#pragma once
// Keyboard layouts of the X session: each group of the XKB keymap is one source.

#include "Platform/KeyboardLayout.h"
#include "Platform/Linux/DesktopGroupOwner.h"

#include <memory>
#include <mutex>
#include <optional>

namespace tekstush {

class ProcessRunner;
class XConnection;
class XkbKeymap;

class XkbKeyboardLayout final : public KeyboardLayout {
public:
    // Without a display every answer is empty. `processes` runs the desktop's own tools where a
    // daemon owns the groups; without it a layout is always selected by locking its group.
    explicit XkbKeyboardLayout(std::shared_ptr<XConnection> x, std::shared_ptr<ProcessRunner> processes = nullptr);
    ~XkbKeyboardLayout() override;

    std::map<std::uint16_t, char16_t> characters(int modifiers) override;
    std::vector<KeyboardSource> sources() override;
    std::optional<std::string> currentSourceID() override;
    bool select(const std::string& sourceID) override;
    void prepareSelection() override { groupOwner(); }
    std::function<bool()> selection(const std::string& sourceID) override;
    // Who keeps the groups, found on the first selection or its preparation (or set beforehand by a test).
    GroupOwner groupOwner();
    void setGroupOwner(GroupOwner owner);
    std::optional<std::u16string> translate(const std::string& sourceID, std::uint16_t keyCode,
                                            int modifierState) override;

    // The language of an XKB layout id ("us" -> "en", "ru(winkeys)" -> "ru").
    static std::string language(const std::string& layoutID);

private:
    bool selectThroughDaemon(GroupOwner owner, const std::string& sourceID);
    std::optional<std::string> runTool(const std::string& name, std::vector<std::string> arguments);

    std::mutex mutex_;
    std::unique_ptr<XkbKeymap> keymap_;
    std::shared_ptr<ProcessRunner> processes_;
    std::optional<GroupOwner> owner_;
};

}  // namespace tekstush

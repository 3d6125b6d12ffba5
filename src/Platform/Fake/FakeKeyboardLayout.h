#pragma once

#include "Platform/KeyboardLayout.h"

#include <array>
#include <functional>

namespace tekstush {

// Layouts from tables. A table gives each key code its four columns: none, Shift, Caps Lock,
// Caps Lock + Shift; an empty column types nothing.
class FakeKeyboardLayout final : public KeyboardLayout {
public:
    using KeyTable = std::map<std::uint16_t, std::array<std::u16string, 4>>;

    // The US (ANSI) and Russian (ЙЦУКЕН) layouts of the main block and the keypad digits.
    static KeyTable usTable();
    static KeyTable russianTable();
    // A US and a Russian source, the US one current.
    static FakeKeyboardLayout usAndRussian();

    void addSource(KeyboardSource source, KeyTable table);
    void setCurrentSourceID(std::optional<std::string> id) { current_ = std::move(id); }
    // Replaces `characters` for one modifier state, for layouts whose Command layer differs.
    void setCharacters(int modifiers, std::map<std::uint16_t, char16_t> characters);
    int charactersCalls() const { return charactersCalls_; }

    std::map<std::uint16_t, char16_t> characters(int modifiers) override;
    std::vector<KeyboardSource> sources() override;
    std::optional<std::string> currentSourceID() override { return current_; }
    // Makes a known source current unless `refusesSelection`; counts the calls.
    bool select(const std::string& sourceID) override;
    bool refusesSelection = false;
    int selectCalls = 0;
    // Runs after each selection that succeeded: what happens in the session meanwhile.
    std::function<void(const std::string& sourceID)> onSelect;
    std::optional<std::u16string> translate(const std::string& sourceID, std::uint16_t keyCode,
                                            int modifierState) override;

private:
    const KeyTable* table(const std::string& sourceID) const;
    // The current source when it types ASCII letters, else the first source that does.
    std::optional<std::string> asciiCapableSourceID() const;

    std::vector<std::pair<KeyboardSource, KeyTable>> sources_;
    std::optional<std::string> current_;
    std::map<int, std::map<std::uint16_t, char16_t>> overrides_;
    int charactersCalls_ = 0;
};

}  // namespace tekstush

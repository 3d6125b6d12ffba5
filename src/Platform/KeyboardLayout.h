#pragma once
// The keyboard layouts the user enabled and what their keys type. Key codes are the virtual key
// codes of the rest of the program (A = 0, C = 8, V = 9), mapped to the machine's keys by position.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tekstush {

// One enabled keyboard input source (on X11: one group of the keymap).
struct KeyboardSource {
    enum class Kind { keyboardLayout, inputMethod };

    std::string sourceID;                // "us", "ru", "ru(winkeys)"
    std::string localizedName;           // "English (US)"; empty when the source has none
    std::vector<std::string> languages;  // language codes, most fitting first ("en", "ru")
    Kind kind = Kind::keyboardLayout;

    bool operator==(const KeyboardSource&) const = default;
};

// Modifier states of a key translation: the `CharacterModifiers` bits shifted right by 8.
namespace KeyTranslationModifiers {
inline constexpr int none = 0;
inline constexpr int ctrl = 1;
inline constexpr int shift = 2;
inline constexpr int capsLock = 4;
inline constexpr int alt = 8;
inline constexpr int super = 16;
}  // namespace KeyTranslationModifiers

// Modifier states as passed to `characters`.
namespace CharacterModifiers {
inline constexpr int none = 0;
inline constexpr int ctrl = 256;
inline constexpr int shift = 512;
inline constexpr int capsLock = 1024;
inline constexpr int alt = 2048;
inline constexpr int super = 4096;
}  // namespace CharacterModifiers

class KeyboardLayout {
public:
    virtual ~KeyboardLayout() = default;

    // The characters each key of the current ASCII-capable layout types with the given modifier state
    // (a `CharacterModifiers` combination): key code 0-127 -> its lower-cased character. Only
    // keys giving exactly one UTF-16 unit that is neither a surrogate nor a control character
    // appear; dead keys do not. Empty when there is no layout data. Main thread only.
    virtual std::map<std::uint16_t, char16_t> characters(int modifiers) = 0;

    // The enabled keyboard sources, in the system's order.
    virtual std::vector<KeyboardSource> sources() = 0;
    // The current source's id; none when the system cannot tell.
    virtual std::optional<std::string> currentSourceID() = 0;
    // Makes an enabled source the current one; false when the system refused or has no such source.
    // Any thread.
    virtual bool select(const std::string& sourceID) = 0;
    // Finds out ahead what the first `select` would have to (on X: which desktop service keeps the
    // layouts), so that the first retype's switch does not wait for it. Any thread.
    virtual void prepareSelection() {}
    // `select` made ready: the function makes the source current with the least delay the system allows (on X,
    // a request sent and not waited for), where a retype must switch right after its keys. Empty when there is
    // no such source. Any thread.
    virtual std::function<bool()> selection(const std::string& sourceID) {
        return [this, sourceID] { return select(sourceID); };
    }

    // What `keyCode` (0-127) types in the source with the given key-translation modifier state (a
    // `KeyTranslationModifiers` combination), dead keys processed from a fresh state: the UTF-16
    // units, empty for a dead key or a key that types nothing. None when the source is unknown or
    // has no key-layout data.
    virtual std::optional<std::u16string> translate(const std::string& sourceID, std::uint16_t keyCode,
                                                    int modifierState) = 0;
};

}  // namespace tekstush

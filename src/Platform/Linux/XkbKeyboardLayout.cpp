#include "Platform/Linux/XkbKeyboardLayout.h"

#include "Core/Foundation/Text.h"
#include "Platform/Linux/KeyCodeTable.h"
#include "Platform/Linux/XConnection.h"
#include "Platform/Linux/XkbKeymap.h"

#include <xcb/xcb.h>

#include <map>

namespace tekstush {

XkbKeyboardLayout::XkbKeyboardLayout(std::shared_ptr<XConnection> x) {
    if (x->isConnected()) keymap_ = std::make_unique<XkbKeymap>(std::move(x));
}

XkbKeyboardLayout::~XkbKeyboardLayout() = default;

std::string XkbKeyboardLayout::language(const std::string& layoutID) {
    const std::string base = layoutID.substr(0, layoutID.find('('));
    // XKB layouts are mostly named by country; these are the ones whose language differs.
    static const std::map<std::string, std::string> languages = {
        {"us", "en"}, {"gb", "en"}, {"au", "en"}, {"nz", "en"}, {"ie", "en"}, {"za", "en"}, {"ru", "ru"},
        {"ua", "uk"}, {"by", "be"}, {"kz", "kk"}, {"se", "sv"}, {"dk", "da"}, {"cz", "cs"}, {"gr", "el"},
        {"jp", "ja"}, {"kr", "ko"}, {"cn", "zh"}, {"il", "he"}, {"ir", "fa"}, {"ge", "ka"}, {"am", "hy"},
    };
    const auto found = languages.find(base);
    return found != languages.end() ? found->second : base;
}

std::vector<KeyboardSource> XkbKeyboardLayout::sources() {
    std::lock_guard lock(mutex_);
    std::vector<KeyboardSource> result;
    if (!keymap_ || !keymap_->isValid()) return result;
    keymap_->refresh();
    for (const auto& group : keymap_->groups())
        result.push_back({group.id, group.name, {language(group.id)}, KeyboardSource::Kind::keyboardLayout});
    return result;
}

std::optional<std::string> XkbKeyboardLayout::currentSourceID() {
    std::lock_guard lock(mutex_);
    if (!keymap_ || !keymap_->isValid()) return std::nullopt;
    keymap_->refresh();
    const auto groups = keymap_->groups();
    const auto current = keymap_->currentGroup();
    if (current >= groups.size()) return std::nullopt;
    return groups[current].id;
}

std::optional<std::u16string> XkbKeyboardLayout::translate(const std::string& sourceID, std::uint16_t keyCode,
                                                           int modifierState) {
    std::lock_guard lock(mutex_);
    if (!keymap_ || !keymap_->isValid()) return std::nullopt;
    keymap_->refresh();
    const auto groups = keymap_->groups();
    std::uint32_t group = 0;
    while (group < groups.size() && groups[group].id != sourceID) ++group;
    if (group == groups.size()) return std::nullopt;
    const auto key = KeyCodeTable::xKeycode(keyCode);
    if (!key) return std::u16string();
    // Command, Option and Control pick no other level on X: shortcuts match the plain symbols.
    return utf16(keymap_->text(*key, group, modifierState & KeyTranslationModifiers::shift,
                               modifierState & KeyTranslationModifiers::capsLock));
}

std::map<std::uint16_t, char16_t> XkbKeyboardLayout::characters(int carbonModifiers) {
    std::lock_guard lock(mutex_);
    std::map<std::uint16_t, char16_t> result;
    if (!keymap_ || !keymap_->isValid()) return result;
    keymap_->refresh();
    std::optional<std::uint32_t> group;
    const auto current = keymap_->currentGroup();
    if (keymap_->typesASCIILetters(current)) {
        group = current;
    } else {
        for (std::uint32_t g = 0; g < keymap_->groupCount() && !group; ++g)
            if (keymap_->typesASCIILetters(g)) group = g;
    }
    if (!group) return result;
    const int state = (carbonModifiers >> 8) & 0xFF;
    for (std::uint16_t code = 0; code < 128; ++code) {
        const auto key = KeyCodeTable::xKeycode(code);
        if (!key) continue;
        const std::u16string text = utf16(keymap_->text(*key, *group, state & KeyTranslationModifiers::shift,
                                                        state & KeyTranslationModifiers::capsLock));
        if (text.size() != 1) continue;
        const char16_t unit = text[0];
        if ((unit >= 0xD800 && unit <= 0xDFFF) || unit < 0x20 || (unit >= 0x7F && unit < 0xA0)) continue;
        result[code] = lowercased(text)[0];
    }
    return result;
}

}  // namespace tekstush

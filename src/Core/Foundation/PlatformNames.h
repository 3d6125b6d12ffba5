#pragma once
// The macOS names a text of the design may hold, each with what a Linux user knows it by. No text the
// user sees names a macOS thing: write the Linux name in its place.

#include <string_view>

namespace tekstush::PlatformNames {

struct Replacement {
    std::u16string_view macOS;
    std::u16string_view linux;
};

// Longer names first, so that a name inside another one is found as the longer one.
inline constexpr Replacement replacements[] = {
    {u"Системных настройках → Конфиденциальность и безопасность", u"настройках системы"},
    {u"Конфиденциальность и безопасность", u"настройки системы"},
    {u"Показать в Finder", u"Показать в файловом менеджере"},
    {u"Открыть в Просмотре", u"Открыть в просмотрщике"},
    {u"Универсальный доступ", u"Специальные возможности"},
    {u"Мониторинг ввода", u"Перехват ввода"},
    {u"Запись экрана", u"Снимки экрана"},
    {u"Системных настройках", u"настройках системы"},
    {u"Системные настройки", u"Настройки системы"},
    {u"System Settings", u"system settings"},
    {u"Finder", u"файловый менеджер"},
    {u"macOS", u"система"},
    {u"Mac", u"компьютер"},
    {u"Связка ключей", u"Пароли и ключи"},
    {u"Keychain Access", u"KeePassXC"},
    {u"iTerm2", u"Терминал"},
};

// The key glyphs of macOS, each with the key's name on Linux; no text shows one, whatever stands around it.
inline constexpr Replacement keyGlyphs[] = {
    {u"⌘", u"Ctrl+"},  {u"⌥", u"Alt+"},  {u"⌃", u"Super+"}, {u"⇧", u"Shift+"}, {u"⌫", u"Backspace"},
    {u"⌦", u"Delete"}, {u"⏎", u"Enter"}, {u"↩", u"Enter"},  {u"⇥", u"Tab"},    {u"⎋", u"Esc"},
};

// The first macOS key glyph, or else macOS name as a word of its own, that `text` holds; empty when none.
inline std::u16string_view macOSName(std::u16string_view text) {
    for (const auto& glyph : keyGlyphs)
        if (text.find(glyph.macOS) != std::u16string_view::npos) return glyph.macOS;
    const auto isWordPart = [](char16_t c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
               (c >= u'\u0400' && c <= u'\u04FF');
    };
    for (const auto& replacement : replacements) {
        for (auto at = text.find(replacement.macOS); at != std::u16string_view::npos;
             at = text.find(replacement.macOS, at + 1)) {
            const auto end = at + replacement.macOS.size();
            if ((at == 0 || !isWordPart(text[at - 1])) && (end == text.size() || !isWordPart(text[end])))
                return replacement.macOS;
        }
    }
    return {};
}

}  // namespace tekstush::PlatformNames

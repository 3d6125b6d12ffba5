/*
 * Composes the texts of the clipboard page, and the shortcut error of the screen-text page, from
 * the values passed in, changing nothing. The two hotKeyFooter functions share one map of errors
 * and read different roles from it, so an error is shown on the page it belongs to. Parts with
 * nothing to report are left out instead of being shown as zero.
 */
#include "Core/SettingsUI/ClipboardPage.h"

#include "Core/Clipboard/ClipboardHistory.h"
#include "Core/Foundation/Text.h"
#include "Core/History/HistoryFormatting.h"

namespace tekstush::ClipboardPage {

std::optional<std::u16string> hotKeyFooter(const std::map<HotKeyRole, std::string>& errors) {
    // The screen-text and layout pages show their own keys' errors.
    static constexpr std::pair<HotKeyRole, std::u16string_view> prefixes[] = {
        {HotKeyRole::paste, u"Вставка: "}, {HotKeyRole::cycler, u"Лента: "}, {HotKeyRole::history, u"История: "}};
    std::u16string lines;
    // The order of the lines follows this table, not the map. Errors for history and paste give
    // "Вставка: …. История: …", with the separator only between them.
    for (const auto& [role, prefix] : prefixes) {
        const auto found = errors.find(role);
        if (found == errors.end()) continue;
        if (!lines.empty()) lines += u". ";
        lines += prefix;
        lines += utf16(found->second);
    }
    if (lines.empty()) return std::nullopt;
    return u"⚠️ " + lines;
}

std::u16string retentionTitle(int days) {
    switch (days) {
        case 0:
            return u"Никогда";
        case 7:
            return u"Недели";
        case 30:
            return u"Месяца";
        case 90:
            return u"3 месяцев";
        default:
            break;
    }
    // "Older than 1 day, 21 days": the genitive after "старше" has only these two forms.
    const bool one = days % 10 == 1 && days % 100 != 11;
    // 1, 21 and 101 take "дня"; 11 and 111 end in 1 too, but the second test sends them to "дней".
    return formatGroupedInteger(days) + (one ? u" дня" : u" дней");
}

std::u16string historySummary(const ClipboardHistory& history) {
    const auto total = std::int64_t(history.items.get().size());
    // historyCount leaves out the entries kept in collections, so the difference is their number:
    // 12 items with a historyCount of 9 read as 3 in collections.
    const auto outside = history.historyCount();
    std::u16string summary = HistoryFormatting::entries(total);
    if (total - outside > 0) summary += u", в коллекциях: " + utf16(std::to_string(total - outside));
    if (const auto collections = history.collections.get().size(); collections > 0)
        summary += u", коллекций: " + utf16(std::to_string(collections));
    if (const auto bytes = history.imageBytes(); bytes > 0)
        summary += u", изображения: " + HistoryFormatting::byteCount(bytes);
    return summary;
}

std::u16string clearTitle(const ClipboardHistory& history) {
    // Counts by historyCount, not by all items, so the question does not include entries kept in
    // collections.
    return u"Удалить " + HistoryFormatting::entries(history.historyCount()) + u"?";
}

}  // namespace tekstush::ClipboardPage

namespace tekstush::ScreenTextPage {

std::optional<std::u16string> hotKeyFooter(const std::map<HotKeyRole, std::string>& errors) {
    const auto found = errors.find(HotKeyRole::screenText);
    if (found == errors.end()) return std::nullopt;
    // A single role is read here, so the message needs no prefix naming the key.
    return u"⚠️ " + utf16(found->second);
}

}  // namespace tekstush::ScreenTextPage

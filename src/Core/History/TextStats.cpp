/*
 * Counts the characters, words and lines of a text in one pass over its grapheme clusters, and
 * builds the label and value pairs that describe an item. The last pair takes its value from
 * `sizeTitle`, which needs the counts just for items with neither an image nor files.
 */
#include "Core/History/TextStats.h"

#include "Core/Foundation/Text.h"
#include "Core/History/HistoryFormatting.h"
#include "Core/History/ItemVisuals.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <memory>

namespace tekstush {

namespace {

// The white-space property also covers the no-break space U+00A0, so that parts words too.
bool separatesWords(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) || (c >= 0x0A && c <= 0x0D) || c == 0x85 ||
           c == 0x2028 || c == 0x2029;
}

}  // namespace

// "ab c\n" gives 5 characters, 2 words and 2 lines, as the final line feed opens another line.
// "a\r\nb" gives 3 characters, 2 words and 1 line.
TextStats TextStats::of(std::u16string_view text) {
    TextStats stats;
    if (text.empty()) return stats;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // When ICU cannot make the iterator, the counts stay zero, as for an empty text.
    if (U_FAILURE(status)) return stats;
    // This constructor makes a read-only alias of the caller's buffer instead of a copy; `false`
    // says that the buffer need not end in a null.
    const icu::UnicodeString unicode(false, text.data(), static_cast<int32_t>(text.size()));
    breaks->setText(unicode);
    bool inWord = false;
    stats.lines = 1;
    for (int32_t start = breaks->first(), end = breaks->next(); end != icu::BreakIterator::DONE;
         start = end, end = breaks->next()) {
        ++stats.characters;
        UChar32 first = 0;
        // Joins a surrogate pair into one code point, where the single unit at `start` would be
        // just half of it.
        U16_GET(text.data(), 0, start, static_cast<int32_t>(text.size()), first);
        // A character is judged by its first scalar: CR LF is one character and no line feed.
        if (end - start == 1 && text[static_cast<std::size_t>(start)] == u'\n') ++stats.lines;
        if (separatesWords(static_cast<char32_t>(first))) {
            inWord = false;
        } else if (!inWord) {
            // A word is counted where it begins, so the last one needs no closing step after the
            // loop.
            inWord = true;
            ++stats.words;
        }
    }
    return stats;
}

std::u16string ItemDetails::sizeTitle(const ClipboardItem& item) {
    if (item.image) return imageDetailsTitle(*item.image);
    // The presence of the list decides, so an empty list is titled as zero files and its text is
    // not counted.
    if (item.filePaths) return HistoryFormatting::files(static_cast<std::int64_t>(item.filePaths->size()));
    const auto stats = TextStats::of(item.text);
    return HistoryFormatting::characters(stats.characters) + u" · " + HistoryFormatting::words(stats.words) + u" · " +
           HistoryFormatting::lines(stats.lines);
}

std::vector<std::pair<std::u16string, std::u16string>> ItemDetails::rows(const ClipboardItem& item,
                                                                         std::u16string_view timeZone) {
    std::vector<std::pair<std::u16string, std::u16string>> rows;
    std::u16string origin;
    switch (item.origin) {
        case ClipboardItem::Origin::selection:
            origin = u"Выделение мышью";
            break;
        case ClipboardItem::Origin::systemCopy:
            origin = u"Обычное копирование";
            break;
        case ClipboardItem::Origin::explicit_:
            origin = u"Скопировано в Текстуш";
            break;
        case ClipboardItem::Origin::manual:
            origin = u"Создана или изменена вручную";
            break;
    }
    rows.emplace_back(u"Как попала", origin);
    rows.emplace_back(u"Скопировано", HistoryFormatting::fullDate(item.lastUsedAt, timeZone));
    // This row and the pasted one are optional, so the table has three to five rows and a fixed
    // index does not identify a row.
    if (item.copyCount >= 2)
        rows.emplace_back(u"Впервые", HistoryFormatting::fullDate(item.firstCopiedAt, timeZone) + u" · всего " +
                                          HistoryFormatting::times(item.copyCount));
    if (item.lastPastedAt) {
        auto pasted = HistoryFormatting::fullDate(*item.lastPastedAt, timeZone);
        // The date can be known without a count, and then stands alone.
        if (item.pasteCount) pasted += u" · всего " + HistoryFormatting::times(*item.pasteCount);
        rows.emplace_back(u"Вставлено", pasted);
    }
    rows.emplace_back(u"Размер", sizeTitle(item));
    return rows;
}

}  // namespace tekstush

#pragma once
// Searching the clipboard history: query tokens, item matching, highlighted ranges, the excerpt around the
// first match and the date sections. Comparison ignores case and diacritics (ё finds е, й finds и).

#include "Core/Clipboard/ClipboardItem.h"
#include "Core/Foundation/Enum.h"
#include "Core/Foundation/Time.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tekstush {

class HistoryWordForms;

namespace HistorySearch {

// A range of UTF-16 units of the searched text.
struct Range {
    std::size_t start = 0;
    std::size_t end = 0;
    bool operator==(const Range&) const = default;
};

// Words of the query; text between quote marks (" « » “ ” „) is one token.
std::vector<std::u16string> tokens(std::u16string_view query);

// A term is the alternatives of one token (the token and its other word forms); the item must hold one
// alternative of every term.
using Term = std::vector<std::u16string>;
bool matches(const ClipboardItem& item, const std::vector<Term>& terms);

// A query as typed: its tokens and the lemma of each, nothing for a token without one (`WordForms::query`).
struct Query {
    std::vector<std::u16string> tokens;
    std::vector<std::optional<std::u16string>> lemmas;
};

// What keeps searching cheap from one keystroke to the next: the folded form of every short field, and for
// every long item text which runs of three folded units it holds, so that a text that cannot hold a word is
// not read at all. Built for an item the first time a search reaches it and kept while the item's `version`
// stays; an item of version 0 is read afresh each time. One thread at a time.
class TextIndex {
public:
    TextIndex();
    ~TextIndex();
    TextIndex(const TextIndex&) = delete;
    TextIndex& operator=(const TextIndex&) = delete;

    // False only when the item's text certainly does not hold `foldedNeedle`.
    bool mayContain(const ClipboardItem& item, std::u16string_view foldedNeedle);
    // Reads which runs the item's long text holds for `mayContain` a piece at a time: true once it has, false
    // when `stop` ended it first, to go on from there in the next call for the same text. A search of a long
    // history can so make them ready without holding its thread for a whole text of megabytes.
    bool readRuns(const ClipboardItem& item, const std::function<bool()>& stop);
    // The same answer as `HistorySearch::matches(item, terms)`.
    bool matches(const ClipboardItem& item, const std::vector<Term>& terms);
    // The same, or nothing when `stop` ended the reading of the long text first: a text of megabytes is read a
    // piece at a time, asked after each, and the next call for the same needle goes on where this one stopped.
    std::optional<bool> matches(const ClipboardItem& item, const std::vector<Term>& terms,
                                const std::function<bool()>& stop);
    // The positions of the items that match the query, in list order: the items `matches` accepts with the
    // terms `wordForms.term` makes for each of them (each token alone without word forms). Made for a list
    // that changes little between calls; forgets the items no longer listed. `arranged`: the caller saw
    // `isArranged` hold for these very items since they last changed, so that they are not compared again.
    std::vector<std::size_t> matching(const std::vector<ClipboardItem>& items, const Query& query,
                                      const HistoryWordForms* wordForms, bool arranged = false);
    // Reads the item's long text for `token` (as typed) and keeps the answer for the searches above: a search
    // of long texts can so be read ahead a piece at a time. False when `stop` ended the reading first, to go on
    // in the next call. Nothing to read for an item without a long text or version.
    bool readAhead(const ClipboardItem& item, const std::u16string& token, const std::function<bool()>& stop = {});
    // Folds what `matching` reads of the item, so that a long list can be made ready a few items at a time
    // before the call that searches it whole. Nothing for an item without a version.
    void prepare(const ClipboardItem& item);
    // Whether `matching` was last given these very items, so that it has them ready.
    bool isArranged(const std::vector<ClipboardItem>& items) const;
    // The positions of the arranged items that have a long field, in list order.
    const std::vector<std::size_t>& longItems() const;
    // Makes these items ready for `matching`, a part at a time: true once they are, false when `stop` ended it
    // first, to go on from there in the next call for the same items.
    bool arrange(const std::vector<ClipboardItem>& items, const std::function<bool()>& stop);
    // Forgets the items no longer listed.
    void retain(const std::vector<ClipboardItem>& items);
    // The item's text was edited. Needed only for an item of version 0, where an edit that keeps the length
    // is otherwise noticed only where it touches the sampled parts of the text.
    void forget(const UUID& id);
    std::size_t size() const;

    // Fields shorter than this are kept folded; longer ones are read piece by piece.
    static constexpr std::size_t minimumLength = 4096;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// As above, with long texts ruled out through the index first.
bool matches(const ClipboardItem& item, const std::vector<Term>& terms, TextIndex& index);

// Every occurrence of every token: the first token's occurrences, then the second's, and so on.
std::vector<Range> matchRanges(std::u16string_view text, const std::vector<std::u16string>& tokens);

bool matchesRecognizedText(const ClipboardItem& item, const std::vector<std::u16string>& tokens);

// A one-line excerpt of at most `maxLength` characters around the first match, with "…" where cut.
std::u16string snippet(std::u16string_view text, const std::vector<std::u16string>& tokens, std::size_t maxLength);

}  // namespace HistorySearch

enum class HistoryDateGroup { today, yesterday, week, earlier };

inline constexpr EnumNames<HistoryDateGroup, 4> historyDateGroupNames{{{
    {HistoryDateGroup::today, "today"},
    {HistoryDateGroup::yesterday, "yesterday"},
    {HistoryDateGroup::week, "week"},
    {HistoryDateGroup::earlier, "earlier"},
}}};

// The section of a date seen at `now`, by calendar days in `timeZone` (an ICU zone id; empty for the system's).
HistoryDateGroup historyDateGroup(Date date, Date now, std::u16string_view timeZone = u"");

}  // namespace tekstush

#pragma once
// The list the history window shows: the items that pass the kind filter, the scope and the search, in
// date sections, or in one section for a collection. A search of a long history is computed a piece at a
// time, so that the window's owner can let the keys typed meanwhile through between two pieces.

#include "Core/Clipboard/ClipboardItem.h"
#include "Core/Clipboard/HistorySearch.h"
#include "Core/Clipboard/HistoryWordForms.h"
#include "Core/Foundation/IdPositions.h"
#include "Core/Foundation/Time.h"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tekstush {

// The scope of the window: the history (every item outside collections) or one collection.
struct HistoryFilter {
    std::optional<std::u16string> collection;  // none: the history

    static HistoryFilter all() { return {}; }
    static HistoryFilter named(std::u16string collection) { return {std::move(collection)}; }
    bool isAll() const { return !collection; }
    // "all", or "collection:" and the name.
    std::u16string id() const;
    bool operator==(const HistoryFilter&) const = default;
};

// One group of the list under its header.
struct HistorySection {
    std::u16string id;  // "today", "yesterday", "week", "earlier" or "collection:" and the name
    std::u16string title;
    std::vector<UUID> items;  // in display order
    bool operator==(const HistorySection&) const = default;
};

// Where the date sections begin, worked out once for a moment: grouping ten thousand items then takes
// three comparisons each instead of three calendars.
class HistoryDateBoundaries {
public:
    // `timeZone` as `historyDateGroup` takes it.
    HistoryDateBoundaries(Date now, std::u16string timeZone);
    HistoryDateGroup group(Date date) const;
    // Whether the boundaries still hold at `now`: the same day, not earlier.
    bool holds(Date now) const;

private:
    Date now_;
    std::u16string timeZone_;
    std::array<double, 3> starts_{};  // Unix seconds where week, yesterday and today begin
};

// One computation of the list.
class HistoryListBuild {
public:
    struct Inputs {
        std::vector<std::u16string> tokens;                 // of the query; none lists without searching
        std::vector<std::optional<std::u16string>> lemmas;  // one per token
        HistoryFilter filter;
        std::optional<ClipContentKind> kind;
        // What the previous query listed, when the new one can only narrow it (same history, forms, scope
        // and kind): with tokens added nothing else can match; with the last token grown, another item can
        // match only through a form of the token's word, since it does not hold the shorter token.
        struct Narrowing {
            std::shared_ptr<const IdPositions> listed;
            bool tokensAdded = false;
        };
        std::optional<Narrowing> narrowing;
    };

    HistoryListBuild(Inputs inputs, std::shared_ptr<const HistoryDateBoundaries> dates);

    // Tests the items from where the last call stopped; after each item `stop` may end the call early.
    // True once every item is tested. The items must be the same from call to call. `await`, where given, is
    // asked before a text still in its file is read: when it answers true, the call ends and the build waits
    // (`isWaiting`) for the text to be read elsewhere.
    bool run(const std::vector<ClipboardItem>& items, const HistoryWordForms& forms, HistorySearch::TextIndex& index,
             const std::function<bool()>& stop, const std::function<bool(const ClipboardItem&)>& await = {});
    bool isDone(std::size_t itemCount) const { return next_ >= itemCount; }
    bool isWaiting() const { return waiting_; }
    // The sections of the items kept so far.
    std::vector<HistorySection> sections(const std::vector<ClipboardItem>& items) const;

    // From this many items on, the whole list is searched at once through the index; a shorter one item by
    // item, where the index would cost more in its rebuilding after each change of the history than it saves.
    static constexpr std::size_t wholeListFrom = 1000;

    // The kind filter (links include e-mail addresses) and the scope.
    static bool passes(const ClipboardItem& item, const HistoryFilter& filter,
                       const std::optional<ClipContentKind>& kind);
    // The search terms of one item: each token with the item's other forms of its lemma.
    static std::vector<HistorySearch::Term> terms(const ClipboardItem& item, const std::vector<std::u16string>& tokens,
                                                  const std::vector<std::optional<std::u16string>>& lemmas,
                                                  const HistoryWordForms& forms);

private:
    Inputs inputs_;
    std::shared_ptr<const HistoryDateBoundaries> dates_;
    std::size_t next_ = 0;
    std::vector<std::size_t> kept_;  // positions in the items
    std::vector<HistorySearch::Term> terms_;
    std::size_t searched_ = 0;
    std::size_t warmed_ = 0;     // the items whose long text the index has read
    std::size_t readAhead_ = 0;  // token × items read ahead for the query, token by token
    bool waiting_ = false;
    std::optional<bool> foldsFields_;  // whether the index has yet to fold the items' fields
    // Item after item, for a query whose tokens and lemmas do not pair up.
    bool runEach(const std::vector<ClipboardItem>& items, const HistoryWordForms& forms,
                 HistorySearch::TextIndex& index, const std::function<bool()>& stop);
    const std::vector<HistorySearch::Term>& termsOf(const ClipboardItem& item, const HistoryWordForms& forms);
};

}  // namespace tekstush

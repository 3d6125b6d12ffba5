#include "Core/History/HistoryList.h"

#include "Core/Foundation/Text.h"

#include <algorithm>
#include <cmath>

namespace tekstush {

std::u16string HistoryFilter::id() const {
    return collection ? u"collection:" + *collection : u"all";
}

// MARK: Date sections

namespace {

constexpr double day = 86400;

int rank(HistoryDateGroup group) {
    switch (group) {
        case HistoryDateGroup::earlier:
            return 0;
        case HistoryDateGroup::week:
            return 1;
        case HistoryDateGroup::yesterday:
            return 2;
        case HistoryDateGroup::today:
            return 3;
    }
    return 0;
}

}  // namespace

HistoryDateBoundaries::HistoryDateBoundaries(Date now, std::u16string timeZone)
    : now_(now), timeZone_(std::move(timeZone)) {
    // Up to `now` the group only grows with the date, and days begin on whole seconds: the first second of
    // each group is found by bisection over the last ten days.
    const double high = std::floor(now.unixSeconds());
    const double low = high - 10 * day;
    for (const auto group : {HistoryDateGroup::week, HistoryDateGroup::yesterday, HistoryDateGroup::today}) {
        double first = low, past = high + 1;  // the answer lies in [first, past]; past means none
        while (first < past) {
            const double middle = std::floor((first + past) / 2);
            if (rank(historyDateGroup(Date::fromUnix(middle), now, timeZone_)) >= rank(group))
                past = middle;
            else
                first = middle + 1;
        }
        starts_[static_cast<std::size_t>(rank(group) - 1)] = first;
    }
}

HistoryDateGroup HistoryDateBoundaries::group(Date date) const {
    if (date > now_) return historyDateGroup(date, now_, timeZone_);
    const double seconds = date.unixSeconds();
    if (seconds >= starts_[2]) return HistoryDateGroup::today;
    if (seconds >= starts_[1]) return HistoryDateGroup::yesterday;
    if (seconds >= starts_[0]) return HistoryDateGroup::week;
    return HistoryDateGroup::earlier;
}

bool HistoryDateBoundaries::holds(Date now) const {
    return now >= now_ && historyDateGroup(now_, now, timeZone_) == HistoryDateGroup::today;
}

// MARK: The list

HistoryListBuild::HistoryListBuild(Inputs inputs, std::shared_ptr<const HistoryDateBoundaries> dates)
    : inputs_(std::move(inputs)), dates_(std::move(dates)) {}

bool HistoryListBuild::passes(const ClipboardItem& item, const HistoryFilter& filter,
                              const std::optional<ClipContentKind>& kind) {
    if (kind && item.kind != *kind && !(*kind == ClipContentKind::link && item.kind == ClipContentKind::email))
        return false;
    return item.collection == filter.collection;
}

std::vector<HistorySearch::Term> HistoryListBuild::terms(const ClipboardItem& item,
                                                         const std::vector<std::u16string>& tokens,
                                                         const std::vector<std::optional<std::u16string>>& lemmas,
                                                         const HistoryWordForms& forms) {
    std::vector<HistorySearch::Term> out;
    const std::size_t count = std::min(tokens.size(), lemmas.size());
    out.reserve(count);
    for (std::size_t k = 0; k < count; ++k) out.push_back(forms.term(item, tokens[k], lemmas[k]));
    return out;
}

const std::vector<HistorySearch::Term>& HistoryListBuild::termsOf(const ClipboardItem& item,
                                                                  const HistoryWordForms& forms) {
    // Item after item, the terms of tokens without a word form stay as they are: no allocation.
    const std::size_t count = std::min(inputs_.tokens.size(), inputs_.lemmas.size());
    if (terms_.size() != count) {
        terms_.clear();
        for (std::size_t k = 0; k < count; ++k) terms_.push_back({inputs_.tokens[k]});
    }
    for (std::size_t k = 0; k < count; ++k) {
        if (inputs_.lemmas[k]) terms_[k] = forms.term(item, inputs_.tokens[k], inputs_.lemmas[k]);
    }
    return terms_;
}

bool HistoryListBuild::run(const std::vector<ClipboardItem>& items, const HistoryWordForms& forms,
                           HistorySearch::TextIndex& index, const std::function<bool()>& stop,
                           const std::function<bool(const ClipboardItem&)>& await) {
    waiting_ = false;
    if (inputs_.tokens.empty()) {
        for (; next_ < items.size(); ++next_)
            if (passes(items[next_], inputs_.filter, inputs_.kind)) kept_.push_back(next_);
        return true;
    }
    // The whole list is searched at once, which reads a long text in full only when its runs of three units
    // cannot rule it out. Those runs, and the folded fields of a list the index has not seen, are made here
    // first, a few items at a time, so that the first search of a long history does not hold the keys typed
    // meanwhile.
    if (items.size() < wholeListFrom || inputs_.lemmas.size() != inputs_.tokens.size())
        return runEach(items, forms, index, stop);
    if (!foldsFields_) foldsFields_ = !index.isArranged(items);
    // Items the index has arranged were read and folded: of them only the long texts need a visit.
    const std::vector<std::size_t>* longOnes = *foldsFields_ ? nullptr : &index.longItems();
    const std::size_t visited = longOnes ? longOnes->size() : items.size();
    const auto itemAt = [&](std::size_t k) -> const ClipboardItem& { return items[longOnes ? (*longOnes)[k] : k]; };
    while (warmed_ < visited) {
        const auto& item = itemAt(warmed_);
        if (!item.text.isRead() && await && await(item)) {
            waiting_ = true;
            return false;
        }
        if (*foldsFields_) index.prepare(item);
        if (item.text.size() < HistorySearch::TextIndex::minimumLength) {
            ++warmed_;
            if (*foldsFields_ && warmed_ % 64 == 0 && stop && stop()) return false;
            continue;
        }
        if (!index.readRuns(item, stop)) return false;
        ++warmed_;
        if (stop && stop()) return false;
    }
    // So are the long texts searched for each token, which the whole list's search then finds kept.
    while (readAhead_ < visited * inputs_.tokens.size()) {
        const auto& item = itemAt(readAhead_ % visited);
        const auto& token = inputs_.tokens[readAhead_ / visited];
        if (item.text.size() < HistorySearch::TextIndex::minimumLength) {
            ++readAhead_;
            continue;
        }
        if (!index.readAhead(item, token, stop)) return false;
        ++readAhead_;
        if (stop && stop()) return false;
    }
    // The whole list's search takes a slice of its own. An index arranged when the build began stays so: a
    // change of the history starts another build.
    if (*foldsFields_ && !index.isArranged(items) && (!index.arrange(items, stop) || (stop && stop()))) return false;
    const auto matched = index.matching(items, {inputs_.tokens, inputs_.lemmas}, &forms, true);
    for (const auto position : matched)
        if (position < items.size() && passes(items[position], inputs_.filter, inputs_.kind)) kept_.push_back(position);
    next_ = items.size();
    return true;
}

bool HistoryListBuild::runEach(const std::vector<ClipboardItem>& items, const HistoryWordForms& forms,
                               HistorySearch::TextIndex& index, const std::function<bool()>& stop) {
    while (next_ < items.size()) {
        const std::size_t position = next_++;
        const auto& item = items[position];
        if (!passes(item, inputs_.filter, inputs_.kind)) continue;
        if (const auto& narrowing = inputs_.narrowing; narrowing && !narrowing->listed->contains(item.id)) {
            if (narrowing->tokensAdded || !inputs_.lemmas.back()) continue;
            if (forms.term(item, inputs_.tokens.back(), inputs_.lemmas.back()).size() < 2) continue;
        }
        const auto matched = index.matches(item, termsOf(item, forms), stop);
        if (!matched) {
            // Stopped inside a long text: the next call goes on in it.
            next_ = position;
            return false;
        }
        if (*matched) kept_.push_back(position);
        // Only searching takes long enough to be worth a look at the clock: after every long text, else every
        // few items.
        const bool isLong = item.text.size() >= HistorySearch::TextIndex::minimumLength;
        if ((++searched_ % 8 == 0 || isLong) && stop && stop()) break;
    }
    return next_ >= items.size();
}

std::vector<HistorySection> HistoryListBuild::sections(const std::vector<ClipboardItem>& items) const {
    std::vector<HistorySection> out;
    if (inputs_.filter.collection) {
        std::vector<std::size_t> order;
        order.reserve(kept_.size());
        for (const auto position : kept_)
            if (position < items.size()) order.push_back(position);
        if (order.empty()) return out;
        // The oldest put in first; an item without the date counts as the most distant past.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            const auto& left = items[a].collectedAt;
            const auto& right = items[b].collectedAt;
            if (!right) return false;
            return !left || *left < *right;
        });
        HistorySection section{inputs_.filter.id(), *inputs_.filter.collection, {}};
        section.items.reserve(order.size());
        for (const auto position : order) section.items.push_back(items[position].id);
        out.push_back(std::move(section));
        return out;
    }
    static const std::array<std::pair<HistoryDateGroup, std::u16string_view>, 4> titles{{
        {HistoryDateGroup::today, u"Сегодня"},
        {HistoryDateGroup::yesterday, u"Вчера"},
        {HistoryDateGroup::week, u"За неделю"},
        {HistoryDateGroup::earlier, u"Ранее"},
    }};
    std::array<std::vector<UUID>, 4> groups;
    for (const auto position : kept_) {
        if (position >= items.size()) continue;
        const auto& item = items[position];
        const auto group = dates_->group(item.lastUsedAt);
        for (std::size_t g = 0; g < titles.size(); ++g)
            if (titles[g].first == group) groups[g].push_back(item.id);
    }
    for (std::size_t g = 0; g < titles.size(); ++g) {
        if (groups[g].empty()) continue;
        out.push_back({utf16(historyDateGroupNames.name(titles[g].first)), std::u16string(titles[g].second),
                       std::move(groups[g])});
    }
    return out;
}

}  // namespace tekstush

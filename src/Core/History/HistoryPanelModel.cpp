/*
 * Keeps the shown list in step with the history, the query, the scope and the kind filter. A
 * change of one of these leads to rebuild, which starts a HistoryListBuild; step runs it in time
 * slices on the main queue, and publish stores the sections, the flat list and the positions, then
 * settles the selection. Version counters and a build number tell stale steps and caches from
 * current ones. Texts still in their files are read on a separate queue when there is one, and the
 * waiting search resumes after each.
 */
#include "Core/History/HistoryPanelModel.h"

#include "Core/Foundation/Text.h"
#include "Platform/Screens.h"

#include <algorithm>
#include <array>

namespace tekstush {

std::shared_ptr<HistoryPanelModel> HistoryPanelModel::create(Dependencies dependencies) {
    // The watches take weak_from_this, which is empty until a shared_ptr owns the model, so they
    // cannot be set up in the constructor.
    auto model = std::shared_ptr<HistoryPanelModel>(new HistoryPanelModel(std::move(dependencies)));
    model->watchHistory();
    model->watchWordForms();
    model->rebuild(AfterList::keepSelection);
    return model;
}

HistoryPanelModel::HistoryPanelModel(Dependencies dependencies) : d_(std::move(dependencies)) {
    if (!d_.clock) d_.clock = SystemClock::shared();
    wordForms_ = std::make_unique<HistoryWordForms>(d_.lemmatizer, d_.main, d_.wordFormsQueue);
}

HistoryPanelModel::~HistoryPanelModel() = default;

void HistoryPanelModel::beepOnce() const {
    if (d_.beep) d_.beep();
}

// MARK: Watching the history and the word forms

void HistoryPanelModel::watchHistory() {
    // Reading the items inside the first function is what registers the watch; the value itself is
    // not needed.
    withObservationTracking([this] { (void)d_.history->items.get(); },
                            [weak = weak_from_this()] {
                                auto self = weak.lock();
                                if (!self) return;
                                // Called before the new items are stored: they are read on the next turn. The
                                // watch is renewed at once, so that no later change goes unnoticed.
                                self->itemIndexStale_ = true;
                                self->textIndexStale_ = true;
                                self->historyChanged_ = true;
                                // The new number makes a running build start over and outdates the
                                // last search's result, the kinds found and the prepared word
                                // forms.
                                ++self->historyVersion_;
                                self->watchHistory();
                                // Several changes within one turn share a single posted rebuild.
                                if (std::exchange(self->historyRebuildPosted_, true)) return;
                                self->d_.main->post([weak] {
                                    auto model = weak.lock();
                                    if (!model) return;
                                    model->historyRebuildPosted_ = false;
                                    // Another rebuild may have shown the change before this turn
                                    // came.
                                    if (model->historyChanged_) model->rebuild(AfterList::validate);
                                });
                            });
}

void HistoryPanelModel::watchWordForms() {
    withObservationTracking([this] { (void)wordForms_->version.get(); },
                            [weak = weak_from_this()] {
                                auto self = weak.lock();
                                if (!self) return;
                                self->watchWordForms();
                                // Posted for the next turn like the history's rebuild, and skipped
                                // without search tokens, since word forms matter only to a search.
                                self->d_.main->post([weak] {
                                    auto model = weak.lock();
                                    // Items found through their newly indexed forms join the list; a
                                    // list that was empty until now gets its first row selected.
                                    if (model && !HistorySearch::tokens(model->query_.peek()).empty())
                                        model->rebuild(AfterList::validate);
                                });
                            });
}

// Rebuilt at the first lookup after a change rather than at the change itself, when the new items
// are not stored yet.
void HistoryPanelModel::refreshIndex() const {
    if (!itemIndexStale_) return;
    const auto& items = d_.history->items.peek();
    itemIndex_.clear();
    itemIndex_.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) itemIndex_.emplace(items[i].id, i);
    itemIndexStale_ = false;
}

const ClipboardItem* HistoryPanelModel::item(const UUID& id) const {
    refreshIndex();
    const auto found = itemIndex_.find(id);
    if (found == itemIndex_.end()) return nullptr;
    // Read with get, so that a view asking for an item is told when the history changes. The
    // pointer leads into the history's own list: do not keep it across a change.
    const auto& items = d_.history->items.get();
    // The id is compared again, so a position that no longer fits gives null instead of another
    // item.
    return found->second < items.size() && items[found->second].id == id ? &items[found->second] : nullptr;
}

// MARK: Search terms

const std::vector<std::optional<std::u16string>>& HistoryPanelModel::lemmas() {
    // Cached for one query text, as both the list and the highlighting ask for it. The result has
    // one entry per token, in order, or is empty without a lemmatizer, in which case tokens and
    // lemmas do not pair up.
    if (lemmaCache_.first != query_.peek() || lemmaCache_.second.empty()) {
        std::vector<std::optional<std::u16string>> found;
        if (d_.lemmatizer)
            for (const auto& token : HistorySearch::tokens(query_.peek()))
                found.push_back(WordForms::lemma(*d_.lemmatizer, token));
        lemmaCache_ = {query_.peek(), std::move(found)};
    }
    return lemmaCache_.second;
}

std::vector<HistorySearch::Term> HistoryPanelModel::searchTerms(const ClipboardItem& item) {
    // Query and forms version are read with get, so that highlighted rows are drawn again when
    // either changes.
    const auto tokens = HistorySearch::tokens(query_.get());
    if (tokens.empty()) return {};
    (void)wordForms_->version.get();
    return HistoryListBuild::terms(item, tokens, lemmas(), *wordForms_);
}

// Flattens the terms: a token with two other forms in the item gives three strings to highlight.
std::vector<std::u16string> HistoryPanelModel::highlightTokens(const ClipboardItem& item) {
    std::vector<std::u16string> out;
    for (auto& term : searchTerms(item))
        for (auto& form : term) out.push_back(std::move(form));
    return out;
}

// MARK: The list

std::shared_ptr<const HistoryDateBoundaries> HistoryPanelModel::dateBoundaries() {
    const Date now = d_.clock->now();
    // Replaced, never altered in place: a build under way shares the old object and keeps grouping
    // by one set of boundaries.
    if (!dates_ || !dates_->holds(now)) dates_ = std::make_shared<HistoryDateBoundaries>(now, d_.timeZone);
    return dates_;
}

void HistoryPanelModel::rebuild(AfterList after) {
    // A rebuild may replace one that has not published yet. The larger request survives, so the
    // order of the AfterList values matters here.
    pendingAfter_ = std::max(pendingAfter_, after);
    const auto& items = d_.history->items.peek();
    if (textIndexStale_) {
        textIndex_.retain(items);
        textIndexStale_ = false;
    }
    auto tokens = HistorySearch::tokens(query_.peek());
    auto tokenLemmas = tokens.empty() ? std::vector<std::optional<std::u16string>>{} : lemmas();
    buildHistoryVersion_ = historyVersion_;
    // Must come before the tokens are moved into the build below; the copy kept in running_ has
    // the same need.
    auto narrowed = narrowing(tokens);
    // The conditions of this search are noted now and become searched_ once it finishes. A list
    // without tokens is not noted, so the first search after it tests the whole history.
    running_.reset();
    if (!tokens.empty())
        running_ =
            Searched{tokens, filter_.peek(), kindFilter_.peek(), historyVersion_, wordForms_->version.peek(), {}};
    build_ = std::make_unique<HistoryListBuild>(
        HistoryListBuild::Inputs{std::move(tokens), std::move(tokenLemmas), filter_.peek(), kindFilter_.peek(),
                                 std::move(narrowed)},
        dateBoundaries());
    // The new number makes steps already posted for earlier builds return at once. The first slice
    // runs inside this call, so a short search is published before rebuild returns.
    step(++buildNumber_);
}

// Decides whether the last finished search bounds the new one. After "red ca", the query "red ca
// bo" gives tokensAdded true and "red cat" gives it false; "red cat bo" changes two things at once
// and searches everything.
std::optional<HistoryListBuild::Inputs::Narrowing> HistoryPanelModel::narrowing(
    const std::vector<std::u16string>& tokens) const {
    const auto& last = searched_;
    if (!last || tokens.empty() || last->historyVersion != historyVersion_ ||
        last->formsVersion != wordForms_->version.peek() || last->filter != filter_.peek() ||
        last->kind != kindFilter_.peek() || tokens.size() < last->tokens.size())
        return std::nullopt;
    const std::size_t kept = last->tokens.size();
    // All tokens but the last must be unchanged. The end() - 1 is valid because only searches with
    // at least one token are stored.
    if (!std::equal(last->tokens.begin(), last->tokens.end() - 1, tokens.begin())) return std::nullopt;
    if (tokens[kept - 1] == last->tokens.back()) return HistoryListBuild::Inputs::Narrowing{last->listed, true};
    // The last token grew: whatever holds the longer token holds the shorter one.
    if (tokens.size() != kept || !fold(tokens.back()).starts_with(fold(last->tokens.back()))) return std::nullopt;
    return HistoryListBuild::Inputs::Narrowing{last->listed, false};
}

void HistoryPanelModel::step(std::uint64_t build) {
    if (build != buildNumber_ || !build_) return;
    // The positions the build holds are of the items it started with.
    if (buildHistoryVersion_ != historyVersion_) return rebuild(AfterList::validate);
    const auto& items = d_.history->items.peek();
    // The uptime is used, not the time of day, so setting the clock does not stretch or cut a
    // slice.
    const double deadline = d_.clock->uptime() + d_.searchSlice;
    const bool done = build_->run(
        items, *wordForms_, textIndex_, [&] { return d_.clock->uptime() >= deadline; },
        [this](const ClipboardItem& item) { return awaitText(item); });
    if (done) {
        auto sections = build_->sections(items);
        build_.reset();
        // Until a finished search takes its place below, no older result may serve for narrowing.
        searched_.reset();
        const bool complete = running_ && running_->historyVersion == historyVersion_;
        if (buildHistoryVersion_ == historyVersion_) historyChanged_ = false;
        searching_.set(false);
        publish(std::move(sections));
        if (complete) {
            // publish has just made this table from the finished list, so the next narrowing
            // starts from what is shown. Later lists get a table of their own and leave this one
            // as it is.
            running_->listed = visiblePositions_;
            searched_ = std::move(running_);
        }
        running_.reset();
        return;
    }
    searching_.set(true);
    // While the search goes on, items deleted or moved out of scope leave the old list at once.
    if (historyChanged_) publishPruned();
    if (build_->isWaiting()) {
        // No step is posted here: the build goes on when readTexts reports the next text read.
        awaitingBuild_ = build;
        return;
    }
    // Going through the queue lets key presses in between two slices; the weak pointer lets the
    // model be destroyed meanwhile.
    d_.main->post([weak = weak_from_this(), build] {
        if (auto self = weak.lock()) self->step(build);
    });
}

bool HistoryPanelModel::awaitText(const ClipboardItem&) {
    // Without a queue for texts, the answer false lets the build read the text itself, on this
    // thread.
    if (!d_.textQueue) return false;
    // One pass covers all unread texts, so further waits during it only wait for its next report.
    if (!readingTexts_) readTexts();
    return true;
}

void HistoryPanelModel::readTexts() {
    // Reading and decoding a text of megabytes holds whichever thread does it for milliseconds: the texts are
    // read one after another off the main thread, and the search goes on after each.
    std::vector<ItemText> unread;
    for (const auto& entry : d_.history->items.peek())
        if (!entry.text.isRead()) unread.push_back(entry.text);
    readingTexts_ = true;
    const auto resume = [weak = weak_from_this()](bool last) {
        auto self = weak.lock();
        if (!self) return;
        if (last) self->readingTexts_ = false;
        // Taken and cleared in one go, so a wait is resumed once; 0 means that no build waits. A
        // build replaced meanwhile has an old number and is dropped.
        const auto build = std::exchange(self->awaitingBuild_, 0);
        if (build && build == self->buildNumber_) self->step(build);
    };
    // The task holds the texts, the main queue and a weak model, but not the model itself, so
    // closing down need not wait for the reading.
    d_.textQueue->post([unread = std::move(unread), main = d_.main, resume, stop = d_.textQueue->stopToken()] {
        for (const auto& text : unread) {
            if (stop.stop_requested()) break;
            (void)text.str();
            main->post([resume] { resume(false); });
        }
        // Sent even after an early stop or with nothing to read; otherwise readingTexts_ would
        // stay set and no later pass could start.
        main->post([resume] { resume(true); });
    });
}

void HistoryPanelModel::publish(std::vector<HistorySection> sections) {
    visible_.clear();
    std::size_t count = 0;
    for (const auto& section : sections) count += section.items.size();
    // Positions count through all sections: with sections of two and three items, the second
    // begins at 2. They match the indexes in visible_.
    auto positions = std::make_shared<IdPositions>(count);
    visible_.reserve(count);
    for (const auto& section : sections)
        for (const auto& id : section.items) {
            positions->insert(id, visible_.size());
            visible_.push_back(id);
        }
    visiblePositions_ = std::move(positions);
    // Set after visible_ and the positions are filled, because this is the value observers of the
    // list watch.
    sections_.set(std::move(sections));
    // Taken once, so that a later publish does not repeat it; keepSelection leaves the selection
    // alone.
    const auto after = std::exchange(pendingAfter_, AfterList::keepSelection);
    if (after == AfterList::selectFirst)
        selectFirst();
    else if (after == AfterList::validate)
        ensureValidSelection();
}

void HistoryPanelModel::publishPruned() {
    // Cleared first, so the pruning is done once per change and not after each slice. Items are
    // only taken out here; new ones join when the build finishes.
    historyChanged_ = false;
    auto sections = sections_.peek();
    for (auto& section : sections)
        std::erase_if(section.items, [&](const UUID& id) {
            const auto* entry = item(id);
            return !entry || !HistoryListBuild::passes(*entry, filter_.peek(), kindFilter_.peek());
        });
    // A section that lost its last item would leave a header with nothing under it.
    std::erase_if(sections, [](const HistorySection& section) { return section.items.empty(); });
    // What the running search is for still happens when it finishes.
    const auto after = pendingAfter_;
    pendingAfter_ = AfterList::validate;
    publish(std::move(sections));
    pendingAfter_ = after;
}

// visible_ is a plain vector, so the read of sections_ is what subscribes the caller. The next
// publish refills the vector in place: copy it to keep it longer.
const std::vector<UUID>& HistoryPanelModel::visibleItems() const {
    (void)sections_.get();
    return visible_;
}

// MARK: Query, scope and kind filter

void HistoryPanelModel::setQuery(std::u16string text) {
    // Setting the same text again must not throw the selection back to the first row.
    if (text == query_.peek()) return;
    query_.set(std::move(text));
    // The index of forms hears of the items once per change of the history, not at every keystroke.
    if (!query_.peek().empty() && preparedAt_ != historyVersion_) {
        wordForms_->prepare(d_.history->items.peek());
        preparedAt_ = historyVersion_;
    }
    rebuild(AfterList::selectFirst);
}

void HistoryPanelModel::setFilter(HistoryFilter filter) {
    if (filter == filter_.peek()) return;
    filter_.set(std::move(filter));
    rebuild(AfterList::selectFirst);
}

void HistoryPanelModel::setKindFilter(std::optional<ClipContentKind> kind) {
    if (kind == kindFilter_.peek()) return;
    kindFilter_.set(kind);
    rebuild(AfterList::selectFirst);
}

std::vector<HistoryFilter> HistoryPanelModel::availableFilters() const {
    // The history comes first, then the collections in their stored order; cycleFilter steps
    // through this same order.
    std::vector<HistoryFilter> out{HistoryFilter::all()};
    for (const auto& name : d_.history->collections.get()) out.push_back(HistoryFilter::named(name));
    return out;
}

std::vector<ClipContentKind> HistoryPanelModel::availableKinds() const {
    static constexpr std::array offered{ClipContentKind::image, ClipContentKind::file,   ClipContentKind::link,
                                        ClipContentKind::code,  ClipContentKind::number, ClipContentKind::color,
                                        ClipContentKind::path};
    const auto& items = d_.history->items.get();
    // Asked at every sync of the window: ten thousand items are walked once per change of the history.
    if (!kindsPresent_ || kindsPresent_->first != historyVersion_) {
        // Indexed by the kind's value, so each kind must have a value below 9.
        std::array<bool, 9> kinds{};
        for (const auto& entry : items) kinds[static_cast<std::size_t>(entry.kind)] = true;
        kindsPresent_.emplace(historyVersion_, kinds);
    }
    // A copy, so that counting e-mail addresses as links below does not change the cached kinds. A
    // history holding only addresses thus offers the link filter.
    auto present = kindsPresent_->second;
    present[static_cast<std::size_t>(ClipContentKind::link)] |=
        present[static_cast<std::size_t>(ClipContentKind::email)];
    const auto& current = kindFilter_.get();
    std::vector<ClipContentKind> out;
    // The kind in use stays on offer even after its last item is gone.
    for (const auto kind : offered)
        if (present[static_cast<std::size_t>(kind)] || current == kind) out.push_back(kind);
    return out;
}

void HistoryPanelModel::cycleFilter(int step) {
    const auto filters = availableFilters();
    const auto current = std::find(filters.begin(), filters.end(), filter_.peek());
    // A collection that no longer exists has no place in the order, so the scope stays as it is.
    if (current == filters.end()) return;
    const auto n = static_cast<long>(filters.size());
    const long i = current - filters.begin();
    // The remainder of a negative number is negative in C++, hence the added n: with three scopes,
    // a step of -1 from the first gives (-1 + 3) % 3 = 2, the last.
    setFilter(filters[static_cast<std::size_t>(((i + step) % n + n) % n)]);
}

// Clears the query first and the kind filter on the next call. False means that neither was set,
// and the caller may hide the window; the scope does not count.
bool HistoryPanelModel::clearSearchLayer() {
    if (!query_.peek().empty()) {
        setQuery(u"");
        return true;
    }
    if (!kindFilter_.peek()) return false;
    setKindFilter(std::nullopt);
    return true;
}

void HistoryPanelModel::prepareForPresentation() {
    // An item edit still open is kept: saved when it can be stored, left open when it cannot. A rename
    // and a collection prompt are dropped.
    renamingID.set(std::nullopt);
    prompt.set(std::nullopt);
    bool keepsEditor = false;
    if (editor.peek()) {
        if (!ClipboardHistory::isStorable(editorText.peek()))
            keepsEditor = true;
        else if (!commitEditor())
            editor.set(std::nullopt);  // its item is gone
    }
    // Worked out before the resets below, which would hide that anything differed.
    const bool listChanges = !query_.peek().empty() || !filter_.peek().isAll() || kindFilter_.peek();
    // Set directly and not through setQuery, setFilter and setKindFilter, each of which would
    // start a rebuild of its own.
    query_.set(u"");
    filter_.set(HistoryFilter::all());
    kindFilter_.set(std::nullopt);
    showsShortcuts.set(false);
    showsQuickIndexes.set(false);
    // Even with nothing to reset, the list is made anew when a build is unfinished, a history
    // change is not shown yet or the day has changed since it was grouped.
    if (listChanges || build_ || historyChanged_ || !dates_ || !dates_->holds(d_.clock->now()))
        rebuild(AfterList::selectFirst);
    else
        selectFirst();
    if (d_.screens) lastHoverLocation = d_.screens->pointerLocation();
    // A counter rather than a flag, so each opening is a change that observers notice. With an
    // editor kept open, no focus is asked for.
    if (!keepsEditor) focusRequest.set(focusRequest.peek() + 1);
}

}  // namespace tekstush

/*
 * Keeps the list of copied items, most recent at the front, and carries it to and from the history
 * file. A copy joins the item it matches or becomes a new one, moves to the front, and is followed
 * by retention, the limit and a delayed save. The list changes on the main queue; saves and file
 * removals run on the file queue with snapshots and shared helpers, never with the list itself.
 * During a background load, copies go into a provisional list and are replayed over the loaded
 * one, while edits such as rename() or touch() finish the load first.
 */
#include "Core/Clipboard/ClipboardHistory.h"

#include "Core/Clipboard/ContentKind.h"
#include "Core/Foundation/Files.h"
#include "Core/Foundation/Json.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"

#include <unicode/normalizer2.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <functional>

namespace tekstush {

namespace fs = std::filesystem;

namespace {

// Seconds without a further change before a save runs; each change starts the wait again.
constexpr double saveDelay = 1.0;
// A steady stream of copies never leaves a quiet second: the changes still reach the file this often.
constexpr double longestSaveWait = 5.0;
// The closing dash is part of what setAsideStamp() strips from a name; read() passes the suffix to
// moveAside() without it.
constexpr std::string_view corruptSuffix = ".corrupt-";

// The history window's words for a save that cannot happen this run, and for one that failed.
std::u16string blockedText(std::string_view reason) {
    return utf16("История не сохраняется: " + std::string(reason) +
                 ". Исправьте это и перезапустите программу, а до тех пор скопированное пропадёт при выходе.");
}
std::u16string failedText(std::string_view reason) {
    return utf16("Не удаётся сохранить историю: " + std::string(reason) +
                 ". Освободите место на диске или проверьте папку истории, а до тех пор скопированное пропадёт при "
                 "выходе.");
}

// A copy of the item without its text, which a snapshot need not carry.
// Canonically equivalent texts have one normal form: items are matched by the beginning of it first.
constexpr std::size_t keyUnits = 256;

// Covers at most the first 256 units, so long texts that differ later share a key. An equal key is
// a hint and the full comparison has to follow; a different key rules a match out.
std::size_t canonicalKey(std::u16string_view normal) {
    return std::hash<std::u16string_view>{}(normal.substr(0, std::min(normal.size(), keyUnits)));
}

// The normal forms of the text before `index` and of the whole agree up to there: what starts at `index`
// never combines with what comes before it.
bool isNormalizationBoundary(std::u16string_view text, std::size_t index) {
    // Index 0 counts as a boundary, which is what ends the backward search in textKey().
    if (index == 0 || index >= text.size()) return true;
    // A cut here would split a surrogate pair and leave half a character on each side.
    if (U16_IS_TRAIL(text[index]) && U16_IS_LEAD(text[index - 1])) return false;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    // Without a normalizer nothing counts as a boundary, so textKey() steps back to 0 and
    // normalises the whole text instead.
    return U_SUCCESS(status) && normalizer->hasBoundaryBefore(static_cast<UChar32>(codePointAt(text, index)));
}

// Builds the copy field by field so that a large text is not duplicated on the way. A new field of
// ClipboardItem that is to reach the file must be added here too, or items with large texts would
// be saved without it.
ClipboardItem withoutText(const ClipboardItem& item) {
    ClipboardItem copy;
    copy.id = item.id;
    copy.kind = item.kind;
    copy.image = item.image;
    copy.filePaths = item.filePaths;
    copy.recognizedText = item.recognizedText;
    copy.title = item.title;
    copy.collection = item.collection;
    copy.collectedAt = item.collectedAt;
    copy.firstCopiedAt = item.firstCopiedAt;
    copy.lastUsedAt = item.lastUsedAt;
    copy.lastPastedAt = item.lastPastedAt;
    copy.copyCount = item.copyCount;
    copy.pasteCount = item.pasteCount;
    copy.origin = item.origin;
    copy.sourceBundleID = item.sourceBundleID;
    copy.sourceAppName = item.sourceAppName;
    return copy;
}

// The Unix second in a set-aside file's name ("history.json.corrupt-1700000000" or "…-1700000000-2").
std::optional<std::int64_t> setAsideStamp(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix)) return std::nullopt;
    name.remove_prefix(prefix.size());
    if (const auto dash = name.find('-'); dash != std::string_view::npos) name = name.substr(0, dash);
    // Eighteen digits always fit a signed 64-bit number, so the loop below cannot overflow. A
    // longer or empty stamp means the file is not taken for a set-aside one.
    if (name.empty() || name.size() > 18) return std::nullopt;
    std::int64_t stamp = 0;
    for (char c : name) {
        if (c < '0' || c > '9') return std::nullopt;
        stamp = stamp * 10 + (c - '0');
    }
    return stamp;
}

// Counts the bytes without converting the text, so an oversized copy is turned down cheaply. A
// Latin letter takes 1 byte, a Cyrillic one 2, a surrogate pair 4 for its two units, and a lone
// surrogate 3, as many as the replacement character would.
std::size_t utf8Length(std::u16string_view text) {
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c < 0x80)
            bytes += 1;
        else if (c < 0x800)
            bytes += 2;
        else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            bytes += 4;
            ++i;
        } else
            bytes += 3;
    }
    return bytes;
}

bool sameName(std::u16string_view a, std::u16string_view b) {
    return fold(a) == fold(b);
}

// Two absent titles are equal, an absent and a present one are not, and two present ones are
// compared by their normal form.
bool equalTitles(const std::optional<std::u16string>& a, const std::optional<std::u16string>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || nfcEqual(*a, *b);
}

}  // namespace

fs::path ClipboardHistory::defaultStoragePath() {
    return dataFolder() / "history.json";
}

// A load in the background: the file queue reads the file, unless the main queue needed it first and read it
// itself.
struct ClipboardHistory::Loading {
    std::mutex mutex;
    std::condition_variable done;
    bool claimed = false;
    std::optional<LoadResult> result;

    // The first caller gets true and has to read the file; the other gets false and must leave the
    // reading to it.
    bool claim() {
        std::lock_guard lock(mutex);
        return !std::exchange(claimed, true);
    }
    void finish(LoadResult read) {
        std::lock_guard lock(mutex);
        result = std::move(read);
        done.notify_all();
    }
    // Moves the result out, so one caller may wait, once. finishLoading() keeps to that by
    // clearing loading_ before it comes here.
    LoadResult wait() {
        std::unique_lock lock(mutex);
        done.wait(lock, [&] { return result.has_value(); });
        return std::move(*result);
    }
};

// The load starts here and not in the constructor because weak_from_this() needs a shared pointer
// that already owns the object. Without a storage path the history lives in memory alone. In the
// foreground the items are there on return; in the background the history comes back empty, and
// the queued work holds it weakly, so it does not keep a dropped history alive.
std::shared_ptr<ClipboardHistory> ClipboardHistory::create(Options options) {
    const bool background = options.loadsInBackground;
    std::shared_ptr<ClipboardHistory> history(new ClipboardHistory(std::move(options)));
    if (!history->storagePath_) return history;
    if (!background) {
        history->apply(read(*history->storagePath_, *history->clock_));
        return history;
    }
    auto loading = std::make_shared<Loading>();
    history->loading_ = loading;
    history->fileQueue_->post([loading, path = *history->storagePath_, clock = history->clock_,
                               main = history->mainQueue_, weak = history->weak_from_this()] {
        // The main queue could not wait and has claimed the file: it reads it and applies the
        // result itself.
        if (!loading->claim()) return;
        loading->finish(read(path, *clock));
        main->post([weak] {
            if (const auto history = weak.lock()) history->finishLoading();
        });
    });
    return history;
}

// Ends a background load on the spot: reads the file here if the file queue has not begun,
// otherwise waits for its result. Methods that look up ids or change collections call this first,
// since they would otherwise work on the provisional list. Later calls find loading_ empty and
// return, the one posted by the load included.
void ClipboardHistory::finishLoading() {
    if (!loading_) return;
    const auto loading = std::move(loading_);
    loading_ = nullptr;
    LoadResult result = loading->claim() ? read(*storagePath_, *clock_) : loading->wait();
    // What was recorded meanwhile is recorded again over the loaded items, at the time it was recorded, new
    // items under the ids they were given.
    const auto recorded = std::move(recordedWhileLoading_);
    // The provisional items are dropped before the loaded ones come in. The replay then matches
    // each copy against the real history: one that equals a loaded item joins it and takes that
    // item's id, not the provisional one.
    recordedWhileLoading_.clear();
    items.set({});
    apply(std::move(result));
    for (const auto& record : recorded) record(*this);
    // A retention set while loading holds for the loaded items too. The limit waits for the next copy, as
    // after a load in the foreground: the one set so far may still be the default.
    pruneExpired();
    if (std::exchange(recognizeAfterLoading_, false)) recognizeMissingText();
}

ClipboardHistory::ClipboardHistory(Options options)
    : storagePath_(std::move(options.storagePath)),
      mainQueue_(std::move(options.mainQueue)),
      fileQueue_(std::move(options.fileQueue)),
      recognitionQueue_(std::move(options.recognitionQueue)),
      clock_(options.clock ? std::move(options.clock) : SystemClock::shared()) {
    // Without a folder of its own the image store sits beside the history file:
    // "data/history.json" gives "data/Images". With neither path there is no store, which is why
    // its users test for it.
    std::optional<fs::path> images = std::move(options.imageDirectory);
    if (!images && storagePath_) images = storagePath_->parent_path() / "Images";
    if (images) imageStore_ = std::make_shared<ClipImageStore>(*images, std::move(options.imageCodec));
    if (storagePath_) writer_ = std::make_shared<HistoryWriter>(*storagePath_);
}

ClipboardHistory::~ClipboardHistory() {
    // A save still waiting is dropped, not carried out. The last changes reach the file only if
    // saveNow() ran before the history goes away.
    if (saveTask_) mainQueue_->cancel(*saveTask_);
}

bool ClipboardHistory::isStorable(std::u16string_view text) {
    return !isBlank(text) && utf8Length(text) <= maximumTextBytes;
}

// Keeps the order given. A URL that is no file URL, and a file whose state cannot be read, count
// as missing.
std::vector<std::string> ClipboardHistory::existingFiles(const std::vector<std::string>& fileURLs) {
    std::vector<std::string> existing;
    for (const auto& url : fileURLs) {
        const auto path = pathOfFileURL(url);
        std::error_code error;
        if (path && fs::exists(fs::path(utf8(*path)), error)) existing.push_back(url);
    }
    return existing;
}

std::optional<std::size_t> ClipboardHistory::indexOf(const UUID& id) const {
    const auto& list = items.peek();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].id == id) return i;
    return std::nullopt;
}

std::optional<ClipboardItem> ClipboardHistory::item(const UUID& id) const {
    const auto& list = items.get();
    for (const auto& entry : list)
        if (entry.id == id) return entry;
    return std::nullopt;
}

// Items in a collection are left out, by the same rule trim() uses for the limit.
std::int64_t ClipboardHistory::historyCount() const {
    const auto& list = items.get();
    return std::count_if(list.begin(), list.end(), [](const ClipboardItem& i) { return !i.collection; });
}

// MARK: Recording

ClipboardItem ClipboardHistory::makeItem(Date now, ClipboardItem::Origin origin,
                                         const std::optional<ClipboardSource>& source) const {
    ClipboardItem item;
    item.id = UUID::random();
    item.version = nextClipboardItemVersion();
    item.firstCopiedAt = item.lastUsedAt = now;
    item.copyCount = 1;
    item.origin = origin;
    if (source) {
        item.sourceBundleID = source->bundleID;
        item.sourceAppName = source->name;
    }
    return item;
}

// The one way in for copies of text, images and files: `matches` finds the older item, `makeNew`
// builds one when there is none, and either way the result lands at the front. `id` applies to a
// new item alone and lets a replay after loading give back the id already handed out. The returned
// value is always set, with `previous` filled in when an item was found.
std::optional<RecordedCopy> ClipboardHistory::insert(const std::function<bool(const ClipboardItem&)>& matches,
                                                     ClipboardItem::Origin origin,
                                                     const std::optional<ClipboardSource>& source,
                                                     const std::function<ClipboardItem(Date)>& makeNew, Date now,
                                                     std::optional<UUID> id) {
    RecordedCopy result;
    items.mutate([&](std::vector<ClipboardItem>& list) {
        const auto found = std::find_if(list.begin(), list.end(), matches);
        ClipboardItem entry;
        if (found == list.end()) {
            entry = makeNew(now);
            if (id) entry.id = *id;
        } else {
            const auto index = static_cast<std::size_t>(found - list.begin());
            // Taken before anything changes: undo() needs the old values and the old place.
            result.previous = RecordedCopy::Previous{*found, index};
            // The older item moves up with its id, text, title and collection; the new copy adds
            // to its count and brings its time, origin and source.
            entry = std::move(*found);
            list.erase(found);
            entry.lastUsedAt = now;
            entry.copyCount += 1;
            // An item made or edited by hand stays manual however often it is copied later.
            if (entry.origin != ClipboardItem::Origin::manual) entry.origin = origin;
            if (source) {
                entry.sourceBundleID = source->bundleID;
                entry.sourceAppName = source->name;
                entry.version = nextClipboardItemVersion();
                // A known source application may turn plain text into code, but a kind found
                // earlier is never turned back into text here.
                if (entry.kind == ClipContentKind::text &&
                    detectContentKind(entry.text, source->bundleID) == ClipContentKind::code)
                    entry.kind = ClipContentKind::code;
            }
        }
        list.insert(list.begin(), std::move(entry));
        result.item = list.front();
    });
    if (retention_.peek()) pruneExpired();
    trim();
    scheduleSave();
    // The pruning or the trim may have taken the new item at once (a limit of 0).
    if (const auto index = indexOf(result.item.id)) result.item = items.peek()[*index];
    return result;
}

// The key is cached by item id, so whatever replaces an item's text must erase its entry, as
// updateText() does; otherwise copies would be matched against the old text.
std::size_t ClipboardHistory::textKey(const ClipboardItem& item) {
    if (const auto cached = textKeys_.find(item.id); cached != textKeys_.end()) return cached->second;
    // The beginning of the normal form comes from a beginning of the text that ends where normalisation cannot
    // reach across: a long text kept in its file is keyed by what the document holds of it.
    std::u16string_view known = item.text.beginning();
    // Composing can shorten a text: three Korean jamo become one syllable. Three times 256, or 768
    // units, are therefore taken to get 256 normalised ones, then the cut moves back to a
    // boundary.
    std::size_t cut = std::min(known.size(), 3 * keyUnits);
    while (!isNormalizationBoundary(known, cut)) --cut;
    std::u16string normal = nfc(known.substr(0, cut));
    // The beginning came out too short although more text follows, so its key would cover less
    // than that of an incoming copy. The whole text is normalised instead, even if it has to come
    // from its file.
    if (normal.size() < keyUnits && (cut < known.size() || !item.text.isRead())) normal = nfc(item.text);
    return textKeys_[item.id] = canonicalKey(normal);
}

std::optional<RecordedCopy> ClipboardHistory::recordCopy(std::u16string_view text, ClipboardItem::Origin origin,
                                                         const std::optional<ClipboardSource>& source) {
    // The time is taken once and kept for the replay, so a copy made while loading is dated when
    // it was made and not when the load ended.
    const Date now = clock_->now();
    auto recorded = recordCopyAt(text, origin, source, now, std::nullopt);
    if (recorded && loading_)
        recordedWhileLoading_.push_back(
            [text = std::u16string(text), origin, source, now, id = recorded->item.id](ClipboardHistory& history) {
                history.recordCopyAt(text, origin, source, now, id);
            });
    return recorded;
}

std::optional<RecordedCopy> ClipboardHistory::recordCopyAt(std::u16string_view text, ClipboardItem::Origin origin,
                                                           const std::optional<ClipboardSource>& source, Date now,
                                                           std::optional<UUID> id) {
    if (isBlank(text)) return std::nullopt;
    if (const std::size_t bytes = utf8Length(text); bytes > maximumTextBytes) {
        Log::clipboard.notice("Skipping {} bytes: too large for history", bytes);
        return std::nullopt;
    }
    // The text is normalised once, outside the search, since the matcher below runs for item after
    // item.
    const std::u16string canonical = nfc(text);
    const std::size_t key = canonicalKey(canonical);
    auto recorded = insert(
        [&](const ClipboardItem& entry) {
            // The tests run from cheap to dear: kind, then cached key, then the full normal form,
            // which may need a text kept in its own file.
            return entry.isText() && textKey(entry) == key && nfc(entry.text) == canonical;
        },
        origin, source,
        [&](Date now) {
            ClipboardItem entry = makeItem(now, origin, source);
            entry.text = std::u16string(text);
            entry.kind = detectContentKind(text, source ? source->bundleID : std::nullopt);
            return entry;
        },
        now, id);
    return recorded;
}

std::optional<ClipboardItem> ClipboardHistory::recordImage(const ClipImage& image, ClipboardItem::Origin origin,
                                                           const std::optional<ClipboardSource>& source) {
    // Works as recordCopy() does, with a second recording kept for after the load. The result can
    // be used unchecked because insert() always returns one.
    const Date now = clock_->now();
    auto recorded = recordImageAt(image, origin, source, now, std::nullopt);
    if (loading_)
        recordedWhileLoading_.push_back(
            [image, origin, source, now, id = recorded->item.id](ClipboardHistory& history) {
                history.recordImageAt(image, origin, source, now, id);
            });
    return recorded->item;
}

std::optional<RecordedCopy> ClipboardHistory::recordImageAt(const ClipImage& image, ClipboardItem::Origin origin,
                                                            const std::optional<ClipboardSource>& source, Date now,
                                                            std::optional<UUID> id) {
    auto recorded = insert([&](const ClipboardItem& entry) { return entry.image && entry.image->hash == image.hash; },
                           origin, source,
                           [&](Date when) {
                               ClipboardItem entry = makeItem(when, origin, source);
                               entry.kind = ClipContentKind::image;
                               entry.image = image;
                               return entry;
                           },
                           now, id);
    // Enters the hash among the live ones, so a removal of the same image still waiting on the
    // file queue passes its files by.
    refreshLiveHashes();
    return recorded;
}

std::optional<ClipboardItem> ClipboardHistory::recordFiles(const std::vector<std::string>& urls,
                                                           ClipboardItem::Origin origin,
                                                           const std::optional<ClipboardSource>& source) {
    // The URLs are kept as given for the replay, which takes their paths out anew.
    const Date now = clock_->now();
    auto recorded = recordFilesAt(urls, origin, source, now, std::nullopt);
    if (!recorded) return std::nullopt;
    if (loading_)
        recordedWhileLoading_.push_back([urls, origin, source, now, id = recorded->item.id](ClipboardHistory& history) {
            history.recordFilesAt(urls, origin, source, now, id);
        });
    return recorded->item;
}

std::optional<RecordedCopy> ClipboardHistory::recordFilesAt(const std::vector<std::string>& urls,
                                                            ClipboardItem::Origin origin,
                                                            const std::optional<ClipboardSource>& source, Date now,
                                                            std::optional<UUID> id) {
    // URLs that name no file are passed over, and a copy without one usable path records nothing.
    // Whether the files exist is not asked here; payload() does that at the time of use.
    std::vector<std::u16string> paths;
    for (const auto& url : urls)
        if (auto path = pathOfFileURL(url)) paths.push_back(std::move(*path));
    if (paths.empty()) return std::nullopt;
    // The same files in another order make another item: the paths are compared place by place.
    const auto samePaths = [&](const ClipboardItem& entry) {
        if (!entry.filePaths || entry.filePaths->size() != paths.size()) return false;
        for (std::size_t i = 0; i < paths.size(); ++i)
            if (!nfcEqual((*entry.filePaths)[i], paths[i])) return false;
        return true;
    };
    return insert(
        samePaths, origin, source,
        [&](Date when) {
            ClipboardItem entry = makeItem(when, origin, source);
            std::u16string joined;
            for (std::size_t i = 0; i < paths.size(); ++i) {
                if (i > 0) joined += u'\n';
                joined += paths[i];
            }
            // The paths, one to a line, also serve as the item's text.
            entry.text = std::move(joined);
            entry.kind = ClipContentKind::file;
            entry.filePaths = paths;
            return entry;
        },
        now, id);
}

// MARK: Bounds and removal

void ClipboardHistory::setLimit(std::int64_t limit) {
    if (limit_.set(limit)) trim();
}

void ClipboardHistory::setRetention(std::optional<double> seconds) {
    if (retention_.set(seconds) && seconds) pruneExpired();
}

void ClipboardHistory::trim() {
    // Counts from the front, so what falls off is at the end. With a limit of 2 and the items A, B
    // in a collection, C and D, A counts 1, C counts 2 and D is removed, while B is not counted.
    // The first pass only finds out whether anything is over.
    const std::int64_t limit = limit_.peek();
    std::int64_t count = 0;
    bool over = false;
    for (const auto& entry : items.peek())
        if (!entry.collection && ++count > limit) over = true;
    if (!over) return;
    count = 0;
    removeWhere([&](const ClipboardItem& entry) { return !entry.collection && ++count > limit; });
}

void ClipboardHistory::pruneExpired() {
    const auto retention = retention_.peek();
    if (!retention) return;
    // A retention of 86,400 seconds puts the cutoff one day back. An item last active exactly then
    // stays, an older one goes, and items in a collection are never touched.
    const Date cutoff = clock_->now().adding(-*retention);
    removeWhere([&](const ClipboardItem& entry) { return !entry.collection && entry.lastActivityAt() < cutoff; });
    // Items kept unread obey the same rule when their last activity is known; without it their age
    // cannot be told, so they stay.
    if (std::erase_if(unreadable_, [&](const UnreadableItem& kept) {
            return !kept.inCollection && kept.lastActivity && *kept.lastActivity < cutoff;
        }))
        scheduleSave();
    // The stamps are whole seconds, so the cutoff is rounded down and a file from that very second
    // stays.
    removeSetAsideFiles(static_cast<std::int64_t>(std::floor(cutoff.unixSeconds())));
}

void ClipboardHistory::removeWhere(const std::function<bool(const ClipboardItem&)>& test) {
    // The test is asked once per item: trimming counts as it goes.
    const auto& current = items.peek();
    // The answers are stored first because the test may count as it goes and must not be asked
    // again while the list is rebuilt. If nothing matches, the list is not touched and no save is
    // scheduled.
    std::vector<bool> removed(current.size());
    bool any = false;
    for (std::size_t i = 0; i < current.size(); ++i) any |= removed[i] = test(current[i]);
    if (!any) return;
    std::vector<ClipImage> images;
    items.mutate([&](std::vector<ClipboardItem>& list) {
        std::vector<ClipboardItem> kept;
        kept.reserve(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (removed[i]) {
                if (list[i].image) images.push_back(*list[i].image);
                // What is stored by item id goes with the item. A text token dropped here is also
                // missing from the next snapshot, which then forgets that it was written.
                textKeys_.erase(list[i].id);
                textTokens_.erase(list[i].id);
                foreignKeys_.erase(list[i].id);
            } else {
                kept.push_back(std::move(list[i]));
            }
        }
        list = std::move(kept);
    });
    scheduleSave();
    if (images.empty() || !imageStore_) return;
    // The live set is refreshed before the removal is queued; with the old set the hashes of the
    // removed items would still count as live and their files would stay.
    refreshLiveHashes();
    fileQueue_->post([store = imageStore_, images = std::move(images), live = liveHashes_] {
        for (const auto& image : images) {
            // Held over both the check and the removal, so refreshLiveHashes() cannot bring the
            // hash back between the two.
            std::lock_guard lock(live->mutex);
            // Recorded again since: its files belong to the newer item now.
            if (live->hashes.contains(image.hash)) continue;
            store->remove(image);
        }
    });
}

// Built anew from the list and swapped in under the lock, so the file queue sees either the old
// set or the new one, and the main queue holds the lock only for the swap.
void ClipboardHistory::refreshLiveHashes() {
    std::unordered_set<std::string> hashes;
    for (const auto& entry : items.peek())
        if (entry.image) hashes.insert(entry.image->hash);
    std::lock_guard lock(liveHashes_->mutex);
    liveHashes_->hashes = std::move(hashes);
}

// The load must be over first, or the items still in the file would appear after the clearing.
// Items in a collection survive, read or unread, while set-aside files go whatever their age.
void ClipboardHistory::clear() {
    finishLoading();
    removeWhere([](const ClipboardItem& entry) { return !entry.collection; });
    if (std::erase_if(unreadable_, [](const UnreadableItem& kept) { return !kept.inCollection; })) scheduleSave();
    removeSetAsideFiles(std::nullopt);
}

// Without `before` every set-aside file goes; with it, those stamped earlier. They leave the list
// at once and the disk later, so hasSetAsideFile() may answer false while a file still waits for
// its removal.
void ClipboardHistory::removeSetAsideFiles(std::optional<std::int64_t> before) {
    std::vector<fs::path> removing;
    std::erase_if(setAsideFiles_, [&](const auto& file) {
        if (before && file.second >= *before) return false;
        removing.push_back(file.first);
        return true;
    });
    if (removing.empty()) return;
    Log::clipboard.info("Removing {} set-aside history files", removing.size());
    fileQueue_->post([removing = std::move(removing)] {
        for (const auto& path : removing) {
            std::error_code error;
            fs::remove(path, error);
        }
    });
}

// Unlike clear(), this takes items in a collection too. Unknown ids are ignored, and the set makes
// a repeated one harmless.
void ClipboardHistory::deleteItems(const std::vector<UUID>& ids) {
    finishLoading();
    const std::unordered_set<UUID> wanted(ids.begin(), ids.end());
    removeWhere([&](const ClipboardItem& entry) { return wanted.contains(entry.id); });
}

// MARK: Use

void ClipboardHistory::touch(const UUID& id) {
    // Moves the item to the front as used now without counting a copy; an unknown id changes
    // nothing.
    finishLoading();
    const auto index = indexOf(id);
    if (!index) return;
    const Date now = clock_->now();
    items.mutate([&](std::vector<ClipboardItem>& list) {
        ClipboardItem entry = std::move(list[*index]);
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(*index));
        entry.lastUsedAt = now;
        list.insert(list.begin(), std::move(entry));
    });
    scheduleSave();
}

// The places are looked up before the change, which moves nothing, so they stay valid. An id
// listed twice counts as two pastes, and a missing count starts from 0.
void ClipboardHistory::markPasted(const std::vector<UUID>& ids) {
    finishLoading();
    const Date now = clock_->now();
    std::vector<std::size_t> indexes;
    for (const auto& id : ids)
        if (const auto index = indexOf(id)) indexes.push_back(*index);
    if (indexes.empty()) return;
    items.mutate([&](std::vector<ClipboardItem>& list) {
        for (const auto index : indexes) {
            list[index].lastPastedAt = now;
            list[index].pasteCount = list[index].pasteCount.value_or(0) + 1;
        }
    });
    scheduleSave();
}

// Takes back the latest copy only while its item is still at the front; after a newer copy or
// another move it returns false and changes nothing. An item the copy created is removed. One that
// was there before gets back its time, count, origin, source and kind, while a title or collection
// given since stays.
bool ClipboardHistory::undo(const RecordedCopy& copy) {
    const auto& list = items.peek();
    if (list.empty() || list.front().id != copy.item.id) return false;
    // While loading, the copy is the last one recorded: it is not to be recorded again over the loaded items.
    if (loading_ && !recordedWhileLoading_.empty()) recordedWhileLoading_.pop_back();
    if (!copy.previous) {
        const UUID id = copy.item.id;
        removeWhere([&](const ClipboardItem& entry) { return entry.id == id; });
        return true;
    }
    const auto& previous = copy.previous->item;
    items.mutate([&](std::vector<ClipboardItem>& list) {
        ClipboardItem entry = std::move(list.front());
        list.erase(list.begin());
        entry.lastUsedAt = previous.lastUsedAt;
        entry.copyCount = previous.copyCount;
        entry.origin = previous.origin;
        entry.sourceBundleID = previous.sourceBundleID;
        entry.sourceAppName = previous.sourceAppName;
        entry.kind = previous.kind;
        entry.version = nextClipboardItemVersion();
        // The saved index fits the list once the front item is taken out: for A, B, C a copy of C
        // gives C, A, B, and the undo puts C back at 2. The bound covers a list that pruning has
        // shortened meanwhile.
        const std::size_t index = std::min(copy.previous->index, list.size());
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(index), std::move(entry));
    });
    scheduleSave();
    return true;
}

// An image is given as the URL of its stored file with its pixel count, without a look at the
// disk. A file item offers those of its files that still exist and nothing once all are gone.
std::optional<ClipboardPayload> ClipboardHistory::payload(const ClipboardItem& entry) const {
    if (entry.image) {
        if (!imageStore_) return std::nullopt;
        return ClipboardPayload{
            ClipboardPayload::Image{fileURL(utf16(imageStore_->mainFile(entry.image->hash).string())),
                                    entry.image->pixelWidth * entry.image->pixelHeight}};
    }
    if (!entry.filePaths) return ClipboardPayload{ClipboardPayload::Text{entry.text}};
    auto files = existingFiles(entry.fileURLs());
    if (files.empty()) return std::nullopt;
    return ClipboardPayload{ClipboardPayload::Files{std::move(files)}};
}

// MARK: Collections and editing

std::optional<ClipboardItem> ClipboardHistory::createItem(std::u16string_view text,
                                                          std::optional<std::u16string_view> title,
                                                          std::optional<std::u16string_view> collection) {
    // With a usable collection name a new item is made even if the same text is already in the
    // history, and neither limit nor retention runs. Without one, or with a blank name, the text
    // goes through recordCopy() and may join an existing item.
    finishLoading();
    if (!isStorable(text)) return std::nullopt;
    std::optional<std::u16string> cleanTitle;
    if (title && !isBlank(*title)) cleanTitle = std::u16string(trimmed(*title));
    std::optional<std::u16string> resolved;
    if (collection) resolved = addCollection(*collection, defaultIcon);
    if (resolved) {
        const Date now = clock_->now();
        ClipboardItem entry = makeItem(now, ClipboardItem::Origin::manual, std::nullopt);
        entry.text = std::u16string(text);
        entry.kind = detectContentKind(text, std::nullopt);
        entry.title = cleanTitle;
        entry.collection = resolved;
        entry.collectedAt = now;
        items.mutate([&](std::vector<ClipboardItem>& list) { list.insert(list.begin(), entry); });
        scheduleSave();
        return entry;
    }
    const auto recorded = recordCopy(text, ClipboardItem::Origin::manual, std::nullopt);
    if (!recorded) return std::nullopt;
    if (cleanTitle) rename(recorded->item.id, *cleanTitle);
    // Looked up again because rename() changed the item after it was returned; nothing comes back
    // when a limit of 0 has already removed it.
    return item(recorded->item.id);
}

// A blank title clears the one there. Titles are trimmed and compared by normal form first, so
// giving the same title again causes no save.
void ClipboardHistory::rename(const UUID& id, std::u16string_view title) {
    finishLoading();
    const auto index = indexOf(id);
    if (!index) return;
    std::optional<std::u16string> newTitle;
    if (!isBlank(title)) newTitle = std::u16string(trimmed(title));
    if (equalTitles(items.peek()[*index].title, newTitle)) return;
    items.mutate([&](std::vector<ClipboardItem>& list) {
        list[*index].title = std::move(newTitle);
        list[*index].version = nextClipboardItemVersion();
    });
    scheduleSave();
}

// True means the item now holds the text, also when it already did and nothing was changed. The
// item keeps its place and its times but counts as made by hand from then on. Items that are not
// text, and texts that are blank or too large, are refused.
bool ClipboardHistory::updateText(const UUID& id, std::u16string_view text) {
    finishLoading();
    const auto index = indexOf(id);
    if (!index) return false;
    const ClipboardItem& current = items.peek()[*index];
    if (!current.isText() || !isStorable(text)) return false;
    if (nfcEqual(current.text, text)) return true;
    const ClipContentKind kind = detectContentKind(text, current.sourceBundleID);
    items.mutate([&](std::vector<ClipboardItem>& list) {
        auto& entry = list[*index];
        entry.text = std::u16string(text);
        entry.version = nextClipboardItemVersion();
        entry.origin = ClipboardItem::Origin::manual;
        entry.kind = kind;
        // Both belong to the old text: the key would match the wrong copies, and the token would
        // make the next snapshot name the file of the old text.
        textKeys_.erase(entry.id);
        textTokens_.erase(entry.id);
    });
    scheduleSave();
    return true;
}

// Returns the name under which the collection is stored, which may be spelled differently from the
// one given: names that fold alike are one collection. Callers must go on with the returned name.
// An existing collection keeps its icon.
std::optional<std::u16string> ClipboardHistory::addCollection(std::u16string_view name, std::string_view icon) {
    finishLoading();
    const std::u16string clean(trimmed(name));
    if (clean.empty()) return std::nullopt;
    for (const auto& existing : collections.peek())
        if (sameName(existing, clean)) return existing;
    collections.mutate([&](std::vector<std::u16string>& list) { list.push_back(clean); });
    if (icon != defaultIcon)
        collectionIcons.mutate([&](std::map<std::u16string, std::string>& icons) { icons[clean] = std::string(icon); });
    scheduleSave();
    return clean;
}

bool ClipboardHistory::renameCollection(std::u16string_view oldName, std::u16string_view newName) {
    finishLoading();
    const std::u16string clean(trimmed(newName));
    if (clean.empty()) return false;
    const auto& list = collections.peek();
    const auto old = std::find(list.begin(), list.end(), oldName);
    if (old == list.end()) return false;
    const auto owner = std::find_if(list.begin(), list.end(), [&](const auto& name) { return sameName(name, clean); });
    // Another collection owns the name. Changing just the case of the collection's own name finds
    // that collection itself and is let through.
    if (owner != list.end() && *owner != oldName) return false;
    if (clean == oldName) return true;
    // Copied because the view may point into the very list that is about to change.
    const std::u16string previous(oldName);
    const auto position = static_cast<std::size_t>(old - list.begin());
    collections.mutate([&](std::vector<std::u16string>& names) { names[position] = clean; });
    auto icons = collectionIcons.peek();
    if (const auto entry = icons.find(previous); entry != icons.end()) {
        std::string icon = std::move(entry->second);
        icons.erase(entry);
        // The icon follows the collection to its new name. Without one, an entry left under the
        // new name is erased, so that the renamed collection does not pick it up.
        icons[clean] = std::move(icon);
    } else {
        icons.erase(clean);
    }
    collectionIcons.set(std::move(icons));
    const auto& current = items.peek();
    if (std::any_of(current.begin(), current.end(), [&](const auto& e) { return e.collection == previous; }))
        items.mutate([&](std::vector<ClipboardItem>& entries) {
            for (auto& entry : entries)
                if (entry.collection == previous) entry.collection = clean;
        });
    scheduleSave();
    return true;
}

void ClipboardHistory::setIcon(std::string_view icon, std::u16string_view collection) {
    finishLoading();
    // An unknown collection is ignored. The default icon is stored as no entry at all, here as in
    // addCollection() and adopt(), so setting it erases the entry.
    const auto& list = collections.peek();
    if (std::find(list.begin(), list.end(), collection) == list.end()) return;
    const std::u16string name(collection);
    const auto& icons = collectionIcons.peek();
    const auto entry = icons.find(name);
    const std::string_view current = entry == icons.end() ? defaultIcon : std::string_view(entry->second);
    if (current == icon) return;
    collectionIcons.mutate([&](std::map<std::u16string, std::string>& map) {
        if (icon == defaultIcon)
            map.erase(name);
        else
            map[name] = std::string(icon);
    });
    scheduleSave();
}

void ClipboardHistory::deleteCollection(std::u16string_view name) {
    // The items are not deleted: they lose the collection and its date and are ordinary history
    // again, open to the limit and the retention the next time those run.
    finishLoading();
    const auto& list = collections.peek();
    if (std::find(list.begin(), list.end(), name) == list.end()) return;
    // An own copy, since erasing from the list could pull the text from under the view.
    const std::u16string removed(name);
    collections.mutate([&](std::vector<std::u16string>& names) { std::erase(names, removed); });
    if (collectionIcons.peek().contains(removed))
        collectionIcons.mutate([&](std::map<std::u16string, std::string>& icons) { icons.erase(removed); });
    const auto& current = items.peek();
    if (std::any_of(current.begin(), current.end(), [&](const auto& e) { return e.collection == removed; }))
        items.mutate([&](std::vector<ClipboardItem>& entries) {
            for (auto& entry : entries)
                if (entry.collection == removed) {
                    entry.collection.reset();
                    entry.collectedAt.reset();
                }
        });
    scheduleSave();
}

void ClipboardHistory::setCollection(std::optional<std::u16string_view> name, const std::vector<UUID>& ids) {
    // Without a name the items leave their collections. With one the collection is made if needed,
    // and a blank name changes nothing. Items already there keep their collectedAt.
    finishLoading();
    std::optional<std::u16string> target;
    if (name) {
        target = addCollection(*name, defaultIcon);
        if (!target) return;
    }
    const Date now = clock_->now();
    std::vector<std::pair<std::size_t, std::size_t>> changes;  // item index, position among the ids
    for (std::size_t k = 0; k < ids.size(); ++k) {
        const auto index = indexOf(ids[k]);
        if (index && items.peek()[*index].collection != target) changes.emplace_back(*index, k);
    }
    if (changes.empty()) return;
    items.mutate([&](std::vector<ClipboardItem>& list) {
        for (const auto& [index, k] : changes) {
            auto& entry = list[index];
            if (entry.collection == target) continue;  // an id given twice
            entry.collection = target;
            // The dates are a millisecond apart in the order of the ids, so inCollectionOrder()
            // can restore it: the third id gets the time plus 0.002 seconds.
            if (target)
                entry.collectedAt = now.adding(static_cast<double>(k) / 1000.0);
            else
                entry.collectedAt.reset();
        }
    });
    scheduleSave();
}

std::vector<ClipboardItem> ClipboardHistory::inCollectionOrder(std::vector<ClipboardItem> list) {
    // Oldest addition first, items without a date ahead of all others. Two without a date compare
    // as equal, and the stable sort leaves them in the order given.
    std::stable_sort(list.begin(), list.end(), [](const ClipboardItem& a, const ClipboardItem& b) {
        if (!a.collectedAt) return b.collectedAt.has_value();
        return b.collectedAt && *a.collectedAt < *b.collectedAt;
    });
    return list;
}

// MARK: The file

void ClipboardHistory::scheduleSave() {
    if (!storagePath_) return;
    // Both timers hold the history weakly: one that fires after its end does nothing.
    const auto fire = [weak = weak_from_this()] {
        if (auto history = weak.lock()) history->save(false);
    };
    if (saveTask_) mainQueue_->cancel(*saveTask_);
    saveTask_ = mainQueue_->postAfter(saveDelay, fire);
    // Set by the first unsaved change and not moved by later ones. With a copy every half second
    // from second 0 the quiet wait never ends, and this one saves at second 5.
    if (!saveDeadline_) saveDeadline_ = mainQueue_->postAfter(longestSaveWait, fire);
}

void ClipboardHistory::saveNow() {
    // Ends the load first, because save() writes nothing while one is under way, and then returns
    // once the file queue has run the write.
    finishLoading();
    save(true);
}

// Takes on the main queue all that the writer needs, so the file queue never reads the list. Each
// snapshot gets a higher sequence number, by which the writer tells an older one from a newer.
HistorySnapshot ClipboardHistory::snapshot() {
    HistorySnapshot taken;
    taken.sequence = ++saveSequence_;
    const auto& list = items.peek();
    taken.items.reserve(list.size());
    std::unordered_set<std::uint64_t> tokens;
    for (const auto& entry : list) {
        HistorySnapshot::Entry& stored = taken.items.emplace_back();
        if (const auto foreign = foreignKeys_.find(entry.id); foreign != foreignKeys_.end())
            stored.foreignKeys = foreign->second;
        // A text whose file could not be read goes on naming that file: the file may still hold it whole.
        if (entry.text.isRead() && entry.text.size() <= HistoryFormat::externalTextUnits &&
            !entry.text.isOnlyItsBeginning()) {
            // Texts that are complete, in memory and not over the size limit go into the document
            // with their item and need no token.
            stored.item = entry;
            continue;
        }
        // Large texts are copied once, for the writer to keep in a file; later snapshots name them only.
        stored.item = withoutText(entry);
        // The token stands for this text of this item. It is given once and stays until the text
        // changes or the item goes, so one large text is not sent to the writer with every save.
        auto& token = textTokens_[entry.id];
        if (!token) token = ++nextToken_;
        stored.token = token;
        tokens.insert(token);
        // A token not yet confirmed as written takes its text along, so a save that failed or is
        // still running does not lose it.
        if (!writtenTokens_.contains(token)) stored.text = entry.text;
    }
    // Tokens no longer in use are forgotten, which keeps the set from growing with every large
    // text ever copied.
    std::erase_if(writtenTokens_, [&](std::uint64_t token) { return !tokens.contains(token); });
    for (const auto& kept : unreadable_) {
        // Items that could not be read go back as the JSON they came in, and the text files they
        // name are listed as kept.
        taken.unreadable.push_back(kept.json);
        if (kept.textFile) taken.keptTextFiles.insert(*kept.textFile);
    }
    taken.collections = collections.peek();
    taken.icons = collectionIcons.peek();
    taken.foreignKeys = foreignDocumentKeys_;
    return taken;
}

void ClipboardHistory::save(bool waiting) {
    // Either timer ends both, so the next change starts a new quiet wait and a new deadline.
    for (auto* task : {&saveTask_, &saveDeadline_})
        if (*task) {
            mainQueue_->cancel(**task);
            task->reset();
        }
    // Until the load is over there is nothing whole to write.
    if (!storagePath_ || savingBlocked_ || loading_) return;
    // The snapshot is taken here, before the work is queued, so later changes to the list do not
    // reach it. The outcome returns through the main queue, which means that even after a waiting
    // save saveProblem is set a little later.
    auto write = [writer = writer_, taken = std::make_shared<HistorySnapshot>(snapshot()), main = mainQueue_,
                  weak = weak_from_this()] {
        auto written = writer->write(*taken);
        main->post([weak, written = std::move(written)] {
            auto history = weak.lock();
            if (!history) return;
            if (!written) {
                history->saveProblem.set(failedText(written.error()));
                return;
            }
            // Marked as written only after success; on a failure the next snapshot carries the
            // texts again.
            history->writtenTokens_.insert(written->begin(), written->end());
            history->saveProblem.set(std::nullopt);
        });
    };
    // Saves queued before this one are older: the writer skips them when they run after it.
    if (waiting)
        fileQueue_->sync(write);
    else
        fileQueue_->post(std::move(write));
}

bool ClipboardHistory::hasSetAsideFile() const {
    return !setAsideFiles_.empty();
}

// Works with its arguments alone, so either queue may run it, and leaves the result to apply(). It
// ends in one of four ways: no file, a loaded history, a damaged file set aside with an empty
// history to go on from, or a block on saving because writing could destroy what is there.
ClipboardHistory::LoadResult ClipboardHistory::read(const fs::path& path, const Clock& clock) {
    LoadResult result;
    // Comes before anything else in the folder is touched; if the check fails, neither leftovers
    // nor the history file are looked at.
    if (auto checked = checkOwnFolder(path.parent_path()); !checked) {
        result.blocksSaving = true;
        result.problem = checked.error().message;
        Log::clipboard.error("Failed to load history: its folder cannot be used ({}); not saving in this run",
                             checked.error().message);
        return result;
    }
    removeStaleTemporaries(path);
    {
        std::error_code error;
        const std::string prefix = path.filename().string() + std::string(corruptSuffix);
        for (const auto& entry : fs::directory_iterator(path.parent_path(), error))
            if (const auto stamp = setAsideStamp(entry.path().filename().string(), prefix))
                result.setAside.emplace_back(entry.path(), *stamp);
    }
    auto bytes = readRegularFile(path, HistoryFormat::maximumFileBytes);
    if (!bytes) {
        switch (bytes.error().failure) {
            case ReadFailure::missing:
                result.missing = true;
                return result;
            case ReadFailure::notRegular:
            case ReadFailure::unreadable:
                // The file may be whole: it stays where it is, and no save replaces it.
                result.blocksSaving = true;
                result.problem = "файл " + path.string() + " не читается, и я не пишу поверх него";
                Log::clipboard.error("Failed to load history: {}; the file is kept and not saved over in this run",
                                     bytes.error().message);
                return result;
            // Leads to the code below, where a file over the size limit is treated like one that
            // cannot be decoded and set aside.
            case ReadFailure::tooLarge:
                break;
        }
    }
    try {
        if (!bytes) throw HistoryRejected{bytes.error().message};
        result.loaded = decodeHistory(*bytes, clock.now(), path);
        return result;
    } catch (const HistoryRejected& rejected) {
        Log::clipboard.error("Failed to load history: {}", rejected.reason);
    } catch (const std::exception& failure) {
        Log::clipboard.error("Failed to load history: {}", failure.what());
    }
    // The whole second becomes part of the new name, from which a later run reads the age back
    // with setAsideStamp().
    const auto stamp = static_cast<std::int64_t>(std::floor(clock.now().unixSeconds()));
    auto moved = tekstush::moveAside(path, corruptSuffix.substr(0, corruptSuffix.size() - 1), stamp);
    if (!moved) {
        // Saving would overwrite the only copy of the user's history.
        result.blocksSaving = true;
        result.problem = moved.error().message + ", а поверх повреждённого файла я не пишу";
        Log::clipboard.error("Failed to set the unreadable history file aside: {}", moved.error().message);
    } else {
        // Earlier copies with the same bytes went as this one was set aside.
        std::erase_if(result.setAside, [](const auto& file) {
            std::error_code error;
            return !fs::exists(fs::symlink_status(file.first, error));
        });
        // The new file joins the list with its stamp, so that clear() and pruneExpired() can
        // remove it and the orphan clean-up is held back in this run.
        result.setAside.emplace_back(*moved, stamp);
    }
    return result;
}

void ClipboardHistory::apply(LoadResult result) {
    // Once blocked, saving stays blocked for the life of this history.
    savingBlocked_ = savingBlocked_ || result.blocksSaving;
    if (result.blocksSaving) saveProblem.set(blockedText(result.problem));
    setAsideFiles_.insert(setAsideFiles_.end(), result.setAside.begin(), result.setAside.end());
    // With no history file nothing names the stored images and texts, so all of them go. A
    // set-aside file stops this: its history may still name them.
    if (result.missing && !hasSetAsideFile()) {
        if (imageStore_) fileQueue_->post([store = imageStore_] { store->removeOrphans({}); });
        fileQueue_->post([writer = writer_] { writer->removeOrphanTexts({}); });
    }
    if (result.loaded) adopt(std::move(*result.loaded));
}

// Brings the loaded items and collections into the rules the rest of the code counts on, then
// hands them to the list. The order matters: the kinds are detected again on items already in
// place, and the orphan clean-up comes last, when all names to keep are known.
void ClipboardHistory::adopt(LoadedHistory loaded) {
    std::vector<ClipboardItem> list;
    list.reserve(loaded.items.size());
    std::unordered_set<std::string> texts;
    for (auto& stored : loaded.items) {
        if (stored.textFile) texts.insert(*stored.textFile);
        if (!stored.foreignKeys.empty()) foreignKeys_[stored.item.id] = std::move(stored.foreignKeys);
        if (stored.textFile &&
            (!stored.item.text.isRead() || stored.item.text.size() > HistoryFormat::externalTextUnits)) {
            // Nothing runs on the file queue for the writer yet: it may be told directly.
            const std::uint64_t token = ++nextToken_;
            // The text is already in its file. With a token that counts as written, the first
            // snapshot names that file and does not carry the text again.
            textTokens_[stored.item.id] = token;
            writtenTokens_.insert(token);
            writer_->know(token, *stored.textFile, stored.item.text.beginning());
        }
        stored.item.version = nextClipboardItemVersion();
        list.push_back(std::move(stored.item));
    }
    // The front must hold the latest use whatever the order in the file, because trim() counts
    // from there; items with the same time keep the file's order.
    std::stable_sort(list.begin(), list.end(),
                     [](const ClipboardItem& a, const ClipboardItem& b) { return a.lastUsedAt > b.lastUsedAt; });
    // A collection named by an item but missing from the list is added, since setIcon() and
    // renameCollection() look names up there.
    auto& names = loaded.collections;
    for (const auto& entry : list)
        if (entry.collection && std::find(names.begin(), names.end(), *entry.collection) == names.end())
            names.push_back(*entry.collection);
    // Default icons and icons of unknown collections are dropped, so that an entry always means an
    // existing collection with an icon of its own.
    std::erase_if(loaded.icons, [&](const auto& icon) {
        return icon.second == defaultIcon || std::find(names.begin(), names.end(), icon.first) == names.end();
    });
    const std::size_t count = list.size();
    items.set(std::move(list));
    collections.set(std::move(names));
    collectionIcons.set(std::move(loaded.icons));
    unreadable_ = std::move(loaded.unreadable);
    foreignDocumentKeys_ = std::move(loaded.foreignKeys);
    if (loaded.redetect) redetectKinds();
    Log::clipboard.info("Loaded {} history items", count);
    if (!unreadable_.empty())
        Log::clipboard.notice("Kept {} history items this version cannot read, to write back unchanged",
                              unreadable_.size());
    if (loaded.renumbered)
        Log::clipboard.notice("Gave {} history items with a repeated id a new one", loaded.renumbered);
    if (loaded.clamped) Log::clipboard.notice("Brought {} dates or counts of history items into range", loaded.clamped);
    // Fixed values must reach the file even when nothing else changes.
    if (loaded.renumbered || loaded.clamped) scheduleSave();
    refreshLiveHashes();
    // The set-aside history may still need images and texts that this one does not name, so
    // nothing is cleaned up until that file is gone.
    if (hasSetAsideFile()) return;
    std::unordered_set<std::string> images;
    for (const auto& entry : items.peek())
        if (entry.image) images.insert(entry.image->hash);
    // Text files named by unread items are kept as well, as those items will be written back with
    // the same names.
    for (const auto& kept : unreadable_)
        if (kept.textFile) texts.insert(*kept.textFile);
    if (imageStore_)
        fileQueue_->post([store = imageStore_, keeping = std::move(images)] { store->removeOrphans(keeping); });
    fileQueue_->post(
        [writer = writer_, keeping = std::move(texts)]() mutable { writer->removeOrphanTexts(std::move(keeping)); });
}

// Runs when the loaded history asks for it. Images and files are left as they are; a text gets the
// kind found from its content and its source application, and a save follows even when none
// changed.
void ClipboardHistory::redetectKinds() {
    std::size_t changed = 0;
    items.mutate([&](std::vector<ClipboardItem>& list) {
        for (auto& entry : list) {
            if (!entry.isText()) continue;
            const ClipContentKind kind = detectContentKind(entry.text, entry.sourceBundleID);
            if (kind != entry.kind) {
                entry.kind = kind;
                ++changed;
            }
        }
    });
    Log::clipboard.info("Re-detected content kinds, {} changed", changed);
    scheduleSave();
}

}  // namespace tekstush

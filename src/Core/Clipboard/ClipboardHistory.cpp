#include "Core/Clipboard/ClipboardHistory.h"

#include "Core/Clipboard/ContentKind.h"
#include "Core/Foundation/Files.h"
#include "Core/Foundation/Json.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace tekstush {

namespace fs = std::filesystem;

namespace {

constexpr double saveDelay = 1.0;
// Twelve hundred items of up to a mebibyte each fit; anything larger is not a file this program wrote.
constexpr std::size_t maximumFileBytes = std::size_t{1536} << 20;
constexpr std::string_view corruptSuffix = ".corrupt-";

std::size_t utf8Length(std::u16string_view text) {
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c < 0x80) bytes += 1;
        else if (c < 0x800) bytes += 2;
        else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            bytes += 4;
            ++i;
        } else bytes += 3;
    }
    return bytes;
}

bool sameName(std::u16string_view a, std::u16string_view b) { return fold(a) == fold(b); }

bool equalTitles(const std::optional<std::u16string>& a, const std::optional<std::u16string>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || nfcEqual(*a, *b);
}

// Reading the file: any fault rejects the whole document.
struct Rejected {
    std::string reason;
};

const Json* field(const Json& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

const Json& required(const Json& object, std::string_view key) {
    const Json* value = field(object, key);
    if (!value) throw Rejected{fmt::format("the key \"{}\" is missing", key)};
    return *value;
}

std::u16string textValue(const Json& value, std::string_view key) {
    if (!value.is_string()) throw Rejected{fmt::format("\"{}\" is not a string", key)};
    return utf16(value.get_ref<const std::string&>());
}

Date dateValue(const Json& value, std::string_view key) {
    if (!value.is_number()) throw Rejected{fmt::format("\"{}\" is not a date", key)};
    const double seconds = value.get<double>();
    if (!std::isfinite(seconds)) throw Rejected{fmt::format("\"{}\" is not a date", key)};
    return Date{seconds};
}

std::int64_t integerValue(const Json& value, std::string_view key) {
    if (value.is_number_integer()) return value.get<std::int64_t>();
    throw Rejected{fmt::format("\"{}\" is not an integer", key)};
}

std::optional<std::u16string> optionalText(const Json& object, std::string_view key) {
    const Json* value = field(object, key);
    if (!value) return std::nullopt;
    return textValue(*value, key);
}

std::optional<Date> optionalDate(const Json& object, std::string_view key) {
    const Json* value = field(object, key);
    if (!value) return std::nullopt;
    return dateValue(*value, key);
}

// Nothing when the item must be dropped: an image hash that is not ours must not reach file paths.
std::optional<ClipboardItem> decodeItem(const Json& object) {
    if (!object.is_object()) throw Rejected{"an item is not an object"};
    ClipboardItem item;
    const auto id = required(object, "id");
    if (!id.is_string()) throw Rejected{"an item identifier is not a string"};
    const auto uuid = UUID::parse(id.get_ref<const std::string&>());
    if (!uuid) throw Rejected{"an item identifier is not a UUID"};
    item.id = *uuid;
    item.text = textValue(required(object, "text"), "text");
    const Json& kind = required(object, "kind");
    if (!kind.is_string()) throw Rejected{"an item kind is not a string"};
    const auto parsedKind = clipContentKind(kind.get_ref<const std::string&>());
    if (!parsedKind) throw Rejected{"an item kind names no case"};
    item.kind = *parsedKind;
    if (const Json* image = field(object, "image")) {
        if (image->is_object()) {
            const auto hash = image->find("hash");
            if (hash != image->end() && hash->is_string() && !ClipImage::isValidHash(hash->get_ref<const std::string&>()))
                return std::nullopt;
        }
        auto decoded = ClipImage::fromJson(*image);
        if (!decoded) throw Rejected{"an image record is unreadable"};
        item.image = std::move(*decoded);
    }
    if (const Json* paths = field(object, "filePaths")) {
        if (!paths->is_array()) throw Rejected{"\"filePaths\" is not an array"};
        std::vector<std::u16string> list;
        list.reserve(paths->size());
        for (const auto& path : *paths) list.push_back(textValue(path, "filePaths"));
        item.filePaths = std::move(list);
    }
    item.recognizedText = optionalText(object, "recognizedText");
    item.title = optionalText(object, "title");
    item.collection = optionalText(object, "collection");
    item.collectedAt = optionalDate(object, "collectedAt");
    item.firstCopiedAt = dateValue(required(object, "firstCopiedAt"), "firstCopiedAt");
    item.lastUsedAt = dateValue(required(object, "lastUsedAt"), "lastUsedAt");
    item.lastPastedAt = optionalDate(object, "lastPastedAt");
    item.copyCount = integerValue(required(object, "copyCount"), "copyCount");
    if (const Json* count = field(object, "pasteCount")) item.pasteCount = integerValue(*count, "pasteCount");
    const Json& origin = required(object, "origin");
    if (!origin.is_string()) throw Rejected{"an item origin is not a string"};
    const auto parsedOrigin = clipboardOrigin(origin.get_ref<const std::string&>());
    if (!parsedOrigin) throw Rejected{"an item origin names no case"};
    item.origin = *parsedOrigin;
    if (const Json* bundle = field(object, "sourceBundleID")) {
        if (!bundle->is_string()) throw Rejected{"\"sourceBundleID\" is not a string"};
        item.sourceBundleID = bundle->get<std::string>();
    }
    item.sourceAppName = optionalText(object, "sourceAppName");
    // Files written before collections had their own date kept the date of pinning.
    if (item.collection && !item.collectedAt) item.collectedAt = optionalDate(object, "pinnedAt");
    return item;
}

// The document is written by hand: a JSON tree of a history with mebibyte texts costs more than the write.
void appendString(std::string& out, std::u16string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    // Six bytes a unit at most ("\u001f"); written through a pointer, the string trimmed after.
    const std::size_t begin = out.size();
    out.resize(begin + text.size() * 6 + 2);
    char* p = out.data() + begin;
    *p++ = '"';
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;  // a lone surrogate has no UTF-8 form
        }
        if (c == u'"' || c == u'\\') {
            *p++ = '\\';
            *p++ = static_cast<char>(c);
        } else if (c < 0x20) {
            for (char u : {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]}) *p++ = u;
        } else if (c < 0x80) {
            *p++ = static_cast<char>(c);
        } else if (c < 0x800) {
            *p++ = static_cast<char>(0xC0 | (c >> 6));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *p++ = static_cast<char>(0xE0 | (c >> 12));
            *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *p++ = static_cast<char>(0xF0 | (c >> 18));
            *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    *p++ = '"';
    out.resize(static_cast<std::size_t>(p - out.data()));
}

void appendString(std::string& out, std::string_view ascii) { out += Json(std::string(ascii)).dump(-1, ' ', false, Json::error_handler_t::replace); }

void appendKey(std::string& out, std::string_view key) {
    out += ",\"";
    out += key;
    out += "\":";
}

void appendDate(std::string& out, Date date) { out += Json(date.secondsSinceReferenceDate).dump(); }

void encodeItem(std::string& out, const ClipboardItem& item) {
    out += "{\"id\":";
    appendString(out, std::string_view(item.id.string()));
    appendKey(out, "text");
    appendString(out, item.text);
    appendKey(out, "kind");
    appendString(out, rawValue(item.kind));
    if (item.image) {
        appendKey(out, "image");
        out += item.image->toJson().dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
    }
    if (item.filePaths) {
        appendKey(out, "filePaths");
        out += '[';
        for (std::size_t i = 0; i < item.filePaths->size(); ++i) {
            if (i) out += ',';
            appendString(out, (*item.filePaths)[i]);
        }
        out += ']';
    }
    const auto text = [&](std::string_view key, const std::optional<std::u16string>& value) {
        if (!value) return;
        appendKey(out, key);
        appendString(out, *value);
    };
    const auto date = [&](std::string_view key, const std::optional<Date>& value) {
        if (!value) return;
        appendKey(out, key);
        appendDate(out, *value);
    };
    text("recognizedText", item.recognizedText);
    text("title", item.title);
    text("collection", item.collection);
    date("collectedAt", item.collectedAt);
    date("firstCopiedAt", item.firstCopiedAt);
    date("lastUsedAt", item.lastUsedAt);
    date("lastPastedAt", item.lastPastedAt);
    appendKey(out, "copyCount");
    out += std::to_string(item.copyCount);
    if (item.pasteCount) {
        appendKey(out, "pasteCount");
        out += std::to_string(*item.pasteCount);
    }
    appendKey(out, "origin");
    appendString(out, rawValue(item.origin));
    if (item.sourceBundleID) {
        appendKey(out, "sourceBundleID");
        appendString(out, std::string_view(*item.sourceBundleID));
    }
    text("sourceAppName", item.sourceAppName);
    // Older versions read these two.
    appendKey(out, "isPinned");
    out += item.collection ? "true" : "false";
    date("pinnedAt", item.collectedAt);
    out += '}';
}

}  // namespace

fs::path ClipboardHistory::defaultStoragePath() { return dataFolder() / "history.json"; }

std::shared_ptr<ClipboardHistory> ClipboardHistory::create(Options options) {
    std::shared_ptr<ClipboardHistory> history(new ClipboardHistory(std::move(options)));
    history->load();
    return history;
}

ClipboardHistory::ClipboardHistory(Options options)
    : storagePath_(std::move(options.storagePath)),
      mainQueue_(std::move(options.mainQueue)),
      fileQueue_(options.fileQueue ? std::move(options.fileQueue)
                                   : std::make_shared<SerialQueue>("ru.tekstush.history-files")),
      recognitionQueue_(std::move(options.recognitionQueue)),
      clock_(options.clock ? std::move(options.clock) : SystemClock::shared()) {
    std::optional<fs::path> images = std::move(options.imageDirectory);
    if (!images && storagePath_) images = storagePath_->parent_path() / "Images";
    if (images) imageStore_ = std::make_shared<ClipImageStore>(*images, std::move(options.imageCodec));
}

ClipboardHistory::~ClipboardHistory() {
    if (saveTask_) mainQueue_->cancel(*saveTask_);
}

bool ClipboardHistory::isStorable(std::u16string_view text) {
    return !isBlank(text) && utf8Length(text) <= maximumTextBytes;
}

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

std::int64_t ClipboardHistory::historyCount() const {
    const auto& list = items.get();
    return std::count_if(list.begin(), list.end(), [](const ClipboardItem& i) { return !i.collection; });
}

// MARK: Recording

ClipboardItem ClipboardHistory::makeItem(Date now, ClipboardItem::Origin origin,
                                         const std::optional<ClipboardSource>& source) const {
    ClipboardItem item;
    item.id = UUID::random();
    item.firstCopiedAt = item.lastUsedAt = now;
    item.copyCount = 1;
    item.origin = origin;
    if (source) {
        item.sourceBundleID = source->bundleID;
        item.sourceAppName = source->name;
    }
    return item;
}

std::optional<RecordedCopy> ClipboardHistory::insert(const std::function<bool(const ClipboardItem&)>& matches,
                                                     ClipboardItem::Origin origin,
                                                     const std::optional<ClipboardSource>& source,
                                                     const std::function<ClipboardItem(Date)>& makeNew) {
    const Date now = clock_->now();
    RecordedCopy result;
    items.mutate([&](std::vector<ClipboardItem>& list) {
        const auto found = std::find_if(list.begin(), list.end(), matches);
        ClipboardItem entry;
        if (found == list.end()) {
            entry = makeNew(now);
        } else {
            const auto index = static_cast<std::size_t>(found - list.begin());
            result.previous = RecordedCopy::Previous{*found, index};
            entry = std::move(*found);
            list.erase(found);
            entry.lastUsedAt = now;
            entry.copyCount += 1;
            if (entry.origin != ClipboardItem::Origin::manual) entry.origin = origin;
            if (source) {
                entry.sourceBundleID = source->bundleID;
                entry.sourceAppName = source->name;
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

std::size_t ClipboardHistory::textKey(const ClipboardItem& item) {
    auto& cached = textKeys_[item.id];
    if (cached.first != item.text.size() + 1) {
        cached.first = item.text.size() + 1;
        cached.second = std::hash<std::u16string>{}(nfc(item.text));
    }
    return cached.second;
}

std::optional<RecordedCopy> ClipboardHistory::recordCopy(std::u16string_view text, ClipboardItem::Origin origin,
                                                         const std::optional<ClipboardSource>& source) {
    if (isBlank(text)) return std::nullopt;
    if (const std::size_t bytes = utf8Length(text); bytes > maximumTextBytes) {
        Log::clipboard.notice("Skipping {} bytes: too large for history", bytes);
        return std::nullopt;
    }
    const std::u16string canonical = nfc(text);
    const std::size_t key = std::hash<std::u16string>{}(canonical);
    auto recorded = insert(
        [&](const ClipboardItem& entry) {
            return entry.isText() && textKey(entry) == key && nfc(entry.text) == canonical;
        },
        origin, source,
        [&](Date now) {
            ClipboardItem entry = makeItem(now, origin, source);
            entry.text = std::u16string(text);
            entry.kind = detectContentKind(text, source ? source->bundleID : std::nullopt);
            return entry;
        });
    return recorded;
}

std::optional<ClipboardItem> ClipboardHistory::recordImage(const ClipImage& image, ClipboardItem::Origin origin,
                                                           const std::optional<ClipboardSource>& source) {
    auto recorded = insert([&](const ClipboardItem& entry) { return entry.image && entry.image->hash == image.hash; },
                           origin, source, [&](Date now) {
                               ClipboardItem entry = makeItem(now, origin, source);
                               entry.kind = ClipContentKind::image;
                               entry.image = image;
                               return entry;
                           });
    refreshLiveHashes();
    return recorded->item;
}

std::optional<ClipboardItem> ClipboardHistory::recordFiles(const std::vector<std::string>& urls,
                                                           ClipboardItem::Origin origin,
                                                           const std::optional<ClipboardSource>& source) {
    std::vector<std::u16string> paths;
    for (const auto& url : urls)
        if (auto path = pathOfFileURL(url)) paths.push_back(std::move(*path));
    if (paths.empty()) return std::nullopt;
    const auto samePaths = [&](const ClipboardItem& entry) {
        if (!entry.filePaths || entry.filePaths->size() != paths.size()) return false;
        for (std::size_t i = 0; i < paths.size(); ++i)
            if (!nfcEqual((*entry.filePaths)[i], paths[i])) return false;
        return true;
    };
    auto recorded = insert(samePaths, origin, source, [&](Date now) {
        ClipboardItem entry = makeItem(now, origin, source);
        for (std::size_t i = 0; i < paths.size(); ++i) {
            if (i > 0) entry.text += u'\n';
            entry.text += paths[i];
        }
        entry.kind = ClipContentKind::file;
        entry.filePaths = paths;
        return entry;
    });
    return recorded->item;
}

// MARK: Bounds and removal

void ClipboardHistory::setLimit(std::int64_t limit) {
    if (limit_.set(limit)) trim();
}

void ClipboardHistory::setRetention(std::optional<double> seconds) {
    if (retention_.set(seconds) && seconds) pruneExpired();
}

void ClipboardHistory::trim() {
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
    const Date cutoff = clock_->now().adding(-*retention);
    removeWhere([&](const ClipboardItem& entry) { return !entry.collection && entry.lastActivityAt() < cutoff; });
}

void ClipboardHistory::removeWhere(const std::function<bool(const ClipboardItem&)>& test) {
    // The test is asked once per item: trimming counts as it goes.
    const auto& current = items.peek();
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
                textKeys_.erase(list[i].id);
            } else {
                kept.push_back(std::move(list[i]));
            }
        }
        list = std::move(kept);
    });
    scheduleSave();
    if (images.empty() || !imageStore_) return;
    refreshLiveHashes();
    fileQueue_->post([store = imageStore_, images = std::move(images), live = liveHashes_] {
        for (const auto& image : images) {
            std::lock_guard lock(live->mutex);
            // Recorded again since: its files belong to the newer item now.
            if (live->hashes.contains(image.hash)) continue;
            store->remove(image);
        }
    });
}

void ClipboardHistory::refreshLiveHashes() {
    std::unordered_set<std::string> hashes;
    for (const auto& entry : items.peek())
        if (entry.image) hashes.insert(entry.image->hash);
    std::lock_guard lock(liveHashes_->mutex);
    liveHashes_->hashes = std::move(hashes);
}

void ClipboardHistory::clear() {
    removeWhere([](const ClipboardItem& entry) { return !entry.collection; });
}

void ClipboardHistory::deleteItems(const std::vector<UUID>& ids) {
    const std::unordered_set<UUID> wanted(ids.begin(), ids.end());
    removeWhere([&](const ClipboardItem& entry) { return wanted.contains(entry.id); });
}

// MARK: Use

void ClipboardHistory::touch(const UUID& id) {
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

void ClipboardHistory::markPasted(const std::vector<UUID>& ids) {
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

bool ClipboardHistory::undo(const RecordedCopy& copy) {
    const auto& list = items.peek();
    if (list.empty() || list.front().id != copy.item.id) return false;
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
        const std::size_t index = std::min(copy.previous->index, list.size());
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(index), std::move(entry));
    });
    scheduleSave();
    return true;
}

std::optional<ClipboardPayload> ClipboardHistory::payload(const ClipboardItem& entry) const {
    if (entry.image) {
        if (!imageStore_) return std::nullopt;
        return ClipboardPayload{ClipboardPayload::Image{fileURL(utf16(imageStore_->mainFile(entry.image->hash).string())),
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
    return item(recorded->item.id);
}

void ClipboardHistory::rename(const UUID& id, std::u16string_view title) {
    const auto index = indexOf(id);
    if (!index) return;
    std::optional<std::u16string> newTitle;
    if (!isBlank(title)) newTitle = std::u16string(trimmed(title));
    if (equalTitles(items.peek()[*index].title, newTitle)) return;
    items.mutate([&](std::vector<ClipboardItem>& list) { list[*index].title = std::move(newTitle); });
    scheduleSave();
}

bool ClipboardHistory::updateText(const UUID& id, std::u16string_view text) {
    const auto index = indexOf(id);
    if (!index) return false;
    const ClipboardItem& current = items.peek()[*index];
    if (!current.isText() || !isStorable(text)) return false;
    if (nfcEqual(current.text, text)) return true;
    const ClipContentKind kind = detectContentKind(text, current.sourceBundleID);
    items.mutate([&](std::vector<ClipboardItem>& list) {
        auto& entry = list[*index];
        entry.text = std::u16string(text);
        entry.origin = ClipboardItem::Origin::manual;
        entry.kind = kind;
        textKeys_.erase(entry.id);
    });
    scheduleSave();
    return true;
}

std::optional<std::u16string> ClipboardHistory::addCollection(std::u16string_view name, std::string_view icon) {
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
    const std::u16string clean(trimmed(newName));
    if (clean.empty()) return false;
    const auto& list = collections.peek();
    const auto old = std::find(list.begin(), list.end(), oldName);
    if (old == list.end()) return false;
    const auto owner = std::find_if(list.begin(), list.end(), [&](const auto& name) { return sameName(name, clean); });
    if (owner != list.end() && *owner != oldName) return false;
    if (clean == oldName) return true;
    const std::u16string previous(oldName);
    const auto position = static_cast<std::size_t>(old - list.begin());
    collections.mutate([&](std::vector<std::u16string>& names) { names[position] = clean; });
    auto icons = collectionIcons.peek();
    if (const auto entry = icons.find(previous); entry != icons.end()) {
        std::string icon = std::move(entry->second);
        icons.erase(entry);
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
    const auto& list = collections.peek();
    if (std::find(list.begin(), list.end(), collection) == list.end()) return;
    const std::u16string name(collection);
    const auto& icons = collectionIcons.peek();
    const auto entry = icons.find(name);
    const std::string_view current = entry == icons.end() ? defaultIcon : std::string_view(entry->second);
    if (current == icon) return;
    collectionIcons.mutate([&](std::map<std::u16string, std::string>& map) {
        if (icon == defaultIcon) map.erase(name);
        else map[name] = std::string(icon);
    });
    scheduleSave();
}

void ClipboardHistory::deleteCollection(std::u16string_view name) {
    const auto& list = collections.peek();
    if (std::find(list.begin(), list.end(), name) == list.end()) return;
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
            if (target) entry.collectedAt = now.adding(static_cast<double>(k) / 1000.0);
            else entry.collectedAt.reset();
        }
    });
    scheduleSave();
}

std::vector<ClipboardItem> ClipboardHistory::inCollectionOrder(std::vector<ClipboardItem> list) {
    std::stable_sort(list.begin(), list.end(), [](const ClipboardItem& a, const ClipboardItem& b) {
        if (!a.collectedAt) return b.collectedAt.has_value();
        return b.collectedAt && *a.collectedAt < *b.collectedAt;
    });
    return list;
}

// MARK: The file

void ClipboardHistory::scheduleSave() {
    if (!storagePath_) return;
    if (saveTask_) mainQueue_->cancel(*saveTask_);
    saveTask_ = mainQueue_->postAfter(saveDelay, [weak = weak_from_this()] {
        if (auto history = weak.lock()) {
            history->saveTask_.reset();
            history->saveNow();
        }
    });
}

void ClipboardHistory::saveNow() {
    if (saveTask_) {
        mainQueue_->cancel(*saveTask_);
        saveTask_.reset();
    }
    if (!storagePath_ || savingBlocked_) return;
    std::string bytes;
    std::size_t estimate = 256;
    for (const auto& entry : items.peek()) estimate += entry.text.size() * 3 + 400;
    bytes.reserve(estimate);
    bytes += "{\"version\":1,\"items\":[";
    bool first = true;
    for (const auto& entry : items.peek()) {
        if (!first) bytes += ',';
        first = false;
        encodeItem(bytes, entry);
    }
    bytes += "],\"collections\":[";
    first = true;
    for (const auto& name : collections.peek()) {
        if (!first) bytes += ',';
        first = false;
        appendString(bytes, name);
    }
    bytes += ']';
    if (!collectionIcons.peek().empty()) {
        bytes += ",\"collectionIcons\":{";
        first = true;
        for (const auto& [name, icon] : collectionIcons.peek()) {
            if (!first) bytes += ',';
            first = false;
            appendString(bytes, name);
            bytes += ':';
            appendString(bytes, std::string_view(icon));
        }
        bytes += '}';
    }
    bytes += ",\"kindDetection\":2}";
    Result<void> written = ensureFolder(storagePath_->parent_path());
    if (written) written = writeFileAtomically(*storagePath_, bytes);
    if (!written) Log::clipboard.error("Failed to save history: {}", written.error().message);
}

void ClipboardHistory::moveAside(const fs::path& path) {
    const auto stamp = static_cast<std::int64_t>(std::floor(clock_->now().unixSeconds()));
    if (auto moved = tekstush::moveAside(path, corruptSuffix.substr(0, corruptSuffix.size() - 1), stamp); !moved) {
        // Saving would overwrite the only copy of the user's history.
        savingBlocked_ = true;
        Log::clipboard.error("Failed to set the unreadable history file aside: {}", moved.error().message);
    }
}

bool ClipboardHistory::hasSetAsideFile() const {
    std::error_code error;
    fs::directory_iterator entries(storagePath_->parent_path(), error);
    if (error) return true;
    const std::string prefix = storagePath_->filename().string() + std::string(corruptSuffix);
    for (const auto& entry : entries)
        if (entry.path().filename().string().starts_with(prefix)) return true;
    return false;
}

void ClipboardHistory::load() {
    if (!storagePath_) return;
    if (auto checked = checkOwnFolder(storagePath_->parent_path()); !checked) {
        savingBlocked_ = true;
        Log::clipboard.error("Failed to load history: its folder is not private to this user; not saving in this run");
        return;
    }
    removeStaleTemporaries(*storagePath_);
    auto bytes = readRegularFile(*storagePath_, maximumFileBytes);
    if (!bytes) {
        switch (bytes.error().failure) {
        case ReadFailure::missing:
            if (imageStore_ && !hasSetAsideFile())
                fileQueue_->post([store = imageStore_] { store->removeOrphans({}); });
            return;
        case ReadFailure::notRegular:
        case ReadFailure::unreadable:
            // The file may be whole: it stays where it is, and no save replaces it.
            savingBlocked_ = true;
            Log::clipboard.error("Failed to load history: {}; the file is kept and not saved over in this run",
                                 bytes.error().message);
            return;
        case ReadFailure::tooLarge: break;
        }
    }
    std::vector<ClipboardItem> loaded;
    std::vector<std::u16string> names;
    std::map<std::u16string, std::string> icons;
    bool redetect = false;
    try {
        if (!bytes) throw Rejected{bytes.error().message};
        const auto document = parseJson(*bytes, maximumFileBytes);
        if (!document) throw Rejected{"the file is not JSON"};
        if (!document->is_object()) throw Rejected{"the document is not an object"};
        integerValue(required(*document, "version"), "version");
        const Json& list = required(*document, "items");
        if (!list.is_array()) throw Rejected{"\"items\" is not an array"};
        loaded.reserve(list.size());
        std::unordered_set<UUID> seen;
        for (const auto& object : list) {
            auto entry = decodeItem(object);
            // Two items with one id would make every look-up by id ambiguous.
            if (entry && seen.insert(entry->id).second) loaded.push_back(std::move(*entry));
        }
        if (const Json* stored = field(*document, "collections")) {
            if (!stored->is_array()) throw Rejected{"\"collections\" is not an array"};
            for (const auto& name : *stored) names.push_back(textValue(name, "collections"));
        }
        if (const Json* stored = field(*document, "collectionIcons")) {
            if (!stored->is_object()) throw Rejected{"\"collectionIcons\" is not an object"};
            for (const auto& [name, icon] : stored->items()) {
                if (!icon.is_string()) throw Rejected{"a collection icon is not a string"};
                icons[utf16(name)] = icon.get<std::string>();
            }
        }
        const Json* generation = field(*document, "kindDetection");
        redetect = !generation || integerValue(*generation, "kindDetection") < 2;
    } catch (const Rejected& rejected) {
        Log::clipboard.error("Failed to load history: {}", rejected.reason);
        moveAside(*storagePath_);
        return;
    } catch (const std::exception& failure) {
        Log::clipboard.error("Failed to load history: {}", failure.what());
        moveAside(*storagePath_);
        return;
    }
    std::stable_sort(loaded.begin(), loaded.end(),
                     [](const ClipboardItem& a, const ClipboardItem& b) { return a.lastUsedAt > b.lastUsedAt; });
    for (const auto& entry : loaded)
        if (entry.collection && std::find(names.begin(), names.end(), *entry.collection) == names.end())
            names.push_back(*entry.collection);
    std::erase_if(icons, [&](const auto& icon) {
        return icon.second == defaultIcon || std::find(names.begin(), names.end(), icon.first) == names.end();
    });
    const std::size_t count = loaded.size();
    items.set(std::move(loaded));
    collections.set(std::move(names));
    collectionIcons.set(std::move(icons));
    if (redetect) redetectKinds();
    Log::clipboard.info("Loaded {} history items", count);
    refreshLiveHashes();
    if (imageStore_ && !hasSetAsideFile()) {
        std::unordered_set<std::string> keeping;
        for (const auto& entry : items.peek())
            if (entry.image) keeping.insert(entry.image->hash);
        fileQueue_->post([store = imageStore_, keeping = std::move(keeping)] { store->removeOrphans(keeping); });
    }
}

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

#include "Core/Clipboard/HistoryDocument.h"

#include "Core/Clipboard/ClipImageStore.h"
#include "Core/Foundation/Files.h"
#include "Core/Foundation/Json.h"
#include "Core/Foundation/JsonDepth.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tekstush {

namespace fs = std::filesystem;

fs::path HistoryFormat::textFolder(const fs::path& document) {
    return document.parent_path() / "Texts";
}

fs::path HistoryFormat::textFile(const fs::path& document, std::string_view hash) {
    return textFolder(document) / (std::string(hash) + ".txt");
}

namespace {

using namespace HistoryFormat;

// An item that cannot be read: it is kept as it stands.
struct Unreadable {
    std::string reason;
};

const Json* field(const Json& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

const Json& required(const Json& object, std::string_view key) {
    const Json* value = field(object, key);
    if (!value) throw Unreadable{fmt::format("the key \"{}\" is missing", key)};
    return *value;
}

std::u16string textValue(const Json& value, std::string_view key) {
    if (!value.is_string()) throw Unreadable{fmt::format("\"{}\" is not a string", key)};
    return utf16(value.get_ref<const std::string&>());
}

struct Clamps {
    Date now;
    std::size_t count = 0;

    Date date(const Json& value, std::string_view key) {
        if (!value.is_number()) throw Unreadable{fmt::format("\"{}\" is not a date", key)};
        const double seconds = value.get<double>();
        const double latest = std::max(now.secondsSinceReferenceDate, earliestDate);
        if (!std::isfinite(seconds) || seconds < earliestDate || seconds > latest) {
            ++count;
            return Date{std::isfinite(seconds) && seconds < earliestDate ? earliestDate : latest};
        }
        return Date{seconds};
    }

    std::int64_t integer(const Json& value, std::string_view key, std::int64_t lowest) {
        std::int64_t number = 0;
        if (value.is_number_unsigned()) {
            const auto big = value.get<std::uint64_t>();
            number = big > static_cast<std::uint64_t>(maximumCount) ? maximumCount + 1 : static_cast<std::int64_t>(big);
        } else if (value.is_number_integer()) {
            number = value.get<std::int64_t>();
        } else {
            throw Unreadable{fmt::format("\"{}\" is not an integer", key)};
        }
        if (number >= lowest && number <= maximumCount) return number;
        ++count;
        return std::clamp(number, lowest, maximumCount);
    }

    std::optional<Date> optionalDate(const Json& object, std::string_view key) {
        const Json* value = field(object, key);
        if (!value) return std::nullopt;
        return date(*value, key);
    }
};

std::optional<std::u16string> optionalText(const Json& object, std::string_view key) {
    const Json* value = field(object, key);
    if (!value) return std::nullopt;
    return textValue(*value, key);
}

constexpr std::string_view itemKeys[] = {
    "id",         "text",       "textFile",       "kind",          "image",      "filePaths",    "recognizedText",
    "title",      "collection", "collectedAt",    "firstCopiedAt", "lastUsedAt", "lastPastedAt", "copyCount",
    "pasteCount", "origin",     "sourceBundleID", "sourceAppName", "isPinned",   "pinnedAt"};
constexpr std::string_view documentKeys[] = {"version", "items", "collections", "collectionIcons", "kindDetection"};

// The members whose keys are not in `known`, as `,"key":value…`.
template <std::size_t N>
std::string foreignMembers(const Json& object, const std::string_view (&known)[N]) {
    std::string out;
    for (const auto& [key, value] : object.items()) {
        if (std::find(std::begin(known), std::end(known), key) != std::end(known)) continue;
        out += ',';
        out += Json(key).dump();
        out += ':';
        out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    return out;
}

std::optional<std::string> textFileHash(const Json& object) {
    const Json* value = field(object, "textFile");
    if (!value) return std::nullopt;
    if (!value->is_string() || !ClipImage::isValidHash(value->get_ref<const std::string&>()))
        throw Unreadable{"\"textFile\" names no text file"};
    return value->get<std::string>();
}

ClipImage imageValue(const Json& value) {
    // Files are named by the lower-case hash; the same digits in capitals name the same image.
    Json image = value;
    if (image.is_object())
        if (auto hash = image.find("hash"); hash != image.end() && hash->is_string()) {
            std::string lower = hash->get<std::string>();
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](char c) { return c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c; });
            *hash = lower;
        }
    auto decoded = ClipImage::fromJson(image);
    if (!decoded) throw Unreadable{"an image record is unreadable"};
    // Bounds that keep the pixel count of the image in range.
    decoded->pixelWidth = std::min<std::int64_t>(decoded->pixelWidth, 1 << 20);
    decoded->pixelHeight = std::min<std::int64_t>(decoded->pixelHeight, 1 << 20);
    decoded->byteCount = std::clamp<std::int64_t>(decoded->byteCount, 0, std::int64_t{1} << 40);
    return *decoded;
}

LoadedHistory::Item decodeItem(const Json& object, Clamps& clamps, const fs::path& document) {
    if (!object.is_object()) throw Unreadable{"an item is not an object"};
    LoadedHistory::Item stored;
    ClipboardItem& item = stored.item;
    const auto& id = required(object, "id");
    if (!id.is_string()) throw Unreadable{"an item identifier is not a string"};
    const auto uuid = UUID::parse(id.get_ref<const std::string&>());
    if (!uuid) throw Unreadable{"an item identifier is not a UUID"};
    item.id = *uuid;
    item.text = textValue(required(object, "text"), "text");
    if ((stored.textFile = textFileHash(object))) {
        auto bytes = readRegularFile(textFile(document, *stored.textFile), maximumFileBytes);
        if (!bytes) throw Unreadable{"its text file cannot be read: " + bytes.error().message};
        item.text = utf16(*bytes);
    }
    const Json& kind = required(object, "kind");
    if (!kind.is_string()) throw Unreadable{"an item kind is not a string"};
    const auto parsedKind = clipContentKind(kind.get_ref<const std::string&>());
    if (!parsedKind) throw Unreadable{"an item kind names no case"};
    item.kind = *parsedKind;
    if (const Json* image = field(object, "image")) item.image = imageValue(*image);
    if (const Json* paths = field(object, "filePaths")) {
        if (!paths->is_array()) throw Unreadable{"\"filePaths\" is not an array"};
        std::vector<std::u16string> list;
        list.reserve(paths->size());
        for (const auto& path : *paths) list.push_back(textValue(path, "filePaths"));
        item.filePaths = std::move(list);
    }
    item.recognizedText = optionalText(object, "recognizedText");
    item.title = optionalText(object, "title");
    item.collection = optionalText(object, "collection");
    item.collectedAt = clamps.optionalDate(object, "collectedAt");
    item.firstCopiedAt = clamps.date(required(object, "firstCopiedAt"), "firstCopiedAt");
    item.lastUsedAt = clamps.date(required(object, "lastUsedAt"), "lastUsedAt");
    item.lastPastedAt = clamps.optionalDate(object, "lastPastedAt");
    item.copyCount = clamps.integer(required(object, "copyCount"), "copyCount", 1);
    if (const Json* count = field(object, "pasteCount")) item.pasteCount = clamps.integer(*count, "pasteCount", 0);
    const Json& origin = required(object, "origin");
    if (!origin.is_string()) throw Unreadable{"an item origin is not a string"};
    const auto parsedOrigin = clipboardOrigin(origin.get_ref<const std::string&>());
    if (!parsedOrigin) throw Unreadable{"an item origin names no case"};
    item.origin = *parsedOrigin;
    if (const Json* bundle = field(object, "sourceBundleID")) {
        if (!bundle->is_string()) throw Unreadable{"\"sourceBundleID\" is not a string"};
        item.sourceBundleID = bundle->get<std::string>();
    }
    item.sourceAppName = optionalText(object, "sourceAppName");
    // Files written before collections had their own date kept the date of pinning.
    if (item.collection && !item.collectedAt) item.collectedAt = clamps.optionalDate(object, "pinnedAt");
    stored.foreignKeys = foreignMembers(object, itemKeys);
    return stored;
}

UnreadableItem keptAsItStands(const Json& object) {
    UnreadableItem kept{object.dump(-1, ' ', false, Json::error_handler_t::replace)};
    if (!object.is_object()) return kept;
    kept.inCollection = field(object, "collection") && object["collection"].is_string();
    for (const char* key : {"lastUsedAt", "lastPastedAt"})
        if (const Json* date = field(object, key); date && date->is_number()) {
            const Date value{date->get<double>()};
            if (!kept.lastActivity || value > *kept.lastActivity) kept.lastActivity = value;
        }
    if (const Json* file = field(object, "textFile");
        file && file->is_string() && ClipImage::isValidHash(file->get_ref<const std::string&>()))
        kept.textFile = file->get<std::string>();
    return kept;
}

void appendString(std::string& out, std::string_view ascii) {
    out += Json(std::string(ascii)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

void appendKey(std::string& out, std::string_view key) {
    out += ",\"";
    out += key;
    out += "\":";
}

void appendDate(std::string& out, Date date) {
    out += Json(date.secondsSinceReferenceDate).dump();
}

void appendText(std::string& out, std::string_view key, const std::optional<std::u16string>& value) {
    if (!value) return;
    appendKey(out, key);
    appendJsonString(out, *value);
}

void appendOptionalDate(std::string& out, std::string_view key, const std::optional<Date>& value) {
    if (!value) return;
    appendKey(out, key);
    appendDate(out, *value);
}

// Every member but "text", after a comma.
void encodeMembers(std::string& out, const ClipboardItem& item, std::string_view foreignKeys) {
    appendKey(out, "id");
    appendString(out, std::string_view(item.id.string()));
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
            appendJsonString(out, (*item.filePaths)[i]);
        }
        out += ']';
    }
    appendText(out, "recognizedText", item.recognizedText);
    appendText(out, "title", item.title);
    appendText(out, "collection", item.collection);
    appendOptionalDate(out, "collectedAt", item.collectedAt);
    appendOptionalDate(out, "firstCopiedAt", item.firstCopiedAt);
    appendOptionalDate(out, "lastUsedAt", item.lastUsedAt);
    appendOptionalDate(out, "lastPastedAt", item.lastPastedAt);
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
    appendText(out, "sourceAppName", item.sourceAppName);
    out += foreignKeys;
    // Older versions read these two.
    appendKey(out, "isPinned");
    out += item.collection ? "true" : "false";
    appendOptionalDate(out, "pinnedAt", item.collectedAt);
}

std::u16string_view prefixOf(std::u16string_view text) {
    std::size_t units = std::min(text.size(), textPrefixUnits);
    if (units > 0 && units < text.size() && text[units - 1] >= 0xD800 && text[units - 1] <= 0xDBFF) --units;
    return text.substr(0, units);
}

std::string prefixJson(std::u16string_view text) {
    std::string out;
    appendJsonString(out, prefixOf(text));
    return out;
}

bool hasSetAsideFile(const fs::path& document) {
    std::error_code error;
    fs::directory_iterator entries(document.parent_path(), error);
    if (error) return true;
    const std::string prefix = document.filename().string() + ".corrupt-";
    for (const auto& entry : entries)
        if (entry.path().filename().string().starts_with(prefix)) return true;
    return false;
}

}  // namespace

void appendJsonString(std::string& out, std::u16string_view text) {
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

LoadedHistory decodeHistory(std::string_view bytes, Date now, const fs::path& document) {
    const auto parsed = parseJson(bytes, maximumFileBytes);
    if (!parsed) throw HistoryRejected{"the file is not JSON"};
    const Json& root = *parsed;
    if (!root.is_object()) throw HistoryRejected{"the document is not an object"};
    if (jsonNestsDeeperThan(root, 64)) throw HistoryRejected{"the document nests too deeply"};
    const Json* version = field(root, "version");
    if (!version) throw HistoryRejected{"the key \"version\" is missing"};
    if (!version->is_number_integer()) throw HistoryRejected{"\"version\" is not an integer"};
    const Json* list = field(root, "items");
    if (!list) throw HistoryRejected{"the key \"items\" is missing"};
    if (!list->is_array()) throw HistoryRejected{"\"items\" is not an array"};

    LoadedHistory loaded;
    Clamps clamps{now};
    loaded.items.reserve(list->size());
    std::unordered_set<UUID> seen;
    for (const auto& object : *list) {
        try {
            auto stored = decodeItem(object, clamps, document);
            // Two items with one id would make every look-up by id ambiguous.
            if (!seen.insert(stored.item.id).second) {
                do stored.item.id = UUID::random();
                while (!seen.insert(stored.item.id).second);
                ++loaded.renumbered;
            }
            loaded.items.push_back(std::move(stored));
        } catch (const Unreadable& unreadable) {
            Log::clipboard.error("Kept a history item this version cannot read: {}", unreadable.reason);
            loaded.unreadable.push_back(keptAsItStands(object));
        }
    }
    loaded.clamped = clamps.count;
    if (const Json* stored = field(root, "collections")) {
        if (!stored->is_array()) throw HistoryRejected{"\"collections\" is not an array"};
        for (const auto& name : *stored)
            if (name.is_string()) loaded.collections.push_back(utf16(name.get_ref<const std::string&>()));
    }
    if (const Json* stored = field(root, "collectionIcons")) {
        if (!stored->is_object()) throw HistoryRejected{"\"collectionIcons\" is not an object"};
        for (const auto& [name, icon] : stored->items())
            if (icon.is_string()) loaded.icons[utf16(name)] = icon.get<std::string>();
    }
    const Json* generation = field(root, "kindDetection");
    loaded.redetect = !generation || !generation->is_number() || generation->get<double>() < 2;
    loaded.foreignKeys = foreignMembers(root, documentKeys);
    return loaded;
}

void HistoryWriter::know(std::uint64_t token, std::string hash, std::u16string_view text) {
    known_[token] = Known{hash, prefixJson(text)};
    writtenHashes_.insert(std::move(hash));
}

std::optional<std::vector<std::uint64_t>> HistoryWriter::write(const HistorySnapshot& snapshot) {
    if (snapshot.sequence <= lastSequence_) return std::vector<std::uint64_t>{};
    const auto failed = [](std::string_view reason) {
        Log::clipboard.error("Failed to save history: {}", reason);
        return std::nullopt;
    };
    std::vector<std::uint64_t> confirmed;
    std::unordered_set<std::string> hashes = snapshot.keptTextFiles;
    std::size_t estimate = 256;
    for (const auto& entry : snapshot.items) {
        estimate += entry.item.text.size() * 3 + 400;
        if (!entry.token) continue;
        if (!known_.contains(entry.token)) {
            if (!entry.text) return failed("a text kept in its own file is missing");
            const std::string bytes = utf8(*entry.text);
            const auto hash = contentHash(bytes);
            if (!hash) return failed("a text could not be hashed");
            const fs::path file = textFile(document_, *hash);
            std::error_code error;
            if (!fs::exists(file, error)) {
                Result<void> written = ensureFolder(textFolder(document_));
                if (written) written = writeFileAtomically(file, bytes);
                if (!written) return failed(written.error().message);
            }
            known_[entry.token] = Known{*hash, prefixJson(*entry.text)};
            confirmed.push_back(entry.token);
        }
        hashes.insert(known_[entry.token].hash);
    }

    std::string bytes;
    bytes.reserve(estimate);
    bytes += "{\"version\":1,\"items\":[";
    bool first = true;
    for (const auto& entry : snapshot.items) {
        if (!first) bytes += ',';
        first = false;
        bytes += "{\"text\":";
        if (entry.token) {
            const Known& known = known_[entry.token];
            bytes += known.prefixJson;
            bytes += ",\"textFile\":\"";
            bytes += known.hash;
            bytes += '"';
        } else {
            appendJsonString(bytes, entry.item.text);
        }
        encodeMembers(bytes, entry.item, entry.foreignKeys);
        bytes += '}';
    }
    for (const auto& raw : snapshot.unreadable) {
        if (!first) bytes += ',';
        first = false;
        bytes += raw;
    }
    bytes += "],\"collections\":[";
    first = true;
    for (const auto& name : snapshot.collections) {
        if (!first) bytes += ',';
        first = false;
        appendJsonString(bytes, name);
    }
    bytes += ']';
    if (!snapshot.icons.empty()) {
        bytes += ",\"collectionIcons\":{";
        first = true;
        for (const auto& [name, icon] : snapshot.icons) {
            if (!first) bytes += ',';
            first = false;
            appendJsonString(bytes, name);
            bytes += ':';
            appendString(bytes, std::string_view(icon));
        }
        bytes += '}';
    }
    bytes += snapshot.foreignKeys;
    bytes += ",\"kindDetection\":2}";
    // The reader sets aside a larger file: writing one would cost the user the whole history at the next start.
    if (bytes.size() > maximumFileBytes) return failed("the history is larger than a history file may be");
    Result<void> written = ensureFolder(document_.parent_path());
    if (written) written = writeFileAtomically(document_, bytes);
    if (!written) return failed(written.error().message);
    lastSequence_ = snapshot.sequence;

    std::erase_if(known_, [&](const auto& entry) { return !hashes.contains(entry.second.hash); });
    std::unordered_set<std::string> dropped;
    for (const auto& hash : writtenHashes_)
        if (!hashes.contains(hash)) dropped.insert(hash);
    writtenHashes_ = std::move(hashes);
    // A set-aside document may still name the texts.
    if (!dropped.empty() && !hasSetAsideFile(document_))
        for (const auto& hash : dropped) {
            std::error_code error;
            fs::remove(textFile(document_, hash), error);
        }
    return confirmed;
}

void HistoryWriter::removeOrphanTexts(std::unordered_set<std::string> keeping) const {
    keeping.insert(writtenHashes_.begin(), writtenHashes_.end());
    std::error_code error;
    fs::directory_iterator entries(textFolder(document_), error);
    if (error) return;
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (!name.ends_with(".txt") || !ClipImage::isValidHash(name.substr(0, name.size() - 4))) continue;
        if (keeping.contains(name.substr(0, name.size() - 4))) continue;
        fs::remove(entry.path(), error);
    }
}

}  // namespace tekstush

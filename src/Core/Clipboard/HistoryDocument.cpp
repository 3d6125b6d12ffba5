/*
 * Turns the clipboard history into its JSON file and back, with long texts kept beside it in files
 * named by their content hash. Reading tries quickDecode first and falls back to the strict
 * reader, for one item or for the whole document, so a change to what one reader accepts has to be
 * matched in the other. Unreadable items and unknown keys travel as raw JSON, which a snapshot can
 * hand back to the writer. HistoryWriter::write stores the text files first, then the document
 * naming them, and only then removes files that nothing names. Its calls share known_,
 * writtenHashes_ and lastSequence_, so they must not overlap.
 */
#include "Core/Clipboard/HistoryDocument.h"

#include "Core/Clipboard/ClipImageStore.h"
#include "Core/Foundation/Files.h"
#include "Core/Foundation/Json.h"
#include "Core/Foundation/JsonDepth.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"

#include <fmt/format.h>
#include <simdjson.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace tekstush {

namespace fs = std::filesystem;

// The folder is found from the document's own path, so a document moved without its "Texts" folder
// loses the texts kept there.
fs::path HistoryFormat::textFolder(const fs::path& document) {
    return document.parent_path() / "Texts";
}

// Equal texts share one file, since the name is the hash of the content. The hash goes into the
// path unchecked: the readers pass it through ClipImage::isValidHash first, and the writer
// computes it.
fs::path HistoryFormat::textFile(const fs::path& document, std::string_view hash) {
    return textFolder(document) / (std::string(hash) + ".txt");
}

namespace {

using namespace HistoryFormat;

// An item that cannot be read: it is kept as it stands.
struct Unreadable {
    // Goes to the log when the item is set apart; the quick reader drops it and lets the strict
    // reader state it again.
    std::string reason;
};

// A null member counts as an absent one. The pointer leads into `object` and lives no longer than
// it.
const Json* field(const Json& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

// Throws for a null value as well as for a missing key, because field() does not tell them apart.
const Json& required(const Json& object, std::string_view key) {
    const Json* value = field(object, key);
    if (!value) throw Unreadable{fmt::format("the key \"{}\" is missing", key)};
    return *value;
}

std::u16string textValue(const Json& value, std::string_view key) {
    if (!value.is_string()) throw Unreadable{fmt::format("\"{}\" is not a string", key)};
    return utf16(value.get_ref<const std::string&>());
}

// Brings dates and counts into range instead of refusing the item. `count` is the number of values
// that had to be changed and ends up in LoadedHistory::clamped; `now` is the latest date allowed.
struct Clamps {
    Date now;
    std::size_t count = 0;

    Date date(const Json& value, std::string_view key) {
        if (!value.is_number()) throw Unreadable{fmt::format("\"{}\" is not a date", key)};
        return date(value.get<double>());
    }

    Date date(double seconds) {
        // If the clock stands before earliestDate, the range shrinks to that single date instead
        // of turning upside down.
        const double latest = std::max(now.secondsSinceReferenceDate, earliestDate);
        if (!std::isfinite(seconds) || seconds < earliestDate || seconds > latest) {
            ++count;
            // Only a finite date that is too early moves up to earliestDate; one from the future,
            // an infinity or a NaN becomes `latest`. With now at 1000, a date of 1500 is read as
            // 1000 and counted.
            return Date{std::isfinite(seconds) && seconds < earliestDate ? earliestDate : latest};
        }
        return Date{seconds};
    }

    std::int64_t integer(const Json& value, std::string_view key, std::int64_t lowest) {
        std::int64_t number = 0;
        // Unsigned has to be asked first, because is_number_integer() is also true for unsigned
        // numbers.
        if (value.is_number_unsigned()) {
            const auto big = value.get<std::uint64_t>();
            // A number past the bound becomes maximumCount + 1 before the cast, so it cannot turn
            // negative, and the clamp below still sees it as out of range and counts it.
            number = big > static_cast<std::uint64_t>(maximumCount) ? maximumCount + 1 : static_cast<std::int64_t>(big);
        } else if (value.is_number_integer()) {
            number = value.get<std::int64_t>();
        } else {
            throw Unreadable{fmt::format("\"{}\" is not an integer", key)};
        }
        return integer(number, lowest);
    }

    // With `lowest` at 1, a stored 0 comes back as 1 and raises `count` by one; a number in range
    // passes unchanged and uncounted.
    std::int64_t integer(std::int64_t number, std::int64_t lowest) {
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

// The position of a key is its bit in quickItem's 32-bit `seen` mask, so the list may not grow
// past 32. A key that encodeMembers writes has to be listed: otherwise it would be read as foreign
// and written a second time beside the real one.
constexpr std::string_view itemKeys[] = {
    "id",         "text",       "textFile",       "kind",          "image",      "filePaths",    "recognizedText",
    "title",      "collection", "collectedAt",    "firstCopiedAt", "lastUsedAt", "lastPastedAt", "copyCount",
    "pasteCount", "origin",     "sourceBundleID", "sourceAppName", "isPinned",   "pinnedAt"};
// "version" and "items" have to stay the first two: quickDecode checks for them as bits 1 and 2 of
// its mask.
constexpr std::string_view documentKeys[] = {"version", "items", "collections", "collectionIcons", "kindDetection"};

// The members whose keys are not in `known`, as `,"key":value…`.
template <std::size_t N>
std::string foreignMembers(const Json& object, const std::string_view (&known)[N]) {
    // Each member brings its own leading comma, so the result can be appended after any earlier
    // member, and is empty when nothing is foreign. Bytes that are not UTF-8 are replaced, since
    // dump() would otherwise throw on them.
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

// The text of an item kept in its own file. A file too large for a text of `externalTextUnits` stays unread
// until the text is needed; `beginning` is what the document holds of it.
std::expected<ItemText, std::string> fileText(const fs::path& document, std::string_view hash,
                                              std::u16string beginning) {
    const fs::path file = textFile(document, hash);
    // Checked as reading it would check it: a regular file, not a link, within the bound.
    std::error_code error;
    // symlink_status looks at the entry itself, so a link fails the test below even when it leads
    // to a regular file.
    const auto status = fs::symlink_status(file, error);
    if (error || !fs::is_regular_file(status)) return std::unexpected("it is not a regular file");
    const auto size = fs::file_size(file, error);
    if (error || size > maximumFileBytes) return std::unexpected("it cannot be read");
    // UTF-8 takes at most three bytes a unit.
    if (size > 3 * externalTextUnits) return ItemText::inFile(file, std::move(beginning));
    // The size shown by the file system may have changed since, so the reading carries the bound
    // again.
    auto bytes = readRegularFile(file, maximumFileBytes);
    if (!bytes) return std::unexpected(std::move(bytes.error().message));
    // Only a text read here is checked against its name. One left in its file by the line above
    // goes out unchecked, with just `beginning` in memory.
    if (contentHash(*bytes) != hash) return std::unexpected("it does not hold the text written to it");
    return ItemText(utf16(*bytes));
}

// No key means that the document holds the whole text itself. A value that is no valid hash makes
// the item unreadable, so it never becomes part of a path.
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
            // The name "AB12…" is turned into "ab12…"; characters other than A to F stay as they
            // are, for fromJson to judge.
            std::string lower = hash->get<std::string>();
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](char c) { return c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c; });
            *hash = lower;
        }
    auto decoded = ClipImage::fromJson(image);
    if (!decoded) throw Unreadable{"an image record is unreadable"};
    // Bounds that keep the pixel count of the image in range.
    decoded->pixelWidth = std::min<std::int64_t>(decoded->pixelWidth, 1 << 20);
    // Two sides of at most 1 << 20 give a product of at most 1 << 40, which a 64-bit integer holds
    // with ease.
    decoded->pixelHeight = std::min<std::int64_t>(decoded->pixelHeight, 1 << 20);
    decoded->byteCount = std::clamp<std::int64_t>(decoded->byteCount, 0, std::int64_t{1} << 40);
    return *decoded;
}

// Reads one item member by member and throws Unreadable at the first one that does not fit; dates
// and counts out of range are only clamped. The caller then keeps the whole object as raw JSON, so
// nothing read up to that point is used.
LoadedHistory::Item decodeItem(const Json& object, Clamps& clamps, const fs::path& document) {
    if (!object.is_object()) throw Unreadable{"an item is not an object"};
    LoadedHistory::Item stored;
    ClipboardItem& item = stored.item;
    const auto& id = required(object, "id");
    if (!id.is_string()) throw Unreadable{"an item identifier is not a string"};
    const auto uuid = UUID::parse(id.get_ref<const std::string&>());
    if (!uuid) throw Unreadable{"an item identifier is not a UUID"};
    item.id = *uuid;
    auto text = textValue(required(object, "text"), "text");
    // Assigns and tests at once. The hash stays in `stored` next to the text, so that the text can
    // be matched with its file again.
    if ((stored.textFile = textFileHash(object))) {
        auto kept = fileText(document, *stored.textFile, std::move(text));
        // A lost or altered text file makes the whole item unreadable instead of leaving it with
        // just the beginning of its text.
        if (!kept) throw Unreadable{"its text file cannot be read: " + kept.error()};
        item.text = std::move(*kept);
    } else {
        item.text = std::move(text);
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
    // An item in the history was copied at least once, so the lowest count is 1; "pasteCount" may
    // be 0 or missing.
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
    // Members this version does not know are kept as text, and encodeMembers writes them back.
    stored.foreignKeys = foreignMembers(object, itemKeys);
    return stored;
}

// Takes from an unreadable item what can still be told without decoding it: whether it is in a
// collection, when it was last active and which text file it names. Each is tested for its type
// first, as any member may be the one that made the item unreadable.
UnreadableItem keptAsItStands(const Json& object) {
    UnreadableItem kept{object.dump(-1, ' ', false, Json::error_handler_t::replace)};
    if (!object.is_object()) return kept;
    kept.inCollection = field(object, "collection") && object["collection"].is_string();
    // The later of the two dates wins: 100 for "lastUsedAt" and 250 for "lastPastedAt" give 250.
    // They are not clamped, unlike those of a readable item.
    for (const char* key : {"lastUsedAt", "lastPastedAt"})
        if (const Json* date = field(object, key); date && date->is_number()) {
            const Date value{date->get<double>()};
            if (!kept.lastActivity || value > *kept.lastActivity) kept.lastActivity = value;
        }
    // The text file is noted so that it can be kept along with the item; a value that is no valid
    // hash is passed over.
    if (const Json* file = field(object, "textFile");
        file && file->is_string() && ClipImage::isValidHash(file->get_ref<const std::string&>()))
        kept.textFile = file->get<std::string>();
    return kept;
}

// MARK: The quick reading
//
// A document this program wrote is read without building a tree: simdjson finds its structure, and each
// member is read straight into the item, once the whole is known to be JSON. Whatever such a document never holds (a
// key of a newer version, a repeated key, an escaped key or identifier, a value of an unexpected type) sends the item
// to the strict reader above, which reads that item's own text; anything odd about the document as a whole sends the
// whole document there. Both readers give the same history for every document.

namespace ondemand = simdjson::ondemand;

// The quick reading cannot read this item.
struct Unusual {};
// The quick reading cannot read this document.
struct UnusualDocument {};

// Unwraps a simdjson result and turns its error code into Unusual, so that the quick reader's
// steps can be written one after another without a test at each.
template <class T>
T take(simdjson::simdjson_result<T>&& result) {
    T value;
    if (std::move(result).get(value)) throw Unusual{};
    return value;
}

int hexNibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The four hexadecimal digits of a "\u" escape.
std::optional<char16_t> escapedUnit(const char* p) {
    // The caller makes sure that four characters are there. For "00e9" the value runs 0, 0, 14,
    // 233.
    int unit = 0;
    for (int k = 0; k < 4; ++k) {
        const int digit = hexNibble(p[k]);
        if (digit < 0) return std::nullopt;
        unit = unit * 16 + digit;
    }
    return static_cast<char16_t>(unit);
}

// The value of a JSON string token (from its opening quote), as the strict reader reads it: escapes the
// strict reader refuses, lone surrogates among them, make the item unusual.
void decodeJsonString(std::string_view token, std::u16string& out) {
    // The token may run on past its closing quote, so the loop below ends at that quote and not at
    // the end of the token. When it throws, `out` may hold part of the text.
    if (token.empty() || token.front() != '"') throw Unusual{};
    const char* p = token.data() + 1;
    const char* const end = token.data() + token.size();
    out.clear();
    // No form of a character takes fewer bytes in the token than units in UTF-16, so this one
    // reservation is enough.
    out.reserve(token.size());
    for (;;) {
        const char* run = p;
        while (p < end && *p != '"' && *p != '\\') ++p;
        // Reaching the end means that no closing quote came. This test also has to stand before
        // the next line, which reads *p.
        if (p == end || !appendUtf16(out, std::string_view(run, static_cast<std::size_t>(p - run)))) throw Unusual{};
        if (*p == '"') return;
        if (end - p < 2) throw Unusual{};
        const char escape = p[1];
        p += 2;
        switch (escape) {
            case '"':
                out += u'"';
                break;
            case '\\':
                out += u'\\';
                break;
            case '/':
                out += u'/';
                break;
            case 'b':
                out += u'\b';
                break;
            case 'f':
                out += u'\f';
                break;
            case 'n':
                out += u'\n';
                break;
            case 'r':
                out += u'\r';
                break;
            case 't':
                out += u'\t';
                break;
            case 'u': {
                const auto unit = end - p >= 4 ? escapedUnit(p) : std::nullopt;
                if (!unit) throw Unusual{};
                p += 4;
                // A trail surrogate with no lead before it.
                if (*unit >= 0xDC00 && *unit <= 0xDFFF) throw Unusual{};
                if (*unit >= 0xD800 && *unit <= 0xDBFF) {
                    const auto trail = end - p >= 6 && p[0] == '\\' && p[1] == 'u' ? escapedUnit(p + 2) : std::nullopt;
                    if (!trail || *trail < 0xDC00 || *trail > 0xDFFF) throw Unusual{};
                    out += *unit;
                    out += *trail;
                    p += 6;
                } else {
                    out += *unit;
                }
                break;
            }
            default:
                throw Unusual{};
        }
    }
}

// A string without escapes, as its bytes.
std::string_view plainString(ondemand::value& value) {
    // The result is a view into the bytes being parsed, so whoever keeps it has to copy it.
    if (take(value.type()) != ondemand::json_type::string) throw Unusual{};
    const std::string_view token = value.raw_json_token();
    // The first quote found may be an escaped one, as in "a\"b". The text before it then holds the
    // backslash, and the test below refuses it.
    const auto close = token.find('"', 1);
    if (close == std::string_view::npos) throw Unusual{};
    const std::string_view text = token.substr(1, close - 1);
    if (text.find('\\') != std::string_view::npos) throw Unusual{};
    return text;
}

std::u16string stringValue(ondemand::value& value) {
    if (take(value.type()) != ondemand::json_type::string) throw Unusual{};
    std::u16string text;
    decodeJsonString(value.raw_json_token(), text);
    return text;
}

// Whole numbers are accepted and widened, as the strict reader's get<double>() does, so a date
// written as 5 reads the same as 5.0.
double numberValue(ondemand::value& value) {
    if (take(value.type()) != ondemand::json_type::number) throw Unusual{};
    ondemand::number number = take(value.get_number());
    switch (number.get_number_type()) {
        case ondemand::number_type::signed_integer:
            return static_cast<double>(number.get_int64());
        case ondemand::number_type::unsigned_integer:
            return static_cast<double>(number.get_uint64());
        default:
            return number.get_double();
    }
}

// simdjson reports a number as unsigned only when it is too large for a signed 64-bit one. Its
// exact value does not matter: maximumCount + 1 is clamped and counted later, as in
// Clamps::integer. A fraction is refused, even 3.0.
std::int64_t integerValue(ondemand::value& value) {
    if (take(value.type()) != ondemand::json_type::number) throw Unusual{};
    ondemand::number number = take(value.get_number());
    switch (number.get_number_type()) {
        case ondemand::number_type::signed_integer:
            return number.get_int64();
        case ondemand::number_type::unsigned_integer:
            return maximumCount + 1;  // past every bound
        default:
            throw Unusual{};
    }
}

bool isNull(ondemand::value& value) {
    if (take(value.type()) != ondemand::json_type::null) return false;
    // type() goes by the first character alone; this reads the word itself.
    if (!take(value.is_null())) throw Unusual{};
    return true;
}

// The key of a member, when it needs no unescaping.
std::string_view plainKey(ondemand::field& member) {
    // The raw key has no length of its own, so the loop looks for the closing quote. It relies on
    // the grammar having been checked, which makes sure that there is one.
    const char* const raw = member.key().raw();
    std::size_t length = 0;
    while (raw[length] != '"') {
        if (raw[length] == '\\') throw Unusual{};
        ++length;
    }
    return {raw, length};
}

// `depth` is the number of levels around the piece in the document. The strict reader allows 64
// levels for the whole, so an item inside the root and its array may have 62 and an image 61.
Json parsedPiece(std::string_view raw, int depth) {
    auto parsed = parseJson(raw, maximumFileBytes);
    // The strict reader refuses what simdjson let pass unread.
    if (!parsed) throw UnusualDocument{};
    // A piece that nests too deeply means that the strict reader has to reject the document, not
    // just the item, so this must not be an Unusual, which would only move the item to the other
    // reader.
    if (jsonNestsDeeperThan(*parsed, 64 - depth)) throw UnusualDocument{};
    return std::move(*parsed);
}

// Reads the members in whatever order they come and throws Unusual for anything out of the
// ordinary, leaving the verdict to decodeItem. Nothing outside is changed until the item is
// complete, so the same item can be read again from the start.
LoadedHistory::Item quickItem(ondemand::object& object, Clamps& documentClamps, const fs::path& document) {
    LoadedHistory::Item stored;
    ClipboardItem& item = stored.item;
    // Counts apart from the document: after an Unusual the strict reader counts the same values
    // itself, and they would otherwise be counted twice.
    Clamps clamps{documentClamps.now};
    std::uint32_t seen = 0;
    bool hasID = false, hasText = false, hasKind = false, hasFirst = false, hasLast = false, hasCount = false,
         hasOrigin = false;
    std::optional<double> collectedAt, pinnedAt;
    std::u16string text;
    for (auto result : object) {
        ondemand::field member = take(std::move(result));
        const std::string_view key = plainKey(member);
        const auto known = std::find(std::begin(itemKeys), std::end(itemKeys), key);
        // An unknown key has to be kept as a foreign member, which only the strict reader does.
        if (known == std::end(itemKeys)) throw Unusual{};
        // The bit comes from the position in itemKeys: "kind" is at index 3, so its bit is 8. A
        // bit found already set means a repeated key.
        const auto bit = std::uint32_t{1} << (known - std::begin(itemKeys));
        if (seen & bit) throw Unusual{};
        seen |= bit;
        ondemand::value value = member.value();
        // A null is treated as absent, but its key stays marked in `seen`. For a required member
        // the flag remains false, and the test after the loop refuses the item.
        if (isNull(value)) continue;
        if (key == "id") {
            const auto uuid = UUID::parse(plainString(value));
            if (!uuid) throw Unusual{};
            item.id = *uuid;
            hasID = true;
        } else if (key == "text") {
            text = stringValue(value);
            hasText = true;
        } else if (key == "textFile") {
            const std::string_view hash = plainString(value);
            if (!ClipImage::isValidHash(hash)) throw Unusual{};
            stored.textFile = std::string(hash);
        } else if (key == "kind") {
            const auto kind = clipContentKind(plainString(value));
            if (!kind) throw Unusual{};
            item.kind = *kind;
            hasKind = true;
        } else if (key == "image") {
            if (take(value.type()) != ondemand::json_type::object) throw Unusual{};
            ondemand::object image = take(value.get_object());
            try {
                // The image record goes through the same decoding as in the strict reader. Three
                // levels surround it: the root, the array of items and the item.
                item.image = imageValue(parsedPiece(take(image.raw_json()), 3));
            } catch (const Unreadable&) {
                // The strict reader meets the same trouble again and gives the reason for the log.
                throw Unusual{};
            }
        } else if (key == "filePaths") {
            ondemand::array paths = take(value.get_array());
            std::vector<std::u16string> list;
            for (auto path : paths) {
                ondemand::value entry = take(std::move(path));
                list.push_back(stringValue(entry));
            }
            item.filePaths = std::move(list);
        } else if (key == "recognizedText") {
            item.recognizedText = stringValue(value);
        } else if (key == "title") {
            item.title = stringValue(value);
        } else if (key == "collection") {
            item.collection = stringValue(value);
        } else if (key == "collectedAt") {
            // Held back until all members are read, because "pinnedAt" may stand in for it and may
            // come earlier or later in the object.
            collectedAt = numberValue(value);
        } else if (key == "firstCopiedAt") {
            item.firstCopiedAt = Date{numberValue(value)};
            hasFirst = true;
        } else if (key == "lastUsedAt") {
            item.lastUsedAt = Date{numberValue(value)};
            hasLast = true;
        } else if (key == "lastPastedAt") {
            item.lastPastedAt = Date{numberValue(value)};
        } else if (key == "copyCount") {
            item.copyCount = integerValue(value);
            hasCount = true;
        } else if (key == "pasteCount") {
            item.pasteCount = integerValue(value);
        } else if (key == "origin") {
            const auto origin = clipboardOrigin(plainString(value));
            if (!origin) throw Unusual{};
            item.origin = *origin;
            hasOrigin = true;
        } else if (key == "sourceBundleID") {
            item.sourceBundleID = std::string(plainString(value));
        } else if (key == "sourceAppName") {
            item.sourceAppName = stringValue(value);
        } else if (key == "isPinned") {
            // Read only to check its type; whether an item counts as pinned follows from its
            // collection.
            take(value.get_bool());
        } else if (key == "pinnedAt") {
            pinnedAt = numberValue(value);
        }
    }
    // "text" is required even for an item with a text file, as the document then holds the
    // beginning of it.
    if (!hasID || !hasText || !hasKind || !hasFirst || !hasLast || !hasCount || !hasOrigin) throw Unusual{};
    if (stored.textFile) {
        auto kept = fileText(document, *stored.textFile, std::move(text));
        // The strict reader tries the file again and, if it still fails, keeps the item with the
        // reason.
        if (!kept) throw Unusual{};
        item.text = std::move(*kept);
    } else {
        item.text = std::move(text);
    }
    // The bounds, in the strict reader's order.
    if (collectedAt) item.collectedAt = clamps.date(*collectedAt);
    item.firstCopiedAt = clamps.date(item.firstCopiedAt.secondsSinceReferenceDate);
    item.lastUsedAt = clamps.date(item.lastUsedAt.secondsSinceReferenceDate);
    if (item.lastPastedAt) item.lastPastedAt = clamps.date(item.lastPastedAt->secondsSinceReferenceDate);
    item.copyCount = clamps.integer(item.copyCount, 1);
    if (item.pasteCount) item.pasteCount = clamps.integer(*item.pasteCount, 0);
    // The date of pinning is clamped only when it is used, so that `count` comes out the same as
    // in decodeItem.
    if (item.collection && !item.collectedAt && pinnedAt) item.collectedAt = clamps.date(*pinnedAt);
    // Reached only when the item is complete; from here on its clamped values belong to the
    // document.
    documentClamps.count += clamps.count;
    return stored;
}

// One element of "items": read quickly, or by the strict reader when it is unusual.
struct ItemOutcome {
    // Either `item` or `unreadable` is set, never both; `reason` is filled only along with
    // `unreadable`.
    std::optional<LoadedHistory::Item> item;
    std::optional<UnreadableItem> unreadable;
    std::string reason;
};

ItemOutcome quickOrStrictItem(ondemand::value& element, Clamps& clamps, const fs::path& document) {
    std::string_view raw;
    if (take(element.type()) == ondemand::json_type::object) {
        ondemand::object object = take(element.get_object());
        // The raw text is taken before the quick reading, since the strict reader may need it
        // afterwards. Taking it moves the parser past the object, so reset() has to bring it back
        // to the start.
        raw = take(object.raw_json());
        if (take(object.reset())) try {
                return {quickItem(object, clamps, document), std::nullopt, {}};
            } catch (const Unusual&) {
            }
    } else if (take(element.type()) == ondemand::json_type::array) {
        // An element that is no object is taken as raw text too: decodeItem refuses it, and it is
        // kept as it stands.
        raw = take(take(element.get_array()).raw_json());
    } else {
        raw = element.raw_json_token();
    }
    // Reached when the quick reading gave up or was not possible. The item is parsed anew from its
    // own text, two levels deep in the document.
    const Json strict = parsedPiece(raw, 2);
    try {
        return {decodeItem(strict, clamps, document), std::nullopt, {}};
    } catch (const Unreadable& unreadable) {
        // An item that even the strict reader cannot read does not stop the document.
        return {std::nullopt, keptAsItStands(strict), unreadable.reason};
    }
}

// Nothing when the document needs the strict reader.
std::optional<LoadedHistory> quickDecode(std::string_view bytes, Date now, const fs::path& document) {
    // Made for this reading alone: the history is read once a run, and parsers kept for the next would hold
    // buffers the size of the file for the whole of it.
    ondemand::parser parser;
    simdjson::dom::parser validator;
    // simdjson reads past the end of its input, so it needs this padded copy. Keys and strings
    // seen below are views into it, and those that are kept are copied out.
    const simdjson::padded_string padded(bytes);
    // The on-demand reading checks only what it reads: the grammar of the whole is checked first.
    simdjson::dom::element whole;
    if (validator.parse(padded).get(whole)) return std::nullopt;
    try {
        ondemand::document root;
        if (parser.iterate(padded).get(root)) return std::nullopt;
        ondemand::object members;
        if (root.get_object().get(members)) return std::nullopt;
        LoadedHistory loaded;
        Clamps clamps{now};
        // Collected first and sorted into `loaded` only at the end, so that a document which turns
        // out unusual halfway logs nothing here and the strict reader does not log it twice.
        std::vector<ItemOutcome> outcomes;
        std::uint32_t seen = 0;
        std::optional<double> generation;
        for (auto result : members) {
            ondemand::field member = take(std::move(result));
            const std::string_view key = plainKey(member);
            const auto known = std::find(std::begin(documentKeys), std::end(documentKeys), key);
            // The quick reader never fills loaded.foreignKeys, so a document with an unknown key
            // has to go to the reader that does.
            if (known == std::end(documentKeys)) return std::nullopt;
            const auto bit = std::uint32_t{1} << (known - std::begin(documentKeys));
            if (seen & bit) return std::nullopt;
            seen |= bit;
            ondemand::value value = member.value();
            if (key == "version") {
                // Only the type is checked; the number decides nothing here.
                integerValue(value);
            } else if (key == "items") {
                for (auto element : take(value.get_array())) {
                    ondemand::value item = take(std::move(element));
                    outcomes.push_back(quickOrStrictItem(item, clamps, document));
                }
            } else if (key == "collections") {
                for (auto element : take(value.get_array())) {
                    ondemand::value name = take(std::move(element));
                    loaded.collections.push_back(stringValue(name));
                }
            } else if (key == "collectionIcons") {
                for (auto icon : take(value.get_object())) {
                    ondemand::field entry = take(std::move(icon));
                    const std::string_view name = plainKey(entry);
                    ondemand::value symbol = entry.value();
                    // Assigned, not inserted: of two equal names the later one holds.
                    loaded.icons[utf16(name)] = std::string(plainString(symbol));
                }
            } else {
                // The one key left is "kindDetection"; a key added to documentKeys needs a branch
                // of its own above.
                generation = numberValue(value);
            }
        }
        // What follows the document is the strict reader's to refuse.
        const char* after = nullptr;
        // At the end of the input current_location() gives an error, so success means that
        // something is still to come.
        if (!root.current_location().get(after)) return std::nullopt;
        // Bits 1 and 2 are "version" and "items"; a document without either is left for the strict
        // reader to reject.
        if ((seen & 3) != 3) return std::nullopt;
        loaded.clamped = clamps.count;
        loaded.items.reserve(outcomes.size());
        std::unordered_set<UUID> ids;
        for (auto& outcome : outcomes) {
            if (!outcome.item) {
                Log::clipboard.error("Kept a history item this version cannot read: {}", outcome.reason);
                loaded.unreadable.push_back(std::move(*outcome.unreadable));
                continue;
            }
            // Two items with one id would make every look-up by id ambiguous.
            if (!ids.insert(outcome.item->item.id).second) {
                // The first item with the id keeps it, and later ones draw new ones until one is
                // free.
                do outcome.item->item.id = UUID::random();
                while (!ids.insert(outcome.item->item.id).second);
                ++loaded.renumbered;
            }
            loaded.items.push_back(std::move(*outcome.item));
        }
        // A missing number or one below 2 asks for the kinds to be detected anew; the writer puts
        // 2 into each document it writes.
        loaded.redetect = !generation || *generation < 2;
        return loaded;
    } catch (const Unusual&) {
        return std::nullopt;
    } catch (const UnusualDocument&) {
        return std::nullopt;
    }
}

// Characters that stand for themselves in a JSON string. Bytes above 0x7F fail whether `char` is
// signed or not.
bool isPlainAscii(char c) {
    return c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
}

// For short strings that are already UTF-8, most of them plain and copied as they are. The rest go
// through Json, which escapes them and replaces bytes that are not UTF-8 instead of throwing.
void appendString(std::string& out, std::string_view bytes) {
    if (std::all_of(bytes.begin(), bytes.end(), isPlainAscii)) {
        out += '"';
        out += bytes;
        out += '"';
        return;
    }
    out += Json(std::string(bytes)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Starts with a comma, so at least one member has to stand before it. The key is not escaped: it
// has to be a plain literal.
void appendKey(std::string& out, std::string_view key) {
    out += ",\"";
    out += key;
    out += "\":";
}

void appendDate(std::string& out, Date date) {
    out += Json(date.secondsSinceReferenceDate).dump();
}

// An absent value writes nothing at all, while an empty text writes "", so the two stay apart when
// read back.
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
    // The first thing written is a comma, so the caller has to open the object with "text"
    // beforehand. A key added here belongs in itemKeys and in both readers as well.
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
    // Begins with its own comma, or is empty, as foreignMembers made it.
    out += foreignKeys;
    // Older versions read these two.
    appendKey(out, "isPinned");
    // Both are derived from the collection and its date. On reading, "pinnedAt" serves only when
    // an item in a collection has no "collectedAt".
    out += item.collection ? "true" : "false";
    appendOptionalDate(out, "pinnedAt", item.collectedAt);
}

std::u16string_view prefixOf(std::u16string_view text) {
    return unitPrefix(text, textPrefixUnits);
}

// What the document holds in "text" for a text with its own file, already escaped, so that Known
// can keep it from save to save.
std::string prefixJson(std::u16string_view text) {
    std::string out;
    appendJsonString(out, prefixOf(text));
    return out;
}

bool hasSetAsideFile(const fs::path& document) {
    std::error_code error;
    fs::directory_iterator entries(document.parent_path(), error);
    // A folder that cannot be listed counts as holding a set-aside document: keeping texts too
    // long costs only space, removing them too early loses them.
    if (error) return true;
    const std::string prefix = document.filename().string() + ".corrupt-";
    for (const auto& entry : entries)
        if (entry.path().filename().string().starts_with(prefix)) return true;
    return false;
}

}  // namespace

void appendJsonString(std::string& out, std::u16string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    // Six bytes a unit at most ("\u001f"); written through a pointer into room that is never cleared first.
    const std::size_t begin = out.size();
    // Growing to at least twice the old capacity keeps many appends to one buffer from copying it
    // each time.
    if (out.capacity() < begin + text.size() * 6 + 2)
        out.reserve(std::max(out.capacity() * 2, begin + text.size() * 6 + 2));
    // The size asked for is the worst case; the length the callback returns is the one the string
    // keeps.
    out.resize_and_overwrite(begin + text.size() * 6 + 2, [&](char* data, std::size_t) {
        char* p = data + begin;
        *p++ = '"';
        for (std::size_t i = 0; i < text.size(); ++i) {
            // Runs of four plain ASCII units, the most common text, are copied as they are.
            while (i + 4 <= text.size()) {
                std::uint64_t units;
                // The first mask catches a unit of 0x80 or more. For the others, adding 0x60 sets
                // bit 0x80 exactly from 0x20 on: 0x1F gives 0x7F, 0x20 gives 0x80. The largest sum
                // is 0xDF, so no unit carries into its neighbour.
                std::memcpy(&units, text.data() + i, sizeof units);
                // Each unit below 0x80 and at least 0x20.
                if ((units & 0xFF80FF80FF80FF80ull) ||
                    ((units + 0x0060006000600060ull) & 0x0080008000800080ull) != 0x0080008000800080ull)
                    break;
                const char a = static_cast<char>(text[i]), b = static_cast<char>(text[i + 1]),
                           c = static_cast<char>(text[i + 2]), d = static_cast<char>(text[i + 3]);
                // The four then go one at a time through the code below, which does the escaping;
                // after each unit the fast loop is tried again.
                if (a == '"' || a == '\\' || b == '"' || b == '\\' || c == '"' || c == '\\' || d == '"' || d == '\\')
                    break;
                p[0] = a;
                p[1] = b;
                p[2] = c;
                p[3] = d;
                p += 4;
                i += 4;
            }
            if (i >= text.size()) break;
            char32_t c = text[i];
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                // For D83D and DE00 this is 0x10000 + 0xF400 + 0x200, or 0x1F600. The extra step
                // of `i` passes over the trail surrogate.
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
        // Tells the string how much was really written, counted from its start and not from
        // `begin`.
        return static_cast<std::size_t>(p - data);
    });
}

// A quick reading that gives nothing is no failure, only a call for the strict reader, and
// HistoryRejected comes from there alone. A file over the bound goes to it directly, without the
// two parsers being set up.
LoadedHistory decodeHistory(std::string_view bytes, Date now, const fs::path& document) {
    if (bytes.size() <= maximumFileBytes)
        if (auto quick = quickDecode(bytes, now, document)) return std::move(*quick);
    return decodeHistoryStrictly(bytes, now, document);
}

// Trouble with the document as a whole throws HistoryRejected; trouble within one item sets just
// that item apart.
LoadedHistory decodeHistoryStrictly(std::string_view bytes, Date now, const fs::path& document) {
    const auto parsed = parseJson(bytes, maximumFileBytes);
    if (!parsed) throw HistoryRejected{"the file is not JSON"};
    const Json& root = *parsed;
    if (!root.is_object()) throw HistoryRejected{"the document is not an object"};
    // The limit that parsedPiece works out for single pieces; the two have to change together.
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
    // The ids given so far, new ones included, so that a drawn id cannot meet an earlier item's.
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
            // `object` is still whole here, because decodeItem reads it without changing it.
            loaded.unreadable.push_back(keptAsItStands(object));
        }
    }
    loaded.clamped = clamps.count;
    if (const Json* stored = field(root, "collections")) {
        if (!stored->is_array()) throw HistoryRejected{"\"collections\" is not an array"};
        // A name that is no string is passed over; the quick reader sends such a document here to
        // get the same result.
        for (const auto& name : *stored)
            if (name.is_string()) loaded.collections.push_back(utf16(name.get_ref<const std::string&>()));
    }
    if (const Json* stored = field(root, "collectionIcons")) {
        if (!stored->is_object()) throw HistoryRejected{"\"collectionIcons\" is not an object"};
        for (const auto& [name, icon] : stored->items())
            if (icon.is_string()) loaded.icons[utf16(name)] = icon.get<std::string>();
    }
    const Json* generation = field(root, "kindDetection");
    // Anything but a number of 2 or more asks for a new detection, the same rule as in
    // quickDecode.
    loaded.redetect = !generation || !generation->is_number() || generation->get<double>() < 2;
    loaded.foreignKeys = foreignMembers(root, documentKeys);
    return loaded;
}

// Tells the writer of a text that is already in its file, so that write() can name it by its token
// without being given the text.
void HistoryWriter::know(std::uint64_t token, std::string hash, std::u16string_view beginning) {
    known_[token] = Known{hash, prefixJson(beginning)};
    // The hash also joins the written ones, so its file is removed once a later snapshot stops
    // naming it. It is moved only here, after Known has taken its copy.
    writtenHashes_.insert(std::move(hash));
}

// Returns the tokens whose texts this save put on record in files of their own. The steps run from
// harmless to final: text files, then the document, then removals, so a failure on the way leaves
// the earlier document with all the files it names.
std::expected<std::vector<std::uint64_t>, std::string> HistoryWriter::write(const HistorySnapshot& snapshot) {
    // A snapshot no newer than the last one saved is dropped and counts as success, with nothing
    // confirmed, so a late one cannot overwrite newer history.
    if (snapshot.sequence <= lastSequence_) return std::vector<std::uint64_t>{};
    // `reason` goes to the log; the caller gets `told` when there is one and the reason otherwise.
    const auto failed = [](std::string_view reason, std::string_view told = {}) {
        Log::clipboard.error("Failed to save history: {}", reason);
        return std::unexpected(std::string(told.empty() ? reason : told));
    };
    std::vector<std::uint64_t> confirmed;
    // Starts with the files the snapshot wants kept for other reasons than its readable items, so
    // that the cleaning below spares them.
    std::unordered_set<std::string> hashes = snapshot.keptTextFiles;
    std::size_t estimate = 256;
    for (const auto& entry : snapshot.items) {
        estimate += 400;
        // Without a token the whole text goes into the document, at up to three bytes a unit as
        // long as nothing needs a longer escape. The estimate only sizes the buffer; a low one
        // costs a reallocation.
        if (!entry.token) {
            estimate += entry.item.text.size() * 3;
            continue;
        }
        if (!known_.contains(entry.token)) {
            // A token the writer does not know has to come with its text, for there is no file yet
            // to name.
            if (entry.text.empty())
                return failed("a text kept in its own file is missing", "текст одной из записей пропал из её файла");
            const std::string bytes = utf8(entry.text);
            const auto hash = contentHash(bytes);
            if (!hash) return failed("a text could not be hashed", "не удалось подсчитать хеш текста");
            const fs::path file = textFile(document_, *hash);
            std::error_code error;
            // The name is the hash of the content, so a file already there is taken to hold this
            // text and is not written again.
            if (!fs::exists(file, error)) {
                Result<void> written = ensureFolder(textFolder(document_));
                if (written) written = writeFileAtomically(file, bytes);
                if (!written) return failed(written.error().message);
            }
            // Recorded only when the file is in place, so a token in known_ stands for a text that
            // was stored.
            known_[entry.token] = Known{*hash, prefixJson(entry.text)};
            confirmed.push_back(entry.token);
        }
        hashes.insert(known_[entry.token].hash);
    }

    // One buffer from save to save: a document may be tens of megabytes.
    std::string& bytes = buffer_;
    bytes.clear();
    // Gives memory back after the history has shrunk a lot: 40 MB of room for an estimate of 5 MB
    // is released, 15 MB is kept.
    if (bytes.capacity() > 4 * estimate) bytes.shrink_to_fit();
    bytes.reserve(estimate);
    bytes += "{\"version\":1,\"items\":[";
    bool first = true;
    for (const auto& entry : snapshot.items) {
        if (!first) bytes += ',';
        first = false;
        // "text" comes first because encodeMembers starts with a comma.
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
        // Unreadable items go in as they were read, after the readable ones; `first` carries over,
        // so the comma is right even when there are no others.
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
    // The document's unknown members, each with its own leading comma.
    bytes += snapshot.foreignKeys;
    bytes += ",\"kindDetection\":2}";
    // The reader sets aside a larger file: writing one would cost the user the whole history at the next start.
    if (bytes.size() > maximumFileBytes)
        return failed("the history is larger than a history file may be",
                      "история больше, чем может вместить её файл: удалите самые длинные записи");
    Result<void> written = ensureFolder(document_.parent_path());
    // By now the text files named in `bytes` are stored, so the new document does not point at one
    // still to be written.
    if (written) written = writeFileAtomically(document_, bytes);
    if (!written) return failed(written.error().message);
    // Moved on only after the document is written, so a failed snapshot may be offered again with
    // the same number.
    lastSequence_ = snapshot.sequence;

    // Forgets the tokens whose file this snapshot no longer names. If such a token comes back, it
    // needs its text again.
    std::erase_if(known_, [&](const auto& entry) { return !hashes.contains(entry.second.hash); });
    std::unordered_set<std::string> dropped;
    // Has to run before `hashes` is moved into writtenHashes_ below, since it needs the old set
    // and the new one.
    for (const auto& hash : writtenHashes_)
        if (!hashes.contains(hash)) dropped.insert(hash);
    writtenHashes_ = std::move(hashes);
    // A set-aside document may still name the texts.
    if (!dropped.empty() && !hasSetAsideFile(document_))
        for (const auto& hash : dropped) {
            const fs::path file = textFile(document_, hash);
            // An ItemText may still stand for this file without having read it, so this has to
            // come before the removal.
            ItemText::readBeforeRemoving(file);
            std::error_code error;
            // A failure is let go: the file is only left over, and removeOrphanTexts can take it
            // later.
            fs::remove(file, error);
        }
    return confirmed;
}

// Clears away what interrupted saves and earlier runs left behind. What the writer knows is added
// to `keeping`; hashes still needed that it has not met have to be in there already.
void HistoryWriter::removeOrphanTexts(std::unordered_set<std::string> keeping) const {
    keeping.insert(writtenHashes_.begin(), writtenHashes_.end());
    std::error_code error;
    fs::directory_iterator entries(textFolder(document_), error);
    // Without a folder there is nothing to clear.
    if (error) return;
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        // An interrupted write: the writer and this run on one queue, so none is under way.
        if (const auto target = temporaryTarget(name)) {
            // Only a temporary file meant for a text is removed; others are not this folder's own
            // and stay.
            if (target->ends_with(".txt") && ClipImage::isValidHash(target->substr(0, target->size() - 4)))
                fs::remove(entry.path(), error);
            continue;
        }
        // Files with other names are left alone. The ending is tested first, so that size() - 4
        // cannot wrap around on a short name.
        if (!name.ends_with(".txt") || !ClipImage::isValidHash(name.substr(0, name.size() - 4))) continue;
        if (keeping.contains(name.substr(0, name.size() - 4))) continue;
        ItemText::readBeforeRemoving(entry.path());
        fs::remove(entry.path(), error);
    }
}

}  // namespace tekstush

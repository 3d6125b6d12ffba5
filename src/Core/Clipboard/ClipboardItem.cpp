/*
 * Implements the value records of the clipboard history: comparing them, converting image records
 * to and from JSON, and turning paths into file URLs and back. The largest part is a text that may
 * stay in its file: copies share one state, the first full access fills it under a once flag, and
 * later accesses take the text from memory. A process-wide registry of unread states lets a caller
 * about to delete a file have the texts still held read first, so that call must precede the
 * deletion. Strings are mostly compared by canonical equivalence, while hashes, identifiers and
 * markup compare exactly.
 */
#include "Core/Clipboard/ClipboardItem.h"

#include "Core/Clipboard/ClipImageStore.h"
#include "Core/Clipboard/HistorySearch.h"

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Json.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <unordered_map>

namespace tekstush {

namespace {

// An absent text differs from a present empty one, so presence is compared before content.
bool equalTexts(const std::optional<std::u16string>& a, const std::optional<std::u16string>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || nfcEqual(*a, *b);
}

int hexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

bool isPathUnescaped(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("-._~/!$&'()*+,;=:@").find(static_cast<char>(c)) != std::string_view::npos;
}

// Accepts a float holding a whole number, so 640.0 gives 640 while 640.5 gives nothing. The bound
// lies just below 2^53, up to which a double holds every integer exactly, and it also keeps the
// cast within range.
std::optional<std::int64_t> integerValue(const Json& value) {
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15) return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

}  // namespace

std::u16string_view separatorText(JoinSeparator separator) {
    switch (separator) {
        case JoinSeparator::newline:
            return u"\n";
        case JoinSeparator::blankLine:
            return u"\n\n";
        case JoinSeparator::space:
            return u" ";
        case JoinSeparator::comma:
            return u", ";
    }
    // Reached only by a value outside the enumerators; it falls back to a line feed.
    return u"\n";
}

// Shorter forms are widened to eight digits, which are then read as one 32-bit number. "#0f8"
// becomes "00ff88", then "00ff88FF", giving red 0, green 1, blue 136/255 (about 0.53) and alpha 1.
std::optional<HexColor> HexColor::parse(std::u16string_view text) {
    if (text.empty() || text.front() != u'#') return std::nullopt;
    const std::u16string_view digits = text.substr(1);
    if (digits.size() != 3 && digits.size() != 6 && digits.size() != 8) return std::nullopt;
    std::u16string full;
    for (char16_t c : digits) {
        if (hexValue(c) < 0) return std::nullopt;
        full += c;
        if (digits.size() == 3) full += c;
    }
    // Six digits carry no alpha, so the colour is made opaque; eight already end with theirs.
    if (full.size() == 6) full += u"FF";
    std::uint32_t value = 0;
    for (char16_t c : full) value = value << 4 | static_cast<std::uint32_t>(hexValue(c));
    return HexColor{(value >> 24 & 0xFF) / 255.0, (value >> 16 & 0xFF) / 255.0, (value >> 8 & 0xFF) / 255.0,
                    (value & 0xFF) / 255.0};
}

// An application with neither identifier nor name still yields a source, one with both fields
// absent.
std::optional<ClipboardSource> ClipboardSource::from(const std::optional<RunningApplication>& application) {
    if (!application) return std::nullopt;
    ClipboardSource source;
    if (!application->bundleIdentifier.empty()) source.bundleID = application->bundleIdentifier;
    if (!application->localizedName.empty()) source.name = application->localizedName;
    return source;
}

bool ClipboardSource::operator==(const ClipboardSource& other) const {
    return bundleID == other.bundleID && equalTexts(name, other.name);
}

bool ClipImage::isValidHash(std::string_view hash) {
    if (hash.size() != 32) return false;
    for (char c : hash)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

OrderedJson ClipImage::toJson() const {
    OrderedJson json;
    json["hash"] = hash;
    json["pixelWidth"] = pixelWidth;
    json["pixelHeight"] = pixelHeight;
    json["byteCount"] = byteCount;
    // The key is left out when there is no format, which fromJson reads back as absent.
    if (sourceFormat) json["sourceFormat"] = *sourceFormat;
    return json;
}

Result<ClipImage> ClipImage::fromJson(const Json& json) {
    const auto unreadable = [] { return failure("Не удалось прочитать сведения об изображении"); };
    if (!json.is_object()) return unreadable();
    ClipImage image;
    const auto hash = json.find("hash");
    if (hash == json.end() || !hash->is_string()) return unreadable();
    image.hash = hash->get<std::string>();
    if (!isValidHash(image.hash)) return unreadable();
    // Pairs each required key with the field it fills, so the three numbers go through the same
    // checks.
    for (auto [key, field] : {std::pair{"pixelWidth", &image.pixelWidth}, std::pair{"pixelHeight", &image.pixelHeight},
                              std::pair{"byteCount", &image.byteCount}}) {
        const auto value = json.find(key);
        if (value == json.end()) return unreadable();
        const auto number = integerValue(*value);
        if (!number) return unreadable();
        *field = *number;
    }
    if (image.pixelWidth < 1 || image.pixelHeight < 1) return unreadable();
    // A null format counts as absent, but a value of another type refuses the whole record.
    if (const auto format = json.find("sourceFormat"); format != json.end() && !format->is_null()) {
        if (!format->is_string()) return unreadable();
        image.sourceFormat = format->get<std::string>();
    }
    return image;
}

bool FormattedText::operator==(const FormattedText& other) const {
    return nfcEqual(plain, other.plain) && rtf == other.rtf && html == other.html;
}

bool ClipboardPayload::Text::operator==(const Text& other) const {
    return nfcEqual(text, other.text);
}

// The state shared by copies of one text. For a text from a file, `text` and `unreadFile` are
// written once, inside the `reading` call, and may be looked at only after `read` is seen true.
struct ItemText::State {
    std::u16string text;
    std::u16string beginning;
    std::filesystem::path file;
    std::once_flag reading;
    // True from the start, because a text built in memory has nothing to read; inFile clears it.
    std::atomic<bool> read{true};
    bool unreadFile = false;  // set before `read`
};

namespace {

// A history file never holds a text larger than the whole history may be.
constexpr std::size_t textFileBound = std::size_t{1536} << 20;

// The texts of files not read yet, by file, so that none is lost when its file goes while a copy of its item
// is still held.
struct UnreadTexts {
    // Guards both the map and the sweep threshold.
    std::mutex mutex;
    // A multimap, since separate states can name the same file; weak pointers keep the registry
    // from prolonging a text's life.
    std::unordered_multimap<std::string, std::weak_ptr<void>> byFile;
    std::size_t nextSweep = 64;
};

// The registry is allocated once and never destroyed, so it stays usable while other static
// objects are torn down at exit.
UnreadTexts& unreadTexts() {
    static auto* texts = new UnreadTexts;
    return *texts;
}

}  // namespace

// An empty text gets no state at all, which is why the accessors check `state_` for null.
ItemText::ItemText(std::u16string text) {
    if (text.empty()) return;
    state_ = std::make_shared<State>();
    state_->text = std::move(text);
}

ItemText ItemText::inFile(std::filesystem::path file, std::u16string beginning) {
    ItemText text;
    text.state_ = std::make_shared<State>();
    text.state_->beginning = std::move(beginning);
    text.state_->file = std::move(file);
    // Relaxed order is enough here: no other thread can reach the state until it is registered
    // under the lock below or the text is returned.
    text.state_->read.store(false, std::memory_order_relaxed);
    auto& unread = unreadTexts();
    const std::lock_guard lock(unread.mutex);
    // Drops the entries of texts nobody holds any more. The next sweep waits until the map has
    // doubled: with 40 survivors it comes at 80 entries, with 10 at the minimum of 64. This keeps
    // the average cost of an insertion small.
    if (unread.byFile.size() >= unread.nextSweep) {
        std::erase_if(unread.byFile, [](const auto& entry) { return entry.second.expired(); });
        unread.nextSweep = std::max<std::size_t>(64, 2 * unread.byFile.size());
    }
    unread.byFile.emplace(text.state_->file.string(), text.state_);
    return text;
}

// Threads that need the text at the same time wait for one reading. A failure is final too: the
// state then keeps the beginning and the file is not tried again through it.
void ItemText::read(State& state) {
    std::call_once(state.reading, [&state] {
        auto bytes = readRegularFile(state.file, textFileBound);
        // The file is named by the hash of what was written to it: a file cut short or replaced is not the text.
        if (bytes && contentHash(*bytes) != state.file.stem().string())
            bytes =
                std::unexpected(ReadError{ReadFailure::unreadable, "the file does not hold the text written to it"});
        if (bytes) {
            state.text = utf16(*bytes);
        } else {
            state.text = state.beginning;
            // A file that is gone holds nothing more; one that is there may hold the whole text.
            state.unreadFile = bytes.error().failure != ReadFailure::missing;
            Log::clipboard.error("Failed to read a history text, keeping its first {} characters: {}",
                                 state.text.size(), bytes.error().message);
        }
        // Must come last: the release pairs with the acquire loads in str and isRead, so whoever
        // sees true also sees the finished `text` and `unreadFile`.
        state.read.store(true, std::memory_order_release);
    });
}

void ItemText::readBeforeRemoving(const std::filesystem::path& file) {
    // Strong references taken under the lock keep the states alive until they are read. The
    // reading itself happens after the lock is released, so slow file access does not hold up
    // inFile on other threads.
    std::vector<std::shared_ptr<State>> held;
    {
        auto& unread = unreadTexts();
        const std::lock_guard lock(unread.mutex);
        const auto [first, last] = unread.byFile.equal_range(file.string());
        for (auto entry = first; entry != last; ++entry)
            if (auto state = entry->second.lock()) held.push_back(std::static_pointer_cast<State>(state));
        // The entries have served their purpose: states still held are in `held`, and the rest
        // have expired.
        unread.byFile.erase(first, last);
    }
    for (const auto& state : held) read(*state);
}

// The reference points into the shared state, so it lasts as long as some copy of the text does;
// an empty text refers to a static string instead.
const std::u16string& ItemText::str() const {
    static const std::u16string none;
    if (!state_) return none;
    if (!state_->read.load(std::memory_order_acquire)) read(*state_);
    return state_->text;
}

bool ItemText::isRead() const {
    return !state_ || state_->read.load(std::memory_order_acquire);
}

std::u16string_view ItemText::beginning() const {
    if (isRead()) return str();
    return state_->beginning;
}

std::u16string ItemText::head(std::size_t units) const {
    // The file is opened only when the text is unread and the known beginning is too short for the
    // request.
    if (isRead() || units <= state_->beginning.size()) return std::u16string(unitPrefix(beginning(), units));
    // UTF-8 takes at most three bytes a unit.
    const std::size_t wanted = units > SIZE_MAX / 3 - 1 ? SIZE_MAX : 3 * units + 3;
    // For 4096 units `wanted` is 12291 bytes. The three spare bytes cover the longest unfinished
    // sequence dropped below, so valid UTF-8 still yields enough units. The division in the guard
    // keeps the multiplication from overflowing.
    std::string bytes = readRegularFileBeginning(state_->file, textFileBound, wanted).value_or(std::string());
    // A failed or empty reading falls back to the beginning without marking the state as read, so
    // str can still try the file later.
    if (bytes.empty()) return std::u16string(state_->beginning);
    // A sequence the cut left unfinished is not decoded.
    std::size_t end = bytes.size(), back = 0;
    while (back < 3 && back < end && (static_cast<unsigned char>(bytes[end - 1 - back]) & 0xC0) == 0x80) ++back;
    // `back` counts the continuation bytes at the end, and the byte before them gives the
    // sequence's full length. With E2 82 at the end, `back` is 1 and the length 3, more than the 2
    // bytes present, so both are dropped. A complete sequence stays.
    if (back < end) {
        const auto lead = static_cast<unsigned char>(bytes[end - 1 - back]);
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (length > back + 1) end -= back + 1;
    }
    std::u16string text = utf16(std::string_view(bytes).substr(0, end));
    // The bytes may decode to more units than asked for, up to three times as many for ASCII; the
    // rest is cut without splitting a surrogate pair.
    text.resize(unitPrefix(text, units).size());
    return text;
}

// isRead comes first because its acquire load is what makes `unreadFile` readable here.
bool ItemText::isOnlyItsBeginning() const {
    return isRead() && state_ && state_->unreadFile;
}

// The pointer leads into the shared state, so it must not outlive the text.
const std::filesystem::path* ItemText::file() const {
    return isRead() ? nullptr : &state_->file;
}

// An unread text counts as not empty, which avoids reading the file just to answer this.
bool ItemText::empty() const {
    return !state_ || (isRead() ? state_->text.empty() : false);
}

bool operator==(const ItemText& a, const ItemText& b) {
    if (a.state_ == b.state_) return true;
    // Two unread texts naming one file are equal without opening it. Once either has been read,
    // its file() is null and the comparison below reads the other in full.
    if (const auto* file = a.file(); file && b.file() && *file == *b.file()) return true;
    return std::u16string_view(a) == std::u16string_view(b);
}

bool ItemText::equivalent(const ItemText& other) const {
    if (state_ == other.state_) return true;
    if (const auto* own = file(); own && other.file() && *own == *other.file()) return true;
    return nfcEqual(*this, other);
}

void PrintTo(const ItemText& text, std::ostream* out) {
    *out << '"' << utf8(text) << '"';
}

std::vector<std::string> ClipboardItem::fileURLs() const {
    std::vector<std::string> urls;
    if (!filePaths) return urls;
    urls.reserve(filePaths->size());
    for (const auto& path : *filePaths) urls.push_back(fileURL(path));
    return urls;
}

Date ClipboardItem::lastActivityAt() const {
    return lastPastedAt && *lastPastedAt > lastUsedAt ? *lastPastedAt : lastUsedAt;
}

// A title given to the item wins over its content; then come the image's dimensions, the file
// names and finally the text.
std::u16string ClipboardItem::summary() const {
    if (title) return *title;
    if (image)
        return u"Изображение " + utf16(std::to_string(image->pixelWidth)) + u" × " +
               utf16(std::to_string(image->pixelHeight));
    if (filePaths) return filesTitle(*filePaths);
    // The label shows a few hundred characters at most: a long text is not read for it.
    return HistorySearch::snippet(text.head(summaryUnits), {}, summaryLength);
}

std::u16string ClipboardItem::filesTitle(const std::vector<std::u16string>& paths) {
    if (paths.empty()) return u"Файлы";
    std::u16string title(lastPathComponent(paths.front()));
    if (paths.size() == 1) return title;
    // Counts the files besides the named one: three paths give 2, which also selects the plural
    // form.
    const auto more = static_cast<std::int64_t>(paths.size() - 1);
    title += u" и ещё ";
    title += formatGroupedInteger(more);
    title += u' ';
    title += russianPluralForm(more, u"файл", u"файла", u"файлов");
    return title;
}

// Incrementing before returning makes the first version 1, leaving 0 for items no history made.
// The atomic counter lets threads draw versions without a lock.
std::uint64_t nextClipboardItemVersion() {
    static std::atomic<std::uint64_t> next{0};
    return ++next;
}

ClipboardItem::ClipboardItem(const ClipboardItem&) = default;
ClipboardItem::ClipboardItem(ClipboardItem&&) noexcept = default;
ClipboardItem& ClipboardItem::operator=(const ClipboardItem&) = default;
ClipboardItem& ClipboardItem::operator=(ClipboardItem&&) noexcept = default;
ClipboardItem::~ClipboardItem() = default;

bool ClipboardItem::operator==(const ClipboardItem& other) const {
    // Paths are compared in order, so the same files listed differently make different items.
    const auto equalPaths = [](const auto& a, const auto& b) {
        if (a.has_value() != b.has_value()) return false;
        if (!a) return true;
        if (a->size() != b->size()) return false;
        for (std::size_t i = 0; i < a->size(); ++i)
            if (!nfcEqual((*a)[i], (*b)[i])) return false;
        return true;
    };
    return id == other.id && text.equivalent(other.text) && kind == other.kind && image == other.image &&
           equalPaths(filePaths, other.filePaths) && equalTexts(recognizedText, other.recognizedText) &&
           equalTexts(title, other.title) && equalTexts(collection, other.collection) &&
           collectedAt == other.collectedAt && firstCopiedAt == other.firstCopiedAt && lastUsedAt == other.lastUsedAt &&
           lastPastedAt == other.lastPastedAt && copyCount == other.copyCount && pasteCount == other.pasteCount &&
           origin == other.origin && sourceBundleID == other.sourceBundleID &&
           equalTexts(sourceAppName, other.sourceAppName);
}

std::string fileURL(std::u16string_view path) {
    std::string absolute = utf8(path);
    if (absolute.empty() || absolute.front() != '/') {
        std::error_code error;
        const auto resolved = std::filesystem::absolute(std::filesystem::path(absolute), error);
        if (!error) {
            // A trailing slash marks a folder; it is noted before resolving and put back if the
            // resolved path lacks it.
            const bool folder = !absolute.empty() && absolute.back() == '/';
            absolute = resolved.string();
            if (folder && absolute.back() != '/') absolute += '/';
        }
    }
    std::string url = "file://";
    // Works on UTF-8 bytes, unsigned so that the shift gives a valid index into `hex`: a space
    // becomes %20 and "é" becomes %C3%A9. "%", "?" and "#" are escaped as well, so pathOfFileURL
    // does not mistake them for syntax.
    for (unsigned char c : absolute) {
        if (isPathUnescaped(c)) {
            url += static_cast<char>(c);
        } else {
            static constexpr char hex[] = "0123456789ABCDEF";
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 0xF];
        }
    }
    return url;
}

// Returns a view into the caller's path, which must outlive it. "/a/b//" gives "b", "///" shrinks
// to "/", and a path without a slash is returned whole.
std::u16string_view lastPathComponent(std::u16string_view path) {
    while (path.size() > 1 && path.back() == u'/') path.remove_suffix(1);
    if (path == u"/") return path;
    const std::size_t slash = path.rfind(u'/');
    return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

namespace {
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

// The path of a "file://" URL with an empty or "localhost" host; nothing for any other URL.
std::optional<std::u16string> pathOfFileURL(std::string_view url) {
    constexpr std::string_view scheme = "file://";
    if (url.size() < scheme.size() || !std::equal(scheme.begin(), scheme.end(), url.begin(), [](char a, char b) {
            return a == std::tolower(static_cast<unsigned char>(b));
        }))
        return std::nullopt;
    url.remove_prefix(scheme.size());
    // Removes the nine letters of the host and keeps the slash that starts the path.
    if (url.starts_with("localhost/")) url.remove_prefix(9);
    if (!url.starts_with('/')) return std::nullopt;
    // The query and fragment are cut before decoding, so an escaped %3F or %23 remains part of the
    // file's name.
    if (const auto end = url.find_first_of("?#"); end != std::string_view::npos) url = url.substr(0, end);
    std::string path;
    for (std::size_t i = 0; i < url.size(); ++i) {
        // The bound makes sure both digits exist. A "%" without two hexadecimal digits after it is
        // kept as it stands: "/50%" stays "/50%".
        if (url[i] == '%' && i + 2 < url.size() && hexDigit(url[i + 1]) >= 0 && hexDigit(url[i + 2]) >= 0) {
            path += static_cast<char>(hexDigit(url[i + 1]) * 16 + hexDigit(url[i + 2]));
            i += 2;
        } else
            path += url[i];
    }
    // A decoded %00 would end the path early in system calls that take C strings, so such a URL
    // gives nothing.
    if (path.find('\0') != std::string::npos) return std::nullopt;
    return utf16(path);
}

}  // namespace tekstush

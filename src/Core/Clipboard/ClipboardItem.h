#pragma once
// The value records the clipboard history is made of. Strings compare by canonical equivalence.

#include "Core/Foundation/Enum.h"
#include "Core/Foundation/Error.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Time.h"
#include "Core/Foundation/Uuid.h"
#include "Platform/Workspace.h"

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tekstush {

// What a history entry holds. The first seven are the text kinds detection chooses.
enum class ClipContentKind { text, link, email, color, number, path, code, image, file };

inline constexpr EnumNames<ClipContentKind, 9> clipContentKindNames{{{
    {ClipContentKind::text, "text"},
    {ClipContentKind::link, "link"},
    {ClipContentKind::email, "email"},
    {ClipContentKind::color, "color"},
    {ClipContentKind::number, "number"},
    {ClipContentKind::path, "path"},
    {ClipContentKind::code, "code"},
    {ClipContentKind::image, "image"},
    {ClipContentKind::file, "file"},
}}};
inline std::string_view rawValue(ClipContentKind kind) {
    return clipContentKindNames.name(kind);
}
inline std::optional<ClipContentKind> clipContentKind(std::string_view rawValue) {
    return clipContentKindNames.from(rawValue);
}

// How several items are joined into one text.
enum class JoinSeparator { newline, blankLine, space, comma };

inline constexpr EnumNames<JoinSeparator, 4> joinSeparatorNames{{{
    {JoinSeparator::newline, "newline"},
    {JoinSeparator::blankLine, "blankLine"},
    {JoinSeparator::space, "space"},
    {JoinSeparator::comma, "comma"},
}}};
inline std::string_view rawValue(JoinSeparator separator) {
    return joinSeparatorNames.name(separator);
}
inline std::optional<JoinSeparator> joinSeparator(std::string_view rawValue) {
    return joinSeparatorNames.from(rawValue);
}
// The text placed between two joined items.
std::u16string_view separatorText(JoinSeparator separator);

// A colour read from "#rgb", "#rrggbb" or "#rrggbbaa"; each channel in 0…1.
struct HexColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    // Nothing unless the whole string is "#" and 3, 6 or 8 ASCII hexadecimal digits (no trimming).
    static std::optional<HexColor> parse(std::u16string_view text);
    bool operator==(const HexColor&) const = default;
};

// The application a copy came from.
struct ClipboardSource {
    std::optional<std::string> bundleID;
    std::optional<std::u16string> name;

    // No source without an application; an empty identifier or name counts as absent.
    static std::optional<ClipboardSource> from(const std::optional<RunningApplication>& application);
    bool operator==(const ClipboardSource& other) const;
};

// The record of an image item's stored image.
struct ClipImage {
    std::string hash;  // 32 lower-case hexadecimal digits: the first half of the SHA-256 of the copied data
    std::int64_t pixelWidth = 1;
    std::int64_t pixelHeight = 1;
    std::int64_t byteCount = 0;
    std::optional<std::string> sourceFormat;  // upper-case file-name extension of the copied type ("PNG")

    static bool isValidHash(std::string_view hash);
    OrderedJson toJson() const;
    // Refuses a missing required key, a value of another type, a width or height below 1 and a hash that
    // is not 32 lower-case hexadecimal digits (the hash names files). Unknown keys are ignored.
    static Result<ClipImage> fromJson(const Json& json);
    bool operator==(const ClipImage&) const = default;
};

// Rich text that can be pasted.
struct FormattedText {
    std::u16string plain;
    std::optional<std::string> rtf;
    std::optional<std::string> html;
    bool operator==(const FormattedText& other) const;
};

// What is written to the clipboard or pasted; URLs are absolute URL texts ("file:///…").
struct ClipboardPayload {
    struct Text {
        std::u16string text;
        bool operator==(const Text& other) const;
    };
    struct Image {
        std::string fileURL;
        std::int64_t pixelCount = 0;  // width times height
        bool operator==(const Image&) const = default;
    };
    struct Files {
        std::vector<std::string> fileURLs;
        bool operator==(const Files&) const = default;
    };
    std::variant<Text, Image, Files, FormattedText> value;
    bool operator==(const ClipboardPayload&) const = default;
};

// An item's text. A long text the history file keeps apart stays in that file until something reads it, so
// that a history of many long texts loads without holding them all; copies of an item share one text.
class ItemText {
public:
    ItemText() = default;
    ItemText(std::u16string text);
    ItemText(std::u16string_view text) : ItemText(std::u16string(text)) {}
    ItemText(const char16_t* text) : ItemText(std::u16string(text)) {}
    // The UTF-8 text of `file`, read the first time it is needed; `beginning` is what it starts with, and what
    // it reads as, with a logged error, when the file cannot be read by then.
    static ItemText inFile(std::filesystem::path file, std::u16string beginning);

    // The whole text.
    const std::u16string& str() const;
    operator const std::u16string&() const { return str(); }
    operator std::u16string_view() const { return str(); }
    // Whether the text is in memory; texts not read from a file always are.
    bool isRead() const;
    // What it is known to begin with unread: the whole text once read.
    std::u16string_view beginning() const;
    // At most the first `units` units, one fewer where the last would split a surrogate pair, reading no more of
    // an unread file than they take.
    std::u16string head(std::size_t units) const;
    // The file it is read from, until then.
    const std::filesystem::path* file() const;
    // Read from a file that is there but did not give the text: it holds only its beginning, and the file must
    // stay named.
    bool isOnlyItsBeginning() const;

    std::size_t size() const { return str().size(); }
    std::size_t length() const { return str().size(); }
    bool empty() const;
    const char16_t* data() const { return str().data(); }
    std::u16string::const_iterator begin() const { return str().begin(); }
    std::u16string::const_iterator end() const { return str().end(); }
    char16_t operator[](std::size_t i) const { return str()[i]; }
    char16_t front() const { return str().front(); }
    char16_t back() const { return str().back(); }
    std::u16string substr(std::size_t position, std::size_t count = std::u16string::npos) const {
        return str().substr(position, count);
    }
    std::size_t find(std::u16string_view what, std::size_t position = 0) const { return str().find(what, position); }
    std::size_t find(char16_t what, std::size_t position = 0) const { return str().find(what, position); }
    bool starts_with(std::u16string_view what) const { return str().starts_with(what); }
    bool ends_with(std::u16string_view what) const { return str().ends_with(what); }

    // Unit for unit, as strings compare; two texts of one file are equal unread.
    friend bool operator==(const ItemText& a, const ItemText& b);
    friend bool operator==(const ItemText& a, std::u16string_view b) { return std::u16string_view(a) == b; }
    friend bool operator==(const ItemText& a, const std::u16string& b) { return std::u16string_view(a) == b; }
    friend bool operator==(const ItemText& a, const char16_t* b) { return std::u16string_view(a) == b; }
    // Canonically equivalent.
    bool equivalent(const ItemText& other) const;

    // Reads every text still held that `file` is to give, before the file goes.
    static void readBeforeRemoving(const std::filesystem::path& file);

private:
    struct State;
    static void read(State& state);
    std::shared_ptr<State> state_;
};

// For test output.
void PrintTo(const ItemText& text, std::ostream* out);

struct ClipboardItem {
    // Out of line: copying the many optional fields is a lot of code for every file that copies an item.
    ClipboardItem() = default;
    ClipboardItem(const ClipboardItem&);
    ClipboardItem(ClipboardItem&&) noexcept;
    ClipboardItem& operator=(const ClipboardItem&);
    ClipboardItem& operator=(ClipboardItem&&) noexcept;
    ~ClipboardItem();

    // How the content entered the history.
    enum class Origin {
        selection,
        systemCopy,
        explicit_,  // stored as "explicit"
        manual,
    };

    UUID id;
    ItemText text;  // as copied; empty for an image; the paths joined by line feeds for files
    ClipContentKind kind = ClipContentKind::text;
    std::optional<ClipImage> image;
    std::optional<std::vector<std::u16string>> filePaths;
    std::optional<std::u16string> recognizedText;
    std::optional<std::u16string> title;
    std::optional<std::u16string> collection;
    std::optional<Date> collectedAt;
    Date firstCopiedAt;
    Date lastUsedAt;
    std::optional<Date> lastPastedAt;
    std::int64_t copyCount = 1;
    std::optional<std::int64_t> pasteCount;
    Origin origin = Origin::explicit_;
    std::optional<std::string> sourceBundleID;
    std::optional<std::u16string> sourceAppName;
    // Grows whenever the history changes what search reads of the item (texts, title, source name); 0 for an
    // item no history made. Neither stored nor compared: caches of derived texts key on it.
    std::uint64_t version = 0;

    bool isText() const { return !image && !filePaths; }
    bool isImage() const { return image.has_value(); }
    std::vector<std::string> fileURLs() const;
    // The later of the last use and the last paste.
    Date lastActivityAt() const;
    // The one-line label of the paste cycler: at most `summaryLength` characters, "…" where a text is cut.
    std::u16string summary() const;
    static constexpr std::size_t summaryLength = 90;
    // How much of a text the label is taken from.
    static constexpr std::size_t summaryUnits = 4096;

    // "Файлы", a file's name, or the first name and how many more.
    static std::u16string filesTitle(const std::vector<std::u16string>& paths);

    bool operator==(const ClipboardItem& other) const;
};

inline constexpr EnumNames<ClipboardItem::Origin, 4> clipboardOriginNames{{{
    {ClipboardItem::Origin::selection, "selection"},
    {ClipboardItem::Origin::systemCopy, "systemCopy"},
    {ClipboardItem::Origin::explicit_, "explicit"},
    {ClipboardItem::Origin::manual, "manual"},
}}};
inline std::string_view rawValue(ClipboardItem::Origin origin) {
    return clipboardOriginNames.name(origin);
}
inline std::optional<ClipboardItem::Origin> clipboardOrigin(std::string_view rawValue) {
    return clipboardOriginNames.from(rawValue);
}

// A version no item had before, for the whole process.
std::uint64_t nextClipboardItemVersion();

// The file URL of a file system path: "file://" and the absolute path, percent-escaped.
std::string fileURL(std::u16string_view path);
// The path of a "file://" URL with an empty or "localhost" host; nothing for any other URL.
std::optional<std::u16string> pathOfFileURL(std::string_view url);
// The last component of a path, trailing slashes ignored ("/" stays "/").
std::u16string_view lastPathComponent(std::u16string_view path);

}  // namespace tekstush

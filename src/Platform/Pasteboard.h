#pragma once
// The system clipboard as an ordered list of items, each an ordered list of typed data. Types are
// uniform type names ("public.utf8-plain-text", "public.html", "public.png", "public.file-url",
// "org.nspasteboard.ConcealedType"); other names are the platform's own (MIME types on X11) and
// pass through unchanged.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tekstush {

namespace PasteboardTypes {
inline constexpr const char* plainText = "public.utf8-plain-text";
inline constexpr const char* html = "public.html";
inline constexpr const char* rtf = "public.rtf";
inline constexpr const char* png = "public.png";
inline constexpr const char* tiff = "public.tiff";
inline constexpr const char* jpeg = "public.jpeg";
inline constexpr const char* heic = "public.heic";
inline constexpr const char* fileURL = "public.file-url";
}  // namespace PasteboardTypes

struct PasteboardEntry {
    std::string type;
    std::string data;
    bool operator==(const PasteboardEntry&) const = default;
};
using PasteboardItem = std::vector<PasteboardEntry>;

// The full contents at one moment; a plain value.
struct PasteboardSnapshot {
    std::vector<PasteboardItem> items;
    bool operator==(const PasteboardSnapshot&) const = default;
};

class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    // Grows with every change of the contents, ours and other applications'.
    virtual std::int64_t changeCount() = 0;
    // The types on offer over all items, in order, each once.
    virtual std::vector<std::string> types() = 0;
    // The data of the first item that has the type.
    virtual std::optional<std::string> data(const std::string& type) = 0;
    // The plain text (UTF-8 decoded), none when absent.
    virtual std::optional<std::u16string> string() = 0;
    // The file URLs ("file:///..."), standardised, in order; other URLs are left out.
    virtual std::vector<std::string> fileURLs() = 0;

    // Replaces the contents with the items in one step (no items: just clears) and returns the
    // change count afterwards.
    virtual std::int64_t write(const std::vector<PasteboardItem>& items) = 0;

    // Every item with every type whose data can be read; putting it back with `write` restores it.
    virtual PasteboardSnapshot snapshot() = 0;

    // The process that put the current contents there, when the system tells.
    virtual std::optional<std::int32_t> ownerProcessIdentifier() { return std::nullopt; }
};

}  // namespace tekstush

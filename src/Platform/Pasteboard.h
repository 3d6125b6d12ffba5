#pragma once
// The system clipboard as an ordered list of items, each an ordered list of typed data. Types are
// uniform type names ("public.utf8-plain-text", "public.html", "public.png", "public.file-url",
// "org.nspasteboard.ConcealedType"); other names are the platform's own (MIME types on X11) and
// pass through unchanged.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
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

// How long a read may still wait for the clipboard's owner, in seconds; asked again while it waits.
// Zero or less ends the read at once: its time is spent, or the contents changed under it.
using PasteboardAllowance = std::function<double()>;

// An allowance of `seconds` from now.
inline PasteboardAllowance allowanceFor(double seconds) {
    using SteadyClock = std::chrono::steady_clock;
    const auto end =
        SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds));
    return [end] { return std::chrono::duration<double>(end - SteadyClock::now()).count(); };
}

// What reading one type gave.
struct PasteboardData {
    enum class Status { ok, absent, tooLarge, failed };  // failed: refused, broken off or out of time
    Status status = Status::absent;
    std::string bytes;  // only when ok
};

// One bounded look at the contents, for a thread that may wait: each transfer stops once it passes
// its byte limit, and every wait ends when the allowance does. Used by one thread at a time.
class PasteboardReading {
public:
    virtual ~PasteboardReading() = default;
    // As Pasteboard::types; empty when the owner does not answer.
    virtual std::vector<std::string> types() = 0;
    // As Pasteboard::data.
    virtual PasteboardData data(const std::string& type, std::size_t maxBytes) = 0;
    // As Pasteboard::fileURLs, from a list of at most maxBytes; none when it is longer or unreadable.
    virtual std::vector<std::string> fileURLs(std::size_t maxBytes) = 0;
    // As Pasteboard::snapshot, each type's data of at most maxBytes; none when the allowance ended or the
    // owner stopped answering first: a part of the contents is nothing to put back.
    virtual std::optional<PasteboardSnapshot> snapshot(std::size_t maxBytes) = 0;
};

class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    // Grows with every change of the contents, ours and other applications'.
    virtual std::int64_t changeCount() = 0;
    // The count as far as this process has heard, without asking anyone: may lag a change made a moment
    // ago, for a caller that looks again later anyway.
    virtual std::int64_t heardChangeCount() { return changeCount(); }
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

    // A read bounded by the allowance (none: the pasteboard's own bounds). This default asks the
    // calls above and so can only check the bounds between them; a pasteboard whose owners may
    // keep it waiting overrides it.
    virtual std::unique_ptr<PasteboardReading> read(PasteboardAllowance allowance);
};

namespace detail {
class CheckedReading final : public PasteboardReading {
public:
    CheckedReading(Pasteboard& pasteboard, PasteboardAllowance allowance)
        : pasteboard_(pasteboard), allowance_(std::move(allowance)) {}
    std::vector<std::string> types() override {
        if (!allowed()) return {};
        auto result = pasteboard_.types();
        return allowed() ? result : std::vector<std::string>{};
    }
    PasteboardData data(const std::string& type, std::size_t maxBytes) override {
        if (!allowed()) return {PasteboardData::Status::failed, {}};
        auto value = pasteboard_.data(type);
        if (!allowed()) return {PasteboardData::Status::failed, {}};
        if (!value) return {};
        if (value->size() > maxBytes) return {PasteboardData::Status::tooLarge, {}};
        return {PasteboardData::Status::ok, std::move(*value)};
    }
    std::vector<std::string> fileURLs(std::size_t maxBytes) override {
        if (!allowed()) return {};
        auto urls = pasteboard_.fileURLs();
        std::size_t total = 0;
        for (const auto& url : urls) total += url.size() + 2;
        if (!allowed() || total > maxBytes) return {};
        return urls;
    }
    std::optional<PasteboardSnapshot> snapshot(std::size_t maxBytes) override {
        if (!allowed()) return std::nullopt;
        auto taken = pasteboard_.snapshot();
        if (!allowed()) return std::nullopt;
        for (auto& item : taken.items)
            std::erase_if(item, [&](const PasteboardEntry& entry) { return entry.data.size() > maxBytes; });
        return taken;
    }

private:
    bool allowed() const { return !allowance_ || allowance_() > 0; }
    Pasteboard& pasteboard_;
    PasteboardAllowance allowance_;
};
}  // namespace detail

inline std::unique_ptr<PasteboardReading> Pasteboard::read(PasteboardAllowance allowance) {
    return std::make_unique<detail::CheckedReading>(*this, std::move(allowance));
}

}  // namespace tekstush

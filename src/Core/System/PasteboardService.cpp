/*
 * Carries content between the program and the clipboard: it writes payloads, decides which copied
 * content belongs in the history, and takes and restores snapshots. Writing and history are tied
 * by marker types, since what `write` stamps on its items is what `historyCandidate` looks for and
 * refuses. The choice of content is made in `candidate` from the list of types and two readers
 * called on demand, so image bytes are fetched only once an image has been chosen. Suppression is
 * a mutex-guarded depth and watermark, which the services share unless their options name another.
 */
#include "Core/System/PasteboardService.h"

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"

#include <algorithm>

namespace tekstush {
namespace {

// Up to and including this many pixels, a written image also gets a TIFF copy; above it, only the
// PNG is offered.
constexpr std::int64_t tiffPixelLimit = 16'000'000;
// Larger files are no history images; reading them would only cost memory.
constexpr std::size_t imageFileLimit = 512u << 20;

bool contains(const std::vector<std::string>& types, std::string_view type) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

std::string lastPathComponent(std::string_view url) {
    while (url.size() > 1 && url.back() == '/') url.remove_suffix(1);
    const auto slash = url.rfind('/');
    return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

// File names in URLs are percent-encoded; the plain text beside them is the readable name.
std::string percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text and be hexadecimal; otherwise the percent sign is
        // copied as it stands. "a%20b" becomes "a b", while "50%" and "%zz" stay unchanged.
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += char(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Only `text` is folded to lower case, and only for ASCII letters, so `prefix` must already be in
// lower case.
bool startsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

PasteboardSuppression& PasteboardSuppression::shared() {
    static PasteboardSuppression instance;
    return instance;
}

// Calls nest: suppression lasts until each `begin` has been matched by an `end`.
void PasteboardSuppression::begin() {
    std::lock_guard lock(mutex_);
    ++depth_;
}

void PasteboardSuppression::end(std::int64_t changeCount) {
    std::lock_guard lock(mutex_);
    // An unmatched `end` must not drive the depth below zero, or the next `begin` would fail to
    // suppress.
    depth_ = std::max(depth_ - 1, 0);
    // The watermark only rises, so nested or late calls cannot lower it: ending with 12 and then 9
    // leaves 12.
    watermark_ = std::max(watermark_, changeCount);
}

bool PasteboardSuppression::isSuppressed() const {
    std::lock_guard lock(mutex_);
    return depth_ > 0;
}

std::int64_t PasteboardSuppression::watermark() const {
    std::lock_guard lock(mutex_);
    return watermark_;
}

// The order is a preference: `candidate` takes the first of these that the clipboard offers,
// whatever order the clipboard lists them in.
const std::vector<std::string> PasteboardService::imageTypes{PasteboardTypes::png, PasteboardTypes::tiff,
                                                             PasteboardTypes::jpeg, PasteboardTypes::heic};

PasteboardService::PasteboardService(std::shared_ptr<Pasteboard> pasteboard, Options options)
    : pasteboard_(std::move(pasteboard)),
      options_(std::move(options)),
      suppression_(options_.suppression ? options_.suppression : &PasteboardSuppression::shared()) {
    // An empty test is replaced once here, so `historyCandidate` can pass the option on unchecked.
    if (!options_.isSingleWebLink) options_.isSingleWebLink = &PasteboardService::isSingleWebLink;
}

std::int64_t PasteboardService::changeCount() {
    return pasteboard_->changeCount();
}

std::int64_t PasteboardService::write(const PasteboardPayload& payload, std::optional<Marker> marker) {
    std::vector<PasteboardItem> items;
    if (const auto* text = std::get_if<PasteboardPayload::Text>(&payload.value)) {
        items.push_back({{PasteboardTypes::plainText, utf8(text->text)}});
    } else if (const auto* formatted = std::get_if<PasteboardPayload::FormattedText>(&payload.value)) {
        // Plain, RTF and HTML go into one item because they are forms of the same content; files
        // below get one item for each URL.
        PasteboardItem item{{PasteboardTypes::plainText, utf8(formatted->plain)}};
        if (formatted->rtf) item.push_back({PasteboardTypes::rtf, *formatted->rtf});
        if (formatted->html) item.push_back({PasteboardTypes::html, *formatted->html});
        items.push_back(std::move(item));
    } else if (const auto* image = std::get_if<PasteboardPayload::Image>(&payload.value)) {
        auto png = readFile(image->file, imageFileLimit);
        // The file is read before anything is written, so a failure leaves the clipboard as it was
        // and returns its present change count. An empty file list ends the same way.
        if (!png) {
            Log::pasteboard.error("Image file is missing: {}", image->file.filename().string());
            return pasteboard_->changeCount();
        }
        PasteboardItem item{{PasteboardTypes::png, *png}};
        if (image->pixelCount <= tiffPixelLimit && options_.makeTIFF)
            if (auto tiff = options_.makeTIFF(*png)) item.push_back({PasteboardTypes::tiff, std::move(*tiff)});
        items.push_back(std::move(item));
    } else if (const auto* files = std::get_if<PasteboardPayload::Files>(&payload.value)) {
        if (files->urls.empty()) return pasteboard_->changeCount();
        for (const auto& url : files->urls)
            items.push_back({{PasteboardTypes::fileURL, url},
                             {PasteboardTypes::plainText, percentDecoded(lastPathComponent(url))}});
    }
    // Every item is stamped, not just the first. The marker types carry empty data because their
    // presence alone is the signal, and without a marker neither branch applies.
    for (auto& item : items) {
        if (marker == Marker::transient) {
            item.push_back({transientType, ""});
            item.push_back({concealedType, ""});
        } else if (marker == Marker::autoGenerated) {
            item.push_back({autoGeneratedType, ""});
        }
        if (!options_.bundleIdentifier.empty()) item.push_back({sourceType, options_.bundleIdentifier});
    }
    return pasteboard_->write(items);
}

std::optional<HistoryCandidate> PasteboardService::historyCandidate(const CandidateLimits& limits,
                                                                    PasteboardAllowance allowance) {
    // Markers and the source name are a few bytes; anything longer is no marker of ours.
    constexpr std::size_t sourceBytes = 256;
    // One reading serves the types, the markers and the data, and its allowance covers all the
    // requests made through it.
    const auto reading = pasteboard_->read(std::move(allowance));
    const auto types = reading->types();
    // Markers are checked from the type list alone, before any data is requested from the
    // clipboard's owner.
    if (contains(types, concealedType) || contains(types, transientType) || contains(types, autoGeneratedType))
        return std::nullopt;
    if (!options_.bundleIdentifier.empty() && contains(types, sourceType)) {
        const auto source = reading->data(sourceType, sourceBytes);
        // Content whose source is this program's own identifier is left out of the history;
        // another source, or one that cannot be read, does not stop it.
        if (source.status == PasteboardData::Status::ok && source.bytes == options_.bundleIdentifier)
            return std::nullopt;
    }
    // `candidate` sees an oversized text only as a missing one and could then choose an image
    // beside it. This flag tells the two cases apart, so such a copy is skipped whole.
    bool textTooLarge = false;
    auto result = candidate(
        types,
        [&]() -> std::optional<std::u16string> {
            auto text = reading->data(PasteboardTypes::plainText, limits.textBytes);
            textTooLarge = text.status == PasteboardData::Status::tooLarge;
            if (text.status != PasteboardData::Status::ok) return std::nullopt;
            return utf16(text.bytes);
        },
        [&] { return reading->fileURLs(limits.fileListBytes); }, options_.isSingleWebLink);
    if (textTooLarge) {
        Log::clipboard.notice("Skipping copied text over {} bytes: too large for history", limits.textBytes);
        return std::nullopt;
    }
    if (!result) return result;
    // At this point the image has only its type. Its bytes are read now under their own limit, and
    // an empty or failed read gives no candidate.
    if (auto* image = std::get_if<HistoryCandidate::Image>(&result->value)) {
        auto data = reading->data(image->typeIdentifier, limits.imageBytes);
        if (data.status == PasteboardData::Status::tooLarge)
            Log::clipboard.notice("Skipping copied image over {} bytes: too large for history", limits.imageBytes);
        if (data.status != PasteboardData::Status::ok || data.bytes.empty()) return std::nullopt;
        image->data = std::move(data.bytes);
    }
    return result;
}

std::optional<HistoryCandidate> PasteboardService::candidate(
    const std::vector<std::string>& types, const std::function<std::optional<std::u16string>()>& string,
    const std::function<std::vector<std::string>()>& fileURLs, const LinkTest& isSingleWebLink) {
    if (contains(types, PasteboardTypes::fileURL) || contains(types, legacyFilenamesType)) {
        auto urls = fileURLs();
        // A file type without readable URLs ends the search; it does not fall back to the text,
        // which may be no more than a file name.
        if (urls.empty()) return std::nullopt;
        return HistoryCandidate{HistoryCandidate::Files{std::move(urls)}};
    }
    std::optional<std::string> imageType;
    for (const auto& type : imageTypes)
        if (contains(types, type)) {
            imageType = type;
            break;
        }
    if (auto text = string(); text && !isBlank(*text)) {
        const LinkTest& isLink = isSingleWebLink ? isSingleWebLink : LinkTest(&PasteboardService::isSingleWebLink);
        if (!imageType || !isLink(*text)) return HistoryCandidate{HistoryCandidate::Text{std::move(*text)}};
        return HistoryCandidate{HistoryCandidate::Image{*imageType}};
    }
    if (imageType) return HistoryCandidate{HistoryCandidate::Image{*imageType}};
    return std::nullopt;
}

std::optional<std::u16string> PasteboardService::currentPlainText() {
    const auto types = pasteboard_->types();
    // Copied files often come with their names as text, as `write` itself provides, and those
    // names are not text the user copied.
    if (contains(types, PasteboardTypes::fileURL) || contains(types, legacyFilenamesType)) return std::nullopt;
    return pasteboard_->string();
}

std::optional<PasteboardSnapshot> PasteboardService::snapshot(double seconds) {
    // The snapshot is bounded by the default history text limit, not by limits a caller chose for
    // `historyCandidate`.
    auto taken = pasteboard_->read(allowanceFor(seconds))->snapshot(HistoryCandidateLimits{}.textBytes);
    if (!taken) Log::clipboard.notice("The clipboard's owner did not give its contents within {} s", seconds);
    return taken;
}

void PasteboardService::restore(const PasteboardSnapshot& snapshot) {
    // The items go back as they were taken, bypassing `write`, so no marker or source type is
    // added.
    pasteboard_->write(snapshot.items);
}

bool PasteboardService::isSingleWebLink(std::u16string_view text) {
    const auto link = trimmed(text);
    if (link.empty() || link.size() > 2048) return false;
    for (std::size_t i = 0; i < link.size();) {
        std::size_t next = 0;
        // Whitespace left after trimming means more than one word. The index advances by whole
        // code points because a character may take two UTF-16 units.
        if (isWhitespace(codePointAt(link, i, &next), WhitespaceSet::whitespacesAndNewlines)) return false;
        i = next;
    }
    for (std::u16string_view scheme : {u"http://", u"https://", u"ftp://"})
        if (startsWithNoCase(link, scheme) && link.size() > scheme.size() && link[scheme.size()] != u'/') return true;
    return startsWithNoCase(link, u"mailto:") && link.find(u'@') != std::u16string_view::npos;
}

}  // namespace tekstush

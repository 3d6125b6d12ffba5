// Copied text is outside input: kind detection, the sensitive-content filter and the link rule take any
// UTF-16 (lone surrogates too), and every URL they make is ASCII and reads back as itself.

#include "Core/Clipboard/ClipboardItem.h"
#include "Core/Clipboard/ContentFilter.h"
#include "Core/Clipboard/ContentKind.h"
#include "Core/Foundation/Json.h"
#include "Core/Text/TextActionURLBuilder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace tekstush;

namespace {

void checkURL(const std::optional<std::string>& url) {
    if (!url) return;
    // Reading each byte as unsigned makes 0x80 and above compare as large values, so non-ASCII
    // bytes fail the upper bound instead of turning negative.
    for (unsigned char c : *url)
        if (c < 0x21 || c > 0x7E) std::abort();
    // Widening byte by byte is correct only because the loop above has already proved the URL
    // ASCII. A parse that gives nothing also differs from url and aborts.
    if (parsedURL(std::u16string(url->begin(), url->end())) != url) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    // Two input bytes make one unit and an odd last byte is dropped: 5 bytes give 2 units, and 4
    // bytes are copied.
    std::u16string text(size / 2, u'\0');
    std::memcpy(text.data(), bytes, text.size() * 2);

    const ClipContentKind kind = detectContentKind(text, std::nullopt);
    // Text alone must not be classified as an image or a file.
    if (kind == ClipContentKind::image || kind == ClipContentKind::file) std::abort();
    detectContentKind(text, "org.gnome.Terminal");

    static const ContentFilter filter{SensitiveContentPreset::apiTokens, SensitiveContentPreset::privateKeys,
                                      SensitiveContentPreset::cardNumbers};
    filter.match(text);

    checkURL(TextActionURLBuilder::detectURL(text));
    checkURL(TextActionURLBuilder::searchURL(text, u"https://example.org/?q={query}"));
    // Here the input is the template and the query is fixed, the reverse of the call above.
    checkURL(TextActionURLBuilder::searchURL(u"x", text));
    checkURL(TextActionURLBuilder::customURL(text, u"x y"));
    checkURL(TextActionURLBuilder::translateURL(text, text));
    if (const auto link = firstLink(text)) {
        if (link->length == 0 || link->start + link->length > text.size()) std::abort();
        checkURL(link->url);
    }

    HexColor::parse(text);
    // This takes the raw bytes, odd last one included. Input that isn't a readable image is
    // skipped; one that loads must equal itself after being written and read again.
    if (auto json = parseJson(std::string_view(reinterpret_cast<const char*>(bytes), size)))
        if (auto image = ClipImage::fromJson(*json))
            if (ClipImage::fromJson(Json::parse(image->toJson().dump())) != image) std::abort();
    return 0;
}

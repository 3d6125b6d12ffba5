/*
 * Builds two tables for a code page by having ICU decode each of the 256 byte values once, then
 * converts with those tables alone. The ICU converter lives only while the factory runs. Encoding
 * can fail on a unit that the table lacks, whereas decoding has an entry for each byte.
 */
#include "Core/Morphology/SingleByteCharset.h"

#include <unicode/ucnv.h>

#include <fmt/format.h>

#include <memory>

namespace tekstush {

std::string SingleByteCharset::Failure::description() const {
    return fmt::format("{}(\"{}\")", kind == Kind::unknown ? "unknown" : "notSingleByte", name);
}

std::expected<SingleByteCharset, SingleByteCharset::Failure> SingleByteCharset::make(std::string_view name) {
    const std::string nameText(name);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, void (*)(UConverter*)> converter(ucnv_open(nameText.c_str(), &status), ucnv_close);
    // An empty name is refused here even if ICU opens some converter for it.
    if (U_FAILURE(status) || !converter || nameText.empty())
        return std::unexpected(Failure{Failure::Kind::unknown, nameText});

    // A byte that does not stand for a character must fail rather than become U+FFFD or U+001A.
    status = U_ZERO_ERROR;
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) return std::unexpected(Failure{Failure::Kind::unknown, nameText});

    SingleByteCharset charset;
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        char16_t units[4];
        status = U_ZERO_ERROR;
        ucnv_resetToUnicode(converter.get());
        const int32_t length = ucnv_toUChars(converter.get(), units, 4, &byte, 1, &status);
        // The page qualifies only if each of its 256 bytes gives exactly one UTF-16 unit. UTF-8,
        // for instance, passes for bytes 0 to 127 and fails at 128, which is no character on its
        // own.
        if (U_FAILURE(status) || length != 1) return std::unexpected(Failure{Failure::Kind::notSingleByte, nameText});
        charset.decoding_[b] = units[0];
        charset.encoding_.try_emplace(units[0], static_cast<std::uint8_t>(b));  // the lowest byte wins
    }
    return charset;
}

std::optional<std::vector<std::uint8_t>> SingleByteCharset::encode(std::u16string_view text) const {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size());
    for (char16_t unit : text) {
        auto found = encoding_.find(unit);
        if (found == encoding_.end()) return std::nullopt;
        bytes.push_back(found->second);
    }
    return bytes;
}

std::u16string SingleByteCharset::decode(std::span<const std::uint8_t> bytes) const {
    std::u16string text;
    text.reserve(bytes.size());
    for (std::uint8_t b : bytes) text.push_back(decoding_[b]);
    return text;
}

}  // namespace tekstush

#pragma once
// Conversion between text and the bytes of a single-byte code page, built once from ICU's converter for
// the page's IANA name.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tekstush {

class SingleByteCharset {
public:
    struct Failure {
        enum class Kind { unknown, notSingleByte };
        Kind kind;
        std::string name;  // the code-page name that was passed in

        bool operator==(const Failure&) const = default;
        std::string description() const;
    };

    static std::expected<SingleByteCharset, Failure> make(std::string_view name);

    // One byte per UTF-16 unit; nothing when any unit has no byte in the page.
    std::optional<std::vector<std::uint8_t>> encode(std::u16string_view text) const;
    std::u16string decode(std::span<const std::uint8_t> bytes) const;

    const std::array<char16_t, 256>& decoding() const { return decoding_; }

private:
    SingleByteCharset() = default;

    std::array<char16_t, 256> decoding_{};
    std::unordered_map<char16_t, std::uint8_t> encoding_;
};

}  // namespace tekstush

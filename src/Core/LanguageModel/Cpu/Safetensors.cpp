/*
 * Reads and writes a safetensors file: eight bytes of header length, a JSON header describing the
 * tensors, then their raw data. On reading, the whole file goes into one buffer, and parse checks
 * each described tensor before making a span into that buffer, so tensors are views that live only
 * as long as the file object. Numbers are converted to float only when floats is called. Writing
 * builds the same layout in memory, with the data gathered first because the header needs its
 * offsets.
 */
#include "Core/LanguageModel/Cpu/Safetensors.h"

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Json.h"
#include "Platform/ModelRuntime.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace tekstush {
namespace {

// 16 MiB, which bounds how much JSON a file can make the parser take in.
constexpr std::uint64_t maximumHeader = 16u << 20;

std::size_t typeSize(WeightType type) {
    switch (type) {
        case WeightType::f16:
            return 2;
        case WeightType::f32:
            return 4;
        case WeightType::u8:
            return 1;
    }
    return 1;
}

// BOOL is read as u8, since both take one byte per value; written again, it becomes U8.
std::optional<WeightType> typeNamed(std::string_view name) {
    if (name == "F16") return WeightType::f16;
    if (name == "F32") return WeightType::f32;
    if (name == "U8" || name == "BOOL") return WeightType::u8;
    return std::nullopt;
}

std::string_view typeName(WeightType type) {
    switch (type) {
        case WeightType::f16:
            return "F16";
        case WeightType::f32:
            return "F32";
        case WeightType::u8:
            return "U8";
    }
    return "U8";
}

auto damaged(const std::string& what) {
    return failure("The weights file is damaged: " + what);
}

}  // namespace

// An empty shape gives 1, a single number, and a zero dimension gives 0. For parsed tensors the
// product cannot overflow, as parse keeps it within 32 bits.
std::int64_t WeightTensor::count() const {
    std::int64_t n = 1;
    for (auto d : shape) n *= d;
    return n;
}

std::vector<float> WeightTensor::floats() const {
    const auto n = static_cast<std::size_t>(count());
    std::vector<float> out(n);
    const std::byte* at = bytes.data();
    switch (type) {
        case WeightType::f16:
            for (std::size_t i = 0; i < n; ++i) {
                std::uint16_t h;
                // Copied rather than read through a pointer cast, because a tensor may begin at an
                // odd address in the buffer.
                std::memcpy(&h, at + 2 * i, 2);
                out[i] = halfToFloat(h);
            }
            break;
        case WeightType::f32:
            // An empty vector has no buffer, and memcpy wants one even for no bytes.
            if (n > 0) std::memcpy(out.data(), at, 4 * n);
            break;
        case WeightType::u8:
            for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(std::to_integer<std::uint8_t>(at[i]));
            break;
    }
    return out;
}

Result<SafetensorsFile> SafetensorsFile::read(const std::filesystem::path& path, std::uintmax_t maximumBytes) {
    auto file = RegularFile::open(path, maximumBytes);
    if (!file && file.error().failure == ReadFailure::tooLarge) return damaged("it is too large");
    if (!file) return failure("The weights file cannot be read: " + file.error().message);
    std::vector<std::byte> contents(static_cast<std::size_t>(file->size()));
    // One read may return less than was asked for, so this goes on until the buffer is full.
    for (std::size_t got = 0; got < contents.size();) {
        const auto n = file->read(contents.data() + got, contents.size() - got);
        // Zero bytes before the end means the file is shorter than its reported size; without this
        // test the loop would never finish.
        if (!n || *n == 0) return failure("The weights file cannot be read");
        got += *n;
    }
    return parse(std::move(contents));
}

Result<SafetensorsFile> SafetensorsFile::parse(std::vector<std::byte> contents) {
    if (contents.size() < 8) return damaged("it is shorter than its header");
    std::uint64_t headerLength = 0;
    // The length is little-endian, so the loop starts at the highest byte. Bytes 10 01 00 … in hex
    // give 0x0110 = 272.
    for (int i = 7; i >= 0; --i)
        headerLength = headerLength << 8 | std::to_integer<std::uint64_t>(contents[static_cast<std::size_t>(i)]);
    // The size is known to be at least 8 here, so the subtraction cannot wrap, whereas adding 8 to
    // a huge header length could.
    if (headerLength > maximumHeader || headerLength > contents.size() - 8)
        return damaged("the header length is wrong");
    const std::string_view header(reinterpret_cast<const char*>(contents.data()) + 8,
                                  static_cast<std::size_t>(headerLength));
    const auto json = parseJson(header, maximumHeader);
    if (!json || !json->is_object()) return damaged("the header is not a JSON object");

    SafetensorsFile file;
    // The offsets in the header count from here, not from the start of the file.
    const std::size_t dataStart = 8 + static_cast<std::size_t>(headerLength);
    const std::uint64_t dataSize = contents.size() - dataStart;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    for (const auto& [name, entry] : json->items()) {
        if (name == "__metadata__") continue;
        if (!entry.is_object()) return damaged("tensor " + name + " is not described");
        const auto dtype = entry.find("dtype");
        const auto shape = entry.find("shape");
        const auto offsets = entry.find("data_offsets");
        if (dtype == entry.end() || !dtype->is_string() || shape == entry.end() || !shape->is_array() ||
            offsets == entry.end() || !offsets->is_array() || offsets->size() != 2)
            return damaged("tensor " + name + " is not described");
        const auto type = typeNamed(dtype->get<std::string>());
        if (!type) return damaged("tensor " + name + " has an unsupported type");
        WeightTensor tensor{*type, {}, {}};
        // Starts at 1 so that an empty shape describes one value. A shape of [2, 3] in F16 gives 6
        // values and must span exactly 12 bytes.
        std::uint64_t count = 1;
        for (const auto& d : *shape) {
            // Also turns away negative and fractional dimensions.
            if (!d.is_number_unsigned()) return damaged("tensor " + name + " has a bad shape");
            const auto v = d.get<std::uint64_t>();
            // Each dimension alone too: after a zero one the product no longer grows, but a shape still has
            // to fit its signed numbers.
            if (v > std::numeric_limits<std::uint32_t>::max() ||
                (v != 0 && count > (std::numeric_limits<std::uint32_t>::max() / v)))
                return damaged("tensor " + name + " is too large");
            count *= v;
            tensor.shape.push_back(static_cast<std::int64_t>(v));
        }
        if (!(*offsets)[0].is_number_unsigned() || !(*offsets)[1].is_number_unsigned())
            return damaged("tensor " + name + " has bad offsets");
        const auto begin = (*offsets)[0].get<std::uint64_t>(), end = (*offsets)[1].get<std::uint64_t>();
        // The order of the two offsets is settled first, so that end − begin in the next check
        // cannot wrap.
        if (begin > end || end > dataSize) return damaged("tensor " + name + " lies outside the file");
        if (end - begin != count * typeSize(*type)) return damaged("tensor " + name + " has the wrong size");
        tensor.bytes = {contents.data() + dataStart + begin, static_cast<std::size_t>(end - begin)};
        // Empty tensors occupy no bytes and are left out; one at 5 to 5 would otherwise seem to
        // overlap another at 0 to 10.
        if (end > begin) ranges.emplace_back(begin, end);
        file.tensors_.emplace(name, std::move(tensor));
    }
    // Once sorted by start, comparing neighbours is enough, because any overlap shows up between
    // some adjacent pair. Ranges 0–4 and 4–8 only touch and pass, and gaps are allowed.
    std::sort(ranges.begin(), ranges.end());
    for (std::size_t i = 1; i < ranges.size(); ++i)
        if (ranges[i].first < ranges[i - 1].second) return damaged("two tensors overlap");
    // The spans point into the buffer's heap block, which moving the vector keeps.
    file.contents_ = std::move(contents);
    return file;
}

// The pointer leads into this object's own table, so it must not be kept beyond it.
const WeightTensor* SafetensorsFile::find(std::string_view name) const {
    const auto found = tensors_.find(name);
    return found == tensors_.end() ? nullptr : &found->second;
}

// Lays the tensors end to end in the map's name order. Shapes are written as given, so each must
// multiply out to the number of values, or parse will refuse the file.
Result<void> writeSafetensors(const std::filesystem::path& path, const std::map<std::string, WeightToWrite>& tensors) {
    Json header = Json::object();
    std::string data;
    for (const auto& [name, tensor] : tensors) {
        const std::size_t begin = data.size();
        for (float v : tensor.values) {
            switch (tensor.type) {
                case WeightType::f16: {
                    const std::uint16_t h = floatToHalf(v);
                    data.append(reinterpret_cast<const char*>(&h), 2);
                    break;
                }
                case WeightType::f32:
                    data.append(reinterpret_cast<const char*>(&v), 4);
                    break;
                case WeightType::u8:
                    // The cast drops any fraction and is defined only for values that fit a byte,
                    // so callers must keep to 0 through 255.
                    data.push_back(static_cast<char>(static_cast<std::uint8_t>(v)));
                    break;
            }
        }
        // Begin and end count from the start of the data: six F16 values followed by four F32 give
        // 0–12 and 12–28.
        header[name] = {
            {"dtype", typeName(tensor.type)}, {"shape", tensor.shape}, {"data_offsets", {begin, data.size()}}};
    }
    // Spaces after the JSON are harmless to a parser and make the data start at a multiple of
    // eight: a 61-byte header gets three. The padding has to come before the length is written,
    // since the length includes it.
    std::string text = header.dump();
    while ((8 + text.size()) % 8 != 0) text.push_back(' ');
    std::string file(8, '\0');
    // Lowest byte first, the order parse expects.
    for (int i = 0; i < 8; ++i) file[static_cast<std::size_t>(i)] = static_cast<char>((text.size() >> (8 * i)) & 0xFF);
    file += text;
    file += data;
    return writeFileAtomically(path, file);
}

}  // namespace tekstush

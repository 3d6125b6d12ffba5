#pragma once
// The safetensors weights file: an 8-byte little-endian header length, a JSON header naming each tensor's
// dtype, shape and byte range, then the raw little-endian data. Every field is checked against the file.

#include "Core/Foundation/Error.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace tekstush {

enum class WeightType { f16, f32, u8 };

struct WeightTensor {
    WeightType type = WeightType::f32;
    std::vector<std::int64_t> shape;
    std::span<const std::byte> bytes;  // into the owning file

    std::int64_t count() const;
    // The elements as 32-bit floats (any type).
    std::vector<float> floats() const;
};

class SafetensorsFile {
public:
    // Reads and validates the whole file (at most `maximumBytes`).
    static Result<SafetensorsFile> read(const std::filesystem::path& path, std::uintmax_t maximumBytes = 4ull << 30);
    static Result<SafetensorsFile> parse(std::vector<std::byte> contents);

    const std::map<std::string, WeightTensor, std::less<>>& tensors() const { return tensors_; }
    const WeightTensor* find(std::string_view name) const;

private:
    std::vector<std::byte> contents_;
    std::map<std::string, WeightTensor, std::less<>> tensors_;
};

// For tests, benchmarks and converters: the tensors, as given, in a new file (0600).
struct WeightToWrite {
    WeightType type;
    std::vector<std::int64_t> shape;
    std::vector<float> values;  // converted to `type`
};
Result<void> writeSafetensors(const std::filesystem::path& path, const std::map<std::string, WeightToWrite>& tensors);

}  // namespace tekstush

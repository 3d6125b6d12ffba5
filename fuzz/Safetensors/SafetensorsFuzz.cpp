// A downloaded weights file is outside input: any bytes either fail to parse or give tensors whose shape,
// byte range and values agree with each other.

#include "Core/LanguageModel/Cpu/Safetensors.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace tekstush;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::byte> contents(size);
    if (size > 0) std::memcpy(contents.data(), data, size);
    const std::byte* const begin = contents.data();
    const std::byte* const end = begin + size;
    const auto file = SafetensorsFile::parse(std::move(contents));
    if (!file) return 0;
    for (const auto& [name, tensor] : file->tensors()) {
        for (const auto d : tensor.shape)
            if (d < 0) std::abort();
        const std::size_t bytesPerValue = tensor.type == WeightType::f16 ? 2 : tensor.type == WeightType::f32 ? 4 : 1;
        if (tensor.bytes.size() != static_cast<std::size_t>(tensor.count()) * bytesPerValue) std::abort();
        if (!tensor.bytes.empty() && (tensor.bytes.data() < begin || tensor.bytes.data() + tensor.bytes.size() > end))
            std::abort();
        if (tensor.floats().size() != static_cast<std::size_t>(tensor.count())) std::abort();
        if (file->find(name) != &tensor) std::abort();
    }
    return 0;
}

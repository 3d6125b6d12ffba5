#include "Core/Morphology/RussianMorphology.h"

#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"

#include <cstdlib>
#include <thread>

namespace tekstush {

RussianMorphology RussianMorphology::open(const std::filesystem::path& folder) {
    auto dictionary = MorfologikDictionary::open(folder, resourceName);
    if (!dictionary) {
        Log::suggestions.error("RussianMorphology.dict is unavailable: {}", MorfologikDictionary::describe(dictionary.error()));
        return RussianMorphology();
    }
    return RussianMorphology(std::move(*dictionary));
}

const RussianMorphology& RussianMorphology::bundled() {
    static const RussianMorphology instance = open(resourcesFolder());
    return instance;
}

void RussianMorphology::preload() {
    std::thread([] { bundled(); }).detach();
}

std::filesystem::path RussianMorphology::resourcesFolder() {
    if (const char* folder = std::getenv("TEKSTUSH_RESOURCES_DIR"); folder && *folder) return folder;
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const auto beside = executable.parent_path();
        for (const auto& candidate : {beside / "resources", beside / ".." / "share" / "tekstush" / "resources"})
            if (std::filesystem::is_directory(candidate, error)) return candidate;
    }
    return TEKSTUSH_SOURCE_RESOURCES_DIR;
}

std::vector<MorphReading> RussianMorphology::readings(std::u16string_view word) const {
    std::vector<MorphReading> result;
    if (!dictionary_) return result;
    for (auto& entry : dictionary_->lookup(lowercased(word))) {
        if (!entry.tag) continue;
        result.emplace_back(std::move(entry.lemma), *entry.tag);
    }
    return result;
}

}  // namespace tekstush

#include "Platform/Fake/FakeTextRecognizer.h"

namespace tekstush {

Result<std::vector<std::u16string>> FakeTextRecognizer::recognize(const std::filesystem::path& file) {
    std::lock_guard lock(mutex_);
    calls_.push_back(file);
    const auto found = results_.find(file.filename().string());
    if (found == results_.end()) return std::vector<std::u16string>{};
    return found->second;
}

void FakeTextRecognizer::setResult(const std::string& fileName, Result<std::vector<std::u16string>> result) {
    std::lock_guard lock(mutex_);
    results_.insert_or_assign(fileName, std::move(result));
}

std::vector<std::filesystem::path> FakeTextRecognizer::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

}  // namespace tekstush

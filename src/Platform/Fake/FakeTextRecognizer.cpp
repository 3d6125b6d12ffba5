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

Result<std::vector<std::u16string>> FakeTextRecognizer::recognizeImage(const PixelImage& image) {
    std::lock_guard lock(mutex_);
    imageCalls_.push_back(image);
    return imageResult_;
}

void FakeTextRecognizer::setImageResult(Result<std::vector<std::u16string>> result) {
    std::lock_guard lock(mutex_);
    imageResult_ = std::move(result);
}

std::vector<PixelImage> FakeTextRecognizer::imageCalls() const {
    std::lock_guard lock(mutex_);
    return imageCalls_;
}

std::vector<std::filesystem::path> FakeTextRecognizer::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

}  // namespace tekstush

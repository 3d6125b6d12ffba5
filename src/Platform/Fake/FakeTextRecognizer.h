#pragma once
// Recognises whatever the test assigns to a file, and counts the calls.

#include "Platform/TextRecognizer.h"

#include <map>
#include <mutex>

namespace tekstush {

class FakeTextRecognizer final : public TextRecognizer {
public:
    Result<std::vector<std::u16string>> recognize(const std::filesystem::path& file) override;
    // Every picture reads as `imageResult`.
    Result<std::vector<std::u16string>> recognizeImage(const PixelImage& image) override;

    // Keyed by file name (the last path component); a file without an entry holds no text.
    void setResult(const std::string& fileName, Result<std::vector<std::u16string>> result);
    std::vector<std::filesystem::path> calls() const;
    void setImageResult(Result<std::vector<std::u16string>> result);
    std::vector<PixelImage> imageCalls() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, Result<std::vector<std::u16string>>> results_;
    std::vector<std::filesystem::path> calls_;
    Result<std::vector<std::u16string>> imageResult_;
    std::vector<PixelImage> imageCalls_;
};

}  // namespace tekstush

#pragma once
// Recognises whatever the test assigns to a file, and counts the calls.

#include "Platform/TextRecognizer.h"

#include <map>
#include <mutex>

namespace tekstush {

class FakeTextRecognizer final : public TextRecognizer {
public:
    Result<std::vector<std::u16string>> recognize(const std::filesystem::path& file) override;

    // Keyed by file name (the last path component); a file without an entry holds no text.
    void setResult(const std::string& fileName, Result<std::vector<std::u16string>> result);
    std::vector<std::filesystem::path> calls() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, Result<std::vector<std::u16string>>> results_;
    std::vector<std::filesystem::path> calls_;
};

}  // namespace tekstush

#pragma once

#include "Platform/BarcodeReader.h"

#include <mutex>

namespace tekstush {

// Finds in every picture what the test sets, and counts the pictures.
class FakeBarcodeReader final : public BarcodeReader {
public:
    void setResult(Result<std::vector<std::u16string>> result) {
        std::lock_guard lock(mutex_);
        result_ = std::move(result);
    }
    int calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    Result<std::vector<std::u16string>> read(const PixelImage&) override {
        std::lock_guard lock(mutex_);
        ++calls_;
        return result_;
    }

private:
    mutable std::mutex mutex_;
    Result<std::vector<std::u16string>> result_;
    int calls_ = 0;
};

}  // namespace tekstush

#include "Platform/Fake/FakePasteboard.h"

#include "Core/Foundation/Text.h"

#include <algorithm>

namespace tekstush {

void FakePasteboard::setByOtherApplication(std::vector<PasteboardItem> items) {
    std::lock_guard lock(mutex_);
    items_ = std::move(items);
    ++changeCount_;
}

void FakePasteboard::setOwner(std::optional<std::int32_t> pid) {
    std::lock_guard lock(mutex_);
    owner_ = pid;
}

std::optional<std::int32_t> FakePasteboard::ownerProcessIdentifier() {
    std::lock_guard lock(mutex_);
    return owner_;
}

std::vector<PasteboardItem> FakePasteboard::items() const {
    std::lock_guard lock(mutex_);
    return items_;
}

int FakePasteboard::writeCount() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

int FakePasteboard::changeCountQueries() const {
    std::lock_guard lock(mutex_);
    return changeCountQueries_;
}

std::int64_t FakePasteboard::changeCount() {
    std::lock_guard lock(mutex_);
    ++changeCountQueries_;
    return changeCount_;
}

std::int64_t FakePasteboard::heardChangeCount() {
    std::lock_guard lock(mutex_);
    return changeCount_;
}

std::vector<std::string> FakePasteboard::types() {
    if (whileReading) whileReading("");
    std::lock_guard lock(mutex_);
    std::vector<std::string> result;
    for (const auto& item : items_)
        for (const auto& entry : item)
            if (std::find(result.begin(), result.end(), entry.type) == result.end()) result.push_back(entry.type);
    return result;
}

std::optional<std::string> FakePasteboard::data(const std::string& type) {
    if (whileReading) whileReading(type);
    std::lock_guard lock(mutex_);
    for (const auto& item : items_)
        for (const auto& entry : item)
            if (entry.type == type) return entry.data;
    return std::nullopt;
}

std::optional<std::u16string> FakePasteboard::string() {
    const auto text = data(PasteboardTypes::plainText);
    if (!text) return std::nullopt;
    return utf16(*text);
}

std::vector<std::string> FakePasteboard::fileURLs() {
    if (whileReading) whileReading(PasteboardTypes::fileURL);
    std::lock_guard lock(mutex_);
    std::vector<std::string> urls;
    for (const auto& item : items_)
        for (const auto& entry : item)
            if (entry.type == PasteboardTypes::fileURL && entry.data.starts_with("file://")) urls.push_back(entry.data);
    return urls;
}

std::int64_t FakePasteboard::write(const std::vector<PasteboardItem>& items) {
    std::lock_guard lock(mutex_);
    items_ = items;
    ++writes_;
    return ++changeCount_;
}

PasteboardSnapshot FakePasteboard::snapshot() {
    if (whileReading) whileReading("");
    std::lock_guard lock(mutex_);
    return {items_};
}

}  // namespace tekstush

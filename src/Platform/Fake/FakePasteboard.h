#pragma once

#include "Platform/Pasteboard.h"

#include <functional>
#include <mutex>

namespace tekstush {

// An in-memory pasteboard; `setByOtherApplication` stands for another application's copy.
class FakePasteboard final : public Pasteboard {
public:
    void setByOtherApplication(std::vector<PasteboardItem> items);
    void setOwner(std::optional<std::int32_t> pid);
    std::vector<PasteboardItem> items() const;
    int writeCount() const;
    // How often changeCount was asked, which on X costs a round trip to the display server.
    int changeCountQueries() const;
    // Called as each read of the contents begins, with the type asked for ("" for the type list):
    // stands for an owner that is slow or changes the contents meanwhile.
    std::function<void(const std::string& type)> whileReading;

    std::int64_t changeCount() override;
    std::int64_t heardChangeCount() override;
    std::vector<std::string> types() override;
    std::optional<std::string> data(const std::string& type) override;
    std::optional<std::u16string> string() override;
    std::vector<std::string> fileURLs() override;
    std::int64_t write(const std::vector<PasteboardItem>& items) override;
    PasteboardSnapshot snapshot() override;
    std::optional<std::int32_t> ownerProcessIdentifier() override;

private:
    mutable std::mutex mutex_;
    std::vector<PasteboardItem> items_;
    std::int64_t changeCount_ = 0;
    int writes_ = 0;
    int changeCountQueries_ = 0;
    std::optional<std::int32_t> owner_;
};

}  // namespace tekstush

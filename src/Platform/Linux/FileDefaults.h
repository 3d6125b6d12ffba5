#pragma once
// The preferences file: $XDG_CONFIG_HOME/Tekstush/preferences.json, one JSON object from key to
// value. Booleans, numbers, strings and arrays are written as JSON values; data as {"$data": base64};
// dictionaries as {"$dict": {...}}. Values are kept in memory and written through; the file is written
// atomically a moment after the last burst of changes, and at flush().

#include "Core/Foundation/Queue.h"
#include "Platform/Defaults.h"

#include <filesystem>
#include <memory>

namespace tekstush {

class FileDefaults final : public Defaults {
public:
    // Reads the file once. Writes are posted to `queue` `flushDelay` seconds after the first
    // unflushed change.
    FileDefaults(std::filesystem::path path, std::shared_ptr<TaskQueue> queue, double flushDelay = 1.0);
    ~FileDefaults() override;  // flushes what is pending
    FileDefaults(const FileDefaults&) = delete;
    FileDefaults& operator=(const FileDefaults&) = delete;

    static std::filesystem::path standardPath();

    std::optional<DefaultsValue> object(const std::string& key) const override;
    void set(const std::string& key, DefaultsValue value) override;
    std::vector<std::string> keys() const override;
    void flush() override;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace tekstush

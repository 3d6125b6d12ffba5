// The history file is outside input: any bytes load without harm. A file that loads is saved, and the saved
// file loads to the same history and saves to the same bytes; a file that is rejected is set aside byte for byte.
// The quick reading and the strict one agree on every file.

#include "Core/Clipboard/ClipboardHistory.h"
#include "Core/Foundation/Files.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>

using namespace tekstush;
namespace fs = std::filesystem;

namespace {

// A capturing sink would grow with every run.
class DiscardingLogSink final : public LogSink {
public:
    void write(std::string_view, LogLevel, std::string_view) override {}
};

const fs::path& folder() {
    static const fs::path made = [] {
        char pattern[] = "/tmp/tekstush-history-fuzz-XXXXXX";
        if (!::mkdtemp(pattern)) std::abort();
        setLogSink(std::make_shared<DiscardingLogSink>());
        return fs::path(pattern);
    }();
    return made;
}

struct Opened {
    std::shared_ptr<ClipboardHistory> history;
    std::shared_ptr<ManualQueue> files;
};

Opened open(const fs::path& path, const std::shared_ptr<FakeClock>& clock) {
    auto main = std::make_shared<ManualQueue>(clock.get());
    auto files = std::make_shared<ManualQueue>();
    auto history = ClipboardHistory::create({path, fs::path(folder() / "Images"), main, files, clock});
    files->runUntilIdle();
    return {history, files};
}

// What a reading gave, ids left out where repeated ones were replaced by random ones.
std::string outcome(LoadedHistory (*decode)(std::string_view, Date, const fs::path&), std::string_view data) {
    try {
        const LoadedHistory loaded = decode(data, Date{770000000}, folder() / "history.json");
        std::string out =
            fmt::format("{} {} {} {}|", loaded.renumbered, loaded.clamped, loaded.redetect, loaded.foreignKeys);
        for (const auto& stored : loaded.items) {
            const ClipboardItem& item = stored.item;
            out += fmt::format("{} {} {} {} {} {}|", loaded.renumbered ? "" : item.id.string(), utf8(item.text),
                               item.lastUsedAt.secondsSinceReferenceDate, item.copyCount, stored.foreignKeys,
                               item.title ? utf8(*item.title) : "-");
        }
        for (const auto& kept : loaded.unreadable) out += kept.json + "|";
        for (const auto& name : loaded.collections) out += utf8(name) + "|";
        for (const auto& [name, icon] : loaded.icons) out += utf8(name) + ":" + icon + "|";
        return out;
    } catch (const HistoryRejected&) {
        return "rejected";
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view data(reinterpret_cast<const char*>(bytes), size);
    if (outcome(decodeHistory, data) != outcome(decodeHistoryStrictly, data)) std::abort();
    for (const auto& entry : fs::directory_iterator(folder())) fs::remove_all(entry.path());
    const fs::path path = folder() / "history.json";
    if (!writeFileAtomically(path, data)) std::abort();
    auto clock = std::make_shared<FakeClock>(Date{770000000});

    auto first = open(path, clock);
    for (const auto& entry : fs::directory_iterator(folder()))
        if (entry.path().filename().string().starts_with("history.json.corrupt-")) {
            if (readFile(entry.path(), size + 1) != data || fs::exists(path)) std::abort();
            return 0;
        }
    first.history->saveNow();
    const auto saved = readFile(path, std::size_t{64} << 20);
    if (!saved) std::abort();

    auto second = open(path, clock);
    if (second.history->items.peek() != first.history->items.peek() ||
        second.history->collections.peek() != first.history->collections.peek() ||
        second.history->collectionIcons.peek() != first.history->collectionIcons.peek())
        std::abort();
    second.history->saveNow();
    if (readFile(path, std::size_t{64} << 20) != saved) std::abort();
    return 0;
}

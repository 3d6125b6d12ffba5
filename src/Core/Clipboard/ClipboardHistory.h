#pragma once
// The one clipboard history of the process: items most recently used first, named collections, the size
// limit and the retention period, saved to "history.json" one second after the last change, and at the latest
// five seconds after the first change not yet saved.
// Main queue only; a save takes a snapshot there and writes it on the file queue, where image files are
// deleted too.

#include "Core/Clipboard/ClipImageStore.h"
#include "Core/Clipboard/ClipboardItem.h"
#include "Core/Clipboard/HistoryDocument.h"
#include "Core/Foundation/Observation.h"
#include "Core/Foundation/Queue.h"
#include "Core/Foundation/Time.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tekstush {

// The result of recording a text, kept by the caller to take the copy back.
struct RecordedCopy {
    struct Previous {
        ClipboardItem item;
        std::size_t index = 0;
    };
    ClipboardItem item;                // as recorded
    std::optional<Previous> previous;  // the repeat as it was before, and where it was
};

class ClipboardHistory : public std::enable_shared_from_this<ClipboardHistory> {
public:
    struct Options {
        std::optional<std::filesystem::path> storagePath;     // nothing is read or written without one
        std::optional<std::filesystem::path> imageDirectory;  // by default "Images" beside the storage file
        std::shared_ptr<TaskQueue> mainQueue;                 // required: the debounced save runs there
        std::shared_ptr<TaskQueue> fileQueue;                 // required: the history file and image files
        std::shared_ptr<Clock> clock;                         // the system clock by default
        std::shared_ptr<const ImageCodec> imageCodec;         // without one no image can be imported
        std::shared_ptr<TaskQueue> recognitionQueue;          // text recognition; none recognises nothing
        // The file is read and decoded on the file queue, and the history is ready to record at once: what is
        // recorded meanwhile joins the loaded items as if recorded after them. Anything else asked of the
        // history first waits for the load.
        bool loadsInBackground = false;
    };

    // Reads the text of an image file: nothing when recognition failed, an empty text when it found none.
    // Called on the recognition queue.
    using Recognizer = std::function<std::optional<std::u16string>(const std::filesystem::path&)>;

    // Creates the history and loads its file, or starts loading it.
    static std::shared_ptr<ClipboardHistory> create(Options options);
    // Until a load in the background is over.
    bool isLoading() const { return loading_ != nullptr; }
    static std::filesystem::path defaultStoragePath();
    ~ClipboardHistory();

    static constexpr std::size_t maximumTextBytes = 1'048'576;
    static constexpr std::string_view defaultIcon = "folder";

    Observed<std::vector<ClipboardItem>> items;
    // Why changes do not reach the history file, and what to do, for the history window to say; none while
    // they do.
    Observed<std::optional<std::u16string>> saveProblem;
    Observed<std::vector<std::u16string>> collections;                // in creation order
    Observed<std::map<std::u16string, std::string>> collectionIcons;  // only symbols other than "folder"

    // Recognition of image texts may be scheduled: the clipboard controller switches it on when it starts.
    bool recognizesText = false;
    // Without one no image text is recognised.
    Recognizer textRecognizer;

    const std::optional<std::filesystem::path>& storagePath() const { return storagePath_; }
    const std::shared_ptr<ClipImageStore>& imageStore() const { return imageStore_; }
    const std::shared_ptr<TaskQueue>& fileQueue() const { return fileQueue_; }

    // Bounds of the items outside collections.
    std::int64_t limit() const { return limit_.get(); }
    void setLimit(std::int64_t limit);
    std::optional<double> retention() const { return retention_.get(); }
    void setRetention(std::optional<double> seconds);
    void pruneExpired();

    // Recording. A repeat of content an item holds updates that item and moves it to the front.
    std::optional<RecordedCopy> recordCopy(std::u16string_view text, ClipboardItem::Origin origin,
                                           const std::optional<ClipboardSource>& source);
    std::optional<ClipboardItem> recordImage(const ClipImage& image, ClipboardItem::Origin origin,
                                             const std::optional<ClipboardSource>& source);
    // Keeps the "file://" URLs of the list; nothing when none is left.
    std::optional<ClipboardItem> recordFiles(const std::vector<std::string>& urls, ClipboardItem::Origin origin,
                                             const std::optional<ClipboardSource>& source);

    // Reads image data on the file queue, stores it in the image folder and records it on the main queue,
    // then asks for its text. `readData` may run on any thread; nothing happens when it gives nothing.
    void importImage(ClipboardItem::Origin origin, const std::optional<ClipboardSource>& source,
                     std::function<std::optional<std::string>()> readData);
    // Schedules recognition for every image item still without recognised text, newest first.
    void recognizeMissingText();
    // The image bytes of all items; an image two items hold counts twice.
    std::int64_t imageBytes() const;

    void touch(const UUID& id);
    void markPasted(const std::vector<UUID>& ids);
    // Takes a recorded copy back while its item is still the newest one.
    bool undo(const RecordedCopy& copy);
    std::optional<ClipboardPayload> payload(const ClipboardItem& item) const;
    std::optional<ClipboardItem> item(const UUID& id) const;
    std::int64_t historyCount() const;

    // Also removes the unreadable items outside collections and every copy of a history file set aside.
    void clear();
    void deleteItems(const std::vector<UUID>& ids);

    // Collections and editing by hand. Collection names are found ignoring case and diacritics only when
    // adding or renaming; everywhere else they compare exactly.
    std::optional<ClipboardItem> createItem(std::u16string_view text, std::optional<std::u16string_view> title,
                                            std::optional<std::u16string_view> collection);
    void rename(const UUID& id, std::u16string_view title);
    bool updateText(const UUID& id, std::u16string_view text);
    std::optional<std::u16string> addCollection(std::u16string_view name, std::string_view icon);
    bool renameCollection(std::u16string_view oldName, std::u16string_view newName);
    void setIcon(std::string_view icon, std::u16string_view collection);
    void deleteCollection(std::u16string_view name);
    void setCollection(std::optional<std::u16string_view> name, const std::vector<UUID>& ids);
    // Earliest `collectedAt` first; stable.
    static std::vector<ClipboardItem> inCollectionOrder(std::vector<ClipboardItem> items);

    // Writes the file now, waiting for the file queue, and drops the pending save.
    void saveNow();

    static bool isStorable(std::u16string_view text);
    static std::vector<std::string> existingFiles(const std::vector<std::string>& fileURLs);

private:
    explicit ClipboardHistory(Options options);

    std::optional<std::size_t> indexOf(const UUID& id) const;
    std::optional<RecordedCopy> insert(const std::function<bool(const ClipboardItem&)>& matches,
                                       ClipboardItem::Origin origin, const std::optional<ClipboardSource>& source,
                                       const std::function<ClipboardItem(Date)>& makeNew, Date now,
                                       std::optional<UUID> id);
    std::optional<RecordedCopy> recordCopyAt(std::u16string_view text, ClipboardItem::Origin origin,
                                             const std::optional<ClipboardSource>& source, Date now,
                                             std::optional<UUID> id);
    std::optional<RecordedCopy> recordImageAt(const ClipImage& image, ClipboardItem::Origin origin,
                                              const std::optional<ClipboardSource>& source, Date now,
                                              std::optional<UUID> id);
    std::optional<RecordedCopy> recordFilesAt(const std::vector<std::string>& urls, ClipboardItem::Origin origin,
                                              const std::optional<ClipboardSource>& source, Date now,
                                              std::optional<UUID> id);
    ClipboardItem makeItem(Date now, ClipboardItem::Origin origin, const std::optional<ClipboardSource>& source) const;
    void trim();
    void removeWhere(const std::function<bool(const ClipboardItem&)>& test);
    void scheduleSave();
    HistorySnapshot snapshot();
    void save(bool waiting);
    // What reading the file found; made on the file queue when loading in the background.
    struct LoadResult {
        bool blocksSaving = false;
        std::string problem;  // why saving is blocked, in Russian
        bool missing = false;
        std::vector<std::pair<std::filesystem::path, std::int64_t>> setAside;
        std::optional<LoadedHistory> loaded;
    };
    static LoadResult read(const std::filesystem::path& path, const Clock& clock);
    void apply(LoadResult result);
    struct Loading;
    // Applies the load, first reading the file here when the file queue has not started to.
    void finishLoading();
    void adopt(LoadedHistory loaded);
    void redetectKinds();
    bool hasSetAsideFile() const;
    // The set-aside copies of the history file (all of them, or those set aside before `before`, in Unix
    // seconds) are removed on the file queue.
    void removeSetAsideFiles(std::optional<std::int64_t> before);
    std::size_t textKey(const ClipboardItem& item);

    // Image hashes the items hold, read by deletion jobs so that a file an item uses again is kept.
    struct LiveHashes {
        std::mutex mutex;
        std::unordered_set<std::string> hashes;
    };
    void refreshLiveHashes();

    void scheduleTextRecognition(const ClipImage& image);
    void applyRecognizedText(std::optional<std::u16string> text, const std::string& hash);

    Observed<std::int64_t> limit_{200};
    Observed<std::optional<double>> retention_;
    std::optional<std::filesystem::path> storagePath_;
    std::shared_ptr<ClipImageStore> imageStore_;
    std::shared_ptr<TaskQueue> mainQueue_;
    std::shared_ptr<TaskQueue> fileQueue_;
    std::shared_ptr<TaskQueue> recognitionQueue_;
    std::unordered_set<std::string> recognitionPending_;  // image hashes
    std::shared_ptr<Clock> clock_;
    std::optional<TaskID> saveTask_;      // a quiet second after the last change
    std::optional<TaskID> saveDeadline_;  // the longest a change waits for the file
    bool savingBlocked_ = false;
    // While loading in the background: the load, the records made meanwhile to apply again over the loaded
    // items, and whether recognition was asked for.
    std::shared_ptr<Loading> loading_;
    std::vector<std::function<void(ClipboardHistory&)>> recordedWhileLoading_;
    bool recognizeAfterLoading_ = false;
    std::shared_ptr<HistoryWriter> writer_;
    std::uint64_t saveSequence_ = 0;
    // Each text kept in its own file has a token, new with every text; the writer confirms the texts it has,
    // and a snapshot carries only the texts it has not.
    std::unordered_map<UUID, std::uint64_t> textTokens_;
    std::unordered_set<std::uint64_t> writtenTokens_;
    std::uint64_t nextToken_ = 0;
    // What a newer version wrote and this one keeps: members of items and of the document, whole items.
    std::unordered_map<UUID, std::string> foreignKeys_;
    std::string foreignDocumentKeys_;
    std::vector<UnreadableItem> unreadable_;
    std::vector<std::pair<std::filesystem::path, std::int64_t>> setAsideFiles_;  // with the Unix second of each
    std::shared_ptr<LiveHashes> liveHashes_ = std::make_shared<LiveHashes>();
    // Hash of the beginning of each text item's canonical form, by id, so that matching a copy neither
    // normalises nor reads every stored text.
    std::unordered_map<UUID, std::size_t> textKeys_;
};

}  // namespace tekstush

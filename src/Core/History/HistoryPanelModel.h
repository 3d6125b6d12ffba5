#pragma once
// The model of the history window: what it lists (scope, kind filter, search, date sections), the
// selection with its cursor and anchor, the item actions it hands to the clipboard controller, and its
// text entries (renaming, the item editor, the collection prompt). Observable field by field, as the
// window's views read it; it draws nothing. Main queue only.
//
// The list is kept, not computed at each read: it is rebuilt when the query, the scope, the kind filter,
// the history or the word-form index change. A search is computed in slices of a few milliseconds on the
// main queue, so keys typed meanwhile come through; a newer query drops the slices of an older one, and
// until a search finishes the list shows what the previous one found.

#include "Core/Clipboard/ClipboardHistory.h"
#include "Core/Clipboard/HistorySearch.h"
#include "Core/Clipboard/HistoryWordForms.h"
#include "Core/Clipboard/PasteTransform.h"
#include "Core/Foundation/Geometry.h"
#include "Core/Foundation/Observation.h"
#include "Core/Foundation/Queue.h"
#include "Core/History/HistoryList.h"
#include "Core/History/HistoryPanelActions.h"
#include "Core/HotKeys/Values/HotKey.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tekstush {

class FileOpener;
class Notifier;
class Screens;
class UrlOpener;

// The window's text fields that can hold keyboard focus; the window keeps the value, never the model.
enum class HistoryFocus { search, rename, prompt, editor };

// The item editor: an item's text and title, or a new item written by hand.
struct HistoryEditor {
    std::optional<UUID> item;                  // the item edited; none for a new item
    std::optional<std::u16string> collection;  // where a new item goes; none for the history

    static HistoryEditor editing(const UUID& id) { return {id, std::nullopt}; }
    static HistoryEditor newItem(std::optional<std::u16string> collection) {
        return {std::nullopt, std::move(collection)};
    }
    bool operator==(const HistoryEditor&) const = default;
};

// The collection bar: naming a new collection, or a new name and symbol for an existing one.
struct HistoryPrompt {
    std::optional<std::u16string> editedCollection;  // none: a new collection
    std::vector<UUID> itemIDs;                       // what a new collection receives, in this order

    static HistoryPrompt newCollection(std::vector<UUID> ids) { return {std::nullopt, std::move(ids)}; }
    static HistoryPrompt editCollection(std::u16string name) { return {std::move(name), {}}; }
    bool operator==(const HistoryPrompt&) const = default;
};

class HistoryPanelModel : public std::enable_shared_from_this<HistoryPanelModel> {
public:
    struct Dependencies {
        std::shared_ptr<ClipboardHistory> history;
        std::shared_ptr<const WordLemmatizer> lemmatizer;
        std::shared_ptr<TaskQueue> main;
        std::shared_ptr<TaskQueue> wordFormsQueue;  // where the items' word forms are indexed
        // Where a search has the long texts still in their files read; null: read where the search needs them.
        std::shared_ptr<TaskQueue> textQueue;
        std::shared_ptr<Clock> clock;      // the dates of the sections, the length of a search slice
        std::shared_ptr<Screens> screens;  // the pointer when the window is shown; may be null
        std::shared_ptr<UrlOpener> urls;
        std::shared_ptr<FileOpener> files;
        std::shared_ptr<Notifier> notifier;  // says what nothing opened once the window is gone; may be null
        std::function<void()> beep;
        std::u16string timeZone;     // of the date sections; the system's when empty
        double searchSlice = 0.006;  // seconds of searching before the keys typed meanwhile come through
    };

    static std::shared_ptr<HistoryPanelModel> create(Dependencies dependencies);
    ~HistoryPanelModel();
    HistoryPanelModel(const HistoryPanelModel&) = delete;
    HistoryPanelModel& operator=(const HistoryPanelModel&) = delete;

    ClipboardHistory& history() const { return *d_.history; }
    const std::u16string& timeZone() const { return d_.timeZone; }
    HistoryWordForms& wordForms() const { return *wordForms_; }

    // MARK: State, filters and sections

    // The search text, the scope and the kind filter; writing one that changes puts the cursor on the
    // first row of the new list.
    const std::u16string& query() const { return query_.get(); }
    void setQuery(std::u16string text);
    const HistoryFilter& filter() const { return filter_.get(); }
    void setFilter(HistoryFilter filter);
    const std::optional<ClipContentKind>& kindFilter() const { return kindFilter_.get(); }
    void setKindFilter(std::optional<ClipContentKind> kind);

    Observed<bool> showsQuickIndexes{false};  // the rows show their Ctrl+digit key caps
    Observed<bool> showsDetails{false};       // the preview shows the item's details
    Observed<bool> showsShortcuts{false};     // the preview shows the shortcut help
    Observed<std::vector<UUID>> selection;    // in selection order (ranges in list order)
    std::optional<UUID> anchor;               // the fixed end of a Shift range
    std::optional<Point> lastHoverLocation;   // screen coordinates
    Observed<std::optional<UUID>> renamingID;
    Observed<std::u16string> renameText;
    Observed<JoinSeparator> separator{JoinSeparator::newline};
    Observed<std::optional<HistoryPrompt>> prompt;
    Observed<std::u16string> promptText;
    Observed<std::string> promptIcon{"folder"};
    Observed<std::optional<HistoryEditor>> editor;
    Observed<std::u16string> editorText;
    Observed<std::u16string> editorTitle;
    Observed<std::int64_t> focusRequest{0};  // each rise asks the window to focus the search field
    std::optional<HistoryPanelActions> actions;

    // One list of acceptable forms per search term of the query, for this item.
    std::vector<HistorySearch::Term> searchTerms(const ClipboardItem& item);
    // What the item's row and preview highlight.
    std::vector<std::u16string> highlightTokens(const ClipboardItem& item);

    const std::vector<HistorySection>& sections() const { return sections_.get(); }
    // The ids of every section's items, section after section: what the cursor moves through.
    const std::vector<UUID>& visibleItems() const;
    bool isVisible(const UUID& id) const { return visiblePositions_->contains(id); }
    // Whether a search is still being computed; the list shows what the previous one found meanwhile.
    bool isSearching() const { return searching_.get(); }
    // The history's item, valid until the history changes.
    const ClipboardItem* item(const UUID& id) const;

    std::vector<HistoryFilter> availableFilters() const;
    std::vector<ClipContentKind> availableKinds() const;
    void cycleFilter(int step);
    bool clearSearchLayer();
    void prepareForPresentation();

    // MARK: Selection, cursor and item actions

    std::vector<ClipboardItem> selectedItems() const;
    // The moving end of the selection: where keyboard moves start from.
    std::optional<UUID> cursor() const;
    void hover(const UUID& id, Point mouseLocation);
    void click(const UUID& id, HotKeyModifiers modifiers);
    void select(const UUID& id, HotKeyModifiers modifiers);
    void moveCursor(int step, bool extend);
    void moveCursorToEdge(bool first, bool extend);
    void ensureValidSelection();
    void deleteItems(const std::vector<ClipboardItem>& items);
    bool canCombine(const std::vector<ClipboardItem>& items) const;
    std::u16string composeText(const std::vector<ClipboardItem>& items,
                               const std::optional<PasteTransform>& transform) const;
    std::optional<ClipboardPayload> payload(const std::vector<ClipboardItem>& items,
                                            const std::optional<PasteTransform>& transform) const;
    void paste(const std::vector<ClipboardItem>& items, const std::optional<PasteTransform>& transform);
    void copy(const std::vector<ClipboardItem>& items);
    void quickPaste(int index);
    void copyRecognizedText(const ClipboardItem& item);
    void pasteRecognizedText(const ClipboardItem& item);

    struct OpenAction {
        std::u16string title;
        std::string systemImage;
        bool operator==(const OpenAction&) const = default;
    };
    // The link of a link or e-mail item.
    static std::optional<std::string> url(const ClipboardItem& item);
    // The file an item stands for: an image's stored file, the first existing file, an existing path.
    static std::optional<std::filesystem::path> fileURL(const ClipboardItem& item, const ClipImageStore* images);
    std::optional<std::filesystem::path> fileURL(const ClipboardItem& item) const;
    std::optional<OpenAction> openAction(const ClipboardItem& item) const;
    void open(const ClipboardItem& item);
    void openFiles(const ClipboardItem& item);

    // MARK: Renaming, item editor and collection prompt

    bool isEditingText() const { return editor.get().has_value(); }
    void finishTextEntry();
    void beginRename(const ClipboardItem& item);
    void commitRename();
    static bool canEdit(const ClipboardItem& item);
    void beginEdit(const ClipboardItem& item);
    void beginNewItem();
    bool commitEditor();
    void beginNewCollection(const std::vector<ClipboardItem>& items);
    void commitPrompt();
    void moveToCollection(const std::optional<std::u16string>& name, const std::vector<ClipboardItem>& items);
    void deleteCollection(const std::u16string& name);

    static constexpr std::size_t maximumEditableCharacters = 100'000;

private:
    explicit HistoryPanelModel(Dependencies dependencies);

    void beepOnce() const;
    void openFailed(std::u16string_view body) const;
    void selectFirst();
    void selectOnly(const UUID& id);
    std::vector<UUID> range(const UUID& from, const UUID& to) const;
    void moveCursorTo(const UUID& id, bool extend);
    std::optional<UUID> neighbour(const std::vector<UUID>& removed) const;
    void moveCursorToNeighbour(const std::optional<UUID>& id);
    void changeKeepingCursorNearby(const std::vector<ClipboardItem>& items, const std::function<void()>& change);

    // The list: rebuilt now, as far as one slice goes, and finished in later slices.
    enum class AfterList { keepSelection, selectFirst, validate };
    void rebuild(AfterList after);
    void step(std::uint64_t build);
    // Whether the search must wait for the item's text, which a reader on the text queue is reading.
    bool awaitText(const ClipboardItem& item);
    void readTexts();
    void publish(std::vector<HistorySection> sections);
    // While a search runs: the list shown, less the items that left the history or the scope.
    void publishPruned();
    void watchHistory();
    void watchWordForms();
    void refreshIndex() const;
    const std::vector<std::optional<std::u16string>>& lemmas();
    std::shared_ptr<const HistoryDateBoundaries> dateBoundaries();

    Dependencies d_;
    std::unique_ptr<HistoryWordForms> wordForms_;
    Observed<std::u16string> query_;
    Observed<HistoryFilter> filter_;
    Observed<std::optional<ClipContentKind>> kindFilter_;
    Observed<std::vector<HistorySection>> sections_;
    Observed<bool> searching_{false};
    std::vector<UUID> visible_;
    std::shared_ptr<const IdPositions> visiblePositions_ = std::make_shared<IdPositions>();
    std::optional<UUID> movingEnd_;  // the end of a Shift range that keyboard moves carry on from
    std::pair<std::u16string, std::vector<std::optional<std::u16string>>> lemmaCache_;
    HistorySearch::TextIndex textIndex_;
    std::shared_ptr<const HistoryDateBoundaries> dates_;

    // The history's items by id, rebuilt after the history changed.
    mutable std::unordered_map<UUID, std::size_t> itemIndex_;
    mutable bool itemIndexStale_ = true;
    bool textIndexStale_ = true;

    std::unique_ptr<HistoryListBuild> build_;
    std::uint64_t buildNumber_ = 0;
    std::uint64_t awaitingBuild_ = 0;  // the build that waits for a text to be read, stepped once it is
    bool readingTexts_ = false;
    AfterList pendingAfter_ = AfterList::keepSelection;
    bool historyChanged_ = false;  // the list shown may hold items that changed
    bool historyRebuildPosted_ = false;
    std::uint64_t historyVersion_ = 0;
    // The kinds of the items, for the history of this version.
    mutable std::optional<std::pair<std::uint64_t, std::array<bool, 9>>> kindsPresent_;
    std::uint64_t buildHistoryVersion_ = 0;
    std::optional<std::uint64_t> preparedAt_;  // the history version the word forms last saw

    // The last search that ran to its end, for the next keystroke to narrow.
    struct Searched {
        std::vector<std::u16string> tokens;
        HistoryFilter filter;
        std::optional<ClipContentKind> kind;
        std::uint64_t historyVersion = 0;
        std::int64_t formsVersion = 0;
        std::shared_ptr<const IdPositions> listed;
    };
    std::optional<Searched> searched_;
    std::optional<Searched> running_;  // the search under way, once it is complete
    std::optional<HistoryListBuild::Inputs::Narrowing> narrowing(const std::vector<std::u16string>& tokens) const;
};

}  // namespace tekstush

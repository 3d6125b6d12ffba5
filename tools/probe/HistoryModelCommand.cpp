// tekstush-probe history-model [--file FILE] COMMAND...: drives the history window's model as the window
// would and prints the sections it shows. Without --file the history is a fixed sample of texts, code,
// links, an e-mail address, images, files and two collections; a file is read from a private copy.
//
// Commands, run in order: show (the window opens), search TEXT, filter all|COLLECTION, kind KIND|none,
// tab, shift-tab, escape, down|up [N], shift-down|shift-up [N], first|last, click ROW [ctrl|shift],
// hover ROW, rename ROW TITLE, edit ROW TEXT, new TEXT, collect NAME (the selection into a new
// collection), move-to COLLECTION|history, delete, paste, copy, open, quick N, print. ROW counts the
// visible rows from 1. The sections are printed at the end: ">" marks the cursor, "*" the selection.

#include "probe/Probe.h"

#include "Core/Clipboard/ClipboardHistory.h"
#include "Core/Foundation/Files.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Queue.h"
#include "Core/Foundation/Text.h"
#include "Core/History/HistoryFormatting.h"
#include "Core/History/HistoryPanelModel.h"
#include "Platform/Fake/FakeFileOpener.h"
#include "Platform/Fake/FakeUrlOpener.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace tekstush::probe {
namespace TEKSTUSH_PROBE_FILE {

namespace fs = std::filesystem;

// Feeds a list of commands to one HistoryPanelModel whose history, clock, queue and openers all
// belong to this run. The main, file and word-forms work shares a single ManualQueue, which run
// drains after each command, so the next command sees the rows the previous one left. Paste, copy
// and close print as they fire, while opened links, opened files and beeps are collected and
// printed after the last command, just before the sections. A bad command returns 2 at once, and
// that closing report is then not printed.
constexpr std::size_t maxFileBytes = 256u << 20;

// Owns the run's temporary folder and removes it on every return from run. It is declared there
// before the history and the model, so it is destroyed after their handles are released. The
// error_code overload keeps a failed removal from throwing out of the destructor.
struct TempFolder {
    fs::path path;
    ~TempFolder() {
        std::error_code ignored;
        if (!path.empty()) fs::remove_all(path, ignored);
    }
};

// Entries go in from oldest to newest, with the clock turned back for each one, because
// recordCopy, recordFiles and recordImage take no time argument.
void addSample(ClipboardHistory& history, FakeClock& clock) {
    const Date now = clock.now();
    // Counts back from the one captured now, not from the clock's current value, so the offsets
    // don't add up: 0.2 hours is 720 seconds before now, whatever was set earlier.
    const auto at = [&](double hoursAgo) { clock.setNow(now.adding(-hoursAgo * 3600)); };
    const auto text = [&](std::u16string_view value, double hoursAgo) {
        at(hoursAgo);
        history.recordCopy(value, ClipboardItem::Origin::systemCopy,
                           ClipboardSource{"org.gnome.TextEditor", u"Text Editor"});
    };
    text(u"Встреча по отчёту перенесена на четверг", 24 * 20);
    text(u"#3366ff", 24 * 4);
    text(u"~/Documents/plan.txt", 24 * 3);
    at(26);
    history.recordFiles({"file:///tmp/report.pdf", "file:///tmp/photo.jpg"}, ClipboardItem::Origin::systemCopy,
                        std::nullopt);
    at(25);
    // Only a descriptor is passed, without picture data; print needs no more than its pixel size
    // and shows "image 1280x720".
    history.recordImage(ClipImage{"0123456789abcdef0123456789abcdef", 1280, 720, 245'000, "PNG"},
                        ClipboardItem::Origin::systemCopy, std::nullopt);
    text(u"team@example.com", 5);
    text(u"https://example.com/reports/2025", 3);
    text(u"for (const auto& item : items) { total += item.size(); }", 2);
    text(u"Кошки спят на подоконнике", 1);
    text(u"отчёт готов, посмотри вечером", 0.2);
    at(0);
    // The last argument names the collection: two items share one name and the third has another,
    // which gives the sample its two collections.
    history.createItem(u"Договор поставки № 17", u"Договор", u"Работа");
    history.createItem(u"Счёт на оплату", std::nullopt, u"Работа");
    history.createItem(u"Список покупок: хлеб, молоко", std::nullopt, u"Дом");
    clock.setNow(now);
}

// Tests the payload's alternatives in turn. One that is neither text, image nor files falls
// through to the last line and is named without its content.
std::string describe(const ClipboardPayload& payload) {
    if (const auto* text = std::get_if<ClipboardPayload::Text>(&payload.value))
        return "text \"" + utf8(text->text) + "\"";
    if (const auto* image = std::get_if<ClipboardPayload::Image>(&payload.value)) return "image " + image->fileURL;
    if (const auto* files = std::get_if<ClipboardPayload::Files>(&payload.value)) {
        std::string out = "files";
        for (const auto& url : files->fileURLs) out += " " + url;
        return out;
    }
    return "formatted text";
}

// The limit counts UTF-16 units, not bytes or visible characters. A text of exactly 60 units is
// shown whole; one of 61 is cut to 60 and gets the ellipsis. Line breaks and tabs become spaces so
// that an item stays on one printed row.
std::string oneLine(std::u16string_view text, std::size_t limit = 60) {
    std::u16string out;
    for (const char16_t c : text.substr(0, limit)) out += (c == u'\n' || c == u'\t') ? u' ' : c;
    if (text.size() > limit) out += u"…";
    return utf8(out);
}

void print(HistoryPanelModel& model) {
    const auto& selected = model.selection.peek();
    const auto cursor = model.cursor();
    std::size_t row = 0;
    for (const auto& section : model.sections()) {
        std::printf("== %s (%s)\n", utf8(section.title).c_str(), utf8(section.id).c_str());
        for (const auto& id : section.items) {
            // Counted across sections and before the lookup, so an id without an item still uses
            // up its number and the rows after it keep their positions.
            ++row;
            const auto* item = model.item(id);
            if (!item) continue;
            const bool isSelected = std::find(selected.begin(), selected.end(), id) != selected.end();
            // The cursor wins over the selection: a row that is both shows ">" and not "*".
            const char mark = cursor == id ? '>' : (isSelected ? '*' : ' ');
            std::string label = item->isImage() ? "image " + std::to_string(item->image->pixelWidth) + "x" +
                                                      std::to_string(item->image->pixelHeight)
                                                : oneLine(item->text);
            if (item->title) label = "«" + utf8(*item->title) + "» " + label;
            std::printf("%c %2zu [%s] %s\n", mark, row, std::string(rawValue(item->kind)).c_str(), label.c_str());
        }
    }
    if (row == 0) std::printf("(nothing listed)\n");
    // The strings behind these c_str() calls are temporaries that live until the end of the full
    // expression, so the whole call must stay one statement.
    std::printf("-- %s; query \"%s\", scope %s%s\n",
                utf8(HistoryFormatting::entries(static_cast<std::int64_t>(row))).c_str(), utf8(model.query()).c_str(),
                utf8(model.filter().id()).c_str(),
                model.kindFilter() ? (", kind " + std::string(rawValue(*model.kindFilter()))).c_str() : "");
}

int run(const std::vector<std::string>& args) {
    std::vector<std::string> commands = args;
    std::optional<std::string> file;
    // The option is recognised only in first place and with a value after it; anywhere else
    // "--file" is read as a command and rejected as unknown.
    if (commands.size() >= 2 && commands[0] == "--file") {
        file = commands[1];
        commands.erase(commands.begin(), commands.begin() + 2);
    }
    // Installed before the history and the model exist, so that what they log goes to this sink
    // from the start.
    setLogSink(std::make_shared<CapturingLogSink>());
    // The real time is read once. History, queue and model share this clock and therefore agree on
    // what "now" is.
    auto clock = std::make_shared<FakeClock>(SystemClock().now());
    auto main = std::make_shared<ManualQueue>(clock.get());
    TempFolder folder;
    std::error_code error;
    // The random part gives each run its own folder. The error from finding the temporary
    // directory is checked together with the folder's creation below.
    folder.path = fs::temp_directory_path(error) / ("tekstush-history-model-" + UUID::random().string());
    if (error || !ensureFolder(folder.path)) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 2;
    }
    ClipboardHistory::Options options;
    options.imageDirectory = folder.path / "Images";
    // One queue serves both roles, so file work runs inside runUntilIdle too, in a repeatable
    // order.
    options.mainQueue = main;
    options.fileQueue = main;
    options.clock = clock;
    if (file) {
        const auto bytes = readFile(*file, maxFileBytes);
        // The history is pointed at this copy, so whatever it saves lands in the temporary folder
        // and not in FILE. A failed read and a failed copy give the same message.
        if (!bytes || !writeFileAtomically(folder.path / "history.json", *bytes)) {
            std::fprintf(stderr, "cannot read %s\n", file->c_str());
            return 2;
        }
        options.storagePath = folder.path / "history.json";
        options.imageDirectory.reset();
    }
    auto history = ClipboardHistory::create(options);
    if (!file) addSample(*history, *clock);
    // Finishes the work queued by the sample or the loaded file before the model is built on this
    // history.
    main->runUntilIdle();

    auto urls = std::make_shared<FakeUrlOpener>();
    auto opener = std::make_shared<FakeFileOpener>();
    // The beep callback captures this by reference, so it has to be declared before the model.
    int beeps = 0;
    auto model = HistoryPanelModel::create({
        .history = history,
        .lemmatizer = std::make_shared<MorphologyLemmatizer>(),
        .main = main,
        .wordFormsQueue = main,
        .clock = clock,
        .urls = urls,
        .files = opener,
        .beep = [&] { ++beeps; },
    });
    // These stand in for the window's real actions and only print. In particular, record adds
    // nothing to the history.
    model->actions = HistoryPanelActions{
        .paste = [](const ClipboardPayload& p, const auto&) { std::printf("paste: %s\n", describe(p).c_str()); },
        .copy = [](const ClipboardPayload& p, const auto&) { std::printf("copy: %s\n", describe(p).c_str()); },
        .record = [](std::u16string_view text, const auto&) { std::printf("record: %s\n", utf8(text).c_str()); },
        .openSettings = [] { std::printf("open settings\n"); },
        .close = [] { std::printf("close\n"); },
    };
    // The window counts as opened before the first command, so a "show" in the list is a
    // reopening.
    model->prepareForPresentation();
    main->runUntilIdle();

    // Four drains in a row with a fixed bound: work still left after one gets up to three more
    // chances.
    const auto settle = [&] {
        for (int i = 0; i < 4; ++i) main->runUntilIdle();
    };
    // Reads the visible list afresh, so ROW refers to the list as earlier commands left it. With
    // two visible rows, "2" gives index 1 and "3" gives nothing; text without a number parses as 0
    // and is refused too. The item is returned as a copy, which stays valid while the model
    // changes.
    const auto rowItem = [&](const std::string& text) -> std::optional<ClipboardItem> {
        const auto& visible = model->visibleItems();
        const long row = std::strtol(text.c_str(), nullptr, 10);
        if (row < 1 || static_cast<std::size_t>(row) > visible.size()) return std::nullopt;
        const auto* item = model->item(visible[static_cast<std::size_t>(row - 1)]);
        return item ? std::optional(*item) : std::nullopt;
    };
    // Takes the next word only if it starts with a digit, and moves the caller's index past it. In
    // "down 3 copy" the count is 3; in "down copy" it is 1 and "copy" remains the next command.
    const auto count = [&](std::size_t& i) {
        if (i + 1 < commands.size() && !commands[i + 1].empty() &&
            std::isdigit(static_cast<unsigned char>(commands[i + 1][0])))
            return static_cast<int>(std::strtol(commands[++i].c_str(), nullptr, 10));
        return 1;
    };
    const auto missing = [](const std::string& command) {
        std::fprintf(stderr, "%s needs an argument\n", command.c_str());
        return 2;
    };
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const std::string command = commands[i];
        // Advances the loop's own index, so the value is not run as a command afterwards. It is
        // taken as it stands: "search delete" searches for "delete".
        const auto argument = [&]() -> std::optional<std::string> {
            if (i + 1 >= commands.size()) return std::nullopt;
            return commands[++i];
        };
        std::optional<std::string> a;
        if (command == "show") {
            model->prepareForPresentation();
        } else if (command == "search") {
            if (!(a = argument())) return missing(command);
            model->setQuery(utf16(*a));
        } else if (command == "filter") {
            if (!(a = argument())) return missing(command);
            model->setFilter(*a == "all" ? HistoryFilter::all() : HistoryFilter::named(utf16(*a)));
        } else if (command == "kind") {
            if (!(a = argument())) return missing(command);
            model->setKindFilter(clipContentKind(*a));
        } else if (command == "tab" || command == "shift-tab") {
            model->cycleFilter(command == "tab" ? 1 : -1);
        } else if (command == "escape") {
            // False means there was no search layer left to clear, and only then is the hiding
            // reported.
            if (!model->clearSearchLayer()) std::printf("escape: the window would hide\n");
        } else if (command == "down" || command == "up" || command == "shift-down" || command == "shift-up") {
            const int n = count(i);
            // The suffix gives the direction and the prefix the shift flag: "shift-up 2" calls
            // moveCursor(-1, true) twice.
            const int step = command.ends_with("down") ? 1 : -1;
            for (int k = 0; k < n; ++k) model->moveCursor(step, command.starts_with("shift"));
        } else if (command == "first" || command == "last") {
            model->moveCursorToEdge(command == "first", false);
        } else if (command == "click" || command == "hover" || command == "rename" || command == "edit") {
            if (!(a = argument())) return missing(command);
            const auto item = rowItem(*a);
            if (!item) {
                std::fprintf(stderr, "no row %s\n", a->c_str());
                return 2;
            }
            if (command == "click") {
                HotKeyModifiers modifiers;
                // Only these two words are taken as modifiers. In "click 2 copy" the click is
                // plain and "copy" runs next.
                if (i + 1 < commands.size() && (commands[i + 1] == "ctrl" || commands[i + 1] == "shift"))
                    modifiers.rawValue = commands[++i] == "ctrl" ? HotKeyModifiers::ctrl : HotKeyModifiers::shift;
                model->click(item->id, modifiers);
            } else if (command == "hover") {
                // The x coordinate is the argument's index in the list, so two hovers in one run
                // never report the same pointer position.
                model->hover(item->id, {static_cast<double>(i), 0});
            } else {
                const auto value = argument();
                if (!value) return missing(command);
                if (command == "rename") {
                    // The commit takes no argument and works from the model's own field, so the
                    // text must be set between begin and commit. Edit, new and collect follow the
                    // same order.
                    model->beginRename(*item);
                    model->renameText.set(utf16(*value));
                    model->commitRename();
                } else {
                    model->beginEdit(*item);
                    model->editorText.set(utf16(*value));
                    model->commitEditor();
                }
            }
        } else if (command == "new") {
            if (!(a = argument())) return missing(command);
            model->beginNewItem();
            model->editorText.set(utf16(*a));
            model->commitEditor();
        } else if (command == "collect") {
            if (!(a = argument())) return missing(command);
            // The selection is handed over here, before the collection has its name.
            model->beginNewCollection(model->selectedItems());
            model->promptText.set(utf16(*a));
            model->commitPrompt();
        } else if (command == "move-to") {
            if (!(a = argument())) return missing(command);
            // "history" is a reserved word here: it passes no collection at all.
            model->moveToCollection(*a == "history" ? std::nullopt : std::optional(utf16(*a)), model->selectedItems());
        } else if (command == "delete") {
            model->deleteItems(model->selectedItems());
        } else if (command == "paste") {
            model->paste(model->selectedItems(), std::nullopt);
        } else if (command == "copy") {
            model->copy(model->selectedItems());
        } else if (command == "open") {
            const auto selected = model->selectedItems();
            // With several items selected only the last one is opened; with none the command does
            // nothing.
            if (!selected.empty()) model->open(selected.back());
        } else if (command == "quick") {
            // The command counts from 1 and the model from 0: "quick 3" passes 2, and a bare
            // "quick" passes 0.
            model->quickPaste(count(i) - 1);
        } else if (command == "print") {
            settle();
            print(*model);
        } else {
            std::fprintf(stderr, "unknown command %s\n", command.c_str());
            // Commands before the unknown one have already run, and what their actions printed
            // stays in the output.
            return 2;
        }
        settle();
    }
    settle();
    for (const auto& url : urls->opened) std::printf("open link: %s\n", url.c_str());
    for (const auto& path : opener->opened) std::printf("open file: %s\n", path.c_str());
    // One request can reveal several paths, hence the nested loop.
    for (const auto& paths : opener->revealed)
        for (const auto& path : paths) std::printf("show in file manager: %s\n", path.c_str());
    if (beeps) std::printf("beep ×%d\n", beeps);
    print(*model);
    return 0;
}

// Constructed during static initialization, so the command is registered before main runs.
const Registration registration{"history-model", "[--file FILE] COMMAND...",
                                "drive the history window's model and print the sections it shows", run};

}  // namespace TEKSTUSH_PROBE_FILE
}  // namespace tekstush::probe

// tekstush-probe search QUERY FILE: the items of a history file that match a query, with other word forms of
// the query's words, most recently used first: the date section, the id and the excerpt with the matches.
// The file is read from a private copy, so a file the history cannot read is never moved aside.

#include "probe/Probe.h"

#include "Core/Clipboard/ClipboardHistory.h"
#include "Core/Clipboard/HistorySearch.h"
#include "Core/Clipboard/HistoryWordForms.h"
#include "Core/Foundation/Files.h"
#include "Core/Foundation/Queue.h"
#include "Core/Foundation/Text.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace tekstush::probe {
namespace TEKSTUSH_PROBE_FILE {

namespace fs = std::filesystem;

// Runs a clipboard history search outside the app: the file's bytes are copied into a temporary
// folder, a ClipboardHistory is opened on the copy, and each item is tested against the query's
// terms. The history and the word forms share one ManualQueue, so work they post to it waits for
// runUntilIdle, and the word forms must be prepared and drained before the first term is asked
// for. Matches go to standard output and the count to standard error, so the output can be piped.
// The exit status is 0 with a match, 1 without one and 2 when the arguments, the file or the copy
// fail.
constexpr std::size_t maxFileBytes = 256u << 20;

int run(const std::vector<std::string>& args) {
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: tekstush-probe search QUERY FILE\n");
        return 2;
    }
    auto bytes = readFile(args[1], maxFileBytes);
    if (!bytes) {
        std::fprintf(stderr, "cannot read %s\n", args[1].c_str());
        return 2;
    }
    std::error_code error;
    fs::path folder = fs::temp_directory_path(error) / ("tekstush-search-" + UUID::random().string());
    // The error is tested first: when no temporary directory is found the path would be relative,
    // and ensureFolder is then not called.
    if (error || !ensureFolder(folder)) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 2;
    }
    // Made as soon as the folder exists, so every later return removes it, a failed copy included.
    // It is declared before the history, so it is destroyed after it and the folder outlasts its
    // user. The error_code overload keeps a failed removal from throwing out of the destructor.
    struct Cleanup {
        fs::path folder;
        ~Cleanup() {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    } cleanup{folder};
    if (!writeFileAtomically(folder / "history.json", *bytes)) {
        std::fprintf(stderr, "cannot copy the file\n");
        return 2;
    }
    auto mainQueue = std::make_shared<ManualQueue>();
    ClipboardHistory::Options options;
    options.storagePath = folder / "history.json";
    options.mainQueue = mainQueue;
    options.fileQueue = mainQueue;
    auto history = ClipboardHistory::create(options);
    // Read before the queue is first drained, so the list is what create() itself has put there.
    const auto items = history->items.peek();

    auto lemmatizer = std::make_shared<MorphologyLemmatizer>();
    HistoryWordForms wordForms(lemmatizer, mainQueue, mainQueue);
    wordForms.prepare(items);
    mainQueue->runUntilIdle();

    const auto tokens = HistorySearch::tokens(utf16(args[0]));
    std::vector<std::optional<std::u16string>> lemmas;
    // One entry for each token, in the same order: the loop below pairs tokens[k] with lemmas[k].
    for (const auto& token : tokens) lemmas.push_back(WordForms::lemma(*lemmatizer, token));
    const Date now = SystemClock().now();
    std::size_t found = 0;
    for (const auto& item : items) {
        std::vector<HistorySearch::Term> terms;
        for (std::size_t k = 0; k < tokens.size(); ++k) terms.push_back(wordForms.term(item, tokens[k], lemmas[k]));
        if (!HistorySearch::matches(item, terms)) continue;
        ++found;
        std::vector<std::u16string> highlight;
        // The terms are flattened into one list, as for highlighting it no longer matters which
        // query word a form came from.
        for (const auto& term : terms) highlight.insert(highlight.end(), term.begin(), term.end());
        bool recognized = HistorySearch::matchesRecognizedText(item, highlight);
        auto excerpt = HistorySearch::snippet(recognized ? *item.recognizedText : item.text.str(), highlight,
                                              recognized ? 120 : 200);
        // Matches in the excerpt between brackets, so the probe shows what a row would highlight.
        std::u16string shown;
        std::size_t at = 0;
        auto ranges = HistorySearch::matchRanges(excerpt, highlight);
        std::sort(ranges.begin(), ranges.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
        for (const auto& range : ranges) {
            // Overlapping ranges are bracketed once. With 0-4 and 2-6 over "abcdefgh" the first
            // moves at to 4, the second starts before it and is dropped, and the result is
            // "[abcd]efgh". A range that starts exactly at 4 is kept.
            if (range.start < at) continue;
            shown += excerpt.substr(at, range.start - at) + u"[" +
                     excerpt.substr(range.start, range.end - range.start) + u"]";
            at = range.end;
        }
        shown += excerpt.substr(at);
        std::printf("%s\t%s\t%s\n",
                    std::string(historyDateGroupNames.name(historyDateGroup(item.lastUsedAt, now))).c_str(),
                    item.id.string().c_str(), utf8(shown).c_str());
    }
    std::fprintf(stderr, "%zu of %zu items\n", found, items.size());
    return found ? 0 : 1;
}

const Registration registration{"search", "QUERY FILE", "items of a history file that match a query", run};

}  // namespace TEKSTUSH_PROBE_FILE
}  // namespace tekstush::probe

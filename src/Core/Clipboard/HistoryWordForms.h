#pragma once
// Word forms for history search: a query for "кошка" also finds "кошки" and "кошку". Lemmas come from a
// lemmatiser behind `WordLemmatizer`; the index of the items' forms is built off the main thread.

#include "Core/Clipboard/ClipboardItem.h"
#include "Core/Clipboard/HistorySearch.h"
#include "Core/Foundation/Observation.h"
#include "Core/Foundation/Queue.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tekstush {

enum class WordLanguage { russian, english };

class WordLemmatizer {
public:
    virtual ~WordLemmatizer() = default;
    // The dictionary form of one word in small letters, or nothing when the word is unknown.
    virtual std::optional<std::u16string> lemma(std::u16string_view word, WordLanguage language) const = 0;
};

// Russian lemmas from the morphology dictionary. English words have no lemmatiser here: each is its own
// lemma, so only its exact form is found.
class MorphologyLemmatizer final : public WordLemmatizer {
public:
    std::optional<std::u16string> lemma(std::u16string_view word, WordLanguage language) const override;
};

namespace WordForms {
// Russian unless the first 2,000 code points hold more ASCII letters than Cyrillic ones.
WordLanguage language(std::u16string_view text);
// The lemma of a query word of three or more letters (letters only), in small letters.
std::optional<std::u16string> lemma(const WordLemmatizer& lemmatizer, std::u16string_view word);
// Lemma → the forms of it in the first 20,000 characters of `text`, words of three or more characters, all in
// small letters.
std::map<std::u16string, std::set<std::u16string>> index(const WordLemmatizer& lemmatizer, std::u16string_view text);
// The tokens of a query and the lemma of each.
HistorySearch::Query query(const WordLemmatizer& lemmatizer, std::u16string_view text);
}  // namespace WordForms

// Which forms of which lemma each history item holds. Main thread only; indexing runs on a queue of its own
// and comes back as one batch per `prepare`, each growing `version` by one.
class HistoryWordForms {
public:
    HistoryWordForms(std::shared_ptr<const WordLemmatizer> lemmatizer, std::shared_ptr<TaskQueue> mainQueue,
                     std::shared_ptr<TaskQueue> workQueue);
    ~HistoryWordForms();
    HistoryWordForms(const HistoryWordForms&) = delete;
    HistoryWordForms& operator=(const HistoryWordForms&) = delete;

    Observed<std::int64_t> version{0};

    // Queues the items whose searchable text is new or changed; forgets items no longer listed. An item whose
    // version is the one indexed is not read again.
    void prepare(const std::vector<ClipboardItem>& items);
    // The forms of `lemma` in the item; empty before its batch is applied.
    std::set<std::u16string> forms(const ClipboardItem& item, const std::u16string& lemma) const;
    // The search term of a query token for an item: the token, then the item's other forms of its lemma.
    std::vector<std::u16string> term(const ClipboardItem& item, const std::u16string& token,
                                     const std::optional<std::u16string>& lemma) const;

    static std::u16string searchableText(const ClipboardItem& item);

    // The items holding forms of `lemma`, with those forms, in no order; nothing when no item does. Valid
    // until the next change of `version` or call of `prepare`.
    struct Holder {
        UUID id;
        const std::set<std::u16string>* forms;
        const std::vector<std::u16string>* folded;  // each of the forms folded for search, in the same order
        // The item version whose texts the forms were read from (0 when unknown), and whether every form
        // folds as the words it was taken from: then an item of that version holds each folded form.
        const std::uint64_t* version;
        bool verbatim;
    };
    const std::vector<Holder>* holders(const std::u16string& lemma) const;

private:
    struct Lemma {
        std::set<std::u16string> forms;
        std::vector<std::u16string> folded;
        std::size_t slot = 0;  // in the lemma's holders
    };
    struct Entry {
        std::size_t signature = 0;
        std::uint64_t version = 0;  // of the item indexed; 0 when it had none
        std::map<std::u16string, Lemma> forms;
        bool verbatim = false;       // see `Holder`
        std::uint64_t listedIn = 0;  // the last `prepare` whose items held it
    };
    struct State {
        std::unordered_map<UUID, Entry> entries;
        // Lemma → the items holding forms of it, and those forms: a query word's lemma is looked up once.
        std::unordered_map<std::u16string, std::vector<Holder>> holders;
        std::unordered_set<UUID> scheduled;
        std::uint64_t preparations = 0;
        // The ids and versions of the items the last `prepare` was given, all with versions: the same list
        // again needs nothing.
        std::vector<std::pair<UUID, std::uint64_t>> listed;

        void add(const UUID& id, std::size_t signature, std::uint64_t version, std::map<std::u16string, Lemma> forms,
                 bool verbatim);
        void remove(std::unordered_map<UUID, Entry>::iterator entry);
    };
    std::shared_ptr<const WordLemmatizer> lemmatizer_;
    std::shared_ptr<TaskQueue> mainQueue_;
    std::shared_ptr<TaskQueue> workQueue_;
    std::shared_ptr<State> state_;
};

}  // namespace tekstush

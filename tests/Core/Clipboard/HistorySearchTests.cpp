#include "Core/Clipboard/HistorySearch.h"

#include "Core/Clipboard/HistoryWordForms.h"
#include "Core/Foundation/Queue.h"
#include "Core/Foundation/Text.h"

#include <gtest/gtest.h>

#include <random>

namespace tekstush {
namespace {

using HistorySearch::Range;
using Tokens = std::vector<std::u16string>;

ClipboardItem plainItem(std::u16string text) {
    ClipboardItem item;
    item.text = std::move(text);
    return item;
}

ClipboardItem imageItem(std::int64_t width, std::int64_t height) {
    ClipboardItem item;
    ClipImage image;
    image.pixelWidth = width;
    image.pixelHeight = height;
    item.image = image;
    item.kind = ClipContentKind::image;
    return item;
}

TEST(HistorySearch, Tokens) {
    const struct {
        std::u16string query;
        Tokens tokens;
    } cases[] = {
        {u"  кот   пёс ", {u"кот", u"пёс"}},
        {u"«серый кот» дом", {u"серый кот", u"дом"}},
        {u"«a b", {u"a b"}},
        {u"«»", {}},
        {u"“a b“", {u"a b"}},
        {u"ab«cd ef»", {u"ab", u"cd ef"}},
        {u"\"  x\ny \"\tz", {u"x\ny", u"z"}},
        {u"it's 'a'", {u"it's", u"'a'"}},
        {u"", {}},
        {u" \n\t", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(HistorySearch::tokens(c.query), c.tokens) << utf8(c.query);
}

TEST(HistorySearch, ItemMatching) {
    auto elka = plainItem(u"Ёлка");
    EXPECT_TRUE(HistorySearch::matches(elka, {{u"елка"}}));
    EXPECT_TRUE(HistorySearch::matches(elka, {{u"ЁЛКА"}}));
    EXPECT_TRUE(HistorySearch::matches(elka, {}));
    EXPECT_FALSE(HistorySearch::matches(elka, {{}}));
    EXPECT_FALSE(HistorySearch::matches(elka, {{u"елка"}, {u"шар"}}));
    EXPECT_TRUE(HistorySearch::matches(elka, {{u"шар", u"ёлк"}}));
    EXPECT_TRUE(HistorySearch::matches(plainItem(u"Йогурт"), {{u"иогурт"}}));
    // A word copied from a page with soft hyphens in it is found as it reads.
    EXPECT_TRUE(HistorySearch::matches(plainItem(u"Сло\u00ADва\u00ADрик"), {{u"словарик"}}));

    auto picture = imageItem(800, 600);
    EXPECT_TRUE(HistorySearch::matches(picture, {{u"изображение"}}));
    EXPECT_TRUE(HistorySearch::matches(picture, {{u"800"}}));
    picture.title = u"Схема";
    EXPECT_TRUE(HistorySearch::matches(picture, {{u"схема"}}));
    EXPECT_FALSE(HistorySearch::matches(picture, {{u"Изображение"}}));

    auto mail = plainItem(u"Встреча в 10");
    mail.sourceAppName = u"Почта";
    EXPECT_TRUE(HistorySearch::matches(mail, {{u"почта"}, {u"встреча"}}));
    mail.recognizedText = u"скан";
    EXPECT_TRUE(HistorySearch::matches(mail, {{u"СКАН"}}));
    // A text item's summary is not searched.
    EXPECT_FALSE(HistorySearch::matches(plainItem(u"abc"), {{u"Изображение"}}));
}

// Long texts are ruled out through the index; it must never rule out one that holds the needle.
TEST(HistorySearch, IndexRulesOutOnlyTextsWithoutTheNeedle) {
    std::u16string filler;
    while (filler.size() < 2 * HistorySearch::TextIndex::minimumLength) filler += u"отчёт по проекту, meeting notes; ";
    auto item = plainItem(filler + u"Ёлочная ИГРУШКА\u0301 " + filler);
    item.id = UUID::random();
    HistorySearch::TextIndex index;
    struct Case {
        std::u16string needle;
        bool found;
    } cases[] = {
        {u"елочная игрушка", true}, {u"ИГРУШКА", true}, {u"отчет", true}, {u"ё", true},      {u"ъ", false},
        {u"зебра", false},          {u"жу", false},     {u"NOTES", true}, {u"нотес", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HistorySearch::matches(item, {{c.needle}}, index), c.found) << utf8(c.needle);
        EXPECT_EQ(HistorySearch::matches(item, {{c.needle}}), c.found) << utf8(c.needle);
        if (!c.found) {
            EXPECT_FALSE(index.mayContain(item, fold(c.needle))) << utf8(c.needle);
        }
    }
    EXPECT_EQ(index.size(), 1u);

    // An edit that changes the length is noticed; one that keeps it is told.
    std::u16string edited = item.text.str() + u" зебра";
    item.text = edited;
    EXPECT_TRUE(HistorySearch::matches(item, {{u"зебра"}}, index));
    edited.replace(edited.find(u"Ёлочная"), 7, u"Зеброид");
    item.text = edited;
    index.forget(item.id);
    EXPECT_TRUE(HistorySearch::matches(item, {{u"зеброид"}}, index));

    // Short texts are read each time and never kept.
    EXPECT_TRUE(HistorySearch::matches(plainItem(u"Ёлка"), {{u"елка"}}, index));
    EXPECT_EQ(index.size(), 1u);
    index.retain({});
    EXPECT_EQ(index.size(), 0u);
}

// What a long text was found to hold, read ahead or searched, is kept for the item's version: the next version
// is read afresh, and a needle is not taken for absent for its beginning's absence in another version.
TEST(HistorySearch, AnswersKeptForALongTextHoldForItsVersionOnly) {
    std::u16string filler;
    while (filler.size() < 2 * HistorySearch::TextIndex::minimumLength) filler += u"отчёт по проекту, meeting notes; ";
    auto item = plainItem(filler + u"кошка");
    item.id = UUID::random();
    item.version = nextClipboardItemVersion();
    HistorySearch::TextIndex index;
    struct Case {
        std::u16string needle;
        bool before, after;  // the text holds it before and after the edit
    } cases[] = {
        {u"соба", false, true}, {u"собак", false, true},   {u"кошка", true, false},
        {u"КОШ", true, false},  {u"кошкам", false, false}, {u"отчет", true, true},
    };
    for (const auto& c : cases) index.readAhead(item, c.needle);
    for (const auto& c : cases)
        EXPECT_EQ(HistorySearch::matches(item, {{c.needle}}, index), c.before) << utf8(c.needle);
    // The same length: only the version tells the edit.
    item.text = filler + u"собак";
    item.version = nextClipboardItemVersion();
    for (const auto& c : cases) EXPECT_EQ(HistorySearch::matches(item, {{c.needle}}, index), c.after) << utf8(c.needle);
    // Short texts and items of no version are not read ahead, and are still found.
    auto unversioned = plainItem(filler + u"зебра");
    unversioned.id = UUID::random();
    index.readAhead(unversioned, u"зебра");
    index.readAhead(plainItem(u"зебра"), u"зебра");
    EXPECT_TRUE(HistorySearch::matches(unversioned, {{u"зебра"}}, index));
}

// A long text is read a piece at a time (1,024 units, then 2,048, doubling up to 65,536), the search stopped
// after every piece and taken up again by the next call: a needle that begins in one piece and ends in the
// next is found, one never whole is not; a search left for another needle or another version of the text
// starts over instead of going on from where the other stopped.
TEST(HistorySearch, ASearchStoppedAfterEveryPieceFindsWhatOneReadingFinds) {
    const auto textWith = [](std::initializer_list<std::pair<std::size_t, std::u16string_view>> words) {
        std::u16string text(200'000, u'а');
        for (const auto& [at, word] : words) text.replace(at, word.size(), word);
        return text;
    };
    // Pieces end at 1,024, 3,072, 7,168, ... 64,512, 130,048.
    auto item = plainItem(textWith({{3'070, u"кошкаб"}, {64'510, u"Ёжик"}, {130'045, u"собака"}, {199'995, u"конец"}}));
    item.id = UUID::random();
    item.version = nextClipboardItemVersion();
    const std::function<bool()> always = [] { return true; };
    HistorySearch::TextIndex index;
    // The answer, and how many calls were stopped before it.
    const auto search = [&](const ClipboardItem& of, std::u16string_view needle) {
        int stopped = 0;
        for (;;) {
            if (const auto found = index.matches(of, {{std::u16string(needle)}}, always))
                return std::pair{*found, stopped};
            ++stopped;
        }
    };
    struct Case {
        std::u16string needle;
        bool found;
    } cases[] = {
        {u"кошкаб", true}, {u"ежик", true},    {u"собака", true},
        {u"конец", true},  {u"кошкаа", false},  // every run of three is in the text, the whole nowhere
        {u"ааа", true},
    };
    for (const auto& c : cases) {
        const auto [found, stopped] = search(item, c.needle);
        EXPECT_EQ(found, c.found) << utf8(c.needle);
        EXPECT_EQ(HistorySearch::matches(item, {{c.needle}}), c.found) << utf8(c.needle);
        if (c.needle != u"ааа") EXPECT_GE(stopped, 1) << utf8(c.needle);
        // Kept once known.
        EXPECT_EQ(index.matches(item, {{c.needle}}, always), c.found) << utf8(c.needle);
    }

    // Another needle searched meanwhile.
    auto other = item;
    other.text = textWith({{20'000, u"зебра"}, {150'000, u"жираф"}});
    other.version = nextClipboardItemVersion();
    for (int k = 0; k < 5; ++k) EXPECT_EQ(index.matches(other, {{u"жираф"}}, always), std::nullopt);
    EXPECT_EQ(search(other, u"зебра").first, true);
    EXPECT_EQ(search(other, u"жираф").first, true);

    // The next version holds the needle only where the stopped search had read already (every run of three of
    // it is in the older text, the whole not).
    auto edited = other;
    edited.text = textWith({{3'070, u"фааз"}});
    edited.version = nextClipboardItemVersion();
    for (int k = 0; k < 5; ++k) EXPECT_EQ(index.matches(other, {{u"фааз"}}, always), std::nullopt);
    EXPECT_EQ(search(edited, u"фааз").first, true);
}

// The runs of a long text are read 65,536 units at a time, the reading stopped after every piece and taken up
// again by the next call: a run across two pieces is kept, and a reading left for another version of the text
// starts over instead of going on with that version's pieces.
TEST(HistorySearch, RunsReadAPieceAtATimeRuleOutWhatOneReadingRulesOut) {
    const auto textWith = [](std::initializer_list<std::pair<std::size_t, std::u16string_view>> words) {
        std::u16string text(200'000, u'а');
        for (const auto& [at, word] : words) text.replace(at, word.size(), word);
        return text;
    };
    // Pieces end at 65,536, 131,072 and 196,608.
    auto item = plainItem(textWith({{65'534, u"Жук"}, {131'071, u"щит"}, {196'606, u"ёлка"}}));
    item.id = UUID::random();
    item.version = nextClipboardItemVersion();
    const std::function<bool()> always = [] { return true; };
    const auto readInPieces = [&](HistorySearch::TextIndex& index, const ClipboardItem& of) {
        int stopped = 0;
        while (!index.readRuns(of, always)) ++stopped;
        return stopped;
    };
    HistorySearch::TextIndex pieces, whole;
    EXPECT_EQ(readInPieces(pieces, item), 3);
    EXPECT_TRUE(pieces.readRuns(item, always));
    struct Case {
        std::u16string needle;
        bool found;
    } cases[] = {
        {u"жук", true}, {u"ажу", true},  {u"ащи", true},  {u"щит", true},  {u"аелка", true}, {u"у", true},
        {u"ук", true},  {u"жука", true}, {u"юла", false}, {u"кук", false}, {u"ы", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pieces.mayContain(item, fold(c.needle)), whole.mayContain(item, fold(c.needle))) << utf8(c.needle);
        if (c.found) EXPECT_TRUE(pieces.mayContain(item, fold(c.needle))) << utf8(c.needle);
        EXPECT_EQ(HistorySearch::matches(item, {{c.needle}}, pieces), c.found) << utf8(c.needle);
    }

    // A piece read of one version, then the next version read whole.
    HistorySearch::TextIndex edited;
    EXPECT_FALSE(edited.readRuns(item, always));
    auto next = item;
    next.text = textWith({{1'000, u"зубр"}});
    next.version = nextClipboardItemVersion();
    EXPECT_EQ(readInPieces(edited, next), 3);
    EXPECT_TRUE(edited.mayContain(next, fold(u"зубр")));
    EXPECT_FALSE(edited.mayContain(next, fold(u"щит")));
    // Short texts have no runs to read.
    EXPECT_TRUE(edited.readRuns(plainItem(u"кот"), always));
}

// `count` notes, every `longEvery`-th of them long enough for the long-text index, of cats and dogs.
std::vector<ClipboardItem> notesWithLongOnes(int count, int longEvery) {
    std::u16string filler;
    while (filler.size() < 2 * HistorySearch::TextIndex::minimumLength) filler += u"отчёт по проекту; ";
    std::vector<ClipboardItem> items;
    for (int i = 0; i < count; ++i) {
        auto item = plainItem((i % longEvery == 7 ? filler : u"") + u"заметка " + utf16(std::to_string(i)) +
                              (i % 3 ? u" кошка" : u" собака"));
        item.id = UUID::random();
        item.version = nextClipboardItemVersion();
        items.push_back(std::move(item));
    }
    return items;
}

// A long list is made ready for the whole-list search a part at a time: the search then finds what reading
// every item finds, and a part made for a list that changed since is made again, not gone on with.
TEST(HistorySearch, AListMadeReadyAPartAtATimeIsSearchedAsAWhole) {
    auto items = notesWithLongOnes(1000, 100);
    HistorySearch::TextIndex index;
    const std::function<bool()> always = [] { return true; };
    const auto compare = [&](const char* when) {
        for (const std::u16string word : {u"кошка", u"собака", u"заметка 10", u"отчет"}) {
            std::vector<std::size_t> plain;
            for (std::size_t i = 0; i < items.size(); ++i)
                if (HistorySearch::matches(items[i], {{word}})) plain.push_back(i);
            EXPECT_EQ(index.matching(items, {{word}, {std::nullopt}}, nullptr), plain) << when << ": " << utf8(word);
        }
    };
    EXPECT_FALSE(index.arrange(items, always));
    EXPECT_FALSE(index.isArranged(items));
    // An edit that keeps the list's length, then one item fewer.
    items[3].text = u"кошка";
    items[3].version = nextClipboardItemVersion();
    EXPECT_FALSE(index.arrange(items, always));
    EXPECT_FALSE(index.arrange(items, always));
    compare("after an edit");
    items[5].text = u"кошка и собака";
    items[5].version = nextClipboardItemVersion();
    EXPECT_FALSE(index.arrange(items, always));
    items.erase(items.begin() + 1);
    EXPECT_FALSE(index.arrange(items, always));
    int parts = 1;
    while (!index.arrange(items, always)) ++parts;
    EXPECT_GE(parts, 3);
    EXPECT_TRUE(index.isArranged(items));
    compare("after an edit and an item gone");
}

// A list of thousands is made ready in more parts still, its items' entries looked up a few thousand at a time:
// a list changed or an index pruned between two parts is made again, and searched as a whole.
TEST(HistorySearch, AListOfThousandsMadeReadyAPartAtATimeIsSearchedAsAWhole) {
    auto items = notesWithLongOnes(5000, 700);
    HistorySearch::TextIndex index;
    const std::function<bool()> always = [] { return true; };
    const auto made = [&] {
        int parts = 1;
        while (!index.arrange(items, always)) ++parts;
        return parts;
    };
    const auto compare = [&](const char* when) {
        for (const std::u16string word : {u"кошка", u"собака", u"заметка 4999", u"заметка 17 ", u"отчет"}) {
            std::vector<std::size_t> plain;
            for (std::size_t i = 0; i < items.size(); ++i)
                if (HistorySearch::matches(items[i], {{word}})) plain.push_back(i);
            EXPECT_EQ(index.matching(items, {{word}, {std::nullopt}}, nullptr), plain) << when << ": " << utf8(word);
        }
    };
    EXPECT_GE(made(), 3);
    compare("made whole");
    // Items gone from the front and one added there while the next list is being made.
    EXPECT_FALSE(index.arrange(std::vector<ClipboardItem>(items.begin() + 1, items.end()), always));
    items.erase(items.begin(), items.begin() + 3);
    auto added = plainItem(u"новая кошка");
    added.id = UUID::random();
    added.version = nextClipboardItemVersion();
    items.insert(items.begin(), added);
    EXPECT_FALSE(index.arrange(items, always));
    EXPECT_FALSE(index.arrange(items, always));
    EXPECT_GE(made(), 2);
    compare("after items gone and one added");
    // The index pruned while a list is being made.
    items.pop_back();
    EXPECT_FALSE(index.arrange(items, always));
    index.retain(std::vector<ClipboardItem>(items.begin(), items.begin() + 2500));
    EXPECT_EQ(index.size(), 2500u);
    EXPECT_GE(made(), 3);
    EXPECT_EQ(index.size(), items.size());
    compare("after the index was pruned");
}

// What the index keeps between searches must never change what is found: the indexed search of a list, item
// by item and all at once, finds what reading every item finds, as the list changes between searches.
TEST(HistorySearch, IndexedSearchFindsWhatReadingEveryItemFinds) {
    std::u16string filler;
    while (filler.size() < 3 * HistorySearch::TextIndex::minimumLength) filler += u"отчёт по проекту, meeting notes; ";
    std::vector<ClipboardItem> items;
    const auto add = [&](ClipboardItem item, bool versioned = true) {
        item.id = UUID::random();
        if (versioned) item.version = nextClipboardItemVersion();
        items.push_back(std::move(item));
    };
    add(plainItem(u"Кошка спит на ёлке"));
    add(plainItem(u"кошки и КОШКУ видели в четверг"));
    add(plainItem(u"Йогурт «в четверг» и встреча"));
    add(plainItem(filler + u"зеброид в самом конце"));  // past the first piece of a long text
    add(plainItem(u"зебр " + filler));
    add(plainItem(u"😀Кот и е\u0308лка"));
    add(plainItem(u"a\uFFFFb и \uFFFF"));
    add(plainItem(u"встречи без кошки"), false);  // made by no history
    auto picture = imageItem(800, 600);
    add(picture);
    picture.title = u"Схема проезда";
    add(picture);
    picture.title.reset();
    picture.recognizedText = u"Счёт № 5, кошка";
    add(picture);
    picture.recognizedText = filler + u"зеброид";
    add(picture);
    auto mail = plainItem(u"Встреча в пятницу");
    mail.sourceAppName = u"Почта";
    add(mail);

    auto queue = std::make_shared<ManualQueue>();
    const auto lemmatizer = std::make_shared<MorphologyLemmatizer>();
    HistoryWordForms wordForms(lemmatizer, queue, queue);
    HistorySearch::TextIndex index;
    const std::u16string queries[] = {
        u"",
        u"кошка",
        u"кошки спит",
        u"ЁЛКА",
        u"зеброид",
        u"зебр",
        u"\"в четверг\"",
        u"изображение",
        u"800",
        u"схема",
        u"счет кошка",
        u"почта",
        u"кот",
        u"a\uFFFFb",
        u"ab",
        u"отчет notes",
        u"зебра",
        u"й",
        u"и",
        u"встреча",
        u"встречи в",
        u"\uFFFF",
        u"«",
    };
    const auto compare = [&](const char* when, bool formsRead = true) {
        wordForms.prepare(items);
        if (formsRead) queue->runUntilIdle();
        for (const auto& text : queries) {
            const auto query = WordForms::query(*lemmatizer, text);
            std::vector<std::size_t> plain, itemByItem;
            for (std::size_t i = 0; i < items.size(); ++i) {
                std::vector<HistorySearch::Term> terms;
                for (std::size_t k = 0; k < query.tokens.size(); ++k)
                    terms.push_back(wordForms.term(items[i], query.tokens[k], query.lemmas[k]));
                if (HistorySearch::matches(items[i], terms)) plain.push_back(i);
                if (index.matches(items[i], terms)) itemByItem.push_back(i);
            }
            EXPECT_EQ(index.matching(items, query, &wordForms), plain) << when << ": " << utf8(text);
            EXPECT_EQ(itemByItem, plain) << when << ": " << utf8(text);
        }
    };
    compare("first search");
    compare("the same list again");
    // Other forms of a word count, in an item made by no history too.
    EXPECT_EQ(index.matching(items, WordForms::query(*lemmatizer, u"кошка"), &wordForms),
              (std::vector<std::size_t>{0, 1, 7, 10}));

    // An edit makes another version; items come in front, go, and move.
    items[0].text = u"Собака спит";
    items[0].version = nextClipboardItemVersion();
    std::u16string edited = items[3].text;
    edited.replace(edited.size() - 5, 5, u"ЗЕБРА");
    items[3].text = edited;
    items[3].version = nextClipboardItemVersion();
    items[7].text = u"кошка без версии";
    compare("after edits");
    // Edits the word forms have not read yet: the forms they knew of an item may be gone from its texts.
    items[1].text = u"в четверг никого";
    items[1].version = nextClipboardItemVersion();
    items[9].title = u"Кошки на схеме";
    items[9].version = nextClipboardItemVersion();
    items[10].recognizedText = u"Счёт № 6";
    items[10].version = nextClipboardItemVersion();
    compare("before the word forms read the edits", false);
    EXPECT_EQ(index.matching(items, WordForms::query(*lemmatizer, u"кошка"), &wordForms),
              (std::vector<std::size_t>{7}));
    compare("after the word forms read the edits");
    add(plainItem(u"новая кошка"));
    std::rotate(items.rbegin(), items.rbegin() + 1, items.rend());
    items.erase(items.begin() + 5);
    std::swap(items[2], items[8]);
    compare("after moves");
    index.retain({items.begin() + 3, items.end()});
    index.forget(items[4].id);
    compare("after the index let items go");
    items.clear();
    compare("with no items");
}

// Texts are searched several units at a time, and a word typed on is looked for where its beginning was:
// put the word at every offset of a block, beside near misses, and type it on and back.
TEST(HistorySearch, IndexedSearchFindsAWordAtEveryOffset) {
    std::vector<ClipboardItem> items;
    for (std::size_t at = 0; at < 18; ++at)
        for (const std::u16string_view word : {u"Ёжики", u"ежи-к", u"жик", u"ежик"}) {
            ClipboardItem item =
                plainItem(std::u16string(at, u'-') + std::u16string(word) + std::u16string(17 - at, u'+'));
            item.id = UUID::random();
            item.version = nextClipboardItemVersion();
            items.push_back(std::move(item));
        }
    HistorySearch::TextIndex index;
    for (const std::u16string_view text : {u"е", u"еж", u"ежи", u"ежик", u"ежики", u"ежик", u"ежи", u"жи", u"ки+",
                                           u"и-к", u"-ежик", u"+", u"ежики+++"}) {
        const HistorySearch::Query query{{std::u16string(text)}, {std::nullopt}};
        std::vector<std::size_t> plain;
        for (std::size_t i = 0; i < items.size(); ++i)
            if (HistorySearch::matches(items[i], {{std::u16string(text)}})) plain.push_back(i);
        EXPECT_EQ(index.matching(items, query, nullptr), plain) << utf8(text);
    }
    EXPECT_EQ(index.matching(items, {{u"ежики"}, {std::nullopt}}, nullptr).size(), 18u);
}

// A repetitive text agrees with a long query at start after start, only to differ near the query's end: the
// query is found wherever it stands (at the seams of the pieces a long text is read in, too), and nowhere else.
TEST(HistorySearch, FindsALongQueryInARepetitiveText) {
    const auto repeated = [](std::u16string_view unit, std::size_t times) {
        std::u16string text;
        for (std::size_t i = 0; i < times; ++i) text += unit;
        return text;
    };
    for (const std::size_t length : {std::size_t(6), std::size_t(202), std::size_t(2002)}) {
        // "абаб…ав": like the text everywhere but the unit before its last.
        const std::u16string query = repeated(u"аб", length / 2 - 1) + u"вб";
        const std::u16string typed = repeated(u"АБ", length / 2 - 1) + u"ВБ";
        for (const std::size_t at : {std::size_t(0), std::size_t(1), std::size_t(1023), std::size_t(5001),
                                     std::size_t(60'001), std::size_t(200'000), std::string::npos}) {
            std::u16string text = repeated(u"аб", 100'000);
            if (at != std::string::npos) text.insert(at, query);
            const std::string name = std::to_string(length) + " at " + std::to_string(at);
            const std::vector<Range> expected =
                at == std::string::npos ? std::vector<Range>{} : std::vector<Range>{{at, at + query.size()}};
            EXPECT_EQ(HistorySearch::matchRanges(text, {typed}), expected) << name;

            std::vector<ClipboardItem> items{plainItem(text), plainItem(text.substr(0, 3000)), plainItem(u"аб")};
            for (ClipboardItem& item : items) item.id = UUID::random(), item.version = nextClipboardItemVersion();
            items[1].title = text.substr(0, 3000);
            // The long text, and the short one with its title as far as they hold the query whole.
            std::vector<std::size_t> holders;
            if (at != std::string::npos) holders.push_back(0);
            if (at != std::string::npos && at + query.size() <= 3000) holders.push_back(1);
            HistorySearch::TextIndex index;
            EXPECT_EQ(index.matching(items, {{typed}, {std::nullopt}}, nullptr), holders) << name;
            EXPECT_EQ(HistorySearch::matches(items[0], {{typed}}), !expected.empty()) << name;
        }
    }
}

// A word typed on in a long text is looked for from where its beginning was first found: generated long texts
// hold the typed phrases' beginnings early and the phrases later, often across the seams of the pieces a long
// text is read in, and the queries are typed on, deleted back and edited in the middle while items come, go and
// are edited between keys. At every key the index, searched whole and read ahead in stopped slices, finds what
// reading every item afresh finds.
TEST(HistorySearch, AQueryTypedOnInLongTextsFindsWhatAFreshSearchFinds) {
    std::mt19937 random(23);
    const std::u16string phrases[] = {u"срочно оплата", u"Ёлка straße", u"кошка"};
    const std::u16string_view words[] = {u"срочно ", u"оплаты ", u"опт ",  u"ОПЛАТ ",    u"елочка ", u"STRASSE ",
                                         u"straß ",  u"ко ",     u"Кошк ", u"е\u0308ж ", u"\n",      u"meeting "};
    // Where the pieces a long text is read in end: 1,024 units, then 2,048 more, doubling up to 65,536.
    std::vector<std::size_t> seams{1'024};
    for (std::size_t piece = 2'048; seams.back() < 70'000; piece = std::min<std::size_t>(piece * 2, 65'536))
        seams.push_back(seams.back() + piece);
    const auto longText = [&] {
        const std::size_t length = HistorySearch::TextIndex::minimumLength + random() % 70'000;
        std::u16string text;
        while (text.size() < length) text += words[random() % std::size(words)];
        // Beginnings of the phrases, cased either way, anywhere; whole phrases across seams or anywhere.
        for (int k = random() % 12; k > 0; --k) {
            std::u16string part = phrases[random() % std::size(phrases)];
            part.resize(1 + random() % (part.size() - 1));
            if (random() % 2) part = uppercased(part);
            const std::size_t at = random() % (text.size() - part.size());
            text.replace(at, part.size(), part);
        }
        for (int k = random() % 3; k > 0; --k) {
            const auto& phrase = phrases[random() % std::size(phrases)];
            const std::size_t seam = seams[random() % seams.size()];
            const std::size_t at = random() % 4 == 0 ? random() % (text.size() - phrase.size())
                                                     : seam - 1 - random() % (phrase.size() - 1);
            if (at + phrase.size() <= text.size()) text.replace(at, phrase.size(), phrase);
        }
        return text;
    };
    std::vector<ClipboardItem> items;
    const auto add = [&] {
        auto item = plainItem(longText());
        item.id = UUID::random();
        item.version = nextClipboardItemVersion();
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(random() % (items.size() + 1)), std::move(item));
    };
    for (int i = 0; i < 12; ++i) add();
    add();
    items.back().text = u"срочно оплата";  // and short ones
    items.back().version = nextClipboardItemVersion();

    // The queries, key after key.
    std::vector<std::u16string> keys;
    std::u16string query;
    const auto type = [&](std::u16string_view text) {
        for (const char16_t c : text) keys.push_back(query += c);
    };
    const auto back = [&](std::size_t count) {
        for (; count > 0 && !query.empty(); --count) {
            query.pop_back();
            keys.push_back(query);
        }
    };
    type(u"срочно оплата");
    back(4);
    type(u"аты ");
    keys.push_back(query = u"");
    type(u"ёлка strasse");
    keys.push_back(query = u"ёлка STRASSE");
    keys.push_back(query = u"ёлка straße");
    keys.push_back(query = u"ёлка stra");
    keys.push_back(query = u"ёжка stra");
    back(6);
    keys.push_back(query = u"");
    type(u"кошка");
    keys.push_back(query = u"кошка срочно");
    type(u" оплата");

    HistorySearch::TextIndex whole, sliced;
    const std::function<bool()> always = [] { return true; };
    for (std::size_t key = 0; key < keys.size(); ++key) {
        // Between keys the history changes now and then: an item comes, one goes, one is edited.
        switch (key % 7) {
            case 2:
                add();
                break;
            case 4:
                items.erase(items.begin() + static_cast<std::ptrdiff_t>(random() % items.size()));
                break;
            case 6: {
                auto& item = items[random() % items.size()];
                std::u16string text = item.text;
                text.insert(random() % text.size(), u"срочно опл");
                item.text = text;
                item.version = nextClipboardItemVersion();
                break;
            }
        }
        std::vector<std::vector<std::u16string>> queries{{keys[key]}};
        if (HistorySearch::tokens(keys[key]) != queries[0]) queries.push_back(HistorySearch::tokens(keys[key]));
        for (const auto& tokens : queries) {
            const std::string name = utf8(keys[key]) + " (" + std::to_string(tokens.size()) + " tokens)";
            std::vector<HistorySearch::Term> terms;
            for (const auto& token : tokens) terms.push_back({token});
            std::vector<std::size_t> plain;
            for (std::size_t i = 0; i < items.size(); ++i)
                if (HistorySearch::matches(items[i], terms)) plain.push_back(i);
            const std::vector<std::optional<std::u16string>> lemmas(tokens.size());
            EXPECT_EQ(whole.matching(items, {tokens, lemmas}, nullptr), plain) << name;
            // Read ahead token by token, stopped after a piece or a few, then searched item by item in slices.
            std::vector<std::size_t> inSlices;
            for (std::size_t i = 0; i < items.size(); ++i) {
                for (const auto& token : tokens)
                    for (int k = random() % 3; k > 0 && !sliced.readAhead(items[i], token, always); --k) {
                    }
                std::optional<bool> found;
                while (!(found = sliced.matches(items[i], terms, always))) {
                }
                if (*found) inSlices.push_back(i);
            }
            EXPECT_EQ(inSlices, plain) << name;
        }
    }
}

TEST(HistorySearch, RecognizedText) {
    auto picture = imageItem(10, 10);
    EXPECT_FALSE(HistorySearch::matchesRecognizedText(picture, {u"a"}));
    picture.recognizedText = u"";
    EXPECT_FALSE(HistorySearch::matchesRecognizedText(picture, {u"a"}));
    picture.recognizedText = u"Счёт № 5";
    EXPECT_TRUE(HistorySearch::matchesRecognizedText(picture, {u"нет", u"счет"}));
    EXPECT_FALSE(HistorySearch::matchesRecognizedText(picture, {u"нет"}));
    EXPECT_FALSE(HistorySearch::matchesRecognizedText(picture, {}));
}

TEST(HistorySearch, MatchRanges) {
    EXPECT_EQ(HistorySearch::matchRanges(u"aaaa", {u"aa"}), (std::vector<Range>{{0, 2}, {2, 4}}));
    EXPECT_EQ(HistorySearch::matchRanges(u"ab", {u"ab", u"b"}), (std::vector<Range>{{0, 2}, {1, 2}}));
    EXPECT_EQ(HistorySearch::matchRanges(u"ab", {}), std::vector<Range>{});
    EXPECT_EQ(HistorySearch::matchRanges(u"", {u"a"}), std::vector<Range>{});
    EXPECT_EQ(HistorySearch::matchRanges(u"ab", {u""}), std::vector<Range>{});
    // A decomposed ё keeps its two units in the original.
    EXPECT_EQ(HistorySearch::matchRanges(u"е\u0308лка Ёлка", {u"елка"}), (std::vector<Range>{{0, 5}, {6, 10}}));
    EXPECT_EQ(HistorySearch::matchRanges(u"😀Кот кот", {u"КОТ"}), (std::vector<Range>{{2, 5}, {6, 9}}));
}

TEST(HistorySearch, Snippet) {
    auto text = [](std::size_t matchAt) {
        return std::u16string(matchAt, u'x') + u" цель " + std::u16string(500, u'y');
    };
    auto at50 = HistorySearch::snippet(text(49), {u"цель"}, 200);
    EXPECT_EQ(at50.substr(0, 3), u"xxx");
    auto at100 = HistorySearch::snippet(text(99), {u"цель"}, 200);
    EXPECT_EQ(utf8(at100.substr(0, 1)), "…");
    EXPECT_EQ(at100.substr(1, 31), std::u16string(29, u'x') + u" ц");  // from character 70
    EXPECT_EQ(at100.substr(at100.size() - 1), u"…");
    EXPECT_EQ(graphemeCount(at100), 202u);

    EXPECT_EQ(HistorySearch::snippet(u"один\nдва\r\n\nтри\tчетыре  пять\n", {}, 200), u"один два три четыре пять");
    std::u16string words;
    for (int i = 0; i < 100; ++i) words += u"слово   ";
    auto row = HistorySearch::snippet(words, {}, 90);
    EXPECT_EQ(graphemeCount(row), 91u);
    EXPECT_EQ(row.substr(0, 12), u"слово слово ");
    EXPECT_EQ(HistorySearch::snippet(u"", {u"a"}, 90), u"");
    // A match past the head is not looked for.
    auto far = std::u16string(25'000, u'a') + u" цель";
    EXPECT_EQ(HistorySearch::snippet(far, {u"цель"}, 10), std::u16string(10, u'a') + u"…");
}

TEST(HistoryDateGroup, CalendarDays) {
    const std::u16string zone = u"Europe/Berlin";
    // Wednesday 14 January 2026, 10:00 in Berlin.
    const Date now = Date::fromUnix(1768381200);
    const double hour = 3600;
    const struct {
        double offset;
        HistoryDateGroup group;
    } cases[] = {
        {-1 * hour, HistoryDateGroup::today},
        {14 * hour - 1, HistoryDateGroup::today},         // 23:59:59 tonight
        {-10 * hour - 60, HistoryDateGroup::yesterday},   // 23:59 on Tuesday
        {-34 * hour, HistoryDateGroup::yesterday},        // 00:00 on Tuesday
        {-(7 * 24 + 10) * hour, HistoryDateGroup::week},  // 00:00 the Wednesday before
        {-(7 * 24 + 10) * hour - 60, HistoryDateGroup::earlier},
        {30 * hour, HistoryDateGroup::week},  // tomorrow
    };
    for (const auto& c : cases)
        EXPECT_EQ(historyDateGroup(now.adding(c.offset), now, zone), c.group) << c.offset / hour;
    EXPECT_EQ(historyDateGroupNames.from("week"), HistoryDateGroup::week);
    EXPECT_EQ(historyDateGroupNames.from("Week"), std::nullopt);
}

}  // namespace
}  // namespace tekstush

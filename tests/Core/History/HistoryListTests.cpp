// What the history window lists: date sections, scope, kind filter and search, and a long search that
// goes in slices without holding up the keys typed meanwhile.

#include "HistoryFixture.h"

#include "Core/Clipboard/ClipImageStore.h"
#include "Core/Clipboard/HistoryDocument.h"
#include "Core/Foundation/Files.h"
#include "Core/Foundation/Text.h"

#include <random>

namespace tekstush {
namespace {

constexpr double hour = 3600;

class HistoryListTest : public HistoryModelTest {
protected:
    // Counts in `publications` every new list the model shows from now on.
    void watchPublications() {
        publications = 0;
        watchSections();
    }
    void watchSections() {
        withObservationTracking([this] { (void)model->sections(); },
                                [this] {
                                    ++publications;
                                    main->post([this] { watchSections(); });
                                });
    }
    int publications = 0;

    // What a model made now, with the same query, scope and kind filter, lists once its search is done.
    std::string shownFromScratch() {
        auto other = HistoryPanelModel::create({.history = history,
                                                .lemmatizer = std::make_shared<SmallLemmatizer>(),
                                                .main = main,
                                                .wordFormsQueue = work,
                                                .clock = clock,
                                                .timeZone = u"UTC"});
        other->setQuery(model->query());
        other->setFilter(model->filter());
        other->setKindFilter(model->kindFilter());
        settle();
        std::swap(model, other);
        auto listed = shown();
        std::swap(model, other);
        return listed;
    }

    void fill() {
        add(u"кошки гуляют во дворе", ClipContentKind::text, 0.1 * hour);
        add(u"int main() { return 0; }", ClipContentKind::code, 0.2 * hour);
        add(u"https://example.com/report", ClipContentKind::link, 0.3 * hour);
        add(u"team@example.com", ClipContentKind::email, 0.4 * hour);
        add(u"отчёт о встрече", ClipContentKind::text, day);
        addImage("0123456789abcdef0123456789abcdef", day + hour).recognizedText = u"Счёт на оплату";
        addFiles({u"/tmp/a.txt", u"/tmp/b.txt"}, 3 * day);
        add(u"#ff0000", ClipContentKind::color, 3 * day + hour);
        add(u"старая заметка", ClipContentKind::text, 20 * day);
        collections = {u"Работа", u"Дом"};
        auto& contract = add(u"договор поставки", ClipContentKind::text, 2 * hour);
        contract.collection = u"Работа";
        contract.collectedAt = noon.adding(-day);
        auto& bill = add(u"счёт за свет", ClipContentKind::text, 5 * day);
        bill.collection = u"Работа";
        bill.collectedAt = noon.adding(-2 * day);
        auto& undated = add(u"без даты", ClipContentKind::text, 6 * day);
        undated.collection = u"Работа";
    }
};

TEST_F(HistoryListTest, DateSectionsAreNonEmptyInFixedOrderAndLeaveCollectionsOut) {
    fill();
    commit();
    EXPECT_EQ(shown(),
              "today: кошки гуляют во дворе, int main() { return 0; }, https://example.com/report, team@example.com"
              " | yesterday: отчёт о встрече,  | week: /tmp/a.txt\n/tmp/b.txt, #ff0000 | earlier: старая заметка");
    EXPECT_EQ(model->sections()[0].title, u"Сегодня");
    EXPECT_EQ(model->sections()[3].title, u"Ранее");

    // Grouped by the last use: first copied long ago, used today.
    pending.clear();
    auto& reused = add(u"давно скопировано", ClipContentKind::text, 0);
    reused.firstCopiedAt = noon.adding(-30 * day);
    add(u"позавчера", ClipContentKind::text, 2 * day);
    store();
    EXPECT_EQ(shown(), "today: давно скопировано | week: позавчера");
    EXPECT_EQ(model->sections()[1].title, u"За неделю");
}

TEST_F(HistoryListTest, ScopeAndKindFilter) {
    fill();
    commit();
    struct Case {
        HistoryFilter filter;
        std::optional<ClipContentKind> kind;
        std::string shown;
    };
    const Case cases[] = {
        {HistoryFilter::all(), ClipContentKind::link, "today: https://example.com/report, team@example.com"},
        {HistoryFilter::all(), ClipContentKind::image, "yesterday: "},
        {HistoryFilter::all(), ClipContentKind::number, ""},
        // Oldest put in first; no date counts as the most distant past.
        {HistoryFilter::named(u"Работа"), std::nullopt, "collection:Работа: без даты, счёт за свет, договор поставки"},
        {HistoryFilter::named(u"Работа"), ClipContentKind::code, ""},
        {HistoryFilter::named(u"Дом"), std::nullopt, ""},
        {HistoryFilter::named(u"работа"), std::nullopt, ""},  // names compare exactly here
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utf8(c.filter.id()));
        model->setFilter(c.filter);
        model->setKindFilter(c.kind);
        EXPECT_EQ(shown(), c.shown);
    }
    model->setFilter(HistoryFilter::named(u"Работа"));
    model->setKindFilter(std::nullopt);
    EXPECT_EQ(model->sections().front().title, u"Работа");
}

TEST_F(HistoryListTest, SearchFindsWordFormsOnceTheItemsAreIndexed) {
    fill();
    commit();
    model->setQuery(u"кошка");
    // Before the index of forms comes back only the typed form is looked for.
    EXPECT_EQ(shown(), "");
    settle();
    EXPECT_EQ(shown(), "today: кошки гуляют во дворе");
    // The list was empty until the forms came: its first row is selected, so Return pastes it.
    EXPECT_EQ(selectedTexts(), std::vector<std::u16string>{u"кошки гуляют во дворе"});
    const auto& found = byText(u"кошки гуляют во дворе");
    EXPECT_EQ(model->searchTerms(found), (std::vector<HistorySearch::Term>{{u"кошка", u"кошки"}}));
    EXPECT_EQ(model->highlightTokens(found), (std::vector<std::u16string>{u"кошка", u"кошки"}));

    struct Case {
        std::u16string query;
        std::string shown;
    };
    const Case cases[] = {
        {u"ОТЧЕТ встрече", "yesterday: отчёт о встрече"},  // case, ё, another form
        {u"\"о встрече\"", "yesterday: отчёт о встрече"},  // a phrase
        {u"«встрече отчёт»", ""},                          // a phrase is kept whole
        {u"оплату", "yesterday: "},                        // the text recognised in an image
        {u"example", "today: https://example.com/report, team@example.com"},
        {u"поставки", ""},  // collections are out of the history's scope
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utf8(c.query));
        model->setQuery(c.query);
        settle();
        EXPECT_EQ(shown(), c.shown);
    }

    // Spaces hold no term: nothing is filtered and nothing highlighted.
    model->setQuery(u"   ");
    EXPECT_EQ(model->visibleItems().size(), 9u);
    EXPECT_TRUE(model->highlightTokens(found).empty());
}

TEST_F(HistoryListTest, ChangingWhatIsListedPutsTheCursorOnTheFirstRow) {
    fill();
    commit();
    model->prepareForPresentation();
    model->moveCursor(3, false);
    EXPECT_EQ(selectedTexts(), std::vector<std::u16string>{u"team@example.com"});
    model->setQuery(u"");  // the text it holds
    model->setFilter(HistoryFilter::all());
    model->setKindFilter(std::nullopt);
    EXPECT_EQ(selectedTexts(), std::vector<std::u16string>{u"team@example.com"});
    model->setQuery(u"о");
    settle();
    EXPECT_EQ(selectedTexts(), std::vector<std::u16string>{u"кошки гуляют во дворе"});
    model->setQuery(u"");
    model->moveCursor(1, false);
    model->setKindFilter(ClipContentKind::link);
    EXPECT_EQ(selectedTexts(), std::vector<std::u16string>{u"https://example.com/report"});
    model->setFilter(HistoryFilter::named(u"Дом"));
    EXPECT_TRUE(model->selection.peek().empty());
    EXPECT_FALSE(model->anchor);
}

// A search of a long history goes a slice at a time: the keys typed meanwhile come through, the list shows
// the previous result until the new one is complete, and the result of an older query is never shown.
TEST_F(HistoryListTest, LongSearchRunsInSlicesAndDropsStaleResults) {
    for (int i = 0; i < 60; ++i) add(u"заметка " + utf16(std::to_string(i)) + (i % 2 ? u" кошка" : u" собака"));
    commit();
    ticking->tick = 0.002;  // three items to a slice
    watchPublications();

    model->setQuery(u"кошка");
    EXPECT_TRUE(model->isSearching());
    EXPECT_EQ(model->visibleItems().size(), 60u);  // the previous list, whole
    model->setQuery(u"собака");                    // typed before the first search finished
    EXPECT_TRUE(model->isSearching());
    settle();
    EXPECT_FALSE(model->isSearching());
    EXPECT_EQ(model->visibleItems().size(), 30u);
    for (const auto& text : visibleTexts()) EXPECT_TRUE(text.ends_with(u"собака")) << utf8(text);
    EXPECT_EQ(publications, 1);
    EXPECT_EQ(selectedTexts(), std::vector<std::u16string>{u"заметка 0 собака"});
}

TEST_F(HistoryListTest, ItemsThatLeaveTheHistoryLeaveTheListAtOnceWhileASearchRuns) {
    for (int i = 0; i < 40; ++i) add(u"запись " + utf16(std::to_string(i)));
    commit();
    model->setQuery(u"запись");
    settle();
    ticking->tick = 0.002;
    model->setQuery(u"запис");
    ASSERT_TRUE(model->isSearching());
    model->deleteItems({byText(u"запись 0"), byText(u"запись 1")});
    EXPECT_EQ(model->visibleItems().size(), 38u);
    EXPECT_EQ(selectedTexts(), std::vector<std::u16string>{u"запись 2"});
    settle();
    EXPECT_EQ(model->visibleItems().size(), 38u);

    // A change made elsewhere: the list follows on the next turn.
    ticking->tick = 0;
    auto items = history->items.peek();
    items.erase(items.begin());
    history->items.set(items);
    settle();
    EXPECT_EQ(model->visibleItems().size(), 37u);
    EXPECT_EQ(selectedTexts(), std::vector<std::u16string>{u"запись 3"});
}

// Each keystroke searches only what the previous one found, yet lists what a search from scratch lists:
// also an item that holds another form of the word and not the letters typed before.
TEST_F(HistoryListTest, TypingNarrowsTheListAsASearchFromScratchWould) {
    add(u"пришли люди");
    add(u"человек пришёл");
    add(u"челнок");
    add(u"чай и кошки");
    add(u"отчёт о встрече");
    auto& titled = add(u"без слов");
    titled.title = u"Чек";
    commit();
    model->setQuery(u"люди человек");  // the forms of every item get indexed
    settle();
    model->setQuery(u"");
    for (const std::u16string query : {u"ч", u"че", u"чел", u"челов", u"человек", u"человек ", u"человек п",
                                       u"человек пр", u"ч", u"ча", u"чай к", u"о", u"о встрече", u"\"о в"}) {
        SCOPED_TRACE(utf8(query));
        model->setQuery(query);
        settle();
        EXPECT_EQ(shown(), shownFromScratch());
    }
    model->setQuery(u"человек");
    settle();
    EXPECT_EQ(shown(), "today: пришли люди, человек пришёл");
}

// A history long enough to be searched through the index as a whole: the same items as item by item (other
// forms of a word, words past the first piece of a long text, the kind filter and the scope), while the long
// texts are first read in slices that a newer query cuts short.
TEST_F(HistoryListTest, ALongHistoryIsSearchedAsAWholeWithTheSameResults) {
    const std::size_t count = HistoryListBuild::wholeListFrom + 200;
    std::u16string filler;
    for (int k = 0; k < 1000; ++k) filler += u"ёлка ";
    const std::u16string_view tails[] = {u"кошка", u"кошки", u"собака"};
    collections = {u"A"};
    for (std::size_t i = 0; i < count; ++i) {
        std::u16string text = u"заметка " + utf16(std::to_string(i)) + u" ";
        if (i % 100 == 50) text += filler;
        auto& item =
            add(text + std::u16string(tails[i % 3]), i % 5 == 0 ? ClipContentKind::code : ClipContentKind::text);
        if (i % 2) item.version = nextClipboardItemVersion();
        if (i % 11 == 0) {
            item.collection = u"A";
            item.collectedAt = noon;
        }
    }
    commit();
    model->setQuery(u"кошки собака");  // the forms of every item get indexed
    settle();
    model->setQuery(u"");
    settle();

    const auto expected = [&](std::u16string_view query, auto&& wanted) {
        std::vector<std::u16string> texts;
        for (std::size_t i = 0; i < count; ++i)
            if (wanted(i)) texts.push_back(pending[i].text);
        std::ranges::sort(texts);
        auto shownTexts = visibleTexts();
        std::ranges::sort(shownTexts);
        EXPECT_EQ(shownTexts.size(), texts.size()) << utf8(query);
        EXPECT_TRUE(shownTexts == texts) << utf8(query);
    };
    const auto inHistory = [](std::size_t i) { return i % 11 != 0; };
    struct Case {
        std::u16string query;
        std::function<bool(std::size_t)> wanted;
    };
    const Case cases[] = {
        {u"кошка", [&](std::size_t i) { return inHistory(i) && i % 3 != 2; }},
        {u"кошки", [&](std::size_t i) { return inHistory(i) && i % 3 != 2; }},
        {u"собак", [&](std::size_t i) { return inHistory(i) && i % 3 == 2; }},
        {u"ёлка собака", [&](std::size_t i) { return inHistory(i) && i % 100 == 50 && i % 3 == 2; }},
        {u"елка кошку", [&](std::size_t i) { return inHistory(i) && i % 100 == 50 && i % 3 != 2; }},
        {u"кошка собака", [](std::size_t) { return false; }},
        {u"заметка 12",
         [&](std::size_t i) { return inHistory(i) && std::to_string(i).find("12") != std::string::npos; }},
    };
    for (const auto& c : cases) {
        model->setQuery(c.query);
        settle();
        expected(c.query, c.wanted);
    }
    model->setQuery(u"кошка");
    model->setKindFilter(ClipContentKind::code);
    settle();
    expected(u"кошка, code", [&](std::size_t i) { return inHistory(i) && i % 3 != 2 && i % 5 == 0; });
    model->setKindFilter(std::nullopt);
    model->setFilter(HistoryFilter::named(u"A"));
    settle();
    expected(u"кошка, A", [](std::size_t i) { return i % 11 == 0 && i % 3 != 2; });

    // A fresh model reads the long texts anew: slices, and only the newest query's list is shown.
    model->setFilter(HistoryFilter::all());
    model->setQuery(u"");
    settle();
    makeModel();
    settle();
    ticking->tick = 0.002;
    watchPublications();
    model->setQuery(u"кошка");
    EXPECT_TRUE(model->isSearching());
    model->setQuery(u"собака");
    EXPECT_TRUE(model->isSearching());
    settle();
    EXPECT_FALSE(model->isSearching());
    EXPECT_EQ(publications, 1);
    expected(u"собака, sliced", [&](std::size_t i) { return inHistory(i) && i % 3 == 2; });
}

// However long the texts, a slice ends after the first piece of a long text it reads: a key typed meanwhile
// waits for one piece at most, both for a short history searched item by item and for a long one searched as
// a whole (the texts first read for their runs of three units, then for the query's words). Every slice here
// runs out at its first look at the clock; the words are at the end of each text, past two pieces. So does the
// next query's search, over a list the index has made ready and whose long texts it knows.
TEST_F(HistoryListTest, ASliceReadsAtMostOneLongText) {
    std::u16string filler;
    while (filler.size() < HistorySearch::TextIndex::minimumLength + 1000) filler += u"ёлка собака ";
    for (const std::size_t count : {std::size_t{40}, HistoryListBuild::wholeListFrom + 40}) {
        SCOPED_TRACE(count);
        pending.clear();
        for (std::size_t i = 0; i < count; ++i)
            add(u"заметка " + utf16(std::to_string(i)) + (i % 3 == 0 ? u" " + filler + u"кошка зебра" : u"")).version =
                nextClipboardItemVersion();
        const std::size_t longTexts = (count + 2) / 3;
        commit();
        ticking->tick = 1;
        model->setQuery(u"кошка");
        EXPECT_TRUE(model->isSearching());
        // Item by item, a slice per piece of each long text; as a whole, one more to read each text's runs.
        const std::size_t slices = 1 + main->runUntilIdle();
        EXPECT_GE(slices, count < HistoryListBuild::wholeListFrom ? 2 * longTexts : 3 * longTexts);
        EXPECT_FALSE(model->isSearching());
        EXPECT_EQ(model->visibleItems().size(), longTexts);
        model->setQuery(u"зебра");
        EXPECT_GE(1 + main->runUntilIdle(), 2 * longTexts);
        EXPECT_EQ(model->visibleItems().size(), longTexts);
        ticking->tick = 0;
    }
}

// Texts still in their files are read on the text queue, not on the main thread: the search waits for them
// without holding the main thread and then lists what a search that read them where it stood lists. The
// word forms take the files' beginnings off the main thread too.
TEST_F(HistoryListTest, TextsInFilesAreReadOffTheMainThreadWhileTheSearchWaits) {
    std::u16string filler;
    while (filler.size() < 3 * HistorySearch::TextIndex::minimumLength) filler += u"ёлка собака ";
    std::vector<std::size_t> inFiles;
    for (std::size_t i = 0; i < HistoryListBuild::wholeListFrom + 20; ++i) {
        std::u16string text = u"заметка " + utf16(std::to_string(i));
        // Every fourth long text holds the word only past its beginning, another only in its title.
        if (i % 100 == 7) text += u" " + filler + (i % 400 == 7 ? u"" : u" кошки");
        auto& item = add(text + (i % 10 == 3 ? u" кошка" : u""));
        item.version = nextClipboardItemVersion();
        if (i % 100 != 7) continue;
        if (i % 400 == 7) item.title = u"Кошка";
        const std::string bytes = utf8(text);
        const auto file = HistoryFormat::textFile(folder / "History.json", contentHash(bytes).value());
        std::filesystem::create_directories(file.parent_path());
        ASSERT_TRUE(writeFileAtomically(file, bytes));
        item.text = ItemText::inFile(file, text.substr(0, 100));
        inFiles.push_back(pending.size() - 1);
    }
    commit();
    auto texts = std::make_shared<ManualQueue>();
    auto reading = dependencies();
    reading.textQueue = texts;
    model = HistoryPanelModel::create(reading);
    settle();

    model->setQuery(u"кошка");
    main->runUntilIdle();
    work->runUntilIdle();
    main->runUntilIdle();
    EXPECT_TRUE(model->isSearching());
    for (const auto i : inFiles) EXPECT_FALSE(history->items.peek()[i].text.isRead()) << i;
    texts->runUntilIdle();
    settle();
    EXPECT_FALSE(model->isSearching());
    for (const auto i : inFiles) EXPECT_TRUE(history->items.peek()[i].text.isRead()) << i;
    const auto listed = shown();
    EXPECT_EQ(listed, shownFromScratch());
    for (const auto i : inFiles) EXPECT_TRUE(model->isVisible(history->items.peek()[i].id)) << i;
}

TEST(HistoryDateBoundaries, AgreeWithTheCalendarAroundEveryBoundary) {
    for (const std::u16string zone : {u"UTC", u"Europe/Moscow", u"America/New_York", u"Asia/Kolkata"}) {
        SCOPED_TRACE(utf8(zone));
        // Across the change to summer time in New York (2025-03-09).
        for (const Date now : {Date{759931200}, Date::fromUnix(1741564800.5), Date::fromUnix(1741478400 + 3600)}) {
            HistoryDateBoundaries dates(now, zone);
            for (double back = 0; back < 10 * 86400; back += 1799.5)
                EXPECT_EQ(dates.group(now.adding(-back)), historyDateGroup(now.adding(-back), now, zone)) << back;
            EXPECT_EQ(dates.group(now.adding(86400)), historyDateGroup(now.adding(86400), now, zone));
            EXPECT_TRUE(dates.holds(now.adding(60)));
            EXPECT_FALSE(dates.holds(now.adding(2 * 86400)));
        }
    }
}

}  // namespace
}  // namespace tekstush

namespace tekstush {
namespace {

// Keystrokes, filters and changes of the history in a random order, with searches cut into slices: once the
// queues are idle the list is always the one a model made from scratch would show, and the selection holds
// only listed items.
TEST_F(HistoryListTest, AnyOrderOfChangesEndsInTheListASearchFromScratchShows) {
    const std::u16string words[] = {u"кошка",   u"кошки", u"люди", u"человек", u"отчёт",  u"отчет",
                                    u"встрече", u"чай",   u"ёлка", u"report",  u"Report", u"о"};
    std::mt19937 random(5);
    const auto phrase = [&] {
        std::u16string text;
        for (int k = 0, n = 1 + static_cast<int>(random() % 4); k < n; ++k)
            text += (k ? u" " : u"") + words[random() % std::size(words)];
        return text;
    };
    collections = {u"A"};
    for (int i = 0; i < 40; ++i) {
        auto& item = add(phrase() + u" " + utf16(std::to_string(i)),
                         i % 5 == 0 ? ClipContentKind::code : ClipContentKind::text, (i % 4) * day);
        if (i % 7 == 0) {
            item.collection = u"A";
            item.collectedAt = noon.adding(i);
        }
    }
    commit();
    model->prepareForPresentation();
    std::u16string typed;
    for (int step = 0; step < 300; ++step) {
        ticking->tick = random() % 3 == 0 ? 0.002 : 0;
        switch (random() % 10) {
            case 0:
            case 1:
            case 2: {  // a letter more, or one less
                const auto word = words[random() % std::size(words)];
                if (random() % 4 == 0 && !typed.empty())
                    typed.pop_back();
                else
                    typed += random() % 5 == 0 ? std::u16string(u" ") : word.substr(0, 1 + random() % word.size());
                model->setQuery(typed);
                break;
            }
            case 3:
                typed.clear();
                model->setQuery(typed);
                break;
            case 4:
                model->setFilter(random() % 3 == 0 ? HistoryFilter::named(u"A") : HistoryFilter::all());
                break;
            case 5:
                model->setKindFilter(random() % 2 ? std::optional(ClipContentKind::code) : std::nullopt);
                break;
            case 6:
                if (!model->visibleItems().empty()) model->deleteItems(model->selectedItems());
                break;
            case 7:
                model->moveCursor(random() % 2 ? 1 : -3, random() % 2 == 0);
                break;
            case 8:
                if (!model->selectedItems().empty())
                    model->moveToCollection(random() % 2 ? std::optional<std::u16string>(u"A") : std::nullopt,
                                            model->selectedItems());
                break;
            case 9: {  // a copy made elsewhere
                clock->advance(60);
                history->recordCopy(phrase(), ClipboardItem::Origin::systemCopy, std::nullopt);
                break;
            }
        }
        if (random() % 3 == 0) continue;  // more changes before the queues run
        settle();
        ASSERT_FALSE(model->isSearching()) << step;
        ASSERT_EQ(shown(), shownFromScratch()) << "step " << step << " query " << utf8(model->query());
        for (const auto& id : model->selection.peek()) ASSERT_TRUE(model->isVisible(id)) << step;
        if (!model->visibleItems().empty()) {
            ASSERT_FALSE(model->selection.peek().empty()) << step;
        }
    }
}

}  // namespace
}  // namespace tekstush

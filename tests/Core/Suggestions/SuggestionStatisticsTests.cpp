/*
 * Checks the counters kept for each suggestion source: how they grow, how two records are added
 * together, and which JSON is accepted when they are read back. Sources are keyed by name, so a
 * record can hold a name that the program does not know.
 */
#include "Core/Foundation/Json.h"
#include "Core/Suggestions/SuggestionStatistics.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using Counts = SuggestionStatistics::Counts;

// Counts holds shown, accepted and typed, in that order. Accepting "ив" after "пр" adds 2 to
// typed, since just the inserted part counts, and it does not raise shown.
TEST(SuggestionStatistics, Recording) {
    SuggestionStatistics stats(Date{100});
    stats.recordShown(SuggestionSource::document);
    EXPECT_EQ(stats.sources.at("document"), (Counts{1, 0, 0}));

    stats.recordAccepted({u"пр", u"ив", SuggestionSource::dictionary});
    EXPECT_EQ(stats.sources.at("dictionary"), (Counts{0, 1, 2}));
    // A combining diaeresis makes no second character.
    stats.recordAccepted({u"", u"е\u0308", SuggestionSource::dictionary});
    EXPECT_EQ(stats.sources.at("dictionary"), (Counts{0, 2, 3}));
}

// The earlier start date wins and the numbers are added: "phrase" becomes 2+10, 1+3 and 5+20. A
// source found on one side alone is taken over as it is.
TEST(SuggestionStatistics, MergesWhatWasRecordedDuringTheLoad) {
    const double may10 = 800'000'000, march1 = 790'000'000;
    SuggestionStatistics self(Date{may10});
    self.typedByHand = 7;
    self.sources = {{"phrase", {2, 1, 5}}, {"document", {1, 0, 0}}};
    SuggestionStatistics other(Date{march1});
    other.typedByHand = 30;
    other.sources = {{"phrase", {10, 3, 20}}, {"learned", {4, 0, 0}}};

    const auto merged = self.merged(other);
    EXPECT_EQ(merged.since, Date{march1});
    EXPECT_EQ(merged.typedByHand, 37);
    EXPECT_EQ(merged.sources, (std::map<std::string, Counts>{
                                  {"phrase", {12, 4, 25}}, {"document", {1, 0, 0}}, {"learned", {4, 0, 0}}}));
    EXPECT_EQ(other.sources.size(), 2u);  // inputs unchanged
}

TEST(SuggestionStatistics, FileRecord) {
    SuggestionStatistics stats(Date{12.5});
    stats.typedByHand = 3;
    // The unknown name must survive the round trip, so that reading and saving a record does not
    // lose its counts.
    stats.sources = {{"system", {1, 2, 3}}, {"futureSource", {4, 5, 6}}};
    EXPECT_EQ(SuggestionStatistics::fromJson(stats.json()), stats);

    // All three top-level keys are required, and one incomplete source makes the whole record
    // unreadable instead of being skipped. Unknown extra keys are ignored.
    const struct {
        const char* json;
        bool readable;
    } cases[] = {
        {R"({"since": 1, "typedByHand": 2, "sources": {}})", true},
        {R"({"since": 1, "sources": {}})", false},
        {R"({"since": 1, "typedByHand": 2})", false},
        {R"({"since": "x", "typedByHand": 2, "sources": {}})", false},
        {R"({"since": 1, "typedByHand": 2, "sources": {"phrase": {"shown": 1, "accepted": 1}}})", false},
        {R"({"since": 1, "typedByHand": 2, "sources": {"phrase": {"shown": 1, "accepted": 1, "typed": 1}}, "x": 0})",
         true},
        {R"([])", false},
    };
    for (const auto& c : cases) {
        const auto read = SuggestionStatistics::fromJson(Json::parse(c.json));
        EXPECT_EQ(read.has_value(), c.readable) << c.json;
    }
    EXPECT_TRUE(SuggestionStatistics::fromJson(Json::parse(cases[0].json))->sources.empty());
}

}  // namespace
}  // namespace tekstush

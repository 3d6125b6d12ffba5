/*
 * Checks when text keyed in on the wrong layout is turned into the other one. Words are written as
 * they appear on the source layout, keysFor() turns them into keys, and the corrector weighs both
 * readings by a speller, a list of frequent words, trigram models and the ignored words. The
 * extension tests start from such a correction and let a scoring function decide how many earlier
 * words join it. Selected text is converted without keys, from its letters alone. The last tests
 * cover how the list of frequent words is read and searched.
 */
#include "Core/LayoutSwitch/LayoutCorrector.h"

#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"
#include "Core/Keyboard/LayoutSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace tekstush {
namespace {

using testing::keysFor;
using testing::russianLayout;
using testing::usLayout;

struct FakeSpelling {
    std::set<std::u16string> english, russian;
    SpellingCheck check() const {
        // Captures this, so the function must not outlive the object. The sets are read at each
        // call, so words inserted later count.
        return [this](const std::u16string& word, LayoutLanguage language) {
            const auto& words = language == LayoutLanguage::english ? english : russian;
            // An entry with a capital is matched only exactly: "Hello" is known but "hello" is
            // not, while "Привет" is found through "привет".
            return words.contains(word) || words.contains(lowercased(word));  // like a speller
        };
    }
};

// The word sources are plain members that correct() reads at each call, so a test can alter one
// between two checks. "ntcn" is listed as English on purpose: it is known to the speller but
// missing from the frequent words, which sets the two sources against each other.
class LayoutCorrectorTest : public ::testing::Test {
protected:
    FakeSpelling spelling{{u"the", u"cat", u"dog", u"house", u"ntcn", u"Hello"},
                          {u"привет", u"тест", u"кот", u"мир", u"мама", u"работа", u"ёж"}};
    FrequentWords frequent = FrequentWords::parse(u"the\ncat\ndog\nкот\nмир\nмама\nтест\nеж\n");
    LayoutTrigramModels models = LayoutTrigramModel::loadFile(TEKSTUSH_RESOURCES_DIR "/LayoutModel.json");
    std::unordered_set<std::u16string> ignored;

    // The correction of `typed` keyed in on the layout `from`, into the other layout.
    std::optional<LayoutConversion> correct(std::u16string_view typed, const KeyboardLayoutMap& from,
                                            std::optional<std::u16string_view> previous = std::nullopt,
                                            bool space = false) {
        // Compares addresses, not contents, so `from` has to be the very object usLayout()
        // returns; a copy would be taken for the Russian layout.
        const KeyboardLayoutMap& to = &from == &usLayout() ? russianLayout() : usLayout();
        // Held in a named variable because the call below takes a pointer to it, which must stay
        // valid until the call returns.
        const auto previousKeys = previous ? std::optional(keysFor(*previous, from)) : std::nullopt;
        return LayoutCorrector::correction(keysFor(typed, from), previousKeys ? &*previousKeys : nullptr, space, from,
                                           to, ignored, spelling.check(), models, frequent);
    }
    std::optional<std::u16string> fixed(std::u16string_view typed, const KeyboardLayoutMap& from,
                                        std::optional<std::u16string_view> previous = std::nullopt) {
        const auto c = correct(typed, from, previous);
        // When the previous word joins the correction, the text returned contains it too.
        return c ? std::optional(c->replacementText()) : std::nullopt;
    }
};

TEST_F(LayoutCorrectorTest, KnownLongWordsAreConverted) {
    // The last argument says a space was typed after the word; it becomes a final stroke of both
    // the original and the replacement.
    const auto c = correct(u"ghbdtn", usLayout(), std::nullopt, true);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->originalText(), u"ghbdtn ");
    EXPECT_EQ(c->replacementText(), u"привет ");
    EXPECT_EQ(c->original.back(), LayoutCorrector::spaceStroke);
    EXPECT_EQ(c->replacement.back(), LayoutCorrector::spaceStroke);
    EXPECT_EQ(c->sourceID, "us");
    EXPECT_EQ(c->targetSourceID, "ru");
    // The first stroke is the key that types "g" on the US layout, without shift, now carrying the
    // Russian letter.
    EXPECT_EQ(c->replacement.front(), (KeyStroke{5, false, u"п"}));
    // Shift is part of each stroke, so capitals survive the conversion with no separate handling.
    EXPECT_EQ(fixed(u"Ghbdtn", usLayout()), u"Привет");
    EXPECT_EQ(fixed(u"GHBDTN", usLayout()), u"ПРИВЕТ");
    EXPECT_EQ(fixed(u"руддщ", russianLayout()), u"hello");  // unknown, but the trigrams are clear
}

TEST_F(LayoutCorrectorTest, RealWordsOfTheTypedLanguageStay) {
    EXPECT_EQ(fixed(u"the", usLayout()), std::nullopt);  // "еру" is no word anyway
    EXPECT_EQ(fixed(u"house", usLayout()), std::nullopt);
    spelling.russian.insert(u"дщм");
    EXPECT_EQ(fixed(u"lov", usLayout()), std::nullopt);  // "lov" is unknown in English, "дщм" is not frequent
    // Known to the speller but not frequent: a 4-letter string does not count as English.
    EXPECT_EQ(fixed(u"ntcn", usLayout()), u"тест");
    // Three letters on both sides: "кот" is known and frequent, "rjn" is neither.
    EXPECT_EQ(fixed(u"rjn", usLayout()), u"кот");
}

TEST_F(LayoutCorrectorTest, WithoutTheFrequentListShortKnownWordsCount) {
    // Without a list the speller alone judges short words. "ntcn" is known to it and now stays,
    // though the test above converts it; "rjn" is unknown and still becomes "кот".
    frequent = FrequentWords::none();
    EXPECT_EQ(fixed(u"ntcn", usLayout()), std::nullopt);
    EXPECT_EQ(fixed(u"rjn", usLayout()), u"кот");
}

TEST_F(LayoutCorrectorTest, TwoLetterWordsNeedTheShortLists) {
    EXPECT_EQ(fixed(u"yf", usLayout()), u"на");
    EXPECT_EQ(fixed(u"dc", usLayout()), std::nullopt);      // "вс" is no short word
    EXPECT_EQ(fixed(u"ш", russianLayout()), std::nullopt);  // a single letter never on its own
    EXPECT_EQ(fixed(u"шы", russianLayout()), u"is");
    EXPECT_EQ(fixed(u"ща", russianLayout()), u"of");
    // The reading "на" is as good as before; knowing the typed word is enough to stop the
    // conversion.
    spelling.english.insert(u"yf");
    EXPECT_EQ(fixed(u"yf", usLayout()), std::nullopt);  // a real word of the typed language
}

TEST_F(LayoutCorrectorTest, ShortWordBeforeACorrectionJoinsIt) {
    // "b" reads "и", a Russian short word. On its own it is left alone, but the correction of the
    // next word takes it along, with the space between them.
    const auto c = correct(u"ghbdtn", usLayout(), u"b", true);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->originalText(), u"b ghbdtn ");
    EXPECT_EQ(c->replacementText(), u"и привет ");
    // A two-letter neighbour joins in the same way, "yf" as "на".
    EXPECT_EQ(fixed(u"ghbdtn", usLayout(), u"yf"), u"на привет");
    EXPECT_EQ(fixed(u"ghbdtn", usLayout(), u"ntcn"), u"привет");  // not a short word
    EXPECT_EQ(fixed(u"ghbdtn", usLayout(), u"a"), u"привет");     // "a" is an English short word
    EXPECT_EQ(fixed(u"b", usLayout()), std::nullopt);
    // Ignoring the neighbour only leaves it out; the word after it is still corrected.
    ignored = {u"b"};
    EXPECT_EQ(fixed(u"ghbdtn", usLayout(), u"b"), u"привет");
}

TEST_F(LayoutCorrectorTest, IgnoredWordsInAnyCase) {
    // The ignored word is the converted reading here and the typed one below. Either blocks the
    // correction, and both are matched without regard to case.
    ignored = {u"привет"};
    EXPECT_EQ(fixed(u"Ghbdtn", usLayout()), std::nullopt);
    ignored = {u"ghbdtn"};
    EXPECT_EQ(fixed(u"GHBDTN", usLayout()), std::nullopt);
}

TEST_F(LayoutCorrectorTest, ShapeAndPunctuation) {
    EXPECT_EQ(fixed(u"gHbdtn", usLayout()), std::nullopt);  // a capital inside the reading
    // "vbh," reads "мирб": the comma key is a letter in Russian, so the cores differ.
    EXPECT_EQ(fixed(u"vbh,", usLayout()), std::nullopt);
    // The exclamation mark is the same on both layouts, so it stays outside the core on both sides
    // and is carried over as typed.
    EXPECT_EQ(fixed(u"vfvf!", usLayout()), u"мама!");
    EXPECT_EQ(fixed(u"\"vbh\"", usLayout()), std::nullopt);  // Э on the quote key: "ЭмирЭ" is not word-shaped
    // The comma key types б: the typed core "sr" has two letters, the reading "бык" three, judged as three.
    spelling.russian.insert(u"бык");
    EXPECT_EQ(fixed(u",sr", usLayout()), std::nullopt);  // known but not frequent
    // The same keys now convert, as "бык" is both known to the speller and on the list.
    frequent = FrequentWords::parse(u"бык\n");
    EXPECT_EQ(fixed(u",sr", usLayout()), u"бык");
}

TEST_F(LayoutCorrectorTest, YoCountsAsYeInTheFrequentList) {
    spelling.russian.insert(u"ёлка");
    // The speller knows only the spelling with ё and the list only the one with е, so the word
    // passes only if the two letters are treated as one when the list is searched.
    frequent = FrequentWords::parse(u"елка\n");
    EXPECT_EQ(fixed(u"`krf", usLayout()), u"ёлка");
}

TEST_F(LayoutCorrectorTest, NoModelsMeansOnlyKnownWords) {
    // "hello" in lower case is unknown to the fake speller, so only the trigrams spoke for it, and
    // without them it stays. "привет" is known and needs no model.
    models.clear();
    EXPECT_EQ(fixed(u"руддщ", russianLayout()), std::nullopt);
    EXPECT_EQ(fixed(u"ghbdtn", usLayout()), u"привет");
}

TEST_F(LayoutCorrectorTest, PlainConversion) {
    // With no keys there is nothing to convert, even when a space was typed.
    EXPECT_FALSE(LayoutCorrector::conversion({}, true, usLayout(), russianLayout()));
    // Digits read the same on both layouts, so the conversion would change nothing and none is
    // returned.
    EXPECT_FALSE(LayoutCorrector::conversion(keysFor(u"123", usLayout()), true, usLayout(), russianLayout()));
    // No word list is consulted here: "ач" is in none of them and is still produced.
    const auto c = LayoutCorrector::conversion(keysFor(u"fx", usLayout()), true, usLayout(), russianLayout());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->replacementText(), u"ач ");
}

TEST(LayoutCorrectorShapes, WordCharactersAndShape) {
    using LayoutCorrector::consistsOfWordCharacters;
    using LayoutCorrector::isWordShaped;
    const auto ru = LayoutLanguage::russian, en = LayoutLanguage::english;
    EXPECT_TRUE(consistsOfWordCharacters(u"из-за", ru));
    // The straight and the curly apostrophe both join letters, as the hyphen does. A joiner needs
    // a letter on each side, so the doubled, leading and trailing hyphens below are refused.
    EXPECT_TRUE(consistsOfWordCharacters(u"rock'n’roll", en));
    EXPECT_TRUE(consistsOfWordCharacters(u"по-моему-то", ru));
    EXPECT_FALSE(consistsOfWordCharacters(u"из--за", ru));
    EXPECT_FALSE(consistsOfWordCharacters(u"-за", ru));
    EXPECT_FALSE(consistsOfWordCharacters(u"за-", ru));
    EXPECT_FALSE(consistsOfWordCharacters(u"word", ru));
    EXPECT_FALSE(consistsOfWordCharacters(u"", en));
    EXPECT_FALSE(consistsOfWordCharacters(u"e\u0301e", en));  // a letter of two scalars
    EXPECT_FALSE(consistsOfWordCharacters(u"café", en));
    EXPECT_FALSE(consistsOfWordCharacters(u"a1b", en));

    EXPECT_TRUE(isWordShaped(u"Москва", ru));
    // Three shapes pass: all lower case, a first capital only, and all capitals. Any other mix
    // fails.
    EXPECT_TRUE(isWordShaped(u"СССР", ru));
    EXPECT_TRUE(isWordShaped(u"Я", ru));
    EXPECT_TRUE(isWordShaped(u"из-за", ru));
    EXPECT_FALSE(isWordShaped(u"мОсква", ru));
    EXPECT_FALSE(isWordShaped(u"МоскВа", ru));
    EXPECT_FALSE(isWordShaped(u"iPhone", en));

    // Only the ends are trimmed, so the hyphen inside "из-за" below is kept. Text without letters
    // gives an empty core.
    EXPECT_EQ(LayoutCorrector::core(u"«Привет!»"), u"Привет");
    EXPECT_EQ(LayoutCorrector::core(u"(из-за)"), u"из-за");
    EXPECT_EQ(LayoutCorrector::core(u"123"), u"");
    EXPECT_EQ(LayoutCorrector::core(u""), u"");
}

TEST(LayoutCorrectorSelection, ConvertsFromTheMajorityLanguage) {
    const std::vector<KeyboardLayoutMap> layouts{russianLayout(), usLayout()};
    // Each character is converted by itself, so the comma becomes "б", the letter on that key,
    // even where it was meant as punctuation.
    auto r = LayoutCorrector::convertSelection(u"Ghbdtn, vbh", layouts);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text, u"Приветб мир");
    EXPECT_EQ(r->target.sourceID(), "ru");
    r = LayoutCorrector::convertSelection(u"Руддщ цщкдв", layouts);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text, u"Hello world");
    // Two letters of each language. Being read as English, "ab" becomes "фи", while "аб" cannot be
    // typed on the US layout and passes through unchanged.
    r = LayoutCorrector::convertSelection(u"ab аб", layouts);  // a tie counts as English
    ASSERT_TRUE(r);
    EXPECT_EQ(r->target.language(), LayoutLanguage::russian);
    EXPECT_EQ(r->text, u"фи аб");
    // No letters, so there is no language to convert from. The next line has letters but no second
    // layout to convert to.
    EXPECT_FALSE(LayoutCorrector::convertSelection(u"2024", layouts));
    EXPECT_FALSE(LayoutCorrector::convertSelection(u"abc", {usLayout()}));
    EXPECT_FALSE(LayoutCorrector::convertSelection(u"€€ ∑", layouts));
}

class LayoutExtensionTest : public LayoutCorrectorTest {
protected:
    // Words go in the order they were typed, the latest last, each keyed in on the US layout.
    std::vector<std::vector<TypedKey>> previous(std::initializer_list<std::u16string_view> words) {
        std::vector<std::vector<TypedKey>> out;
        for (auto w : words) out.push_back(keysFor(w, usLayout()));
        return out;
    }
    std::vector<std::pair<int, std::vector<std::u16string>>> calls;
    // Scores the first text, the converted one, at `gain` and the second, left as typed, at zero,
    // so the margin between them is exactly `gain`. Each question is recorded in `calls` before it
    // is answered.
    ContinuationScores preferConverted(double gain) {
        return [this, gain](int k, const std::vector<std::u16string>& texts) {
            calls.emplace_back(k, texts);
            return std::optional(std::unordered_map<std::u16string, double>{{texts[0], gain}, {texts[1], 0.0}});
        };
    }
};

TEST_F(LayoutExtensionTest, GrowsWhileTheModelPrefersTheConvertedPhrase) {
    const auto base = *correct(u"ghbdtn", usLayout(), std::nullopt, true);
    // Growth goes backwards from the correction: "vbh" is asked about first, then "vfvf". The gain
    // of 5.0 is above the required 4.0 both times, so both join.
    const auto grown = LayoutCorrector::extending(base, previous({u"vfvf", u"vbh"}), usLayout(), russianLayout(),
                                                  ignored, 4.0, preferConverted(5.0));
    EXPECT_EQ(grown.originalText(), u"vfvf vbh ghbdtn ");
    EXPECT_EQ(grown.replacementText(), u"мама мир привет ");
    ASSERT_EQ(calls.size(), 2u);
    // The number tells how many words back the question reaches. The two texts differ only in that
    // word, start with a space and leave out the one typed at the end.
    EXPECT_EQ(calls[0], (std::pair<int, std::vector<std::u16string>>{1, {u" мир привет", u" vbh привет"}}));
    EXPECT_EQ(calls[1].first, 2);
    // The word accepted in the first step appears converted here, so each question builds on the
    // answers before it.
    EXPECT_EQ(calls[1].second[0], u" мама мир привет");
    EXPECT_EQ(grown.sourceID, "us");
}

TEST_F(LayoutExtensionTest, StopsOnASmallMarginMissingAnswersOrAnEnglishTarget) {
    const auto base = *correct(u"ghbdtn", usLayout(), u"b", true);  // already covers "b"
    // The list still contains "b", which the base already covers, so it is skipped and the first
    // question is about "vbh", two words back. The margin of 3.9 falls short of 4.0.
    auto same = LayoutCorrector::extending(base, previous({u"vbh", u"b"}), usLayout(), russianLayout(), ignored, 4.0,
                                           preferConverted(3.9));
    EXPECT_EQ(same, base);
    // One refusal ends the growth; earlier words are not tried past it.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, 2);
    EXPECT_EQ(calls[0].second[1], u" vbh и привет");

    const ContinuationScores none = [](int, const std::vector<std::u16string>&) { return std::nullopt; };
    EXPECT_EQ(
        LayoutCorrector::extending(base, previous({u"vbh", u"b"}), usLayout(), russianLayout(), ignored, 4.0, none),
        base);
    // Only the converted text gets a score. Even 9.0 does not help, as there is nothing to compare
    // it with.
    const ContinuationScores partial = [](int, const std::vector<std::u16string>& t) {
        return std::optional(std::unordered_map<std::u16string, double>{{t[0], 9.0}});
    };
    EXPECT_EQ(
        LayoutCorrector::extending(base, previous({u"vbh", u"b"}), usLayout(), russianLayout(), ignored, 4.0, partial),
        base);

    const auto toEnglish = *correct(u"руддщ", russianLayout());
    // Earlier calls left a record, which has to go before the check that none is made.
    calls.clear();
    // The gain of 9 would be ample, but with English as the target the correction comes back
    // unchanged and the model is not asked.
    EXPECT_EQ(LayoutCorrector::extending(toEnglish, {keysFor(u"цщкдв", russianLayout())}, russianLayout(), usLayout(),
                                         ignored, 4.0, preferConverted(9)),
              toEnglish);
    EXPECT_TRUE(calls.empty());

    // Digits read the same in both layouts, and a mixed-case reading is no word: both stop the growth.
    EXPECT_EQ(LayoutCorrector::extending(base, previous({u"2024", u"b"}), usLayout(), russianLayout(), ignored, 4.0,
                                         preferConverted(9)),
              base);
    EXPECT_EQ(LayoutCorrector::extending(base, previous({u"vBh", u"b"}), usLayout(), russianLayout(), ignored, 4.0,
                                         preferConverted(9)),
              base);
}

TEST(FrequentWordsFile, CommentsIndentationAndYo) {
    // Three words remain: blank lines and those starting with # are skipped, spaces and tabs
    // around a word are trimmed, capitals are lowered and ё is stored as е. The last line counts
    // without a line break.
    const FrequentWords words = FrequentWords::parse(u"# frequent words\n\n  \tкот\t\nЁлка\n#мир\nThe");
    EXPECT_EQ(words.size(), 3u);
    EXPECT_TRUE(words.contains(u"кот"));
    EXPECT_TRUE(words.contains(u"елка"));
    EXPECT_TRUE(words.contains(u"the"));
    EXPECT_FALSE(words.contains(u"#мир"));
    EXPECT_FALSE(words.contains(u"мир"));
}

// A list as long as the shipped one finds each of its words, listed once however often the file gives them, and
// none of the words beside them: a letter more, another last letter.
TEST(FrequentWordsFile, EveryListedWordIsFoundAndNoOther) {
    std::u16string text;
    std::vector<std::u16string> listed;
    for (int i = 0; i < 20000; ++i) {
        std::u16string word;
        // Writes i in base 30, lowest digit first, with а to э as digits: 0 gives "а", 30 gives
        // "аб" and 31 gives "бб". Different numbers give different words, and "я" is not among the
        // digits, so the variants with "я" below cannot be listed by chance.
        for (int n = i; n > 0 || word.empty(); n /= 30) word += static_cast<char16_t>(u'а' + n % 30);
        listed.push_back(word);
        text += word + u"\n";
    }
    // Repeats the first and the last word, so the size check below fails if duplicates are
    // counted.
    text += listed.front() + u"\n" + listed.back() + u"\n";
    const FrequentWords words = FrequentWords::parse(text);
    EXPECT_EQ(words.size(), listed.size());
    for (const auto& word : listed) {
        ASSERT_TRUE(words.contains(word)) << utf8(word);
        EXPECT_FALSE(words.contains(word + u"я")) << utf8(word);
        std::u16string other = word;
        other.back() = u'я';
        EXPECT_FALSE(words.contains(other)) << utf8(other);
    }
    EXPECT_FALSE(words.contains(u""));
    EXPECT_FALSE(FrequentWords::parse(u"").contains(u"кот"));
}

TEST(FrequentWordsFile, MissingOrBrokenFilesGiveAnEmptyList) {
    auto sink = std::make_shared<CapturingLogSink>();
    setLogSink(sink);
    // The process id keeps test runs going on at the same time out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("frequent-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The folder is still empty at this point, which makes this the case of the missing file.
    EXPECT_TRUE(FrequentWords::loadFile(folder / "FrequentWords.txt").empty());
    EXPECT_TRUE(sink->contains("FrequentWords.txt is missing, rare short words count as words"));
    // The bytes FF and FE are not valid UTF-8. The temporary stream is closed at the end of the
    // statement, so the file is complete before it is loaded.
    std::ofstream(folder / "FrequentWords.txt") << "кот\n\xff\xfe\n";
    // One bad line rejects the whole file: the valid "кот" before it is not kept either.
    EXPECT_TRUE(FrequentWords::loadFile(folder / "FrequentWords.txt").empty());
    EXPECT_TRUE(sink->contains("FrequentWords.txt could not be read"));
    std::filesystem::remove_all(folder);
    // The sink is global, so later tests would otherwise go on writing to the capturing one.
    setLogSink(std::make_shared<StderrLogSink>());
}

}  // namespace
}  // namespace tekstush

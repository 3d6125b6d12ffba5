/*
 * Decides whether keys pressed in one keyboard layout were meant for the other, and builds the
 * strokes to take back and to type instead. correction() renders the same keys in both layouts,
 * lets Judge compare the two words and may take in a short word before them; extending() then
 * walks further back with scores from its caller. conversion() converts keys without judging, and
 * convertSelection() works on plain text. FrequentWords is a compact hash table, filled by parse()
 * and only read afterwards, that makes Judge doubt rare words of three and four letters.
 */
#include "Core/LayoutSwitch/LayoutCorrector.h"

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Resources.h"
#include "Core/Foundation/Text.h"
#include "Core/Keyboard/Characters.h"
#include "Core/Keyboard/WordFunctions.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <bit>
#include <limits>

namespace tekstush {
namespace {

constexpr std::size_t maximumFrequentWordsBytes = 16u << 20;

bool isJoiner(std::u16string_view c) {
    return c == u"-" || c == u"'" || c == u"\u2019";
}

// Characters made of several code points are refused. English means ASCII letters only, so "é"
// does not count; Russian means letters of the block U+0400 to U+04FF.
bool isLanguageLetter(std::u16string_view c, LayoutLanguage language) {
    const char32_t s = singleScalar(c);
    if (s == multiScalar || !isLetter(s)) return false;
    return language == LayoutLanguage::english ? s < 0x80 : (s >= 0x400 && s <= 0x4FF);
}

std::u16string lower(std::u16string_view s) {
    return lowercased(s);
}

// The comparison form of the frequent-word list.
std::u16string frequentForm(std::u16string_view s) {
    std::u16string out = lowercased(s);
    // "всё" and "все" become the same entry. Both parse() and the lookup in isRealWord() go
    // through this form; if only one did, such words would not be found.
    std::replace(out.begin(), out.end(), u'ё', u'е');
    return out;
}

// Either spelling is enough to leave the word alone. Only the cores are lowercased here, so the
// set has to hold lowercase words.
bool isIgnored(const std::unordered_set<std::u16string>& ignored, std::u16string_view typedCore,
               std::u16string_view convertedCore) {
    if (ignored.empty()) return false;
    return ignored.contains(lower(typedCore)) || ignored.contains(lower(convertedCore));
}

// Lives for one correction() call and owns nothing. The pointers default to null but are
// dereferenced unchecked, so whoever builds a Judge has to set all three.
struct Judge {
    const KeyboardLayoutMap& typedIn;
    const KeyboardLayoutMap& target;
    const std::unordered_set<std::u16string>& ignoredWords;
    const SpellingCheck* isWord = nullptr;
    const LayoutTrigramModels* models = nullptr;
    const FrequentWords* frequentWords = nullptr;

    bool isRealWord(const std::u16string& core, LayoutLanguage language) const {
        if (!LayoutCorrector::consistsOfWordCharacters(core, language)) return false;
        if (!(*isWord)(core, language)) return false;
        if (frequentWords->empty()) return true;
        const std::size_t n = characters(core).size();
        // For three and four letters the spelling check is not enough: a word it accepts but the
        // frequent list lacks does not count as real. With an empty list, the line above lets the
        // spelling check decide alone.
        return (n != 3 && n != 4) || frequentWords->contains(frequentForm(core));
    }

    // Goes from the surest evidence to the weakest: the short-word tables for two letters, then
    // real words, then letter statistics from five letters on. Whatever remains undecided stays as
    // typed.
    bool isWrongLayoutWord(const std::u16string& typed, const std::u16string& converted) const {
        const std::u16string typedCore = LayoutCorrector::core(typed);
        const std::u16string convertedCore = LayoutCorrector::core(converted);
        const LayoutLanguage typedLanguage = typedIn.language(), targetLanguage = target.language();
        if (typedCore.empty() || !LayoutCorrector::isWordShaped(convertedCore, targetLanguage) ||
            isIgnored(ignoredWords, typedCore, convertedCore))
            return false;
        // Counted on the converted form, because a key may give a letter in one layout and
        // punctuation in the other, as the comma key gives "б".
        const std::size_t n = characters(convertedCore).size();
        if (n < 2) return false;
        // "yt" turns into "не", which is in the Russian table while "yt" is not in the English
        // one, so it is converted unless the spelling check knows "yt". "is" turns into "шы",
        // which is in no table, and stays.
        if (n == 2) {
            return LayoutCorrector::shortWords(targetLanguage).contains(lower(convertedCore)) &&
                   !LayoutCorrector::shortWords(typedLanguage).contains(lower(typedCore)) &&
                   !isRealWord(typedCore, typedLanguage);
        }
        // Comes before the test of the converted word: when both readings are real words, the
        // typed one is kept.
        if (isRealWord(typedCore, typedLanguage)) return false;
        if (isRealWord(convertedCore, targetLanguage)) return true;
        if (n >= 5) {
            const auto typedModel = models->find(typedLanguage);
            const auto targetModel = models->find(targetLanguage);
            if (typedModel != models->end() && targetModel != models->end()) {
                // Each score is taken relative to its own model's mean, which makes the two
                // languages comparable. Gains of -0.5 for the target and -3.0 for the typed word
                // differ by 2.5 and convert; -0.5 against -2.0 gives 1.5 and does not. A target
                // gain of -1.6 fails however bad the typed word looks.
                const double targetGain = targetModel->second.score(convertedCore) - targetModel->second.mean;
                const double typedGain = typedModel->second.score(typedCore) - typedModel->second.mean;
                if (targetGain >= -1.4 && targetGain - typedGain >= 2.0) return true;
            }
        }
        return false;
    }

    // Milder than isWrongLayoutWord(): a single letter is allowed and the spelling check is not
    // asked, because the word after it has already been found wrong. So "z" before such a word
    // becomes "я".
    bool isShortWordBeforeCorrection(const std::u16string& typed, const std::u16string& converted) const {
        const std::u16string typedCore = LayoutCorrector::core(typed);
        const std::u16string convertedCore = LayoutCorrector::core(converted);
        return !typedCore.empty() && characters(convertedCore).size() <= 2 &&
               LayoutCorrector::isWordShaped(convertedCore, target.language()) &&
               LayoutCorrector::shortWords(target.language()).contains(lower(convertedCore)) &&
               !LayoutCorrector::shortWords(typedIn.language()).contains(lower(typedCore)) &&
               !isIgnored(ignoredWords, typedCore, convertedCore);
    }
};

std::size_t spaceStrokes(const std::vector<KeyStroke>& strokes) {
    return static_cast<std::size_t>(std::count(strokes.begin(), strokes.end(), LayoutCorrector::spaceStroke));
}

// Puts the word and one space in front. Callers do this to both the original and the replacement,
// so that the two go on covering the same words.
void prepend(std::vector<KeyStroke>& strokes, const std::vector<KeyStroke>& word) {
    std::vector<KeyStroke> joined = word;
    joined.push_back(LayoutCorrector::spaceStroke);
    joined.insert(joined.end(), strokes.begin(), strokes.end());
    strokes = std::move(joined);
}

}  // namespace

FrequentWords FrequentWords::parse(std::u16string_view text) {
    std::vector<std::u16string> words;
    while (!text.empty()) {
        // A last line without a newline ends at the end of the text; the smaller of the two
        // lengths below keeps remove_prefix within bounds.
        const std::size_t end = std::min(text.find(u'\n'), text.size());
        const std::u16string_view line = trimmed(text.substr(0, end), WhitespaceSet::spacesAndTabs);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.empty() || line.front() == u'#') continue;
        words.push_back(frequentForm(line));
    }
    // Sorted only to drop duplicates; contains() relies on the hash table and not on the order.
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    FrequentWords list;
    std::size_t units = 0;
    for (const auto& word : words) units += word.size();
    // The table counts in 32 bits; a list past that is far beyond any file read.
    if (units > std::numeric_limits<std::uint32_t>::max() / 2) return list;
    list.text_.reserve(units);
    list.ends_.reserve(words.size());
    // All words lie end to end in one string with their end positions beside it: "ab" and "cde"
    // give "abcde" with ends 2 and 5.
    for (const auto& word : words) {
        list.text_ += word;
        list.ends_.push_back(static_cast<std::uint32_t>(list.text_.size()));
    }
    // Leaves slots_ empty, which contains() checks before it computes a mask.
    if (words.empty()) return list;
    // A power of two lets the mask below replace a division, and the extra room keeps at least one
    // slot free, which ends every search. 10 words give 10 + 5 + 1 = 16 slots; 100 give 151,
    // rounded up to 256.
    list.slots_.assign(std::bit_ceil(words.size() + words.size() / 2 + 1), 0);
    const std::size_t mask = list.slots_.size() - 1;
    // A slot holds the word's index plus one, because 0 marks a free slot. A taken slot sends the
    // word on to the next, wrapping at the end.
    for (std::uint32_t k = 0; k < words.size(); ++k) {
        std::size_t slot = std::hash<std::u16string_view>{}(words[k]) & mask;
        while (list.slots_[slot] != 0) slot = (slot + 1) & mask;
        list.slots_[slot] = k + 1;
    }
    return list;
}

const FrequentWords& FrequentWords::none() {
    static const FrequentWords empty;
    return empty;
}

FrequentWords FrequentWords::loadFile(const std::filesystem::path& path) {
    const auto text = readResourceText(path, maximumFrequentWordsBytes, Log::layout, "FrequentWords.txt",
                                       "rare short words count as words");
    // An unreadable list is no failure: the empty one makes isRealWord() trust the spelling check
    // for short words too.
    if (!text) return {};
    return parse(*text);
}

const FrequentWords& FrequentWords::bundled() {
    // Read on the first call and kept, so the reference stays valid for later callers.
    static const auto& list = keptForTheRun(loadFile(resourceFile("FrequentWords.txt")));
    return list;
}

// The word has to be in the list's comparison form already, since it is compared exactly.
bool FrequentWords::contains(std::u16string_view word) const {
    if (slots_.empty()) return false;
    const std::size_t mask = slots_.size() - 1;
    // Follows the same path as parse() did when it placed the word, and so must use the same hash
    // and step. It needs no bound because a free slot always turns up.
    for (std::size_t slot = std::hash<std::u16string_view>{}(word)&mask;; slot = (slot + 1) & mask) {
        const std::uint32_t k = slots_[slot];
        if (k == 0) return false;
        // Slot value k stands for word k - 1, which begins where the word before it ends: with
        // ends 2 and 5, k = 2 gives the range from 2 to 5.
        const std::uint32_t begin = k == 1 ? 0 : ends_[k - 2];
        if (std::u16string_view(text_).substr(begin, ends_[k - 1] - begin) == word) return true;
    }
}

namespace LayoutCorrector {

const std::unordered_set<std::u16string>& shortWords(LayoutLanguage language) {
    // Lookups here only lowercase the word and do not fold "ё", hence both "её" and "ее".
    static const std::unordered_set<std::u16string> russian{
        u"а",  u"в",  u"и",  u"к",  u"о",  u"с",  u"у",  u"я",  u"на", u"не", u"но", u"ну", u"по", u"за",
        u"из", u"от", u"до", u"во", u"со", u"об", u"ко", u"он", u"мы", u"вы", u"ты", u"их", u"её", u"ее",
        u"ей", u"им", u"да", u"же", u"ли", u"бы", u"то", u"уж", u"ни", u"ой", u"ах", u"эх", u"эй"};
    static const std::unordered_set<std::u16string> english{
        u"a",  u"i",  u"is", u"it", u"of", u"to", u"in", u"an", u"on", u"at", u"by", u"be", u"do", u"go",
        u"he", u"me", u"my", u"no", u"or", u"so", u"up", u"us", u"we", u"if", u"as", u"am", u"hi", u"ok"};
    return language == LayoutLanguage::russian ? russian : english;
}

std::u16string core(std::u16string_view text) {
    return WordCorrector::split(text).core;
}

// Joiners may stand only inside the word and one at a time: "кто-то" passes, "-то" and "кто--то"
// do not. Empty text fails.
bool consistsOfWordCharacters(std::u16string_view text, LayoutLanguage language) {
    const auto list = characters(text);
    if (list.empty() || !isLanguageLetter(list.front(), language) || !isLanguageLetter(list.back(), language))
        return false;
    bool previousJoiner = false;
    for (std::u16string_view c : list) {
        const bool joiner = isJoiner(c);
        if (!joiner && !isLanguageLetter(c, language)) return false;
        if (joiner && previousJoiner) return false;
        previousJoiner = joiner;
    }
    return true;
}

bool isWordShaped(std::u16string_view text, LayoutLanguage language) {
    if (!consistsOfWordCharacters(text, language)) return false;
    std::size_t letters = 0, upper = 0;
    bool firstUpper = false, restLower = true;
    for (std::u16string_view c : characters(text)) {
        if (isJoiner(c)) continue;
        // singleScalar() gives a real code point here, because the check at the top has refused
        // characters made of several.
        const bool isUpper = u_isupper(static_cast<UChar32>(singleScalar(c)));
        if (letters == 0)
            firstUpper = isUpper;
        else if (isUpper)
            restLower = false;
        upper += isUpper;
        ++letters;
    }
    // Accepts "привет", "ПРИВЕТ" and "Привет" but not "пРивет". A lone capital passes as a
    // capitalized word. Joiners are skipped, so "Кто-То" fails on its second capital.
    return upper == 0 || (letters >= 2 && upper == letters) || (firstUpper && restLower);
}

// Makes no judgement about the words. There is nothing to convert when a key has no stroke in one
// of the layouts or when both layouts give the same text.
std::optional<LayoutConversion> conversion(const std::vector<TypedKey>& keys, bool followedBySpace,
                                           const KeyboardLayoutMap& from, const KeyboardLayoutMap& to) {
    if (keys.empty()) return std::nullopt;
    auto original = from.strokes(keys);
    auto replacement = to.strokes(keys);
    if (!original || !replacement) return std::nullopt;
    if (strokesText(*original) == strokesText(*replacement)) return std::nullopt;
    if (followedBySpace) {
        original->push_back(spaceStroke);
        replacement->push_back(spaceStroke);
    }
    return LayoutConversion{{std::move(*original), std::move(*replacement)}, from.sourceID(), to.sourceID()};
}

std::optional<LayoutConversion> correction(const std::vector<TypedKey>& word, const std::vector<TypedKey>* previous,
                                           bool followedBySpace, const KeyboardLayoutMap& typedIn,
                                           const KeyboardLayoutMap& target,
                                           const std::unordered_set<std::u16string>& ignoredWords,
                                           const SpellingCheck& isWord, const LayoutTrigramModels& models,
                                           const FrequentWords& frequentWords) {
    auto typed = typedIn.strokes(word);
    auto converted = target.strokes(word);
    if (!typed || !converted) return std::nullopt;
    // Judge keeps references to these arguments, so it must not outlive the call.
    const Judge judge{typedIn, target, ignoredWords, &isWord, &models, &frequentWords};
    if (!judge.isWrongLayoutWord(strokesText(*typed), strokesText(*converted))) return std::nullopt;

    LayoutConversion result{{std::move(*typed), std::move(*converted)}, typedIn.sourceID(), target.sourceID()};
    // The strokes run in typing order, with the space after the word in both lists: the keys
    // "ljvt" and a space give "ljvt " and "доме ".
    if (followedBySpace) {
        result.original.push_back(spaceStroke);
        result.replacement.push_back(spaceStroke);
    }
    // The previous word has to stand right before this one with a single space between, since
    // prepend() adds exactly one. If it does not qualify, the correction of the main word still
    // holds.
    if (previous) {
        const auto previousTyped = typedIn.strokes(*previous);
        const auto previousConverted = target.strokes(*previous);
        if (previousTyped && previousConverted &&
            judge.isShortWordBeforeCorrection(strokesText(*previousTyped), strokesText(*previousConverted))) {
            prepend(result.original, *previousTyped);
            prepend(result.replacement, *previousConverted);
        }
    }
    return result;
}

LayoutConversion extending(LayoutConversion conversion, const std::vector<std::vector<TypedKey>>& previousWords,
                           const KeyboardLayoutMap& typedIn, const KeyboardLayoutMap& target,
                           const std::unordered_set<std::u16string>& ignoredWords, double margin,
                           const ContinuationScores& score) {
    // Works only towards Russian and only with a scoring function; otherwise the conversion comes
    // back as it was.
    if (target.language() != LayoutLanguage::russian || !score) return conversion;
    // Counts the previous words already in the conversion, one per separating space. "d ljvt " has
    // two spaces; the last only ends the text and is taken off, which leaves 1.
    std::size_t covered = spaceStrokes(conversion.original);
    if (!conversion.original.empty() && conversion.original.back() == spaceStroke) --covered;
    while (covered < previousWords.size()) {
        // previousWords has the nearest word last and does not include the corrected one. With
        // three words and one covered, the index is 3 - 1 - 1 = 1. Each refusal below ends the
        // loop and does not skip the word, so the replaced text stays in one piece.
        const std::vector<TypedKey>& candidate = previousWords[previousWords.size() - 1 - covered];
        const auto typed = typedIn.strokes(candidate);
        const auto converted = target.strokes(candidate);
        if (!typed || !converted) break;
        const std::u16string typedText = strokesText(*typed), convertedText = strokesText(*converted);
        const std::u16string typedCore = core(typedText), convertedCore = core(convertedText);
        if (typedCore.empty() || typedText == convertedText) break;
        if (!isWordShaped(convertedCore, LayoutLanguage::russian) || isIgnored(ignoredWords, typedCore, convertedCore))
            break;
        // Read anew in each round, because every accepted word lengthens the replacement. The two
        // variants differ in the candidate word alone, so the difference of their scores speaks
        // for that word.
        const std::u16string tail(trimmed(conversion.replacementText(), WhitespaceSet::spacesAndTabs));
        const std::u16string a = u" " + convertedText + u" " + tail;
        const std::u16string b = u" " + typedText + u" " + tail;
        // The number counts the previous words the variants contain, the candidate included.
        const auto scores = score(static_cast<int>(covered + 1), {a, b});
        if (!scores) break;
        const auto scoreA = scores->find(a), scoreB = scores->find(b);
        if (scoreA == scores->end() || scoreB == scores->end()) break;
        // With a margin of 2, scores of -5 and -8 differ by 3 and the word is taken in; -5 and
        // -6.5 differ by 1.5 and the walk ends.
        if (scoreA->second - scoreB->second < margin) break;
        prepend(conversion.original, *typed);
        prepend(conversion.replacement, *converted);
        ++covered;
    }
    return conversion;
}

std::optional<SelectionConversion> convertSelection(std::u16string_view text,
                                                    const std::vector<KeyboardLayoutMap>& layouts) {
    std::size_t latin = 0, cyrillic = 0;
    for (std::u16string_view c : characters(text)) {
        if (!isLetterCharacter(c)) continue;
        const char32_t first = codePointAt(c, 0);
        // Letters of other scripts count for neither side; text without Latin or Cyrillic letters
        // is not converted.
        latin += first < 0x80;
        cyrillic += first >= 0x400 && first <= 0x4FF;
    }
    if (latin == 0 && cyrillic == 0) return std::nullopt;
    // A tie goes to English: three Latin and three Cyrillic letters are treated as typed in the
    // English layout.
    const LayoutLanguage language = cyrillic > latin ? LayoutLanguage::russian : LayoutLanguage::english;
    const auto find = [&](LayoutLanguage l) {
        return std::find_if(layouts.begin(), layouts.end(),
                            [&](const KeyboardLayoutMap& m) { return m.language() == l; });
    };
    // The first layout of each language in the list is used, so the order of the list matters when
    // a language has several.
    const auto source = find(language), target = find(otherLanguage(language));
    if (source == layouts.end() || target == layouts.end()) return std::nullopt;
    std::u16string converted = source->convert(text, *target);
    // Text that comes out the same gives no result, so the caller has nothing to replace.
    if (converted == text) return std::nullopt;
    return SelectionConversion{std::move(converted), *target};
}

}  // namespace LayoutCorrector

}  // namespace tekstush

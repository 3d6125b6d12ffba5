// autocorrect [PREVIOUS...] WORD: the word corrector's answer for WORD typed after the given words
// (oldest first) and a Space, with the default rules, Hunspell and the shipped word lists, without the
// language model: "none", or the text replaced, the text typed instead and the reason.
// autocorrect --batch: one sentence a line on standard input; every word is typed in turn (the last of a
// line ends it) and its answer printed on a line of its own: the word, a tab, "none" or the replacement,
// a tab and the reason. Latin text is keyed in on the US layout, Cyrillic text on the Russian one.

#include "probe/Probe.h"

#include "Core/Autocorrect/AutocorrectRules.h"
#include "Core/Autocorrect/ExtraWords.h"
#include "Core/Autocorrect/SpellingChoices.h"
#include "Core/Autocorrect/SystemSpelling.h"
#include "Core/Autocorrect/WordCorrectorStages.h"
#include "Core/Autocorrect/YoDictionary.h"
#include "Core/Foundation/Queue.h"
#include "Core/Foundation/Text.h"
#include "Core/LayoutSwitch/LayoutCorrector.h"
#include "Core/Morphology/RussianMorphology.h"
#include "Core/Suggestions/FrequencyDictionary.h"
#include "Platform/Fake/FakeKeyboardLayout.h"

#include <cstdio>
#include <iostream>

#if TEKSTUSH_HAVE_LINUX_LAYER
#include "Platform/Linux/HunspellSpellChecker.h"
#endif

namespace tekstush {
namespace TEKSTUSH_PROBE_FILE {

#if TEKSTUSH_HAVE_LINUX_LAYER

// Replays words as key presses and asks the word corrector about each, with up to two words before
// it as context. Typist owns the dictionaries and the two layouts; it turns a word into keys, and
// those keys, with their layout, are what the corrector receives. With --batch, each input line
// starts with no context, and an applied correction becomes the context of the next words, as if
// it stood in the text. Otherwise the arguments form one sequence and only the last is judged.
// Without the Linux layer the command only prints a message and fails.
constexpr std::size_t maximumLineLength = 10000;

struct Typed {
    std::vector<TypedKey> keys;
    // Points into the Typist that made the keys, so a Typed must not outlive it.
    const KeyboardLayoutMap* layout = nullptr;
};

// Loads the spelling data once and is then used through const methods, so one instance serves all
// the words of a run.
class Typist {
public:
    Typist()
        : spelling_(std::make_shared<HunspellSpellChecker>(), morphologyLemmas(RussianMorphology::bundled()),
                    ExtraWords::bundled()) {
        // The queue is local, so the work that buildCandidates puts on it has to be run before the
        // constructor ends; the first correction then finds it done.
        ManualQueue queue;
        spelling_.buildCandidates(queue, FrequencyDictionary::bundled(), &RussianMorphology::bundled());
        queue.runUntilIdle();
        FakeKeyboardLayout keyboard = FakeKeyboardLayout::usAndRussian();
        const auto sources = keyboard.sources();
        // The order of the sources matters: the first becomes the Latin layout and the second the
        // Cyrillic one.
        us_.emplace(*makeLayout(keyboard, sources.at(0)));
        russian_.emplace(*makeLayout(keyboard, sources.at(1)));
    }

    // The keys of a word on the layout of its script; none when that layout cannot type it.
    std::optional<Typed> keys(std::u16string_view word) const {
        // One character in the range U+0400 to U+04FF is enough to choose the Russian layout for
        // the whole word.
        bool cyrillic = false;
        for (char16_t c : word) cyrillic = cyrillic || (c >= 0x400 && c <= 0x4FF);
        const KeyboardLayoutMap* layout = cyrillic ? &*russian_ : &*us_;
        Typed typed{{}, layout};
        for (const KeyStroke& stroke : layout->strokes(word))
            typed.keys.push_back({stroke.keyCode, stroke.shift, false});
        // Typing the strokes back must give exactly the same word. This catches characters the
        // chosen layout has no key for, such as Latin letters in a word that also holds a Cyrillic
        // one.
        if (layout->text(typed.keys) != std::u16string(word)) return std::nullopt;
        return typed;
    }

    // A null previous or earlier means there is no such word. The same context goes first to the
    // spelling source and then to the corrector, so both judge the same situation.
    std::optional<WordCorrection> correct(const Typed& word, const Typed* previous, const Typed* earlier,
                                          bool followedBySpace) const {
        const SpellingChoices::Services services{
            &spelling_, &YoDictionary::bundled(), &YoDictionary::homographs(), nullptr, false, {}};
        const auto* previousKeys = previous ? &previous->keys : nullptr;
        const auto* earlierKeys = earlier ? &earlier->keys : nullptr;
        const KeyboardLayoutMap* previousLayout = previous ? previous->layout : nullptr;
        const SpellingSource source =
            SpellingChoices::spelling(services, rules_, previousKeys, earlierKeys, previousLayout, followedBySpace);
        return WordCorrector::correction(word.keys, previousKeys, earlierKeys, previousLayout, followedBySpace,
                                         *word.layout, rules_, source);
    }

private:
    SystemSpelling spelling_;
    AutocorrectRules rules_;
    std::optional<KeyboardLayoutMap> us_, russian_;
};

// Splits at spaces and tabs without yielding empty words: in "a  b" the second space gives end
// equal to start and is passed over, leaving "a" and "b". The words are copies, independent of the
// line.
std::vector<std::u16string> split(std::u16string_view line) {
    std::vector<std::u16string> out;
    std::size_t start = 0;
    while (start < line.size()) {
        std::size_t end = line.find_first_of(u" \t", start);
        if (end == std::u16string_view::npos) end = line.size();
        if (end > start) out.emplace_back(line.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string describe(const std::optional<WordCorrection>& correction) {
    if (!correction) return "none";
    return utf8(correction->originalText()) + " -> " + utf8(correction->replacementText()) + " (" +
           std::string(rawValue(correction->reason)) + ")";
}

int runBatch(const Typist& typist) {
    std::string line;
    while (std::getline(std::cin, line)) {
        // The length is counted in UTF-8 bytes, before conversion, so a Cyrillic letter counts as
        // two. A skipped line still prints a line of its own.
        if (line.size() > maximumLineLength) {
            std::printf("(line too long, skipped)\n");
            continue;
        }
        std::vector<Typed> finished;
        const auto words = split(utf16(line));
        for (std::size_t i = 0; i < words.size(); ++i) {
            const auto typed = typist.keys(words[i]);
            if (!typed) {
                std::printf("%s\tnot typeable\n", utf8(words[i]).c_str());
                // A word without keys breaks the sequence: the next word is judged with no
                // context, not as if it followed the words before the gap.
                finished.clear();
                continue;
            }
            const Typed* previous = finished.empty() ? nullptr : &finished.back();
            const Typed* earlier = finished.size() < 2 ? nullptr : &finished[finished.size() - 2];
            // The last word of a line counts as not followed by a Space. The pointers into
            // finished are used only here, before the vector changes below.
            const auto correction = typist.correct(*typed, previous, earlier, i + 1 < words.size());
            if (!correction) {
                std::printf("%s\tnone\n", utf8(words[i]).c_str());
                finished.push_back(*typed);
            } else {
                std::printf("%s\t%s\t%s\n", utf8(words[i]).c_str(), utf8(correction->replacementText()).c_str(),
                            std::string(rawValue(correction->reason)).c_str());
                // A correction can reach back over earlier words, so the words of its original
                // text are counted. The current word is not in finished yet, hence the + 1: with
                // two finished words and a correction covering two, 2 + 1 - 2 leaves one. The
                // comparison keeps the unsigned subtraction from wrapping when more words are
                // covered than are held.
                const std::size_t covered = split(correction->originalText()).size();
                finished.resize(finished.size() + 1 >= covered ? finished.size() + 1 - covered : 0);
                for (const auto& word : split(correction->replacementText())) {
                    // The replacement may be several words or in the other script, so each word is
                    // keyed anew on its own layout. One that cannot be typed drops the context
                    // gathered so far.
                    if (auto again = typist.keys(word))
                        finished.push_back(std::move(*again));
                    else
                        finished.clear();
                }
            }
            // Only two words of context are ever passed, so older ones are dropped.
            if (finished.size() > 2) finished.erase(finished.begin(), finished.end() - 2);
        }
    }
    return 0;
}

int run(const std::vector<std::string>& args) {
    // Checked before the Typist is built, so a usage error does not wait for the dictionaries to
    // load.
    if (args.empty()) {
        std::fprintf(stderr, "usage: tekstush-probe autocorrect [PREVIOUS...] WORD | --batch\n");
        return 2;
    }
    const Typist typist;
    if (args[0] == "--batch") return runBatch(typist);
    std::vector<Typed> typed;
    for (const auto& arg : args) {
        auto keys = typist.keys(utf16(arg));
        if (!keys) {
            std::fprintf(stderr, "not typeable on the US or Russian layout: %s\n", arg.c_str());
            return 1;
        }
        typed.push_back(std::move(*keys));
    }
    const std::size_t n = typed.size();
    // With three arguments A B C, C is judged, B is the previous word and A the earlier one; any
    // before A are keyed but not used.
    const Typed* previous = n >= 2 ? &typed[n - 2] : nullptr;
    const Typed* earlier = n >= 3 ? &typed[n - 3] : nullptr;
    std::printf("%s\n", describe(typist.correct(typed.back(), previous, earlier, true)).c_str());
    return 0;
}

#else
int run(const std::vector<std::string>&) {
    std::fprintf(stderr, "autocorrect needs the Linux layer (Hunspell): build with TEKSTUSH_BUILD_APP\n");
    return 1;
}
#endif

const probe::Registration registration{"autocorrect", "[PREVIOUS...] WORD | --batch",
                                       "the word corrector's answer for a word typed after others", run};

}  // namespace TEKSTUSH_PROBE_FILE
}  // namespace tekstush

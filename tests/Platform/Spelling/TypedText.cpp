#include "TypedText.h"

#include "Core/Autocorrect/ExtraWords.h"
#include "Core/Autocorrect/SystemSpelling.h"
#include "Core/Autocorrect/WordCorrectorStages.h"
#include "Core/Autocorrect/YoDictionary.h"
#include "Core/Foundation/Queue.h"
#include "Core/LayoutSwitch/LayoutCorrector.h"
#include "Core/Morphology/RussianMorphology.h"
#include "Core/Suggestions/FrequencyDictionary.h"
#include "Platform/Fake/FakeKeyboardLayout.h"
#include "Platform/Linux/HunspellSpellChecker.h"

namespace tekstush::testing {

namespace {

KeyboardLayoutMap fakeLayout(std::size_t index) {
    FakeKeyboardLayout keyboard = FakeKeyboardLayout::usAndRussian();
    return *makeLayout(keyboard, keyboard.sources().at(index));
}

bool hasCyrillic(std::u16string_view text) {
    for (char16_t c : text)
        if (c >= 0x400 && c <= 0x4FF) return true;
    return false;
}

struct Finished {
    std::vector<TypedKey> keys;
    const KeyboardLayoutMap* layout;
};

}  // namespace

std::vector<std::u16string> words(std::u16string_view line) {
    std::vector<std::u16string> out;
    std::size_t start = 0;
    while (start < line.size()) {
        std::size_t end = line.find(u' ', start);
        if (end == std::u16string_view::npos) end = line.size();
        if (end > start) out.emplace_back(line.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

TypedText::TypedText(SpellingChoices::Services services, AutocorrectRules rules)
    : services_(services), rules_(std::move(rules)), us_(fakeLayout(0)), russian_(fakeLayout(1)) {}

SpellingChoices::Services TypedText::systemServices() {
    static const SystemSpelling spelling = [] {
        SystemSpelling built(std::make_shared<HunspellSpellChecker>(), morphologyLemmas(RussianMorphology::bundled()),
                             ExtraWords::bundled());
        ManualQueue queue;
        built.buildCandidates(queue, FrequencyDictionary::bundled(), &RussianMorphology::bundled());
        queue.runUntilIdle();
        return built;
    }();
    return {&spelling, &YoDictionary::bundled(), &YoDictionary::homographs(), nullptr, false, {}};
}

std::vector<TypedWord> TypedText::type(std::u16string_view line, std::u16string_view before, bool endsWithSpace) {
    std::vector<Finished> finished;
    const auto keysOf = [this](std::u16string_view text) -> std::optional<Finished> {
        const KeyboardLayoutMap* layout = hasCyrillic(text) ? &russian_ : &us_;
        std::vector<TypedKey> keys;
        for (const KeyStroke& stroke : layout->strokes(text)) keys.push_back({stroke.keyCode, stroke.shift, false});
        if (layout->text(keys) != std::u16string(text)) return std::nullopt;
        return Finished{std::move(keys), layout};
    };
    const auto finish = [&](std::u16string_view text) {
        if (auto typed = keysOf(text))
            finished.push_back(std::move(*typed));
        else
            finished.clear();  // the tracker loses the thread at a word it cannot follow
    };
    for (const auto& word : words(before)) finish(word);

    std::vector<TypedWord> out;
    const std::vector<std::u16string> all = words(line);
    for (std::size_t i = 0; i < all.size(); ++i) {
        TypedWord result{all[i]};
        const auto typed = keysOf(all[i]);
        if (!typed) {
            result.typeable = false;
            finished.clear();
            out.push_back(std::move(result));
            continue;
        }
        const bool followedBySpace = endsWithSpace || i + 1 < all.size();
        const Finished* previous = finished.empty() ? nullptr : &finished.back();
        const Finished* earlier = finished.size() < 2 ? nullptr : &finished[finished.size() - 2];
        const SpellingSource spelling = SpellingChoices::spelling(
            services_, rules_, previous ? &previous->keys : nullptr, earlier ? &earlier->keys : nullptr,
            previous ? previous->layout : nullptr, followedBySpace);
        result.correction = WordCorrector::correction(
            typed->keys, previous ? &previous->keys : nullptr, earlier ? &earlier->keys : nullptr,
            previous ? previous->layout : nullptr, followedBySpace, *typed->layout, rules_, spelling);
        if (!result.correction) {
            finished.push_back(*typed);
        } else {
            // The corrected text replaces the words it covers.
            const std::size_t covered = words(result.correction->originalText()).size();
            finished.resize(finished.size() + 1 >= covered ? finished.size() + 1 - covered : 0);
            for (const auto& word : words(result.correction->replacementText())) finish(word);
        }
        if (finished.size() > 2) finished.erase(finished.begin(), finished.end() - 2);
        out.push_back(std::move(result));
    }
    return out;
}

}  // namespace tekstush::testing

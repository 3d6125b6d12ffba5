// A word end: from the Space the typing tap holds to the retype posted in its place, through the main
// thread's decision, for words typed in the wrong layout and misspelt words, without the language model.
// The spell checker is Hunspell, the layouts and the key poster those of the X session. Target: p99 ≤ 5 ms.

#include "Core/App/AppState.h"
#include "Core/Autocorrect/ExtraWords.h"
#include "Core/Autocorrect/SystemSpelling.h"
#include "Core/Autocorrect/YoDictionary.h"
#include "Core/Foundation/Text.h"
#include "Core/Morphology/RussianMorphology.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Suggestions/FrequencyDictionary.h"
#include "Core/Typing/Control/TypingSession.h"
#include "Platform/Fake/FakeDefaults.h"
#include "Platform/Fake/FakeEventTaps.h"
#include "Platform/Linux/HunspellSpellChecker.h"
#include "Platform/X11/LayoutSwitchSetup.h"
#include "Platform/X11/TypingTapServices.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <map>
#include <vector>

namespace tekstush {
namespace {

using Clock = std::chrono::steady_clock;

// The real poster, noting when the last retype left.
class TimedPoster final : public KeyPoster {
public:
    explicit TimedPoster(std::shared_ptr<KeyPoster> poster) : poster_(std::move(poster)) {}
    bool post(const std::vector<SyntheticKeyEvent>& events) override {
        const bool posted = poster_->post(events);
        postedAt = Clock::now();
        return posted;
    }
    // The path the tap takes for the keys sent in place of a held one: behind the fence, asked last.
    Outcome post(const std::vector<SyntheticKeyEvent>& events, const std::function<bool()>& goAhead) override {
        const Outcome outcome = poster_->post(events, goAhead);
        postedAt = Clock::now();
        return outcome;
    }
    // The taps here are fakes that never hear the keys posted: the real poster's note of them would
    // take the next words' keys for its own.
    std::optional<Clock::time_point> postedAt;

private:
    std::shared_ptr<KeyPoster> poster_;
};

void BM_WordEndToRetypePosted(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs the X session (scripts/bench runs one)");
        return;
    }
    // This thread plays the tap's: the Space is held while the main thread decides, and the tap posts
    // the retype in its place.
    testing::TypingTapServices platform{"ru.tekstush.bench-main"};
    const auto& main = platform.main;
    auto taps = std::make_shared<FakeEventTaps>();
    auto poster = std::make_shared<TimedPoster>(platform.keys);
    auto settings = std::make_shared<AppSettings>(std::make_shared<FakeDefaults>());
    auto appState = std::make_shared<AppState>();
    TypingEventTap::Services services = platform.services();
    services.taps = taps;
    services.keys = poster;
    auto probe = std::make_shared<SerialQueue>("ru.tekstush.bench-layout-switch");
    std::shared_ptr<TypingSession> controller;
    // As the program has it once it has started: the correction candidates built, the ё lists read.
    auto spelling = std::make_shared<SystemSpelling>(
        std::make_shared<HunspellSpellChecker>(HunspellSpellChecker::systemDictionaries,
                                               frequentWordTest(FrequentWords::bundled())),
        morphologyLemmas(RussianMorphology::bundled()), ExtraWords::bundled());
    ManualQueue build;
    spelling->buildCandidates(build, FrequencyDictionary::bundled(), &RussianMorphology::bundled());
    build.runUntilIdle();
    LayoutTrigramModel::bundled();
    FrequentWords::bundled();
    main->sync([&] {
        controller = testing::makeTyping(services, settings, appState, probe);
        controller->useSpelling(spelling, &YoDictionary::bundled(), &YoDictionary::homographs());
        platform.keyboard->select("us");
        controller->start();
    });

    const std::vector<std::pair<std::u16string, std::string>> words{
        {u"ghbdtn", "us"},  {u"ctujlyz", "us"},  {u"vfibyf", "us"},   {u"ljhjuf", "us"}, {u"rybuf", "us"},
        {u"вообщем", "ru"}, {u"извените", "ru"}, {u"порусски", "ru"}, {u"ПРивет", "ru"}, {u"какбудто", "ru"}};
    std::vector<KeyboardLayoutMap> layouts;
    main->sync([&] {
        for (const auto& source : platform.keyboard->sources())
            if (auto map = makeLayout(*platform.keyboard, source)) layouts.push_back(*map);
    });
    const auto layoutOf = [&](const std::string& id) -> const KeyboardLayoutMap& {
        return *std::find_if(layouts.begin(), layouts.end(), [&](const auto& l) { return l.sourceID() == id; });
    };
    const auto send = [&](std::uint16_t keyCode, bool shift) {
        InputEvent event;
        event.type = InputEventType::keyDown;
        event.keyCode = keyCode;
        event.flags = shift ? KeyEventFlags::shift : 0;
        return taps->send(event);
    };

    std::vector<double> millis;
    std::map<std::u16string, int> unretyped;
    std::size_t skipped = 0;
    for (auto _ : state) {
        for (int round = 0; round < 50; ++round)
            for (const auto& [word, layoutID] : words) {
                main->sync([&, id = layoutID] { platform.keyboard->select(id); });
                // A click between words: every word starts afresh.
                InputEvent click;
                click.type = InputEventType::leftMouseDown;
                taps->send(click);
                const auto& layout = layoutOf(layoutID);
                for (char16_t c : word) {
                    const TypedKey key = layout.keysByCharacter().at(std::u16string(1, c));
                    send(key.keyCode, key.shift);
                }
                main->sync([] {});
                poster->postedAt.reset();
                const auto start = Clock::now();
                const TapDecision decision = send(49, false);
                if (!poster->postedAt || decision != TapDecision::swallow) {
                    ++unretyped[word];
                    ++skipped;
                    continue;
                }
                millis.push_back(std::chrono::duration<double, std::milli>(*poster->postedAt - start).count());
            }
    }
    main->sync([&] {
        controller->stop();
        controller.reset();
    });
    std::sort(millis.begin(), millis.end());
    if (millis.empty()) {
        state.SkipWithError("no word end retyped anything");
        return;
    }
    // Every word is one the program fixes: a word end without a retype is a fault to look into.
    for (const auto& [word, count] : unretyped) std::cerr << "not retyped " << count << "x: " << utf8(word) << "\n";
    const double p99 = millis[millis.size() * 99 / 100];
    state.counters["retypes"] = double(millis.size());
    state.counters["no_retype"] = double(skipped);
    state.counters["p50_ms"] = millis[millis.size() / 2];
    state.counters["p99_ms"] = p99;
    state.counters["max_ms"] = millis.back();
    state.SetLabel(p99 <= 5.0 ? "p99 target 5 ms: met" : "p99 target 5 ms: MISSED");
}
BENCHMARK(BM_WordEndToRetypePosted)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tekstush

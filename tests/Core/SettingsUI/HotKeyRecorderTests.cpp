/*
 * Checks how a field records a hot key: what a key press means, when the keyboard is grabbed and
 * given back, and what the field shows meanwhile. The pure decision, HotKeyRecordingOutcome::of,
 * is tested on its own by a table; the rest drives a HotKeyRecorder through the Field harness. A
 * click starts recording, modifier and key events follow, and the recorder calls back into Field,
 * which writes stores, grabs and pauses into one log. Comparing that log checks the order of the
 * steps as well as their results. hotKeyHolder, which finds the settings row that already has a
 * combination, is tested against real AppSettings.
 */
#include "Core/Settings/AppSettings.h"
#include "Core/SettingsUI/HotKeyRecorder.h"
#include "Platform/Fake/FakeDefaults.h"
#include "Platform/Fake/FakeKeyboardLayout.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tekstush {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Key codes as keyDown receives them. Only keyK and keyV get a character from the fake layout in
// Field.
constexpr std::uint32_t keyK = 40, keyV = 9, keyF5 = 96, escape = 53, backspace = 51, forwardDelete = 117;
// The local names differ from the labels the field shows: control is Super, option is Alt and
// command is Ctrl. So control | option appears as "Super+Alt" in the expected texts.
constexpr std::uint64_t control = HotKeyModifiers::super, option = HotKeyModifiers::alt, shift = HotKeyModifiers::shift,
                        command = HotKeyModifiers::ctrl;

HotKeyModifiers mods(std::uint64_t bits) {
    return HotKeyModifiers{bits};
}

TEST(HotKeyRecordingOutcome, WhatAKeyMeans) {
    using O = HotKeyRecordingOutcome;
    // Builds a check for one exact key and modifier set. The inner lambda copies key and bits
    // because it is called after this one has returned, and get_if gives null when the outcome is
    // another alternative.
    const auto record = [](std::uint32_t key, std::uint64_t bits) {
        return [=](const O& o) {
            auto* r = std::get_if<O::Record>(&o.value);
            return r && r->hotKey == HotKey{key, mods(bits)};
        };
    };
    const auto rejected = [](const O& o) {
        auto* r = std::get_if<O::Reject>(&o.value);
        return r && r->error == HotKeyValidationError::needsModifier;
    };
    const auto cancel = [](const O& o) { return std::holds_alternative<O::Cancel>(o.value); };
    const auto clear = [](const O& o) { return std::holds_alternative<O::Clear>(o.value); };
    struct Case {
        HotKeyRecordingPurpose purpose;
        std::uint32_t key;
        std::uint64_t bits;
        // A predicate rather than a value, because some outcomes carry data to compare and others
        // only have to be of the right kind.
        std::function<bool(const O&)> expected;
        const char* what;
    };
    const auto hotKey = HotKeyRecordingPurpose::hotKey, keystroke = HotKeyRecordingPurpose::keystroke;
    // Esc, Backspace and Delete act as commands only in a hot key field and only without
    // modifiers. With Ctrl, Backspace is recorded like any key; with Shift, Esc falls under the
    // usual rule and is refused for lack of Ctrl or Super. A keystroke field has no such commands
    // and needs no modifier.
    const Case cases[] = {
        {hotKey, keyK, control | option, record(keyK, control | option), "Super+Alt+K"},
        {hotKey, keyK, option | shift, rejected, "Alt+Shift+K needs Ctrl or Super"},
        {hotKey, keyK, 0, rejected, "K alone"},
        {hotKey, keyF5, 0, record(keyF5, 0), "a function key needs no modifier"},
        {hotKey, escape, 0, cancel, "Esc cancels"},
        {hotKey, backspace, 0, clear, "Backspace clears"},
        {hotKey, forwardDelete, 0, clear, "Delete clears"},
        {hotKey, backspace, command, record(backspace, command), "Ctrl+Backspace is a key like any"},
        {hotKey, escape, shift, rejected, "Shift+Esc"},
        {keystroke, escape, 0, record(escape, 0), "a keystroke takes Esc"},
        {keystroke, backspace, 0, record(backspace, 0), "and Backspace"},
        {keystroke, keyK, 0, record(keyK, 0), "and a plain letter"},
    };
    for (const Case& c : cases) EXPECT_TRUE(c.expected(O::of(c.purpose, c.key, mods(c.bits)))) << c.what;
}

// Plays the settings row around a recorder: it holds the value, receives every callback and notes
// them in order. The callbacks and the capture keep a pointer to this object, so a Field must stay
// where it was built.
struct Field {
    // The recorder reads this through the binding's get and writes it through set; nullopt means
    // no key is assigned.
    std::optional<HotKey> value;
    std::vector<std::string> log;  // pauses and grabs in order
    int beeps = 0;
    // Before the recorder: a recorder still recording gives the keyboard back as it goes.
    struct Capture final : KeyboardCapture {
        Field* field;
        explicit Capture(Field* f) : field(f) {}
        void begin() override { field->log.push_back("grab"); }
        void end() override { field->log.push_back("release"); }
    } capture{this};
    std::unique_ptr<HotKeyRecorder> recorder;

    // The defaults give an empty hot key field with no shared slot and no check for combinations
    // held elsewhere.
    explicit Field(HotKeyRecordingPurpose purpose = HotKeyRecordingPurpose::hotKey,
                   std::shared_ptr<HotKeyRecorderSlot> slot = nullptr, std::optional<HotKey> initial = std::nullopt,
                   std::function<std::optional<HotKeyHolder>(const HotKey&)> holder = nullptr)
        : value(initial) {
        auto layout = std::make_shared<FakeKeyboardLayout>();
        // Gives the two letters names for the label; the label test expects "V" from the
        // lower-case character here.
        layout->setCharacters(0, {{keyK, u'k'}, {keyV, u'v'}});
        // Storing and pausing write to the same log as the capture, so a test can tell whether a
        // key was stored before or after the keyboard was released.
        recorder = std::make_unique<HotKeyRecorder>(
            HotKeyRecorder::Binding{.get = [this] { return value; },
                                    .set =
                                        [this](const std::optional<HotKey>& key) {
                                            value = key;
                                            log.push_back(key ? "store " + key->rawValue() : "store none");
                                        },
                                    .holder = std::move(holder)},
            [this](bool paused) { log.push_back(paused ? "pause" : "resume"); }, purpose, layout, std::move(slot));
        // Both are attached after construction, so they must be in place before the first click
        // starts a recording.
        recorder->setCapture(&capture);
        recorder->beep = [this] { ++beeps; };
    }
};

TEST(HotKeyRecorder, EveryWayOfEndingGivesBackTheKeyboardAndTheHotKeys) {
    const HotKey old{keyV, mods(control | option)};
    struct Case {
        const char* way;
        std::function<void(HotKeyRecorder&)> end;
        std::optional<HotKey> after;
        std::vector<std::string> log;
    };
    // Starting logs "pause" then "grab", and ending undoes them in reverse as "release" then
    // "resume". A pressed key is stored while the keyboard is still grabbed, whereas the clear
    // button ends the recording first and stores afterwards. In "store 40:3" the 40 is keyK and
    // the 3 stands for control | option.
    const Case cases[] = {
        {"a combination",
         [](HotKeyRecorder& r) { r.keyDown(keyK, mods(control | option)); },
         HotKey{keyK, mods(control | option)},
         {"pause", "grab", "store 40:3", "release", "resume"}},
        {"Esc", [](HotKeyRecorder& r) { r.keyDown(escape, {}); }, old, {"pause", "grab", "release", "resume"}},
        {"Backspace",
         [](HotKeyRecorder& r) { r.keyDown(backspace, {}); },
         std::nullopt,
         {"pause", "grab", "store none", "release", "resume"}},
        {"a second click", [](HotKeyRecorder& r) { r.click(); }, old, {"pause", "grab", "release", "resume"}},
        {"focus lost or window closed",
         [](HotKeyRecorder& r) { r.stopRecording(); },
         old,
         {"pause", "grab", "release", "resume"}},
        {"the clear button",
         [](HotKeyRecorder& r) { r.clear(); },
         std::nullopt,
         {"pause", "grab", "release", "resume", "store none"}},
    };
    for (const Case& c : cases) {
        // Each row starts with the old key and an empty log, so ways that only cancel must leave
        // that key and log no store.
        Field field(HotKeyRecordingPurpose::hotKey, nullptr, old);
        field.recorder->click();
        EXPECT_TRUE(field.recorder->isRecording()) << c.way;
        c.end(*field.recorder);
        EXPECT_FALSE(field.recorder->isRecording()) << c.way;
        EXPECT_EQ(field.value, c.after) << c.way;
        EXPECT_EQ(field.log, c.log) << c.way;
    }
}

TEST(HotKeyRecorder, AFieldGoneWhileRecordingGivesEverythingBack) {
    std::vector<std::string> log;
    {
        Field field;
        field.recorder->click();
        // Destroys the recorder in the middle of recording, so the release and the resume have to
        // come from its destruction.
        field.recorder.reset();
        // Copied out while the Field still exists, because the check comes after its scope has
        // closed.
        log = field.log;
    }
    EXPECT_THAT(log, ElementsAre("pause", "grab", "release", "resume"));
}

TEST(HotKeyRecorder, ARefusedKeyBeepsAndRecordingGoesOn) {
    Field field;
    field.recorder->click();
    // The label takes the held modifiers from this event, so it is sent before the key press, as a
    // keyboard would do.
    field.recorder->modifiersChanged(mods(option | shift));
    field.recorder->keyDown(keyK, mods(option | shift));
    EXPECT_EQ(field.beeps, 1);
    EXPECT_TRUE(field.recorder->isRecording());
    // The refusal stored nothing: the field is as empty as before the click.
    EXPECT_EQ(field.value, std::nullopt);
    // While Alt and Shift are held the field shows them; released, the refusal in orange.
    EXPECT_EQ(field.recorder->label(), u"Alt+Shift+…");
    EXPECT_EQ(field.recorder->helpText(),
              u"Добавьте Ctrl или Super: сочетания только с Alt и Shift система не пропускает");
    // An empty set means all modifiers were released, which lets the refusal replace them in the
    // label.
    field.recorder->modifiersChanged({});
    EXPECT_EQ(field.recorder->label(), u"Нужен Ctrl или Super");
    EXPECT_EQ(field.recorder->labelStyle(), HotKeyRecorder::LabelStyle::warning);
    // The next start forgets the refusal.
    field.recorder->click();
    // The click before this one ended the recording that was still going; this one starts a new
    // one, with the plain prompt again.
    field.recorder->click();
    EXPECT_EQ(field.recorder->label(), u"Нажмите сочетание…");
}

// The last argument of hotKeyHolder names the row that is asking. That row is left out of the
// search, or a field could not be given the key it already has.
TEST(HotKeyRecorder, TheProgramsOtherHotKeysAreFoundByTheirRows) {
    const auto defaults = std::make_shared<FakeDefaults>();
    AppSettings settings(defaults);
    const HotKey superAltV{keyV, mods(control | option)};
    const HotKey superAltL{37, mods(control | option)};
    // Only this row is set by the test. superAltV is never stored: pasteHotKey holds it by default
    // in fresh settings.
    settings.layoutSwitchHotKey.set(superAltL);
    EXPECT_EQ(hotKeyHolder(settings, superAltV, &AppSettings::historyHotKey),
              (HotKeyHolder{u"Вставить последнее", u"Буфер"}));
    EXPECT_EQ(hotKeyHolder(settings, superAltL, &AppSettings::pasteHotKey),
              (HotKeyHolder{u"Исправить вручную", u"Набор → Исправление раскладки"}));
    // A row's own key, and a key no row has, are free.
    EXPECT_EQ(hotKeyHolder(settings, superAltV, &AppSettings::pasteHotKey), std::nullopt);
    // No row has Ctrl+Alt+K, so the answer is nullopt rather than a holder with empty names.
    EXPECT_EQ(hotKeyHolder(settings, HotKey{keyK, mods(command | option)}, &AppSettings::pasteHotKey), std::nullopt);
    // A cleared row holds nothing.
    settings.pasteHotKey.set(std::nullopt);
    EXPECT_EQ(hotKeyHolder(settings, superAltV, &AppSettings::historyHotKey), std::nullopt);
}

TEST(HotKeyRecorder, AKeyAnotherRowHasIsRefusedNamingTheRow) {
    const HotKey taken{keyV, mods(control | option)};
    const HotKey own{keyK, mods(command | option)};
    // The field begins with its own key, and the callback claims only the taken one, so other
    // combinations stay free.
    Field field(HotKeyRecordingPurpose::hotKey, nullptr, own, [&](const HotKey& key) {
        return key == taken ? std::optional<HotKeyHolder>(HotKeyHolder{u"Вставить последнее", u"Буфер"}) : std::nullopt;
    });
    field.recorder->click();
    field.recorder->modifiersChanged(mods(control | option));
    // Super is among the modifiers, so the modifier rule is met and the refusal comes from the
    // holder callback alone.
    field.recorder->keyDown(keyV, mods(control | option));
    EXPECT_EQ(field.beeps, 1);
    EXPECT_TRUE(field.recorder->isRecording());
    // The field keeps its earlier key: a refused combination neither replaces nor clears it.
    EXPECT_EQ(field.value, own);
    field.recorder->modifiersChanged({});
    EXPECT_EQ(field.recorder->label(), u"Уже у «Вставить последнее»");
    EXPECT_EQ(field.recorder->labelStyle(), HotKeyRecorder::LabelStyle::warning);
    EXPECT_EQ(field.recorder->helpText(),
              u"Это сочетание уже у «Вставить последнее» (Буфер). Нажмите другое или сначала смените его там. Esc — "
              u"отмена");
    // Another combination is taken as usual, and the refusal is forgotten.
    field.recorder->keyDown(keyK, mods(control | option));
    EXPECT_FALSE(field.recorder->isRecording());
    EXPECT_EQ(field.value, (HotKey{keyK, mods(control | option)}));
    EXPECT_EQ(field.recorder->heldBy(), std::nullopt);
    // Only one store: the refused press wrote nothing and did not release the keyboard, so the
    // second press needed no new click.
    EXPECT_THAT(field.log, ElementsAre("pause", "grab", "store 40:3", "release", "resume"));

    // A keystroke field is no hot key: it takes any combination.
    Field keystroke(HotKeyRecordingPurpose::keystroke, nullptr, std::nullopt, [](const HotKey&) {
        return std::optional<HotKeyHolder>(HotKeyHolder{u"x", u"y"});
    });
    keystroke.recorder->click();
    // The callback of this field claims every combination, yet the key is stored, so its answer
    // has no effect for a keystroke.
    keystroke.recorder->keyDown(keyV, mods(control | option));
    EXPECT_EQ(keystroke.value, taken);
}

TEST(HotKeyRecorder, ModifiersAloneNeverEndRecording) {
    Field field;
    field.recorder->click();
    field.recorder->modifiersChanged(mods(control));
    EXPECT_EQ(field.recorder->label(), u"Super+…");
    // Super was pressed first, yet the label puts Ctrl before it: the order of names is fixed and
    // does not follow the order of pressing.
    field.recorder->modifiersChanged(mods(control | command));
    EXPECT_EQ(field.recorder->label(), u"Ctrl+Super+…");
    field.recorder->modifiersChanged({});
    EXPECT_EQ(field.recorder->label(), u"Нажмите сочетание…");
    EXPECT_TRUE(field.recorder->isRecording());
    // The recording is still open, so there is no release or resume yet; those come when the Field
    // goes away.
    EXPECT_THAT(field.log, ElementsAre("pause", "grab"));
}

TEST(HotKeyRecorder, OneFieldRecordsAtATime) {
    auto slot = std::make_shared<HotKeyRecorderSlot>();
    // Both recorders share the slot, which is how one learns that another is already recording.
    Field first(HotKeyRecordingPurpose::hotKey, slot), second(HotKeyRecordingPurpose::hotKey, slot);
    first.recorder->click();
    // Starting the second ends the first without storing, and the first gives back its own grab
    // and pause.
    second.recorder->click();
    EXPECT_FALSE(first.recorder->isRecording());
    EXPECT_TRUE(second.recorder->isRecording());
    EXPECT_THAT(first.log, ElementsAre("pause", "grab", "release", "resume"));
    second.recorder->keyDown(keyK, mods(command));
    EXPECT_EQ(second.value, (HotKey{keyK, mods(command)}));
    EXPECT_EQ(first.value, std::nullopt);
    // The slot must not keep pointing at a recorder that has finished, since that recorder may be
    // destroyed before the next click.
    EXPECT_EQ(slot->active, nullptr);
}

TEST(HotKeyRecorder, WhatTheFieldShows) {
    Field field;
    EXPECT_EQ(field.recorder->label(), u"Не задано");
    EXPECT_EQ(field.recorder->labelStyle(), HotKeyRecorder::LabelStyle::secondary);
    EXPECT_EQ(field.recorder->helpText(), u"Щёлкните, чтобы записать сочетание");
    EXPECT_FALSE(field.recorder->canClear());

    // Set behind the recorder's back: the label changes at once because the recorder reads the
    // value through the binding and keeps no copy.
    field.value = HotKey{keyV, mods(control | option)};
    EXPECT_EQ(field.recorder->label(), u"Super+Alt+V");
    EXPECT_EQ(field.recorder->labelStyle(), HotKeyRecorder::LabelStyle::primary);
    EXPECT_TRUE(field.recorder->labelIsBold());
    EXPECT_TRUE(field.recorder->canClear());
    EXPECT_EQ(field.recorder->clearTooltip(), u"Сбросить сочетание");

    // Recording: the prompt, no clear button, regular weight.
    field.recorder->click();
    EXPECT_EQ(field.recorder->label(), u"Нажмите сочетание…");
    EXPECT_EQ(field.recorder->helpText(), u"Нажмите сочетание. Esc — отмена, Backspace — сбросить");
    EXPECT_FALSE(field.recorder->canClear());
    EXPECT_FALSE(field.recorder->labelIsBold());

    // The other purpose changes the wording: a single key is enough here, so the help and the
    // prompt speak of a key, not only of a combination.
    Field keystroke(HotKeyRecordingPurpose::keystroke);
    EXPECT_EQ(keystroke.recorder->helpText(), u"Щёлкните, чтобы записать клавишу или сочетание");
    EXPECT_EQ(keystroke.recorder->clearTooltip(), u"Сбросить");
    keystroke.recorder->click();
    EXPECT_EQ(keystroke.recorder->label(), u"Нажмите клавишу…");
    // Esc is the recorded key here, so it cannot serve as the way to cancel a keystroke field.
    keystroke.recorder->keyDown(escape, {});
    EXPECT_EQ(keystroke.value, (HotKey{escape, {}}));
}

TEST(HotKeyRecorder, KeysWhileIdleDoNothing) {
    Field field;
    // The same press is stored when a field is recording, as the test of two fields shows, so only
    // the idle state holds it back here.
    field.recorder->keyDown(keyK, mods(command));
    field.recorder->modifiersChanged(mods(command));
    field.recorder->stopRecording();
    EXPECT_EQ(field.value, std::nullopt);
    // Stopping an idle recorder must not log a release or a resume, as there was no grab or pause
    // to undo.
    EXPECT_THAT(field.log, IsEmpty());
}

}  // namespace
}  // namespace tekstush

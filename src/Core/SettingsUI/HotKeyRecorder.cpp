/*
 * Records one hot key or keystroke from the keyboard and words what the field shows meanwhile.
 * click() starts a recording, which claims the shared slot, pauses the hot keys and begins the
 * capture. keyDown() has the press classified by HotKeyRecordingOutcome::of() and then stores,
 * clears, cancels or refuses it; a refusal keeps the recording going. Recordings end through
 * stopRecording(), which undoes those three steps. The key itself lives behind the binding, not in
 * the recorder.
 */
#include "Core/SettingsUI/HotKeyRecorder.h"

#include "Core/Settings/AppSettings.h"

namespace tekstush {

namespace {

// Special only without modifiers and only for the hotKey purpose; otherwise they are treated like
// other keys.
constexpr std::uint32_t deleteKey = 51, forwardDeleteKey = 117, escapeKey = 53;

}  // namespace

std::optional<HotKeyHolder> hotKeyHolder(const AppSettings& settings, const HotKey& hotKey, HotKeySetting except) {
    const std::pair<HotKeySetting, HotKeyHolder> rows[] = {
        {&AppSettings::pasteHotKey, {u"Вставить последнее", u"Буфер"}},
        {&AppSettings::cyclerHotKey, {u"Лента вставки", u"Буфер"}},
        {&AppSettings::historyHotKey, {u"Окно истории", u"Буфер"}},
        {&AppSettings::screenTextHotKey, {u"Горячая клавиша", u"Текст с экрана"}},
        {&AppSettings::layoutSwitchHotKey, {u"Исправить вручную", u"Набор → Исправление раскладки"}},
    };
    for (const auto& [setting, holder] : rows)
        if (setting != except && (settings.*setting).peek() == hotKey) return holder;
    return std::nullopt;
}

HotKeyRecordingOutcome HotKeyRecordingOutcome::of(HotKeyRecordingPurpose purpose, std::uint32_t keyCode,
                                                  HotKeyModifiers modifiers) {
    const HotKey hotKey{keyCode, modifiers};
    // Must come before the special keys: a bare key 53 is recorded as a keystroke, but cancels
    // when a hot key is recorded. Keystrokes also skip validate().
    if (purpose == HotKeyRecordingPurpose::keystroke) return {Record{hotKey}};
    if (modifiers.rawValue == 0) {
        if (keyCode == deleteKey || keyCode == forwardDeleteKey) return {Clear{}};
        if (keyCode == escapeKey) return {Cancel{}};
    }
    if (auto error = hotKey.validate()) return {Reject{*error}};
    return {Record{hotKey}};
}

// A null slot is replaced by a private one, so slot_ can be dereferenced without a check; such a
// field does not end the recording of others.
HotKeyRecorder::HotKeyRecorder(Binding hotKey, std::function<void(bool)> setHotKeysPaused,
                               HotKeyRecordingPurpose purpose, std::shared_ptr<KeyboardLayout> layout,
                               std::shared_ptr<HotKeyRecorderSlot> slot)
    : hotKey_(std::move(hotKey)),
      setHotKeysPaused_(std::move(setHotKeysPaused)),
      purpose_(purpose),
      layout_(std::move(layout)),
      slot_(slot ? std::move(slot) : std::make_shared<HotKeyRecorderSlot>()) {}

HotKeyRecorder::~HotKeyRecorder() {
    // Dropped first, because stopRecording() reports a change and the listener must not be called
    // for a field being destroyed. Stopping also takes the raw pointer to this field out of the
    // slot, which may outlive it.
    onChange = nullptr;
    stopRecording();
}

void HotKeyRecorder::click() {
    if (isRecording_)
        stopRecording();
    else
        startRecording();
}

void HotKeyRecorder::startRecording() {
    if (isRecording_) return;
    // One field records at a time: a second one takes over.
    if (slot_->active && slot_->active != this) slot_->active->stopRecording();
    // The previous field has stopped by now and passed false to its pause callback, so the true
    // sent below comes last.
    slot_->active = this;
    isRecording_ = true;
    liveModifiers_ = {};
    validationError_.reset();
    heldBy_.reset();
    if (setHotKeysPaused_) setHotKeysPaused_(true);
    if (capture_) capture_->begin();
    changed();
}

void HotKeyRecorder::stopRecording() {
    // Makes repeated calls harmless and pairs each pause with one resume.
    if (!isRecording_) return;
    // Cleared before the callbacks, so a stopRecording() call made from within one of them returns
    // at once.
    isRecording_ = false;
    liveModifiers_ = {};
    heldBy_.reset();
    if (slot_->active == this) slot_->active = nullptr;
    if (capture_) capture_->end();
    if (setHotKeysPaused_) setHotKeysPaused_(false);
    changed();
}

void HotKeyRecorder::clear() {
    if (isRecording_) stopRecording();
    hotKey_.set(std::nullopt);
    changed();
}

void HotKeyRecorder::modifiersChanged(HotKeyModifiers modifiers) {
    if (!isRecording_) return;
    liveModifiers_ = modifiers;
    changed();
}

void HotKeyRecorder::keyDown(std::uint32_t keyCode, HotKeyModifiers modifiers) {
    if (!isRecording_) return;
    const auto outcome = HotKeyRecordingOutcome::of(purpose_, keyCode, modifiers);
    // The refusal belongs to the last press only, so the next press starts without it.
    heldBy_.reset();
    const auto* record = std::get_if<HotKeyRecordingOutcome::Record>(&outcome.value);
    // Taking the combination from another row would leave that one without a key, unseen: refused instead.
    if (record && purpose_ == HotKeyRecordingPurpose::hotKey && hotKey_.holder)
        heldBy_ = hotKey_.holder(record->hotKey);
    // Refused but still recording: nothing is stored and the user can press another combination.
    // Dropping the validation error leaves one reason to show.
    if (heldBy_) {
        validationError_.reset();
        if (beep) beep();
    } else if (record) {
        validationError_.reset();
        // Stored while the hot keys are still paused: resuming registers the new key at once.
        hotKey_.set(record->hotKey);
        stopRecording();
    } else if (const auto* reject = std::get_if<HotKeyRecordingOutcome::Reject>(&outcome.value)) {
        validationError_ = reject->error;
        if (beep) beep();
    } else if (std::holds_alternative<HotKeyRecordingOutcome::Cancel>(outcome.value)) {
        stopRecording();
    } else {
        // Clear is the only outcome left here. As with a recorded key, the binding changes before
        // the hot keys resume.
        hotKey_.set(std::nullopt);
        stopRecording();
    }
    // Branches that stopped have already reported once, so onChange can run twice for one press.
    // It must not destroy the recorder, which is still in use here.
    changed();
}

std::u16string HotKeyRecorder::label() const {
    if (isRecording_) {
        // Held modifiers hide a refusal: after a refused Ctrl combination the field shows the Ctrl
        // symbol and "…" until modifiersChanged() reports none, and only then the reason.
        if (liveModifiers_.rawValue != 0) return liveModifiers_.symbols() + u"…";
        if (heldBy_) return u"Уже у «" + heldBy_->row + u"»";
        if (validationError_ == HotKeyValidationError::needsModifier) return u"Нужен Ctrl или Super";
        return purpose_ == HotKeyRecordingPurpose::keystroke ? u"Нажмите клавишу…" : u"Нажмите сочетание…";
    }
    const auto hotKey = hotKey_.get();
    if (!hotKey) return u"Не задано";
    // Without a layout only special keys can be named; others show as "?".
    return hotKey->modifiers.symbols() + (layout_ ? KeyNames::name(hotKey->keyCode, *layout_)
                                                  : std::u16string(KeyNames::special(hotKey->keyCode).value_or(u"?")));
}

HotKeyRecorder::LabelStyle HotKeyRecorder::labelStyle() const {
    // Waits for the modifiers to be released, as label() does, so the warning style does not
    // colour the symbols of held keys.
    if (isRecording_ && (validationError_ || heldBy_) && liveModifiers_.rawValue == 0) return LabelStyle::warning;
    if (isRecording_ || !hotKey_.get()) return LabelStyle::secondary;
    return LabelStyle::primary;
}

std::u16string HotKeyRecorder::helpText() const {
    // Unlike the label, the help explains a refusal even while modifiers are held.
    if (isRecording_ && heldBy_)
        return u"Это сочетание уже у «" + heldBy_->row + u"» (" + heldBy_->place +
               u"). Нажмите другое или сначала смените его там. Esc — отмена";
    if (isRecording_ && validationError_ == HotKeyValidationError::needsModifier)
        return u"Добавьте Ctrl или Super: сочетания только с Alt и Shift система не пропускает";
    if (purpose_ == HotKeyRecordingPurpose::keystroke)
        return isRecording_ ? u"Нажмите клавишу или сочетание — запишутся и Esc, и Backspace. Отмена — щелчок по полю"
                            : u"Щёлкните, чтобы записать клавишу или сочетание";
    return isRecording_ ? u"Нажмите сочетание. Esc — отмена, Backspace — сбросить"
                        : u"Щёлкните, чтобы записать сочетание";
}

std::u16string_view HotKeyRecorder::clearTooltip() const {
    return purpose_ == HotKeyRecordingPurpose::hotKey ? u"Сбросить сочетание" : u"Сбросить";
}

}  // namespace tekstush

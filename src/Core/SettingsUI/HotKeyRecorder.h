#pragma once
// The click-to-record field of one optional hot key: what a key press means while it records, what the
// field shows, and the ways recording ends. While a field records it holds the whole keyboard and the
// program's own hot keys are paused; every way of ending gives both back. Main thread only.

#include "Core/HotKeys/Values/HotKey.h"
#include "Core/Settings/Preference.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace tekstush {

class AppSettings;
class KeyboardLayout;

// Another of the program's hot keys that has a combination: the title of its row and where that row is.
struct HotKeyHolder {
    std::u16string row;
    std::u16string place;
    bool operator==(const HotKeyHolder&) const = default;
};

using HotKeySetting = Preference<std::optional<HotKey>> AppSettings::*;

// The row of the program's hot key, other than `except`, that is set to `hotKey`; none when no other is.
std::optional<HotKeyHolder> hotKeyHolder(const AppSettings& settings, const HotKey& hotKey, HotKeySetting except);

enum class HotKeyRecordingPurpose { hotKey, keystroke };

struct HotKeyRecordingOutcome {
    struct Record {
        HotKey hotKey;
    };
    struct Reject {
        HotKeyValidationError error;
    };
    struct Cancel {};
    struct Clear {};
    std::variant<Record, Reject, Cancel, Clear> value;

    static HotKeyRecordingOutcome of(HotKeyRecordingPurpose purpose, std::uint32_t keyCode, HotKeyModifiers modifiers);
};

// The keyboard taken from every other client while a field records, so that combinations the desktop
// or another program binds reach the field. Implemented by the view.
class KeyboardCapture {
public:
    virtual ~KeyboardCapture() = default;
    virtual void begin() = 0;
    virtual void end() = 0;
};

// Which field of a window records, so that starting one ends the other.
struct HotKeyRecorderSlot {
    class HotKeyRecorder* active = nullptr;
};

class HotKeyRecorder {
public:
    enum class LabelStyle { primary, secondary, warning };

    struct Binding {
        std::function<std::optional<HotKey>()> get;
        std::function<void(const std::optional<HotKey>&)> set;
        // Another hot key of the program that has the combination; none: the combination is free here.
        std::function<std::optional<HotKeyHolder>(const HotKey&)> holder;
    };

    HotKeyRecorder(Binding hotKey, std::function<void(bool)> setHotKeysPaused, HotKeyRecordingPurpose purpose,
                   std::shared_ptr<KeyboardLayout> layout, std::shared_ptr<HotKeyRecorderSlot> slot);
    ~HotKeyRecorder();
    HotKeyRecorder(const HotKeyRecorder&) = delete;
    HotKeyRecorder& operator=(const HotKeyRecorder&) = delete;

    // Set by the view before the first click.
    void setCapture(KeyboardCapture* capture) { capture_ = capture; }
    std::function<void()> onChange;  // what the field shows changed
    std::function<void()> beep;

    // A click on the field: starts recording, or, while recording, ends it without a result.
    void click();
    // The clear button.
    void clear();
    // While recording: the modifiers held now.
    void modifiersChanged(HotKeyModifiers modifiers);
    // While recording: a key went down (auto-repeats too).
    void keyDown(std::uint32_t keyCode, HotKeyModifiers modifiers);
    // The window lost the keyboard focus or closed, or the field went away.
    void stopRecording();

    bool isRecording() const { return isRecording_; }
    HotKeyModifiers liveModifiers() const { return liveModifiers_; }
    std::optional<HotKeyValidationError> validationError() const { return validationError_; }
    // The row whose combination was pressed last while recording: it is refused, and the other row keeps it.
    const std::optional<HotKeyHolder>& heldBy() const { return heldBy_; }
    HotKeyRecordingPurpose purpose() const { return purpose_; }

    std::u16string label() const;
    LabelStyle labelStyle() const;
    bool labelIsBold() const { return !isRecording_ && hotKey_.get().has_value(); }
    std::u16string helpText() const;
    // The clear button keeps its place; it shows and acts only for an assigned key while idle.
    bool canClear() const { return !isRecording_ && hotKey_.get().has_value(); }
    std::u16string_view clearTooltip() const;

private:
    void startRecording();
    void changed() {
        if (onChange) onChange();
    }

    Binding hotKey_;
    std::function<void(bool)> setHotKeysPaused_;
    HotKeyRecordingPurpose purpose_;
    std::shared_ptr<KeyboardLayout> layout_;
    std::shared_ptr<HotKeyRecorderSlot> slot_;
    KeyboardCapture* capture_ = nullptr;
    bool isRecording_ = false;
    HotKeyModifiers liveModifiers_;
    std::optional<HotKeyValidationError> validationError_;
    std::optional<HotKeyHolder> heldBy_;
};

}  // namespace tekstush

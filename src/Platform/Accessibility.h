#pragma once
// Reads of other applications' user interface through the accessibility bus, and observers of their
// text fields.
//
// Every read is synchronous and blocks the caller for at most the element's time-out per round trip;
// any failure (no such element or interface, a time-out, a value of the wrong kind) gives none. Reads
// are safe from any thread at once. Character offsets and counts are UTF-16 units; rectangles are in
// screen coordinates with the origin at the top-left of the primary screen, y growing downward.

#include "Core/Foundation/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tekstush {

// One accessible object of another process: a plain value, cheap to copy and to pass between threads.
struct AXElement {
    std::string service;   // the owner's name on the accessibility bus
    std::string path;      // the object's path there
    double timeout = 0.2;  // seconds one call on this element may take

    bool operator==(const AXElement& other) const { return service == other.service && path == other.path; }
    AXElement withTimeout(double seconds) const {
        AXElement copy = *this;
        copy.timeout = seconds;
        return copy;
    }
};

// A character range in UTF-16 units.
struct AXRange {
    std::int64_t location = 0;
    std::int64_t length = 0;
    bool operator==(const AXRange&) const = default;
};

enum class AXNotification {
    valueChanged,         // text inserted or deleted
    selectedTextChanged,  // selection or caret moved
};

class Accessibility {
public:
    static constexpr double defaultTimeout = 0.2;

    virtual ~Accessibility() = default;

    // The application object of a process; none when the process is not on the bus.
    virtual std::optional<AXElement> application(std::int32_t pid, double timeout = defaultTimeout) = 0;
    // The process whose window has the keyboard focus.
    virtual std::optional<std::int32_t> focusedApplicationPID(double timeout = defaultTimeout) = 0;
    // The focused element inside an application.
    virtual std::optional<AXElement> focusedElement(const AXElement& application) = 0;
    // The focused element of whichever application has the focus.
    virtual std::optional<AXElement> systemFocusedElement(double timeout = defaultTimeout) = 0;
    // Counts the focus changes the applications announced, each a move to another element; none when the system does
    // not announce them.
    virtual std::optional<std::uint64_t> focusMoves() const { return std::nullopt; }

    // The selected text: empty when nothing is selected; none when it cannot be read.
    virtual std::optional<std::u16string> selectedText(const AXElement& element) = 0;
    // The selection, or the caret as an empty range.
    virtual std::optional<AXRange> selectedRange(const AXElement& element) = 0;
    virtual std::optional<Rect> bounds(AXRange range, const AXElement& element) = 0;
    virtual std::optional<std::u16string> string(AXRange range, const AXElement& element) = 0;
    virtual std::optional<std::int64_t> characterCount(const AXElement& element) = 0;
    // The whole text of a text element.
    virtual std::optional<std::u16string> value(const AXElement& element) = 0;
    // None where the toolkit cannot tell where the element is on the screen (GTK 4).
    virtual std::optional<Rect> frame(const AXElement& element) = 0;
    // Whether the element is a password field; none when its role cannot be read.
    virtual std::optional<bool> isSecureText(const AXElement& element) = 0;
    // Whether its text can be edited.
    virtual std::optional<bool> isEditable(const AXElement& element) = 0;
    // Whether the element is a terminal's screen; none when its role cannot be read.
    virtual std::optional<bool> isTerminal(const AXElement& element) = 0;
    // Whether the application keeps the contents of its windows off the bus until an assistive
    // technology wakes it (Chromium and Electron do): while it shows no focused element, the field that
    // has the keys cannot be told from a password field. None when it cannot be read.
    virtual std::optional<bool> hidesContents(const AXElement& /*application*/) { return std::nullopt; }
    // Whether the process started before the accessibility bus now running, or before its registry: one
    // that is not on it may have been on an earlier bus or registry that ended. None when it cannot be told.
    virtual std::optional<bool> startedBeforeBus(std::int32_t /*pid*/, double /*timeout*/) { return std::nullopt; }

    // Calls `handler` on the queue given to the implementation whenever the element's text or
    // selection changes, until the returned token is dropped. Null when the element cannot be watched.
    using NotificationHandler = std::function<void(AXNotification)>;
    [[nodiscard]] virtual std::shared_ptr<void> observe(const AXElement& element, NotificationHandler handler) = 0;
};

}  // namespace tekstush

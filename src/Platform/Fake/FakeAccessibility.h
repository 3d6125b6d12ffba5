#pragma once

#include "Platform/Accessibility.h"

#include <map>
#include <mutex>
#include <vector>

namespace tekstush {

// A scripted tree of elements. Tests add elements with what each answers; a missing answer reads as
// none. Notifications posted by the test reach observers at once, on the posting thread.
class FakeAccessibility final : public Accessibility {
public:
    struct Node {
        std::int32_t pid = 0;
        std::optional<std::u16string> selectedText;
        std::optional<AXRange> selectedRange;
        std::map<std::pair<std::int64_t, std::int64_t>, Rect> rangeBounds;  // by (location, length)
        std::optional<std::u16string> value;
        std::optional<std::int64_t> characterCount;  // else the value's length
        bool countUnreadable = false;                // no count at all, whatever the value
        std::optional<Rect> frame;
        std::optional<bool> secure;
        std::optional<bool> editable;
        std::optional<bool> terminal;
        bool observable = true;
    };

    // Adds or replaces an element; its path names it.
    AXElement add(const std::string& path, Node node);
    // Changes an element in place.
    void update(const AXElement& element, const std::function<void(Node&)>& change);
    // The application element of a process and its focused element.
    void setApplication(std::int32_t pid, const AXElement& application, std::optional<AXElement> focused);
    void setSystemFocus(std::optional<AXElement> focused, std::optional<std::int32_t> pid);
    // Whether an application keeps its contents off the bus until woken; unset reads as none.
    void setHidesContents(const AXElement& application, bool hides);
    // Whether a process started before the bus; unset reads as none.
    void setStartedBeforeBus(std::int32_t pid, bool before);
    void post(const AXElement& element, AXNotification notification);
    // Announces a focus move, as the system's focus events do; until the first, moves are not counted.
    void announceFocusMove();
    // How many reads were made, to show that a rule stopped early.
    int boundsReads() const;
    // Runs once a selected range was read and before the answer goes back: the application's own edits
    // land between two reads of the same field.
    std::function<void()> afterRangeRead;
    std::size_t observerCount() const;

    std::optional<AXElement> application(std::int32_t pid, double timeout) override;
    std::optional<std::int32_t> focusedApplicationPID(double timeout) override;
    std::optional<AXElement> focusedElement(const AXElement& application) override;
    std::optional<AXElement> systemFocusedElement(double timeout) override;
    std::optional<std::uint64_t> focusMoves() const override;
    std::optional<std::u16string> selectedText(const AXElement& element) override;
    std::optional<AXRange> selectedRange(const AXElement& element) override;
    std::optional<Rect> bounds(AXRange range, const AXElement& element) override;
    std::optional<std::u16string> string(AXRange range, const AXElement& element) override;
    std::optional<std::int64_t> characterCount(const AXElement& element) override;
    std::optional<std::u16string> value(const AXElement& element) override;
    std::optional<Rect> frame(const AXElement& element) override;
    std::optional<bool> isSecureText(const AXElement& element) override;
    std::optional<bool> isEditable(const AXElement& element) override;
    std::optional<bool> isTerminal(const AXElement& element) override;
    std::optional<bool> hidesContents(const AXElement& application) override;
    std::optional<bool> startedBeforeBus(std::int32_t pid, double timeout) override;
    std::shared_ptr<void> observe(const AXElement& element, NotificationHandler handler) override;

private:
    std::optional<Node> node(const AXElement& element) const;

    struct Observer {
        std::string path;
        std::weak_ptr<NotificationHandler> handler;
    };
    mutable std::mutex mutex_;
    std::map<std::string, Node> nodes_;
    std::map<std::int32_t, std::pair<AXElement, std::optional<AXElement>>> applications_;
    std::optional<AXElement> systemFocus_;
    std::map<std::string, bool> hidesContents_;  // by the application's path
    std::map<std::int32_t, bool> startedBeforeBus_;
    std::optional<std::int32_t> focusedPID_;
    std::optional<std::uint64_t> focusMoves_;
    std::vector<Observer> observers_;
    mutable int boundsReads_ = 0;
};

}  // namespace tekstush

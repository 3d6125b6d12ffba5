#pragma once
// Accessibility over AT-SPI2, spoken as plain D-Bus (libdbus): every call carries its own time-out,
// and each thread that reads gets a private connection to the accessibility bus, so that a slow
// application blocks only the thread that asked it. A thread of its own receives the events behind
// the observers and the focus.

#include "Core/Foundation/Queue.h"
#include "Platform/Accessibility.h"
#include "Platform/CaretText.h"
#include "Platform/Linux/Descriptor.h"
#include "Platform/Linux/RootGeometry.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tekstush {

class AtSpiAccessibility final : public Accessibility, public CaretText {
public:
    // Observer handlers run on `callbackQueue`.
    explicit AtSpiAccessibility(std::shared_ptr<TaskQueue> callbackQueue);
    ~AtSpiAccessibility() override;

    // The screens, by which rectangles read in X root coordinates are given in the global space; without
    // it they are given as read. Set before the first read.
    void setRootGeometry(std::shared_ptr<const RootGeometry> geometry);
    // Where the window of a process that holds the keyboard focus has its top-left corner, in X root pixels:
    // GTK 4 gives text rectangles from its window's corner only. Without it those are not read. Set before the
    // first read; called on the reading thread.
    using WindowOrigin = std::function<std::optional<Point>(std::int32_t pid)>;
    void setWindowOrigin(WindowOrigin origin);

    // The accessibility bus's address, from the environment or the session bus; none without one.
    static std::optional<std::string> busAddress(double timeout = 0.5);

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

    // CaretText: only the text near the caret is fetched, however long the document.
    std::optional<AXElement> focusedField(std::int32_t pid, double timeout) override;
    std::optional<bool> caretHasSelection(const AXElement& field) override;
    std::optional<Rect> boundsNearCaret(const AXElement& field, std::int64_t from, std::int64_t to) override;
    std::optional<TextAroundCaret> textAroundCaret(const AXElement& field, std::int64_t before,
                                                   std::int64_t after) override;

private:
    struct Observer {
        std::string service, path;
        std::weak_ptr<NotificationHandler> handler;
    };
    void runEvents();
    // Until the bus descriptor (none: -1) is readable, the time-out (-1: none) passes or the program stops;
    // false once it stops.
    bool waitForEvents(int busFd, int timeoutMs);
    void handleEvent(const std::string& sender, const std::string& path, const std::string& member,
                     const std::string& detail, std::int32_t detail1);
    std::optional<std::int32_t> pidOf(const std::string& service, double timeout);
    std::optional<AXElement> activeApplication(double timeout);
    // Qt applications give rectangles in their logical pixels, others (GTK) in the root's, divided by
    // GDK_SCALE when that is set.
    // `windowOrigin`: the rectangle was read from that window's corner.
    Rect fromScreen(const AXElement& e, Rect r, std::optional<Point> windowOrigin = std::nullopt);
    // A text range's box on the screen, in toolkit offsets.
    std::optional<Rect> textExtents(const AXElement& e, std::int32_t start, std::int32_t end);
    // What an application says of its toolkit; it decides how the application's rectangles are read.
    struct Toolkit {
        std::string name;
        int major = 0;  // of the version, where it matters
    };
    std::optional<Toolkit> toolkit(const AXElement& e);
    // GTK 4 has no screen coordinates: it answers an object's extents from its parent's corner.
    bool placesObjectsOnScreen(const AXElement& e);

    std::shared_ptr<TaskQueue> callbackQueue_;
    std::shared_ptr<const RootGeometry> geometry_;
    WindowOrigin windowOrigin_;

    std::mutex mutex_;
    std::map<std::int32_t, std::string> services_;  // pid -> bus name, checked before use
    std::map<std::string, std::string> focus_;      // bus name -> path of its last focused object
    std::map<std::string, Toolkit> toolkits_;       // bus instance and name -> its toolkit
    std::vector<Observer> observers_;

    // Objects that gained the focus other than the one that had it last; it also moves whenever listening starts or
    // stops, as events may have been missed.
    std::atomic<std::uint64_t> focusMoves_{0};
    std::string lastFocused_;  // its bus name and path, under `mutex_`
    std::atomic<bool> listening_{false};
    std::atomic<bool> stopping_{false};
    Descriptor wake_;  // written once at the stop
    std::thread events_;
};

}  // namespace tekstush

/*
 * Answers accessibility queries from maps the test fills, keyed by element path or process ID.
 * Readers of an element's properties go through node(), which copies the whole entry under the
 * mutex, so they work on a snapshot after the lock is gone. The mutex is not recursive, so a
 * method must not hold it while calling node(). observe() keeps handlers weakly, and post() calls
 * them only after letting go of the lock.
 */
#include "Platform/Fake/FakeAccessibility.h"

namespace tekstush {

AXElement FakeAccessibility::add(const std::string& path, Node node) {
    std::lock_guard lock(mutex_);
    nodes_[path] = std::move(node);
    return {"fake", path};
}

void FakeAccessibility::update(const AXElement& element, const std::function<void(Node&)>& change) {
    std::lock_guard lock(mutex_);
    // The callback runs with the mutex held, so it may change the Node but must not call back into
    // this object, which would lock the same mutex twice. An unknown path is ignored.
    if (auto it = nodes_.find(element.path); it != nodes_.end()) change(it->second);
}

void FakeAccessibility::setApplication(std::int32_t pid, const AXElement& application,
                                       std::optional<AXElement> focused) {
    std::lock_guard lock(mutex_);
    applications_[pid] = {application, std::move(focused)};
}

void FakeAccessibility::setSystemFocus(std::optional<AXElement> focused, std::optional<std::int32_t> pid) {
    std::lock_guard lock(mutex_);
    systemFocus_ = std::move(focused);
    focusedPID_ = pid;
}

void FakeAccessibility::announceFocusMove() {
    std::lock_guard lock(mutex_);
    // The first call turns none into 1; from then on focusMoves() has a number to give.
    focusMoves_ = focusMoves_.value_or(0) + 1;
}

std::optional<std::uint64_t> FakeAccessibility::focusMoves() const {
    std::lock_guard lock(mutex_);
    return focusMoves_;
}

void FakeAccessibility::post(const AXElement& element, AXNotification notification) {
    // Strong references are gathered under the lock and called outside it. A handler can then
    // query this object or observe again without a deadlock, and it stays alive during the call
    // even if its owner drops the handle meanwhile.
    std::vector<std::shared_ptr<NotificationHandler>> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto& o : observers_)
            if (o.path == element.path)
                if (auto h = o.handler.lock()) targets.push_back(std::move(h));
    }
    for (const auto& h : targets) (*h)(notification);
}

int FakeAccessibility::boundsReads() const {
    std::lock_guard lock(mutex_);
    return boundsReads_;
}

std::size_t FakeAccessibility::observerCount() const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    // Expired entries stay in the list until the next observe(), so the list's size would count
    // too many.
    for (const auto& o : observers_) n += !o.handler.expired();
    return n;
}

std::optional<FakeAccessibility::Node> FakeAccessibility::node(const AXElement& element) const {
    std::lock_guard lock(mutex_);
    if (auto it = nodes_.find(element.path); it != nodes_.end()) return it->second;
    return std::nullopt;
}

std::optional<AXElement> FakeAccessibility::application(std::int32_t pid, double timeout) {
    std::lock_guard lock(mutex_);
    if (auto it = applications_.find(pid); it != applications_.end()) return it->second.first.withTimeout(timeout);
    return std::nullopt;
}

std::optional<std::int32_t> FakeAccessibility::focusedApplicationPID(double) {
    std::lock_guard lock(mutex_);
    return focusedPID_;
}

std::optional<AXElement> FakeAccessibility::focusedElement(const AXElement& application) {
    std::lock_guard lock(mutex_);
    for (const auto& [pid, entry] : applications_)
        if (entry.first == application && entry.second) return entry.second->withTimeout(application.timeout);
    return std::nullopt;
}

void FakeAccessibility::setHidesContents(const AXElement& application, bool hides) {
    std::lock_guard lock(mutex_);
    hidesContents_[application.path] = hides;
}

std::optional<bool> FakeAccessibility::hidesContents(const AXElement& application) {
    std::lock_guard lock(mutex_);
    if (auto it = hidesContents_.find(application.path); it != hidesContents_.end()) return it->second;
    return std::nullopt;
}

void FakeAccessibility::setStartedBeforeBus(std::int32_t pid, bool before) {
    std::lock_guard lock(mutex_);
    startedBeforeBus_[pid] = before;
}

std::optional<bool> FakeAccessibility::startedBeforeBus(std::int32_t pid, double) {
    std::lock_guard lock(mutex_);
    if (auto it = startedBeforeBus_.find(pid); it != startedBeforeBus_.end()) return it->second;
    return std::nullopt;
}

std::optional<AXElement> FakeAccessibility::systemFocusedElement(double timeout) {
    std::lock_guard lock(mutex_);
    if (systemFocus_) return systemFocus_->withTimeout(timeout);
    return std::nullopt;
}

std::optional<std::u16string> FakeAccessibility::selectedText(const AXElement& element) {
    auto n = node(element);
    return n ? n->selectedText : std::nullopt;
}

std::optional<AXRange> FakeAccessibility::selectedRange(const AXElement& element) {
    auto n = node(element);
    // The hook runs after the snapshot was taken, so this call still answers with the range from
    // before the hook's edit, and the next read sees the new one. No lock is held here, so the
    // hook can call update().
    if (afterRangeRead) afterRangeRead();
    return n ? n->selectedRange : std::nullopt;
}

std::optional<Rect> FakeAccessibility::bounds(AXRange range, const AXElement& element) {
    {
        // The lock covers only the counter because node() takes it again. Counting comes before
        // the lookup, so reads that find nothing count too.
        std::lock_guard lock(mutex_);
        ++boundsReads_;
    }
    auto n = node(element);
    if (!n) return std::nullopt;
    // Only an exact pair answers: bounds stored for (0, 5) say nothing about (0, 3).
    if (auto it = n->rangeBounds.find({range.location, range.length}); it != n->rangeBounds.end()) return it->second;
    return std::nullopt;
}

std::optional<std::u16string> FakeAccessibility::string(AXRange range, const AXElement& element) {
    auto n = node(element);
    if (!n || !n->value || range.location < 0 || range.length < 0) return std::nullopt;
    const auto size = static_cast<std::int64_t>(n->value->size());
    // The length is compared with what is left, since adding it to the location could overflow. In
    // a value of 5 units, location 3 allows length 2 but not 3, and location 5 with length 0 gives
    // an empty string.
    if (range.location > size || range.length > size - range.location) return std::nullopt;
    return n->value->substr(static_cast<std::size_t>(range.location), static_cast<std::size_t>(range.length));
}

std::optional<std::int64_t> FakeAccessibility::characterCount(const AXElement& element) {
    auto n = node(element);
    // The order matters: countUnreadable beats everything, then a count set by the test wins even
    // if it disagrees with the value, and the value's length in UTF-16 units comes last.
    if (!n || n->countUnreadable) return std::nullopt;
    if (n->characterCount) return n->characterCount;
    if (n->value) return static_cast<std::int64_t>(n->value->size());
    return std::nullopt;
}

std::optional<std::u16string> FakeAccessibility::value(const AXElement& element) {
    auto n = node(element);
    return n ? n->value : std::nullopt;
}

std::optional<Rect> FakeAccessibility::frame(const AXElement& element) {
    auto n = node(element);
    return n ? n->frame : std::nullopt;
}

std::optional<bool> FakeAccessibility::isSecureText(const AXElement& element) {
    auto n = node(element);
    return n ? n->secure : std::nullopt;
}

std::optional<bool> FakeAccessibility::isEditable(const AXElement& element) {
    auto n = node(element);
    return n ? n->editable : std::nullopt;
}

std::optional<bool> FakeAccessibility::isTerminal(const AXElement& element) {
    auto n = node(element);
    return n ? n->terminal : std::nullopt;
}

std::shared_ptr<void> FakeAccessibility::observe(const AXElement& element, NotificationHandler handler) {
    auto n = node(element);
    if (!n || !n->observable) return nullptr;
    auto shared = std::make_shared<NotificationHandler>(std::move(handler));
    std::lock_guard lock(mutex_);
    // Handles that were dropped are swept out here, so repeated observing does not make the list
    // grow without end.
    std::erase_if(observers_, [](const Observer& o) { return o.handler.expired(); });
    observers_.push_back({element.path, shared});
    // The caller's handle keeps the handler alive, since the list has only a weak pointer.
    // Dropping the handle ends the observation.
    return shared;
}

}  // namespace tekstush

#include "Platform/Linux/AtSpiAccessibility.h"

#include "Core/Foundation/Text.h"
#include "Platform/Linux/DBus.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <sstream>

namespace tekstush {

namespace {

constexpr const char* registryService = "org.a11y.atspi.Registry";
constexpr const char* rootPath = "/org/a11y/atspi/accessible/root";
constexpr const char* accessibleInterface = "org.a11y.atspi.Accessible";
constexpr const char* textInterface = "org.a11y.atspi.Text";
constexpr const char* componentInterface = "org.a11y.atspi.Component";
constexpr const char* applicationInterface = "org.a11y.atspi.Application";
constexpr const char* eventInterface = "org.a11y.atspi.Event.Object";

constexpr std::uint32_t stateActive = 1, stateEditable = 7, stateFocused = 12, stateShowing = 25, stateVisible = 30,
                        stateManagesDescendants = 31;
constexpr std::uint32_t rolePasswordText = 40;
constexpr std::uint32_t roleTerminal = 60;
constexpr std::uint32_t coordScreen = 0, coordWindow = 1;
// Objects a focus search may look at; a window with more is a document the focus is rarely deep in.
constexpr int searchBudget = 400;
// Applications remembered by bus name or process; more than this many means most have gone.
constexpr std::size_t maxRemembered = 256;

double monotonicSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// This thread's connection to the accessibility bus, made on first use and after a loss, but tried
// at most once a second while the bus is away.
dbus::Connection* threadBus() {
    thread_local std::unique_ptr<dbus::Connection> bus;
    thread_local double lastAttempt = -1e9;
    if (bus && bus->isConnected()) return bus.get();
    bus.reset();
    const double now = monotonicSeconds();
    if (now - lastAttempt < 1) return nullptr;
    lastAttempt = now;
    if (auto address = AtSpiAccessibility::busAddress()) bus = dbus::Connection::open(*address);
    return bus.get();
}

// Which bus this thread's connection reaches. A bus started anew gives its names out again from the
// start, so what was learnt of a name holds only on the bus it was learnt on.
std::string busInstance() {
    auto* bus = threadBus();
    if (!bus) return {};
    char* id = dbus_connection_get_server_id(bus->raw());
    std::string instance = id ? id : "";
    dbus_free(id);
    return instance;
}

dbus::Message send(const dbus::Message& message, double timeout) {
    auto* bus = threadBus();
    return bus && message ? bus->call(message, timeout) : nullptr;
}

dbus::Message call(const AXElement& e, const char* interface, const char* method) {
    return send(dbus::methodCall(e.service, e.path, interface, method), e.timeout);
}

dbus::Message callInts(const AXElement& e, const char* interface, const char* method,
                       std::initializer_list<std::int32_t> ints, std::optional<std::uint32_t> last = std::nullopt) {
    auto m = dbus::methodCall(e.service, e.path, interface, method);
    if (!m) return nullptr;
    DBusMessageIter it;
    dbus_message_iter_init_append(m.get(), &it);
    for (std::int32_t v : ints) dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &v);
    if (last) dbus_message_iter_append_basic(&it, DBUS_TYPE_UINT32, &*last);
    return send(m, e.timeout);
}

dbus::Message property(const AXElement& e, const char* interface, const char* name) {
    auto m = dbus::methodCall(e.service, e.path, "org.freedesktop.DBus.Properties", "Get");
    if (!m) return nullptr;
    dbus_message_append_args(m.get(), DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    return send(m, e.timeout);
}

std::optional<std::vector<dbus::ObjectRef>> children(const AXElement& e) {
    return dbus::readObjectRefs(call(e, accessibleInterface, "GetChildren"));
}

bool hasState(const std::vector<std::uint32_t>& words, std::uint32_t state) {
    const auto word = state / 32;
    return word < words.size() && (words[word] >> (state % 32)) & 1u;
}

std::optional<std::vector<std::uint32_t>> states(const AXElement& e) {
    return dbus::readUInt32Array(call(e, accessibleInterface, "GetState"));
}

// The text between two offsets (-1: the end).
std::optional<std::u16string> text(const AXElement& e, std::int32_t start, std::int32_t end) {
    auto s = dbus::readString(callInts(e, textInterface, "GetText", {start, end}));
    if (!s) return std::nullopt;
    return utf16(*s);
}

bool isHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}
// Whether unit `i` of `s` is the second half of a character.
bool splitsPair(std::u16string_view s, std::size_t i) {
    return i > 0 && i < s.size() && isLowSurrogate(s[i]) && isHighSurrogate(s[i - 1]);
}

// UTF-16 units taken by the first `codePoints` code points of `s` (all of it when it has fewer).
std::int64_t unitsOf(std::u16string_view s, std::int64_t codePoints) {
    std::size_t i = 0;
    for (std::int64_t n = 0; n < codePoints && i < s.size(); ++n) i += splitsPair(s, i + 1) ? 2 : 1;
    return static_cast<std::int64_t>(i);
}

// Code points that start before UTF-16 unit `units` of `s`.
std::int64_t codePointsBefore(std::u16string_view s, std::int64_t units) {
    std::int64_t n = 0;
    std::size_t i = 0;
    while (static_cast<std::int64_t>(i) < units && i < s.size()) {
        i += splitsPair(s, i + 1) ? 2 : 1;
        ++n;
    }
    return n;
}

// What a toolkit's text offsets count. The bus says characters (code points), as GTK does; Qt counts
// UTF-16 units in all of them, and answers a range that halves a character with '?' for the half.
enum class Unit { either, codePoints, units };

// The unit a text read over `length` offsets shows; `either` when it holds no character of two units,
// so that both count the same; none when it fits neither, as from a toolkit that contradicts itself.
std::optional<Unit> unitOf(std::u16string_view s, std::int64_t length) {
    const auto units = static_cast<std::int64_t>(s.size());
    const auto points = codePointsBefore(s, units);
    if (units == length && points == length) return Unit::either;
    if (points == length) return Unit::codePoints;
    if (units == length) return Unit::units;
    return std::nullopt;
}
bool agree(Unit a, Unit b) {
    return a == Unit::either || b == Unit::either || a == b;
}

std::optional<std::int32_t> characterCountInOffsets(const AXElement& e) {
    auto count = dbus::readVariantInt32(property(e, textInterface, "CharacterCount"));
    return count && *count >= 0 ? count : std::nullopt;
}

// The text from the start to toolkit offset `end`, and what its offsets count.
struct Prefix {
    std::u16string text;
    Unit unit;
};
std::optional<Prefix> prefix(const AXElement& e, std::int32_t end) {
    auto s = text(e, 0, end);
    if (!s) return std::nullopt;
    auto unit = unitOf(*s, end);
    if (!unit) return std::nullopt;
    return Prefix{std::move(*s), *unit};
}

// A range in UTF-16 units as toolkit offsets, with the text before its end; none when the range
// lies outside the text.
struct ToolkitRange {
    std::int32_t start, end;
    std::u16string prefix;
};
std::optional<ToolkitRange> toToolkit(const AXElement& e, AXRange range) {
    if (range.location < 0 || range.length < 0) return std::nullopt;
    const std::int64_t end16 = range.location + range.length;
    auto count = characterCountInOffsets(e);
    if (!count) return std::nullopt;
    // Every character is at least one unit, so this many offsets cover the range; one more keeps a
    // character that ends the range whole where offsets count units.
    const auto fetch = static_cast<std::int32_t>(std::min<std::int64_t>(end16 + 1, *count));
    auto head = prefix(e, fetch);
    if (!head || static_cast<std::int64_t>(head->text.size()) < end16) return std::nullopt;
    if (head->unit != Unit::codePoints)
        return ToolkitRange{static_cast<std::int32_t>(range.location), static_cast<std::int32_t>(end16),
                            std::move(head->text)};
    const auto start = codePointsBefore(head->text, range.location);
    const auto end = codePointsBefore(head->text, end16);
    return ToolkitRange{static_cast<std::int32_t>(start), static_cast<std::int32_t>(end), std::move(head->text)};
}

std::optional<Rect> extents(const dbus::Message& reply) {
    auto x = dbus::readExtents(reply);
    if (!x || x->width < 0 || x->height < 0) return std::nullopt;
    // Toolkits answer a zero box when they have no geometry for the range.
    if (x->x == 0 && x->y == 0 && x->width == 0 && x->height == 0) return std::nullopt;
    return Rect{double(x->x), double(x->y), double(x->width), double(x->height)};
}

std::optional<std::string> firstArgument(DBusMessage* m) {
    return dbus::firstString(m);
}

}  // namespace

AtSpiAccessibility::AtSpiAccessibility(std::shared_ptr<TaskQueue> callbackQueue)
    : callbackQueue_(std::move(callbackQueue)),
      wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      events_([this] { runEvents(); }) {}

AtSpiAccessibility::~AtSpiAccessibility() {
    stopping_ = true;
    if (wake_) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wake_.get(), &one, sizeof one);
    }
    if (events_.joinable()) events_.join();
}

bool AtSpiAccessibility::waitForEvents(int busFd, int timeoutMs) {
    // Without a wake-up descriptor the stop is seen at the next time-out.
    if (!wake_ && timeoutMs < 0) timeoutMs = 100;
    pollfd fds[2] = {{wake_.get(), POLLIN, 0}, {busFd, POLLIN, 0}};
    const nfds_t count = busFd >= 0 ? 2 : 1;
    while (::poll(fds, count, timeoutMs) < 0)
        if (errno != EINTR) return false;
    return !stopping_;
}

void AtSpiAccessibility::setRootGeometry(std::shared_ptr<const RootGeometry> geometry) {
    geometry_ = std::move(geometry);
}

void AtSpiAccessibility::setWindowOrigin(WindowOrigin origin) {
    windowOrigin_ = std::move(origin);
}

Rect AtSpiAccessibility::fromScreen(const AXElement& e, Rect r, std::optional<Point> windowOrigin) {
    const auto shifted = [&](Rect in) {
        return windowOrigin ? Rect{in.x + windowOrigin->x, in.y + windowOrigin->y, in.width, in.height} : in;
    };
    if (!geometry_) return shifted(r);
    const auto kit = toolkit(e);
    if (kit && kit->name == "Qt") return geometry_->fromLogical(r);
    if (kit) {
        static const int gdkScale = [] {
            const char* value = std::getenv("GDK_SCALE");
            const int scale = value ? std::atoi(value) : 1;
            return scale >= 1 && scale <= 8 ? scale : 1;
        }();
        r = Rect{r.x * gdkScale, r.y * gdkScale, r.width * gdkScale, r.height * gdkScale};
    }
    return geometry_->toGlobal(shifted(r));
}

std::optional<Rect> AtSpiAccessibility::textExtents(const AXElement& e, std::int32_t start, std::int32_t end) {
    // GTK 4 refuses screen coordinates ("Unsupported coordinate space") and answers from its window's corner:
    // the window's place, which only the window system knows, is added.
    const auto kit = toolkit(e);
    std::optional<Point> origin;
    if (kit && kit->name == "GTK" && kit->major >= 4) {
        const auto pid = windowOrigin_ ? pidOf(e.service, e.timeout) : std::nullopt;
        if (!pid || !(origin = windowOrigin_(*pid))) return std::nullopt;
    }
    const std::uint32_t coords = origin ? coordWindow : coordScreen;
    const auto character = [&](std::int32_t at) {
        return extents(callInts(e, textInterface, "GetCharacterExtents", {at}, coords));
    };
    std::optional<Rect> r;
    if (end - start == 1) {
        r = character(start);
    } else if (!origin) {
        r = extents(callInts(e, textInterface, "GetRangeExtents", {start, end}, coords));
    } else if (const auto first = character(start), last = character(end - 1); first && last) {
        // GTK 4 gives no range's box: its first and last characters span it.
        const double left = std::min(first->minX(), last->minX()), top = std::min(first->minY(), last->minY());
        r = Rect{left, top, std::max(first->maxX(), last->maxX()) - left, std::max(first->maxY(), last->maxY()) - top};
    }
    return r ? std::optional(fromScreen(e, *r, origin)) : std::nullopt;
}

std::optional<std::string> AtSpiAccessibility::busAddress(double timeout) {
    if (const char* env = std::getenv("AT_SPI_BUS_ADDRESS"); env && *env) return std::string(env);
    auto session = dbus::Connection::session();
    if (!session) return std::nullopt;
    auto reply =
        session->call(dbus::methodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"), timeout);
    auto address = dbus::readString(reply);
    if (!address || address->empty()) return std::nullopt;
    return address;
}

std::optional<std::int32_t> AtSpiAccessibility::pidOf(const std::string& service, double timeout) {
    auto m = dbus::methodCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                              "GetConnectionUnixProcessID");
    if (!m) return std::nullopt;
    const char* name = service.c_str();
    dbus_message_append_args(m.get(), DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    auto pid = dbus::readUInt32(send(m, timeout));
    if (!pid || *pid == 0 || *pid > 0x7FFFFFFF) return std::nullopt;
    return static_cast<std::int32_t>(*pid);
}

std::optional<AXElement> AtSpiAccessibility::application(std::int32_t pid, double timeout) {
    if (pid <= 0) return std::nullopt;
    std::string cached;
    {
        std::lock_guard lock(mutex_);
        if (auto it = services_.find(pid); it != services_.end()) cached = it->second;
    }
    // Bus names are never reused, so a name that still belongs to the process is still its own.
    if (!cached.empty() && pidOf(cached, timeout) == pid) return AXElement{cached, rootPath, timeout};
    auto apps = children(AXElement{registryService, rootPath, timeout});
    if (!apps) return std::nullopt;
    for (const auto& [service, path] : *apps) {
        if (pidOf(service, timeout) != pid) continue;
        std::lock_guard lock(mutex_);
        if (services_.size() >= maxRemembered) services_.clear();
        services_[pid] = service;
        return AXElement{service, path, timeout};
    }
    return std::nullopt;
}

std::optional<AXElement> AtSpiAccessibility::activeApplication(double timeout) {
    auto apps = children(AXElement{registryService, rootPath, timeout});
    if (!apps) return std::nullopt;
    for (const auto& [service, path] : *apps) {
        AXElement app{service, path, timeout};
        auto windows = children(app);
        if (!windows) continue;
        for (const auto& [ws, wp] : *windows) {
            auto s = states(AXElement{ws, wp, timeout});
            if (s && hasState(*s, stateActive)) return app;
        }
    }
    return std::nullopt;
}

std::optional<std::int32_t> AtSpiAccessibility::focusedApplicationPID(double timeout) {
    auto app = activeApplication(timeout);
    return app ? pidOf(app->service, timeout) : std::nullopt;
}

std::optional<AXElement> AtSpiAccessibility::focusedElement(const AXElement& application) {
    std::string remembered;
    {
        std::lock_guard lock(mutex_);
        if (auto it = focus_.find(application.service); it != focus_.end()) remembered = it->second;
    }
    if (!remembered.empty()) {
        AXElement candidate{application.service, remembered, application.timeout};
        if (auto s = states(candidate); s && hasState(*s, stateFocused)) return candidate;
    }

    // No focus event seen yet: search the showing part of the active window (of any window when
    // none is active) for the focused object.
    auto windows = children(application);
    if (!windows) return std::nullopt;
    std::deque<AXElement> queue;
    std::vector<AXElement> inactive;
    int budget = searchBudget;
    for (const auto& [service, path] : *windows) {
        AXElement window{service, path, application.timeout};
        auto s = states(window);
        --budget;
        if (!s) continue;
        if (hasState(*s, stateFocused)) return window;
        if (hasState(*s, stateActive))
            queue.push_back(window);
        else
            inactive.push_back(window);
    }
    if (queue.empty()) queue.assign(inactive.begin(), inactive.end());
    // GTK 4 says showing of its windows alone, of no widget inside: there the visible ones are searched.
    const auto kit = toolkit(application);
    const bool saysShowing = !kit || kit->name != "GTK" || kit->major < 4;
    while (!queue.empty() && budget > 0) {
        const AXElement node = queue.front();
        queue.pop_front();
        auto kids = children(node);
        if (!kids) continue;
        for (const auto& [service, path] : *kids) {
            if (budget-- <= 0) break;
            AXElement child{service, path, application.timeout};
            auto s = states(child);
            if (!s) continue;
            if (hasState(*s, stateFocused)) return child;
            const bool shown = hasState(*s, stateShowing) || (!saysShowing && hasState(*s, stateVisible));
            if (shown && !hasState(*s, stateManagesDescendants)) queue.push_back(child);
        }
    }
    return std::nullopt;
}

std::optional<std::uint64_t> AtSpiAccessibility::focusMoves() const {
    return listening_ ? std::optional(focusMoves_.load()) : std::nullopt;
}

std::optional<AXElement> AtSpiAccessibility::systemFocusedElement(double timeout) {
    auto app = activeApplication(timeout);
    return app ? focusedElement(*app) : std::nullopt;
}

std::optional<std::u16string> AtSpiAccessibility::selectedText(const AXElement& e) {
    auto n = dbus::readInt32(call(e, textInterface, "GetNSelections"));
    if (!n) return std::nullopt;
    if (*n <= 0) return std::u16string();
    auto span = dbus::readIntPair(callInts(e, textInterface, "GetSelection", {0}));
    if (!span) return std::nullopt;
    auto [start, end] = *span;
    if (start > end) std::swap(start, end);
    if (start < 0 || start == end) return std::u16string();
    auto selected = text(e, start, end);
    if (!selected || !unitOf(*selected, end - start)) return std::nullopt;
    return selected;
}

std::optional<AXRange> AtSpiAccessibility::selectedRange(const AXElement& e) {
    auto n = dbus::readInt32(call(e, textInterface, "GetNSelections"));
    if (!n) return std::nullopt;
    std::int32_t start = -1, end = -1;
    if (*n > 0) {
        if (auto span = dbus::readIntPair(callInts(e, textInterface, "GetSelection", {0})))
            std::tie(start, end) = *span;
        if (start > end) std::swap(start, end);
    }
    if (start < 0 || start == end) {
        auto caret = dbus::readVariantInt32(property(e, textInterface, "CaretOffset"));
        if (!caret || *caret < 0) return std::nullopt;
        start = end = *caret;
    }
    auto head = prefix(e, end);
    if (!head) return std::nullopt;
    if (head->unit != Unit::codePoints) return AXRange{start, end - start};
    const auto location = unitsOf(head->text, start);
    return AXRange{location, unitsOf(head->text, end) - location};
}

std::optional<Rect> AtSpiAccessibility::bounds(AXRange range, const AXElement& e) {
    auto at = toToolkit(e, range);
    if (!at) return std::nullopt;
    return textExtents(e, at->start, at->end);
}

std::optional<std::u16string> AtSpiAccessibility::string(AXRange range, const AXElement& e) {
    auto at = toToolkit(e, range);
    if (!at) return std::nullopt;
    return at->prefix.substr(static_cast<std::size_t>(range.location), static_cast<std::size_t>(range.length));
}

std::optional<std::int64_t> AtSpiAccessibility::characterCount(const AXElement& e) {
    auto all = text(e, 0, -1);
    return all ? std::optional<std::int64_t>(static_cast<std::int64_t>(all->size())) : std::nullopt;
}

std::optional<std::u16string> AtSpiAccessibility::value(const AXElement& e) {
    return text(e, 0, -1);
}

std::optional<AtSpiAccessibility::Toolkit> AtSpiAccessibility::toolkit(const AXElement& e) {
    const std::string key = busInstance() + ' ' + e.service;
    {
        std::lock_guard lock(mutex_);
        if (auto it = toolkits_.find(key); it != toolkits_.end()) return it->second;
    }
    const AXElement root{e.service, rootPath, e.timeout};
    const auto name = dbus::readVariantString(property(root, applicationInterface, "ToolkitName"));
    if (!name) return std::nullopt;
    Toolkit kit{*name, 0};
    if (kit.name == "GTK") {
        const auto version = dbus::readVariantString(property(root, applicationInterface, "Version"));
        if (!version) return kit;  // asked again next time
        kit.major = std::atoi(version->c_str());
    }
    std::lock_guard lock(mutex_);
    if (toolkits_.size() >= maxRemembered) toolkits_.clear();
    toolkits_[key] = kit;
    return kit;
}

bool AtSpiAccessibility::placesObjectsOnScreen(const AXElement& e) {
    const auto kit = toolkit(e);
    return !kit || kit->name != "GTK" || kit->major < 4;
}

std::optional<Rect> AtSpiAccessibility::frame(const AXElement& e) {
    if (!placesObjectsOnScreen(e)) return std::nullopt;
    auto m = dbus::methodCall(e.service, e.path, componentInterface, "GetExtents");
    if (!m) return std::nullopt;
    const std::uint32_t coords = coordScreen;
    dbus_message_append_args(m.get(), DBUS_TYPE_UINT32, &coords, DBUS_TYPE_INVALID);
    auto r = extents(send(m, e.timeout));
    return r ? std::optional(fromScreen(e, *r)) : std::nullopt;
}

std::optional<bool> AtSpiAccessibility::isSecureText(const AXElement& e) {
    auto role = dbus::readUInt32(call(e, accessibleInterface, "GetRole"));
    return role ? std::optional(*role == rolePasswordText) : std::nullopt;
}

std::optional<bool> AtSpiAccessibility::isTerminal(const AXElement& e) {
    auto role = dbus::readUInt32(call(e, accessibleInterface, "GetRole"));
    return role ? std::optional(*role == roleTerminal) : std::nullopt;
}

std::optional<bool> AtSpiAccessibility::hidesContents(const AXElement& application) {
    // Chromium's bridge names itself so, in Electron applications too.
    const auto kit = toolkit(application);
    return kit ? std::optional(kit->name == "Chromium") : std::nullopt;
}

namespace {

// When the process started, in clock ticks since boot (field 22 of its stat line, after the name).
std::optional<unsigned long long> processStart(std::int32_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line) || line.size() > 4096) return std::nullopt;
    const auto nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos) return std::nullopt;
    std::istringstream fields(line.substr(nameEnd + 1));
    std::string field;
    for (int i = 3; i <= 22; ++i)
        if (!(fields >> field)) return std::nullopt;
    unsigned long long ticks = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), ticks);
    if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
    return ticks;
}

}  // namespace

std::optional<bool> AtSpiAccessibility::startedBeforeBus(std::int32_t pid, double timeout) {
    if (pid <= 0) return std::nullopt;
    const auto bus = pidOf("org.freedesktop.DBus", timeout);
    auto busStart = bus ? processStart(*bus) : std::nullopt;
    const auto start = processStart(pid);
    if (!busStart || !start) return std::nullopt;
    // A registry started again lists only the applications started after it.
    if (const auto registry = pidOf(registryService, timeout))
        if (const auto registryStart = processStart(*registry)) busStart = std::max(*busStart, *registryStart);
    return *start < *busStart;
}

std::optional<bool> AtSpiAccessibility::isEditable(const AXElement& e) {
    auto s = states(e);
    return s ? std::optional(hasState(*s, stateEditable)) : std::nullopt;
}

std::shared_ptr<void> AtSpiAccessibility::observe(const AXElement& element, NotificationHandler handler) {
    if (!dbus::readUInt32(call(element, accessibleInterface, "GetRole"))) return nullptr;
    auto shared = std::make_shared<NotificationHandler>(std::move(handler));
    std::lock_guard lock(mutex_);
    std::erase_if(observers_, [](const Observer& o) { return o.handler.expired(); });
    observers_.push_back({element.service, element.path, shared});
    return shared;
}

void AtSpiAccessibility::handleEvent(const std::string& sender, const std::string& path, const std::string& member,
                                     const std::string& detail, std::int32_t detail1) {
    if (member == "StateChanged") {
        if (detail == "focused" && detail1 == 1) {
            std::lock_guard lock(mutex_);
            if (focus_.size() >= maxRemembered && !focus_.contains(sender)) focus_.clear();  // applications that left
            focus_[sender] = path;
            // A field that loses the focus and gets it back has not moved it: every keyboard grab, ours at each held
            // key too, takes it from GTK's fields for the while.
            auto focused = sender + ' ' + path;
            if (focused != lastFocused_) ++focusMoves_;
            lastFocused_ = std::move(focused);
        }
        return;
    }
    AXNotification notification;
    if (member == "TextChanged")
        notification = AXNotification::valueChanged;
    else if (member == "TextSelectionChanged" || member == "TextCaretMoved")
        notification = AXNotification::selectedTextChanged;
    else
        return;
    std::vector<std::weak_ptr<NotificationHandler>> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto& o : observers_)
            if (o.service == sender && o.path == path && !o.handler.expired()) targets.push_back(o.handler);
    }
    for (auto& weak : targets)
        callbackQueue_->post([weak, notification] {
            if (auto h = weak.lock()) (*h)(notification);
        });
}

void AtSpiAccessibility::runEvents() {
    static const char* const events[] = {"object:text-changed", "object:text-selection-changed",
                                         "object:text-caret-moved", "object:state-changed:focused"};
    while (!stopping_) {
        std::unique_ptr<dbus::Connection> bus;
        if (auto address = busAddress()) bus = dbus::Connection::open(*address);
        if (!bus) {
            waitForEvents(-1, 1000);
            continue;
        }
        DBusError error;
        dbus_error_init(&error);
        dbus_bus_add_match(bus->raw(), "type='signal',interface='org.a11y.atspi.Event.Object'", &error);
        dbus_error_free(&error);
        // Applications send only the events some listener registered for.
        for (const char* event : events) {
            auto m = dbus::methodCall(registryService, "/org/a11y/atspi/registry", "org.a11y.atspi.Registry",
                                      "RegisterEvent");
            DBusMessageIter it, properties;
            dbus_message_iter_init_append(m.get(), &it);
            dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &event);
            dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "s", &properties);
            dbus_message_iter_close_container(&it, &properties);
            const char* anyApplication = "";
            dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &anyApplication);
            bus->call(m, 1.0);
        }
        ++focusMoves_;
        listening_ = true;
        int busFd = -1;
        if (!dbus_connection_get_unix_fd(bus->raw(), &busFd)) busFd = -1;
        while (!stopping_ && bus->isConnected()) {
            // Asleep until the bus has something or the program stops: an idle desktop wakes nobody.
            if (busFd >= 0 && dbus_connection_get_dispatch_status(bus->raw()) != DBUS_DISPATCH_DATA_REMAINS &&
                !waitForEvents(busFd, -1))
                break;
            dbus_connection_read_write(bus->raw(), busFd >= 0 ? 0 : 100);
            while (DBusMessage* raw = dbus_connection_pop_message(bus->raw())) {
                dbus::Message m(raw);
                if (dbus_message_get_type(raw) != DBUS_MESSAGE_TYPE_SIGNAL) continue;
                const char* interface = dbus_message_get_interface(raw);
                const char* member = dbus_message_get_member(raw);
                const char* sender = dbus_message_get_sender(raw);
                const char* path = dbus_message_get_path(raw);
                if (!interface || !member || !sender || !path || std::string_view(interface) != eventInterface)
                    continue;
                handleEvent(sender, path, member, firstArgument(raw).value_or(""), dbus::secondInt32(raw).value_or(0));
            }
        }
        listening_ = false;
        ++focusMoves_;
    }
}

// MARK: - Text near the caret

namespace {

std::optional<std::int32_t> caretOffset(const AXElement& e) {
    auto caret = dbus::readVariantInt32(property(e, textInterface, "CaretOffset"));
    return caret && *caret >= 0 ? caret : std::nullopt;
}

// The toolkit offset `units` UTF-16 units away from the caret; none outside the text or inside a
// character. Reads one offset more than asked, so that where offsets count units the read never
// starts or ends inside a character.
std::optional<std::int32_t> offsetNear(const AXElement& e, std::int32_t caret, std::int64_t units) {
    if (units == 0) return caret;
    constexpr std::int64_t limit = 1 << 20;
    if (units < -limit || units > limit) return std::nullopt;
    if (units < 0) {
        const auto from = static_cast<std::int32_t>(std::max<std::int64_t>(0, caret + units - 1));
        auto s = text(e, from, caret);
        const auto unit = s ? unitOf(*s, caret - from) : std::nullopt;
        if (!unit || std::int64_t(s->size()) < -units) return std::nullopt;
        const auto cut = s->size() - std::size_t(-units);
        if (splitsPair(*s, cut)) return std::nullopt;
        if (*unit != Unit::codePoints) return static_cast<std::int32_t>(caret + units);
        return from + static_cast<std::int32_t>(codePointsBefore(*s, std::int64_t(cut)));
    }
    // Some toolkits refuse a range that runs past the end.
    const auto count = characterCountInOffsets(e);
    if (!count) return std::nullopt;
    const auto end = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t(caret) + units + 1, *count));
    if (end <= caret) return std::nullopt;
    auto s = text(e, caret, end);
    const auto unit = s ? unitOf(*s, end - caret) : std::nullopt;
    if (!unit || std::int64_t(s->size()) < units || splitsPair(*s, std::size_t(units))) return std::nullopt;
    if (*unit != Unit::codePoints) return static_cast<std::int32_t>(caret + units);
    return caret + static_cast<std::int32_t>(codePointsBefore(*s, units));
}

}  // namespace

std::optional<AXElement> AtSpiAccessibility::focusedField(std::int32_t pid, double timeout) {
    if (auto app = application(pid, timeout))
        if (auto focused = focusedElement(*app)) return focused;
    return systemFocusedElement(timeout);
}

std::optional<bool> AtSpiAccessibility::caretHasSelection(const AXElement& e) {
    auto n = dbus::readInt32(call(e, textInterface, "GetNSelections"));
    if (!n) return std::nullopt;
    if (*n > 0)
        if (auto span = dbus::readIntPair(callInts(e, textInterface, "GetSelection", {0}));
            span && span->first != span->second)
            return true;
    return caretOffset(e) ? std::optional(false) : std::nullopt;
}

std::optional<Rect> AtSpiAccessibility::boundsNearCaret(const AXElement& e, std::int64_t from, std::int64_t to) {
    // Toolkits give no box for an empty range; the caller makes one from the characters around it.
    if (from >= to) return std::nullopt;
    const auto caret = caretOffset(e);
    if (!caret) return std::nullopt;
    const auto start = offsetNear(e, *caret, from), end = offsetNear(e, *caret, to);
    if (!start || !end || *start >= *end) return std::nullopt;
    return textExtents(e, *start, *end);
}

std::optional<TextAroundCaret> AtSpiAccessibility::textAroundCaret(const AXElement& e, std::int64_t before,
                                                                   std::int64_t after) {
    const auto caret = caretOffset(e);
    if (!caret || before < 0 || after < 0) return std::nullopt;
    // Each offset is one or two units: this many offsets hold at least the units asked for, and the
    // one more keeps a read in units from starting inside a character.
    const auto from = static_cast<std::int32_t>(std::max<std::int64_t>(0, std::int64_t(*caret) - before - 1));
    auto head = text(e, from, *caret);
    const auto unit = head ? unitOf(*head, *caret - from) : std::nullopt;
    if (!unit) return std::nullopt;
    if (std::int64_t(head->size()) > before) {
        auto cut = head->size() - std::size_t(before);
        if (splitsPair(*head, cut)) ++cut;
        head->erase(0, cut);
    }
    std::u16string tail;
    if (after > 0) {
        // Some toolkits refuse a range that runs past the end.
        const auto count = characterCountInOffsets(e);
        const auto end = static_cast<std::int32_t>(std::min<std::int64_t>(
            std::int64_t(*caret) + after + 1, count ? *count : std::int64_t(*caret) + after + 1));
        if (auto read = end > *caret ? text(e, *caret, end) : std::nullopt) {
            // A read that fits neither count is taken as unreadable; one that counts otherwise than the
            // text before the caret comes from a toolkit that contradicts itself.
            if (const auto tailUnit = unitOf(*read, end - *caret)) {
                if (!agree(*tailUnit, *unit)) return std::nullopt;
                tail = std::move(*read);
            }
            if (std::int64_t(tail.size()) > after) {
                auto keep = std::size_t(after);
                if (splitsPair(tail, keep)) --keep;
                tail.resize(keep);
            }
        }
    }
    return TextAroundCaret{std::move(*head), std::move(tail)};
}

}  // namespace tekstush

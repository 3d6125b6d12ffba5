/*
 * Tells which applications have windows in the X session, which one is in front, and when that
 * changes. A window's properties give its process and class; these, with the executable from
 * /proc, are matched against desktop entries that are read once and kept. The first observer
 * subscribes to property changes on the root window; a change queues a check on the main queue,
 * which compares the frontmost application with the last one and calls the handlers only if it
 * differs. One mutex guards the desktop entries and another the observers; where both are needed,
 * the observers' is taken first.
 */
#include "Platform/Linux/EwmhWorkspace.h"

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Text.h"
#include "Platform/Linux/X11ActiveWindow.h"
#include "Platform/Linux/XConnection.h"
#include "Platform/Linux/XReply.h"

#include <xcb/xcb.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

namespace tekstush {
namespace {

// The lambda takes an unsigned char because std::tolower is undefined for negative values, which a
// plain char may hold for bytes above 127.
std::string lowercasedASCII(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The result is a view into the argument's characters, so it must not outlive them.
std::string_view trimmedASCII(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

EwmhWorkspace::EwmhWorkspace(std::shared_ptr<XConnection> x, std::shared_ptr<TaskQueue> mainQueue)
    : x_(std::move(x)), mainQueue_(std::move(mainQueue)) {
    // root_ stays 0 without a display, and the lookups that start from the root test it before
    // they use the connection.
    if (x_->isConnected()) root_ = x_->root();
}

EwmhWorkspace::~EwmhWorkspace() {
    // The subscription's callback holds `this`, so it is dropped before any other member goes.
    subscription_.reset();
}

std::int32_t EwmhWorkspace::ownProcessIdentifier() const {
    return std::int32_t(::getpid());
}

std::uint32_t EwmhWorkspace::activeWindow() {
    // Without a window manager, the window the keys go to: a paste into a terminal must still be a terminal's.
    return root_ ? tekstush::activeWindow(x_->get(), root_, ewmhAtoms(*x_)) : 0;
}

std::optional<std::uint64_t> EwmhWorkspace::focusedWindow() {
    if (const std::uint32_t window = activeWindow()) return window;
    return std::nullopt;
}

// Call with mutex_ held, and keep it while using the entries or a pointer to one. The first call
// reads the files; later ones return the same list, so an entry installed afterwards is not seen
// by this object.
const std::vector<EwmhWorkspace::DesktopEntry>& EwmhWorkspace::desktopEntries() {
    if (!entries_) entries_ = readDesktopEntries();
    return *entries_;
}

std::vector<EwmhWorkspace::DesktopEntry> EwmhWorkspace::readDesktopEntries() {
    std::vector<DesktopEntry> entries;
    std::set<std::string> seen;
    for (const std::filesystem::path folder : desktopEntryFolders()) {
        std::error_code error;
        // Errors end the walk of this folder only, and a folder that does not exist is passed over
        // the same way. The limit counts entries over all folders together, so once it is reached
        // the remaining folders add nothing.
        for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
             !error && it != std::filesystem::recursive_directory_iterator() && entries.size() < 10'000;
             it.increment(error)) {
            if (it->path().extension() != ".desktop") continue;
            // Entries in subfolders are named with dashes: kde4/kate.desktop is kde4-kate.
            std::string id = std::filesystem::relative(it->path(), folder, error).replace_extension().string();
            std::replace(id.begin(), id.end(), '/', '-');
            // The id is recorded before the file is parsed, so a user's entry with Hidden=true
            // also keeps out the system entry of the same id, although it adds no entry itself.
            if (!seen.insert(id).second) continue;  // earlier folders win
            if (const auto text = readFile(it->path(), 64 * 1024))
                if (auto entry = parseDesktopEntry(id, *text)) entries.push_back(std::move(*entry));
        }
    }
    return entries;
}

std::vector<std::string> EwmhWorkspace::desktopEntryFolders() {
    std::vector<std::string> folders;
    const char* home = std::getenv("XDG_DATA_HOME");
    const char* user = std::getenv("HOME");
    if (home && *home)
        folders.push_back(std::string(home) + "/applications");
    else if (user)
        folders.push_back(std::string(user) + "/.local/share/applications");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    // Empty parts are skipped: "/a::/b" gives /a/applications and /b/applications. The step past
    // the last part puts start at size + 1, which ends the loop.
    for (std::size_t start = 0; start <= list.size();) {
        auto colon = list.find(':', start);
        if (colon == std::string::npos) colon = list.size();
        if (colon > start) folders.push_back(list.substr(start, colon - start) + "/applications");
        start = colon + 1;
    }
    return folders;
}

// Reads the text line by line without copying it; the views point into `text`. When a key is
// repeated the later value wins, and lines without an equals sign are ignored.
std::optional<EwmhWorkspace::DesktopEntry> EwmhWorkspace::parseDesktopEntry(const std::string& id,
                                                                            const std::string& text) {
    DesktopEntry entry{id, {}, {}};
    bool inMain = false;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        // Files with CR LF line ends would otherwise fail the comparison with the group header and
        // keep a CR at the end of their values.
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.starts_with('[')) {
            // Other groups, such as those for an application's actions, have Name and Icon keys of
            // their own, which must not replace the main ones.
            inMain = line == "[Desktop Entry]";
            continue;
        }
        if (!inMain) continue;
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const auto key = trimmedASCII(line.substr(0, equals)), value = trimmedASCII(line.substr(equals + 1));
        if (key == "Name")
            entry.name = value;
        else if (key == "Name[ru]")
            entry.localizedName = value;
        else if (key == "Icon")
            entry.icon = value;
        else if (key == "NoDisplay")
            entry.noDisplay = value == "true";
        else if (key == "StartupWMClass")
            entry.startupWMClass = value;
        else if (key == "Categories") {
            // Compares whole items, so a longer category that merely contains the word does not
            // count. "System;TerminalEmulator;" is cut at 6 and 23 into two items and an empty
            // last one, and the second sets the flag.
            for (std::size_t from = 0; from <= value.size();) {
                auto semicolon = value.find(';', from);
                if (semicolon == std::string_view::npos) semicolon = value.size();
                if (value.substr(from, semicolon - from) == "TerminalEmulator") entry.isTerminal = true;
                from = semicolon + 1;
            }
        } else if (key == "Hidden" && value == "true")
            return std::nullopt;
    }
    return entry;
}

bool EwmhWorkspace::isTerminalWindowClass(const std::string& wmInstance, const std::string& wmClass) {
    // Names added here must be in lower case, because both arguments are lowercased before the
    // lookup.
    static const std::set<std::string> classes{"xterm",
                                               "uxterm",
                                               "koi8rxterm",
                                               "lxterm",
                                               "urxvt",
                                               "rxvt",
                                               "urxvt-unicode",
                                               "st",
                                               "st-256color",
                                               "alacritty",
                                               "kitty",
                                               "org.wezfurlong.wezterm",
                                               "wezterm",
                                               "foot",
                                               "footclient",
                                               "gnome-terminal",
                                               "gnome-terminal-server",
                                               "org.gnome.terminal",
                                               "org.gnome.console",
                                               "kgx",
                                               "org.gnome.ptyxis",
                                               "konsole",
                                               "org.kde.konsole",
                                               "yakuake",
                                               "xfce4-terminal",
                                               "terminator",
                                               "tilix",
                                               "com.gexperts.tilix",
                                               "lxterminal",
                                               "mate-terminal",
                                               "qterminal",
                                               "guake",
                                               "tilda",
                                               "terminology",
                                               "sakura",
                                               "roxterm",
                                               "io.elementary.terminal",
                                               "com.raggesilver.blackbox",
                                               "ghostty",
                                               "com.mitchellh.ghostty",
                                               "eterm",
                                               "aterm",
                                               "mlterm",
                                               "cool-retro-term",
                                               "hyper",
                                               "tabby",
                                               "warp",
                                               "contour",
                                               "zutty",
                                               "wayst"};
    return classes.contains(lowercasedASCII(wmClass)) || classes.contains(lowercasedASCII(wmInstance));
}

// Tries the strongest evidence first: the GTK id as an entry's id, then StartupWMClass against the
// class and the instance, then an entry's id against class, instance and executable without regard
// to case. So class "Kate" with no matching StartupWMClass still finds the entry "kate". `matched`
// receives a pointer into `entries`, or null, and is valid only as long as that vector is
// unchanged.
std::string EwmhWorkspace::identifier(const std::string& gtkApplicationID, const std::string& wmInstance,
                                      const std::string& wmClass, const std::string& executableName,
                                      const std::vector<DesktopEntry>& entries, const DesktopEntry** matched) {
    const auto find = [&](auto predicate) -> const DesktopEntry* {
        const auto found = std::find_if(entries.begin(), entries.end(), predicate);
        return found == entries.end() ? nullptr : &*found;
    };
    const DesktopEntry* entry = nullptr;
    if (!gtkApplicationID.empty()) entry = find([&](const DesktopEntry& e) { return e.id == gtkApplicationID; });
    if (!entry && !wmClass.empty())
        entry = find([&](const DesktopEntry& e) { return !e.startupWMClass.empty() && e.startupWMClass == wmClass; });
    if (!entry && !wmInstance.empty())
        entry =
            find([&](const DesktopEntry& e) { return !e.startupWMClass.empty() && e.startupWMClass == wmInstance; });
    for (const auto& name : {wmClass, wmInstance, executableName})
        if (!entry && !name.empty())
            entry = find([&](const DesktopEntry& e) { return lowercasedASCII(e.id) == lowercasedASCII(name); });
    if (matched) *matched = entry;
    // The GTK id is the answer even when no entry has it; `matched` may then be null, or an entry
    // with another id that was found by the window's class.
    if (!gtkApplicationID.empty()) return gtkApplicationID;
    if (entry) return entry->id;
    return executableName;
}

// Gives nothing for a window that names no process, since the process id is what the rest is built
// on. Class, GTK id and executable may each be missing; they only make the identification poorer.
std::optional<RunningApplication> EwmhWorkspace::application(std::uint32_t window) {
    if (!window) return std::nullopt;
    // The size is in 32-bit units, as the X protocol counts it: 256 asks for at most 1024 bytes.
    const auto property = [&](const char* name, std::uint32_t type, std::uint32_t words) {
        return reply(xcb_get_property_reply(
            x_->get(), xcb_get_property(x_->get(), 0, window, x_->atom(name), type, 0, words), nullptr));
    };
    auto pidReply = property("_NET_WM_PID", XCB_ATOM_CARDINAL, 1);
    if (!pidReply || xcb_get_property_value_length(pidReply.get()) < 4) return std::nullopt;
    RunningApplication app;
    app.processIdentifier = std::int32_t(*static_cast<const std::uint32_t*>(xcb_get_property_value(pidReply.get())));
    if (app.processIdentifier <= 0) return std::nullopt;

    std::string instance, windowClass, gtkID;
    if (auto classReply = property("WM_CLASS", XCB_ATOM_STRING, 256)) {
        const char* data = static_cast<const char*>(xcb_get_property_value(classReply.get()));
        const std::string value(data, std::size_t(xcb_get_property_value_length(classReply.get())));
        // WM_CLASS holds two strings, each ended by a zero byte. "xterm\0XTerm\0" is 12 bytes: the
        // instance is the first 5, and as 6 < 12 the class is taken from position 6 up to its own
        // zero. A value without any zero byte is all instance and leaves the class empty.
        instance = value.substr(0, value.find('\0'));
        if (instance.size() + 1 < value.size()) {
            windowClass = value.substr(instance.size() + 1);
            windowClass = windowClass.substr(0, windowClass.find('\0'));
        }
    }
    if (auto gtkReply = property("_GTK_APPLICATION_ID", x_->atom("UTF8_STRING"), 256))
        gtkID.assign(static_cast<const char*>(xcb_get_property_value(gtkReply.get())),
                     std::size_t(xcb_get_property_value_length(gtkReply.get())));

    std::error_code error;
    const auto executable =
        std::filesystem::read_symlink("/proc/" + std::to_string(app.processIdentifier) + "/exe", error);
    std::string executableName;
    // The link cannot be read for some processes, such as another user's; the folder and
    // executable name then stay empty.
    if (!error) {
        app.executableFolder = executable.parent_path().string();
        executableName = executable.filename().string();
    }
    // Held to the end of the method, because `entry` points into the shared list.
    std::lock_guard lock(mutex_);
    const DesktopEntry* entry = nullptr;
    app.bundleIdentifier = identifier(gtkID, instance, windowClass, executableName, desktopEntries(), &entry);
    const std::string& name = entry && !entry->name.empty() ? entry->name
                              : !windowClass.empty()        ? windowClass
                                                            : executableName;
    app.localizedName = utf16(name);
    // Either source is enough: an entry's categories, or the window class when no entry matched or
    // the entry does not say so.
    app.isTerminal = (entry && entry->isTerminal) || isTerminalWindowClass(instance, windowClass);
    return app;
}

std::optional<RunningApplication> EwmhWorkspace::frontmostApplication() {
    if (!root_) return std::nullopt;
    return application(activeWindow());
}

std::vector<RunningApplication> EwmhWorkspace::runningApplications() {
    std::vector<RunningApplication> result;
    if (!root_) return result;
    auto r = reply(xcb_get_property_reply(
        x_->get(),
        xcb_get_property(x_->get(), 0, root_, x_->atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 0, 4096),
        nullptr));
    if (!r) return result;
    const auto* windows = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
    const int count = xcb_get_property_value_length(r.get()) / 4;
    // Several windows of one process give one application, described by the first of them in the
    // list. Windows without a process id are left out.
    for (int i = 0; i < count; ++i)
        if (auto app = application(windows[i]))
            if (std::none_of(result.begin(), result.end(),
                             [&](const auto& a) { return a.processIdentifier == app->processIdentifier; }))
                result.push_back(std::move(*app));
    return result;
}

// Prefers the application as its windows describe it, and falls back to /proc for a process that
// has none. There only the executable's name is known, so an entry can match by its id alone.
std::optional<RunningApplication> EwmhWorkspace::applicationForProcess(std::int32_t pid) {
    if (pid <= 0) return std::nullopt;
    for (auto& application : runningApplications())
        if (application.processIdentifier == pid) return application;
    const std::string folder = "/proc/" + std::to_string(pid);
    RunningApplication app;
    app.processIdentifier = pid;
    std::error_code error;
    const auto executable = std::filesystem::read_symlink(folder + "/exe", error);
    std::string name;
    if (!error) {
        app.executableFolder = executable.parent_path().string();
        name = executable.filename().string();
    } else if (auto comm = readFile(folder + "/comm", 64)) {
        // Another user's process: its command name is still readable.
        name = comm->substr(0, comm->find('\n'));
    }
    if (name.empty()) return std::nullopt;
    // Locked only after runningApplications has returned: that locks the same mutex for its
    // windows, and a std::mutex must not be locked twice by one thread.
    std::lock_guard lock(mutex_);
    const DesktopEntry* entry = nullptr;
    app.bundleIdentifier = identifier("", "", "", name, desktopEntries(), &entry);
    app.localizedName = utf16(entry && !entry->name.empty() ? entry->name : name);
    app.isTerminal = entry && entry->isTerminal;
    return app;
}

// The returned pointer is the only lasting owner of the handler: when the caller drops it, the
// handler is no longer called, and its expired entry is removed at the next registration.
std::shared_ptr<void> EwmhWorkspace::observeActivation(ActivationHandler onChange) {
    auto handler = std::make_shared<ActivationHandler>(std::move(onChange));
    std::lock_guard lock(observersMutex_);
    std::erase_if(observers_, [](const auto& weak) { return weak.expired(); });
    observers_.push_back(handler);
    if (!subscription_ && root_) {
        // The state at the first subscription is the one later checks compare with, so the
        // application already in front is not reported as a change.
        lastFrontmost_ = frontmostApplication();
        const std::uint32_t activeAtom = x_->atom("_NET_ACTIVE_WINDOW"),
                            clientsAtom = x_->atom("_NET_CLIENT_LIST_STACKING");
        subscription_ = x_->subscribe([this, activeAtom, clientsAtom](const xcb_generic_event_t& event) {
            // The top bit only marks events that another client sent, so it is masked off before
            // the type is compared.
            if ((event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return;
            const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            // The active window may also vanish without the window manager naming another one.
            if (notify.window != root_ || (notify.atom != activeAtom && notify.atom != clientsAtom)) return;
            // Ten changes that arrive before the main queue gets to run lead to one check, not
            // ten.
            if (checkQueued_->exchange(true)) return;
            // Reading the application makes round trips and may read desktop files: not on the reader.
            mainQueue_->post([this, weak = std::weak_ptr(checkQueued_)] {
                const auto queued = weak.lock();
                if (!queued) return;  // the workspace is gone
                // Cleared before the check and not after it, so a change that arrives while the
                // check is running queues another one.
                queued->store(false);
                checkActivation();
            });
        });
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        // Done after subscribing, so that the callback is in place when the first events come. The
        // mask replaces the one this connection had on the root, so further kinds of root events
        // must be added to it.
        xcb_change_window_attributes(x_->get(), root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(x_->get());
    }
    return handler;
}

// The X round trips come before the lock, and the handlers run after it is released, so a handler
// may itself register an observer. The collected pointers keep each handler alive during its call
// even if its owner drops it meanwhile. Handlers receive an empty value when no application is in
// front.
void EwmhWorkspace::checkActivation() {
    auto frontmost = frontmostApplication();
    std::vector<std::shared_ptr<ActivationHandler>> handlers;
    {
        std::lock_guard lock(observersMutex_);
        if (frontmost == lastFrontmost_) return;
        lastFrontmost_ = frontmost;
        for (const auto& weak : observers_)
            if (auto handler = weak.lock()) handlers.push_back(std::move(handler));
    }
    for (const auto& handler : handlers) (*handler)(frontmost);
}

}  // namespace tekstush

/*
 * Lists the groups of the X keymap as keyboard sources, translates keys through them and selects
 * one of them. The public calls that need the keymap take the mutex, give an empty or false answer
 * if there is no valid keymap, and refresh it before looking anything up, so group indexes are not
 * kept between calls. Selecting first finds out who keeps the groups: the X server's group is
 * locked directly, while a desktop daemon is asked through its command-line tool.
 */
#include "Platform/Linux/XkbKeyboardLayout.h"

#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"
#include "Platform/Linux/KeyCodeTable.h"
#include "Platform/Linux/XConnection.h"
#include "Platform/Linux/XkbKeymap.h"
#include "Platform/ProcessRunner.h"

#include <xcb/xcb.h>

#include <filesystem>
#include <map>

namespace tekstush {

XkbKeyboardLayout::XkbKeyboardLayout(std::shared_ptr<XConnection> x, std::shared_ptr<ProcessRunner> processes)
    : processes_(std::move(processes)) {
    // Left null without a connection; the other methods test for that before each use.
    if (x->isConnected()) keymap_ = std::make_unique<XkbKeymap>(std::move(x));
}

XkbKeyboardLayout::~XkbKeyboardLayout() = default;

std::string XkbKeyboardLayout::language(const std::string& layoutID) {
    // Without a parenthesis, find gives npos and the whole id is kept.
    const std::string base = layoutID.substr(0, layoutID.find('('));
    // XKB layouts are mostly named by country; these are the ones whose language differs.
    static const std::map<std::string, std::string> languages = {
        {"us", "en"}, {"gb", "en"}, {"au", "en"}, {"nz", "en"}, {"ie", "en"}, {"za", "en"}, {"ru", "ru"},
        {"ua", "uk"}, {"by", "be"}, {"kz", "kk"}, {"se", "sv"}, {"dk", "da"}, {"cz", "cs"}, {"gr", "el"},
        {"jp", "ja"}, {"kr", "ko"}, {"cn", "zh"}, {"il", "he"}, {"ir", "fa"}, {"ge", "ka"}, {"am", "hy"},
    };
    const auto found = languages.find(base);
    // An unlisted name is taken as the language itself: "de" stays "de", while "ua(phonetic)" is
    // cut to "ua" and becomes "uk".
    return found != languages.end() ? found->second : base;
}

std::vector<KeyboardSource> XkbKeyboardLayout::sources() {
    std::lock_guard lock(mutex_);
    std::vector<KeyboardSource> result;
    if (!keymap_ || !keymap_->isValid()) return result;
    keymap_->refresh();
    for (const auto& group : keymap_->groups())
        result.push_back({group.id, group.name, {language(group.id)}, KeyboardSource::Kind::keyboardLayout});
    return result;
}

std::optional<std::string> XkbKeyboardLayout::currentSourceID() {
    std::lock_guard lock(mutex_);
    if (!keymap_ || !keymap_->isValid()) return std::nullopt;
    keymap_->refresh();
    const auto groups = keymap_->groups();
    const auto current = keymap_->currentGroup();
    // The group number and the list come from separate calls, so the index is checked before use.
    if (current >= groups.size()) return std::nullopt;
    return groups[current].id;
}

std::optional<std::u16string> XkbKeyboardLayout::translate(const std::string& sourceID, std::uint16_t keyCode,
                                                           int modifierState) {
    std::lock_guard lock(mutex_);
    if (!keymap_ || !keymap_->isValid()) return std::nullopt;
    keymap_->refresh();
    const auto group = keymap_->groupIndex(sourceID);
    if (!group) return std::nullopt;
    const auto key = KeyCodeTable::xKeycode(keyCode);
    // An empty string means that the key types nothing here; nullopt above means that the layout
    // itself is unknown.
    if (!key) return std::u16string();
    // Command, Option and Control pick no other level on X: shortcuts match the plain symbols.
    return utf16(keymap_->text(*key, *group, modifierState & KeyTranslationModifiers::shift,
                               modifierState & KeyTranslationModifiers::capsLock));
}

std::map<std::uint16_t, char16_t> XkbKeyboardLayout::characters(int modifiers) {
    std::lock_guard lock(mutex_);
    std::map<std::uint16_t, char16_t> result;
    if (!keymap_ || !keymap_->isValid()) return result;
    keymap_->refresh();
    std::optional<std::uint32_t> group;
    const auto current = keymap_->currentGroup();
    // The current group is preferred. If it types no ASCII letters, the first group that does is
    // taken: with a Latin group 0 and a Cyrillic group 1 selected, the answer comes from group 0.
    // With no such group the map stays empty.
    if (keymap_->typesASCIILetters(current)) {
        group = current;
    } else {
        for (std::uint32_t g = 0; g < keymap_->groupCount() && !group; ++g)
            if (keymap_->typesASCIILetters(g)) group = g;
    }
    if (!group) return result;
    // The flags come in bits 8 to 15 here, while translate gets them already moved down: 0x200
    // becomes 2.
    const int state = (modifiers >> 8) & 0xFF;
    for (std::uint16_t code = 0; code < 128; ++code) {
        const auto key = KeyCodeTable::xKeycode(code);
        if (!key) continue;
        const std::u16string text = utf16(keymap_->text(*key, *group, state & KeyTranslationModifiers::shift,
                                                        state & KeyTranslationModifiers::capsLock));
        // The map holds one UTF-16 unit per key, so keys that give no text or a longer one are
        // left out.
        if (text.size() != 1) continue;
        const char16_t unit = text[0];
        // Control characters are dropped, such as Return (0x0D) and Delete (0x7F); 0xA0 is the
        // first one kept after that upper range.
        if ((unit >= 0xD800 && unit <= 0xDFFF) || unit < 0x20 || (unit >= 0x7F && unit < 0xA0)) continue;
        // Stored in lower case even with Shift or Caps Lock in the state: "A" is kept as "a".
        result[code] = lowercased(text)[0];
    }
    return result;
}

}  // namespace tekstush

namespace tekstush {

GroupOwner XkbKeyboardLayout::groupOwner() {
    {
        // The lock ends with this block, so the slow detection below runs without it.
        std::lock_guard lock(mutex_);
        if (owner_) return *owner_;
    }
    // Asked over the session bus outside the lock: the typing tap reads the current layout meanwhile.
    const GroupOwner found = processes_ ? DesktopGroupOwner::detect() : GroupOwner::xServer;
    std::lock_guard lock(mutex_);
    // Another thread or setGroupOwner may have stored an owner during the detection. The first one
    // stored wins, and every caller returns that one.
    if (!owner_) {
        owner_ = found;
        Log::layout.info("Keyboard layouts are selected through {}", DesktopGroupOwner::name(*owner_));
    }
    return *owner_;
}

void XkbKeyboardLayout::setGroupOwner(GroupOwner owner) {
    // Replaces an owner already found; set beforehand, it keeps the detection from running at all.
    std::lock_guard lock(mutex_);
    owner_ = owner;
}

bool XkbKeyboardLayout::select(const std::string& sourceID) {
    // Asked before the lock is taken: groupOwner locks the same mutex, which is not recursive, so
    // the other order would deadlock.
    const GroupOwner owner = groupOwner();
    std::lock_guard lock(mutex_);
    if (!keymap_ || !keymap_->isValid()) return false;
    keymap_->refresh();
    const auto group = keymap_->groupIndex(sourceID);
    // An id that is not in the X keymap is refused here, before any daemon is asked.
    if (!group) return false;
    // If the daemon's tool is missing or fails, the group is locked directly as with a plain X
    // server.
    if (owner != GroupOwner::xServer && selectThroughDaemon(owner, sourceID)) return true;
    if (!keymap_->lockGroup(*group)) {
        Log::layout.error("Locking a keyboard group failed");
        return false;
    }
    return true;
}

std::function<bool()> XkbKeyboardLayout::selection(const std::string& sourceID) {
    // Only the X server's groups can be locked by a prepared call; with a daemon the base class
    // supplies the function. As in select, the owner is asked before locking.
    if (groupOwner() != GroupOwner::xServer) return KeyboardLayout::selection(sourceID);
    std::lock_guard lock(mutex_);
    if (!keymap_ || !keymap_->isValid()) return {};
    keymap_->refresh();
    const auto group = keymap_->groupIndex(sourceID);
    // An empty function, which callers must test for before calling, tells that the layout can't
    // be selected.
    if (!group) return {};
    return keymap_->groupLock(*group);
}

bool XkbKeyboardLayout::selectThroughDaemon(GroupOwner owner, const std::string& sourceID) {
    if (owner == GroupOwner::gnome) {
        const auto sources = runTool("gsettings", {"get", "org.gnome.desktop.input-sources", "sources"});
        const auto index = sources ? DesktopGroupOwner::gnomeIndex(*sources, sourceID) : std::nullopt;
        // The result is tested for a value, not for text: gsettings prints nothing on a successful
        // set, and that empty output still counts as success.
        return index &&
               runTool("gsettings", {"set", "org.gnome.desktop.input-sources", "current", std::to_string(*index)});
    }
    // Any owner but GNOME ends up here; select has already kept the X server's case away.
    const auto engines = runTool("ibus", {"list-engine", "--name-only"});
    const auto engine = engines ? DesktopGroupOwner::ibusEngine(*engines, sourceID) : std::nullopt;
    return engine && runTool("ibus", {"engine", *engine});
}

// The tool's output when it ran and succeeded. Arguments go to it as they are, never through a shell.
std::optional<std::string> XkbKeyboardLayout::runTool(const std::string& name, std::vector<std::string> arguments) {
    if (!processes_) return std::nullopt;
    std::string program;
    // Only these folders are searched, in this order and without PATH; the first match is run.
    for (const char* folder : {"/usr/bin/", "/bin/", "/usr/local/bin/"})
        if (std::filesystem::exists(std::string(folder) + name)) {
            program = std::string(folder) + name;
            break;
        }
    // A tool that is not installed gives no answer and no log line, unlike one that ran and
    // failed.
    if (program.empty()) return std::nullopt;
    ProcessRunner::Request request;
    request.program = program;
    // The first argument is the program's own name, as argv[0]; the real ones follow it.
    request.arguments = {name};
    request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
    request.environment = processes_->environment();
    request.folder = "/";
    // select waits for this run while holding the mutex, so the time is kept short.
    request.timeout = std::chrono::seconds(2);
    request.outputLimit = 64 * 1024;
    const auto outcome = processes_->run(request);
    // Output is returned only after a normal exit with code 0; whatever a failed run printed is
    // dropped.
    if (outcome.end != ProcessRunner::Outcome::End::exited || outcome.code != 0) {
        Log::layout.error("A desktop tool could not select the keyboard layout");
        return std::nullopt;
    }
    return outcome.output;
}

}  // namespace tekstush

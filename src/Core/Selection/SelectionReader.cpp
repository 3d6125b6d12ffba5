#include "Core/Selection/SelectionReader.h"

#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"
#include "Core/System/AX.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>

namespace tekstush {

namespace {

constexpr double messagingTimeout = 0.2;
// How far outside the focused element a gesture may begin and still be its selection.
constexpr double elementSlack = 8;
constexpr double copyAnswerTime = 0.25;
constexpr double copyStringTime = 0.1;
constexpr double copyPollStep = 0.01;
// Some applications claim the primary selection a little after the release.
constexpr double primaryClaimTime = 0.05;
// The user waits for the selection: an owner slower than this gives none.
constexpr double selectionReadTime = 0.5;
constexpr std::size_t maximumSelectionBytes = 16u << 20;

std::optional<std::u16string> plainText(PasteboardReading& reading) {
    const auto value = reading.data(PasteboardTypes::plainText, maximumSelectionBytes);
    if (value.status != PasteboardData::Status::ok) return std::nullopt;
    return utf16(value.bytes);
}

// Web content stands each element inside a selection (a paragraph, a link) for one object character: such
// a text is not what was selected, and asking again gives the same.
bool standsForElements(const std::u16string& text) {
    return text.find(u'\uFFFC') != std::u16string::npos;
}

bool hasFiles(const std::vector<std::string>& types) {
    return std::ranges::any_of(
        types, [](const std::string& type) { return type == PasteboardTypes::fileURL || type == "text/uri-list"; });
}

}  // namespace

SelectionReader::SelectionReader(Dependencies dependencies) : d_(std::move(dependencies)) {}

const std::vector<double>& SelectionReader::attemptDelays(const SelectionTrigger& trigger) {
    static const std::vector<double> dragFamily{0, 0.030, 0.040};
    static const std::vector<double> clickFamily{0.040, 0.035, 0.035, 0.035, 0.040};
    return trigger.isDragFamily() ? dragFamily : clickFamily;
}

std::optional<Rect> SelectionReader::sanitize(std::optional<Rect> rect) {
    if (!rect) return std::nullopt;
    const auto& r = *rect;
    const bool finite = std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
    if (!finite || !(r.width > 0 || r.height > 0) || r.height >= 10000 || r.width >= 20000) return std::nullopt;
    return rect;
}

bool SelectionReader::isTerminal(std::string_view bundleID) {
    // Desktop-file ids of Linux terminals (Debian names xterm's entry debian-xterm) and the
    // identifiers the other systems use.
    static constexpr std::array<std::string_view, 44> terminals{"com.apple.terminal",
                                                                "com.googlecode.iterm2",
                                                                "dev.warp.warp-stable",
                                                                "dev.warp.warp",
                                                                "com.mitchellh.ghostty",
                                                                "org.gnome.terminal",
                                                                "org.gnome.console",
                                                                "org.gnome.ptyxis",
                                                                "org.kde.konsole",
                                                                "konsole",
                                                                "yakuake",
                                                                "org.kde.yakuake",
                                                                "xterm",
                                                                "uxterm",
                                                                "debian-xterm",
                                                                "debian-uxterm",
                                                                "lxterm",
                                                                "koi8rxterm",
                                                                "rxvt",
                                                                "urxvt",
                                                                "rxvt-unicode",
                                                                "st",
                                                                "stterm",
                                                                "st-256color",
                                                                "alacritty",
                                                                "org.alacritty.alacritty",
                                                                "kitty",
                                                                "org.wezfurlong.wezterm",
                                                                "com.gexperts.tilix",
                                                                "tilix",
                                                                "urxvtc",
                                                                "xfce4-terminal",
                                                                "org.xfce.terminal",
                                                                "terminator",
                                                                "lxterminal",
                                                                "mate-terminal",
                                                                "qterminal",
                                                                "foot",
                                                                "footclient",
                                                                "io.elementary.terminal",
                                                                "com.raggesilver.blackbox",
                                                                "guake",
                                                                "tilda",
                                                                "terminology"};
    std::string lowered(bundleID);
    std::ranges::transform(lowered, lowered.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return std::ranges::find(terminals, lowered) != terminals.end();
}

namespace ChromiumAccessibility {

namespace {

bool detectChromium(const std::string& folder) {
    // Files every Chromium and Electron build ships beside its executable.
    static constexpr std::array<std::string_view, 3> markers{"chrome_crashpad_handler", "chrome-sandbox",
                                                             "v8_context_snapshot.bin"};
    std::error_code error;
    for (auto marker : markers)
        if (std::filesystem::exists(std::filesystem::path(folder) / marker, error)) return true;
    return false;
}

}  // namespace

bool isChromium(const std::string& executableFolder) {
    static std::mutex mutex;
    static std::map<std::string, bool> folders;
    {
        std::lock_guard lock(mutex);
        if (auto hit = folders.find(executableFolder); hit != folders.end()) return hit->second;
    }
    const bool answer = detectChromium(executableFolder);
    std::lock_guard lock(mutex);
    folders[executableFolder] = answer;
    return answer;
}

}  // namespace ChromiumAccessibility

void SelectionReader::prepareAccessibility(std::int32_t pid, const std::optional<std::string>& executableFolder) {
    std::optional<AccessibilityMode> mode;
    {
        std::lock_guard lock(mutex_);
        if (auto known = modes_.find(pid); known != modes_.end()) mode = known->second;
    }
    if (!mode) {
        mode = executableFolder && !executableFolder->empty() && ChromiumAccessibility::isChromium(*executableFolder)
                   ? AccessibilityMode::webContentsWake
                   : AccessibilityMode::native;
        std::lock_guard lock(mutex_);
        modes_[pid] = *mode;
    }
    if (*mode != AccessibilityMode::webContentsWake) return;
    {
        const double now = d_.clock->uptime();
        std::lock_guard lock(mutex_);
        if (auto last = lastWakeCheck_.find(pid); last != lastWakeCheck_.end() && now - last->second < 0.7) return;
        lastWakeCheck_[pid] = now;
    }
    // One whose web contents are awake answers; one asleep has no focused element to give.
    auto& ax = *d_.accessibility;
    const auto app = ax.application(pid, messagingTimeout);
    if (app && ax.focusedElement(*app)) return;
    Log::reader.debug("Waking Chromium web accessibility");
    if (d_.wakeWebContents) d_.wakeWebContents();
}

bool SelectionReader::wakesWebContents(std::int32_t pid) const {
    std::lock_guard lock(mutex_);
    auto known = modes_.find(pid);
    return known != modes_.end() && known->second == AccessibilityMode::webContentsWake;
}

std::optional<SelectionResult> SelectionReader::read(const SelectionRequest& request) {
    if (d_.secureInputEnabled && d_.secureInputEnabled()) {
        Log::reader.debug("Secure input is enabled, skipping");
        return std::nullopt;
    }
    prepareAccessibility(request.pid, request.executableFolder);
    SelectionResult result;
    switch (readViaAccessibility(request, result)) {
        case Outcome::found:
            return result;
        case Outcome::refused:
            return std::nullopt;
        case Outcome::notFound:
            // Terminals draw their own text pointer, which often carries no name the pointer check
            // knows; their primary selection is read all the same (a keystroke never goes to them).
            if ((request.cursorWasIBeam || isTerminalRequest(request)) && isCurrent(request))
                return readViaCopyFallback(request);
            return std::nullopt;
        case Outcome::objects:
            if (!isCurrent(request)) return std::nullopt;
            // The element itself says there is a selection, and Chromium's text pointer has no name:
            // its primary selection is read whatever the pointer, a keystroke only over a known one.
            return readViaCopyFallback(request, request.cursorWasIBeam);
    }
    return std::nullopt;
}

SelectionReader::Outcome SelectionReader::readViaAccessibility(const SelectionRequest& request,
                                                               SelectionResult& result) {
    auto& ax = *d_.accessibility;
    for (double delay : attemptDelays(request.trigger)) {
        if (delay > 0) d_.sleep(delay);
        if (!isCurrent(request)) return Outcome::refused;
        const auto element = AX::focusedElement(ax, request.pid, messagingTimeout);
        if (!element) continue;
        // A password field is never read, whatever its text claims.
        if (ax.isSecureText(*element).value_or(false)) return Outcome::refused;
        const auto text = ax.selectedText(*element);
        if (!text || isBlank(*text)) continue;
        if (standsForElements(*text)) {
            Log::reader.debug("Selected text holds embedded objects, reading the primary selection");
            return Outcome::objects;
        }

        if (const auto frame = ax.frame(*element); frame && frame->width > 1 && frame->height > 1) {
            // A drag that began in another element, say another window, selected nothing here.
            if (!frame->outset(elementSlack).contains(request.mouseDown)) {
                Log::reader.debug("Gesture started outside of the focused element, ignoring selection");
                return Outcome::refused;
            }
        }
        result = SelectionResult{*text, SelectionResult::Source::accessibility};
        if (const auto range = ax.selectedRange(*element)) {
            result.bounds = sanitize(ax.bounds(*range, *element));
            result.rangeLocation = range->location;
            result.rangeLength = range->length;
        }
        result.isEditable = ax.isEditable(*element).value_or(false);
        if (result.isEditable) result.characterCount = ax.characterCount(*element);
        return Outcome::found;
    }
    return Outcome::notFound;
}

std::optional<SelectionResult> SelectionReader::readViaCopyFallback(const SelectionRequest& request, bool keystroke) {
    // The primary selection already holds what was selected, without a keystroke. When it offers
    // something older, or only blank text, the gesture selected nothing: no keystroke either.
    if (d_.primary) {
        const bool changed = primaryChangedSincePress(request);
        const auto reading = d_.primary->read(allowanceFor(selectionReadTime));
        if (!reading->types().empty()) {
            if (!changed) return std::nullopt;
            if (auto text = plainText(*reading); text && !isBlank(*text)) {
                Log::reader.debug("Primary selection fallback succeeded");
                return SelectionResult{std::move(*text), SelectionResult::Source::copyFallback};
            }
            Log::reader.debug("Primary selection is blank");
            return std::nullopt;
        }
    }
    if (!keystroke || !isCurrent(request) || !mayPostCopyKeystroke(request)) return std::nullopt;
    return readViaCopyKeystroke(request);
}

bool SelectionReader::isTerminalRequest(const SelectionRequest& request) {
    return request.isTerminal || (request.bundleID && isTerminal(*request.bundleID));
}

bool SelectionReader::mayPostCopyKeystroke(const SelectionRequest& request) {
    if (!request.bundleID || isTerminalRequest(request)) return false;
    const auto element = AX::focusedElement(*d_.accessibility, request.pid, messagingTimeout);
    if (element && d_.accessibility->isTerminal(*element).value_or(false)) {
        Log::reader.debug("Focused element is a terminal, no copy keystroke");
        return false;
    }
    return true;
}

std::optional<std::int64_t> SelectionReader::primaryChangeCount() const {
    if (!d_.primary) return std::nullopt;
    return d_.primary->changeCount();
}

bool SelectionReader::primaryChangedSincePress(const SelectionRequest& request) {
    if (!request.primaryChangeCountAtPress) return true;
    const double deadline = d_.clock->uptime() + primaryClaimTime;
    for (;;) {
        if (d_.primary->changeCount() != *request.primaryChangeCountAtPress) return true;
        if (d_.clock->uptime() >= deadline || !isCurrent(request)) break;
        d_.sleep(copyPollStep);
    }
    Log::reader.debug("Primary selection unchanged since the press");
    return false;
}

std::optional<SelectionResult> SelectionReader::readViaCopyKeystroke(const SelectionRequest& request) {
    auto& service = *d_.pasteboardService;
    auto& clipboard = *d_.clipboard;
    service.beginSuppression();
    // A clipboard that cannot be put back is not taken for the copy.
    const auto snapshot = service.snapshot(PasteboardService::snapshotSeconds);
    if (!snapshot) {
        service.endSuppression(clipboard.changeCount());
        return std::nullopt;
    }
    const auto start = clipboard.changeCount();

    d_.keys->post(KeyboardSimulator::commandKeyPress(request.options.keyCodes.copy));

    const double deadline = d_.clock->uptime() + copyAnswerTime;
    while (clipboard.changeCount() == start && d_.clock->uptime() < deadline) d_.sleep(copyPollStep);
    if (clipboard.changeCount() == start) {
        Log::reader.debug("Copy fallback: clipboard did not change");
        service.endSuppression(clipboard.changeCount());
        return std::nullopt;
    }

    std::optional<std::u16string> string;
    while (d_.clock->uptime() < deadline + copyStringTime) {
        const auto reading = clipboard.read(allowanceFor(selectionReadTime));
        if (!hasFiles(reading->types())) {
            string = plainText(*reading);
            if (string) break;
        }
        d_.sleep(copyPollStep);
    }
    service.restore(*snapshot);
    service.endSuppression(clipboard.changeCount());

    if (!string || isBlank(*string)) return std::nullopt;
    Log::reader.debug("Copy fallback succeeded");
    return SelectionResult{std::move(*string), SelectionResult::Source::copyFallback};
}

FocusSnapshot SelectionReader::focusSnapshot(Accessibility& ax, std::int32_t pid, bool secureInput) {
    if (secureInput) return {};
    const auto element = AX::focusedElement(ax, pid, messagingTimeout);
    if (!element) return {};
    FocusSnapshot snapshot;
    // A password field answers like an unreadable one, and so does a selection standing for elements.
    if (!ax.isSecureText(*element).value_or(false)) {
        snapshot.selectedText = ax.selectedText(*element);
        if (snapshot.selectedText && standsForElements(*snapshot.selectedText)) snapshot.selectedText.reset();
    }
    snapshot.caretBounds = AX::caretBounds(ax, *element);
    snapshot.focusBounds = ax.frame(*element);
    return snapshot;
}

void FocusProbe::run(Workspace& workspace, std::shared_ptr<Accessibility> ax, std::function<bool()> secureInput,
                     std::optional<LiveSelection> liveSelection, std::shared_ptr<TaskQueue> queue,
                     std::shared_ptr<TaskQueue> main, std::function<void(std::optional<FocusProbe>)> completion) {
    const auto front = workspace.frontmostApplication();
    if (!front || workspace.isOwnProcess(front->processIdentifier)) {
        completion(std::nullopt);
        return;
    }
    const auto pid = front->processIdentifier;
    std::optional<std::u16string> text;
    if (liveSelection && liveSelection->pid == pid) text = liveSelection->text;
    queue->post([=, completion = std::move(completion)] {
        const bool secure = secureInput && secureInput();
        auto snapshot = SelectionReader::focusSnapshot(*ax, pid, secure);
        main->post([=] { completion(FocusProbe{pid, snapshot, text}); });
    });
}

}  // namespace tekstush

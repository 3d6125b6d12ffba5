/*
 * Turns a plan of Russian and English words into physical key strokes, sends them through XTest to
 * a running editor and compares the editor's text with the plan. typeAlong drives a run: a Typist
 * sends the strokes, a TypedEditor reads the field back, and departureFromPlan accepts a word in
 * any of its forms. Strokes and forms come from the same key tables, so a word typed in the wrong
 * layout is still recognised. Both the keyboard connection and the editor must be ready before the
 * first key; otherwise the run ends at once with a departure.
 */
#include "App/Linux/TypingAlong.h"

#include "Core/Foundation/Text.h"
#include "Core/System/AX.h"
#include "Platform/Linux/AtSpiAccessibility.h"
#include "Platform/X11/XSession.h"

#include <xcb/xcb.h>
// xkb.h names a field "explicit".
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace tekstush::testing {

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// X keycodes of the main block, left to right and row by row, with what they type in each layout.
constexpr std::u16string_view usKeys = u"`1234567890-=qwertyuiop[]asdfghjkl;'zxcvbnm,./";
// Index i is the same physical key in usKeys, ruKeys and keycodeOf, so the three must stay equally
// long and in the same order. Index 13, for example, is "q", "й" and keycode 24.
constexpr std::u16string_view ruKeys = u"ё1234567890-=йцукенгшщзхъфывапролджэячсмитьбю.";
constexpr std::uint8_t keycodeOf[] = {49, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 24, 25, 26,
                                      27, 28, 29, 30, 31, 32, 33, 34, 35, 38, 39, 40, 41, 42, 43, 44,
                                      45, 46, 47, 48, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61};
constexpr std::uint8_t spaceKeycode = 65, shiftKeycode = 50, nineKeycode = 18, zeroKeycode = 19;
// XKB counts groups from zero, so the X server must have Russian as its second layout.
constexpr std::uint8_t russianGroup = 1;

struct Stroke {
    std::uint8_t keycode = 0;
    bool shift = false;
};

// The keys follow the language of the word, not the layout that is on. "(и" becomes Shift with 18,
// then 56, then the space 65. A character outside the tables, such as a capital letter, throws.
std::vector<Stroke> strokesOf(const std::vector<PlannedWord>& plan) {
    std::vector<Stroke> strokes;
    for (const auto& word : plan) {
        const auto& keys = word.russian ? ruKeys : usKeys;
        for (char16_t c : word.meant) {
            // Parentheses are missing from the key tables; both layouts have them on Shift+9 and
            // Shift+0.
            if (c == u'(' || c == u')') {
                strokes.push_back({c == u'(' ? nineKeycode : zeroKeycode, true});
                continue;
            }
            const auto at = keys.find(c);
            if (at == std::u16string_view::npos) throw std::logic_error("a planned character without a key");
            strokes.push_back({keycodeOf[at], false});
        }
        strokes.push_back({spaceKeycode, false});
    }
    return strokes;
}

// A fix may contain a space, as "в общем" does, and still counts as one planned word.
std::vector<std::u16string> formsOf(const PlannedWord& word) {
    std::vector<std::u16string> forms{word.meant, inOtherLayout(word.meant, word.russian)};
    forms.insert(forms.end(), word.fixes.begin(), word.fixes.end());
    return forms;
}

// How many of the plan's words from `from` on `text` holds in order, as far as it goes; `whole` when it is
// exactly them.
std::size_t wordsHeld(std::u16string_view text, const std::vector<PlannedWord>& plan, std::size_t from, bool& whole) {
    // Running out of plan is a full match only if no text is left over. This is the one place that
    // writes `whole`, so the caller has to pass it in as false.
    if (from == plan.size()) {
        whole = text.empty();
        return from;
    }
    std::size_t furthest = from;
    for (const auto& form : formsOf(plan[from])) {
        const auto spaced = form + u" ";
        if (!text.starts_with(spaced)) continue;
        // A form that fits here may lead to a dead end later, since one with a space can begin
        // like another, so the remaining forms are tried too and the furthest reach is kept.
        const std::size_t reached = wordsHeld(text.substr(spaced.size()), plan, from + 1, whole);
        if (whole) return reached;
        furthest = std::max(furthest, reached);
    }
    return furthest;
}

// A bracket typed at the end of the line gets its closer after the caret, and what is typed next goes in before
// it; when the word holding it is left as typed (the "[" of "nb[j", the layout fix left out), that closer ends the
// text. Dropped from the end while the rest holds more of its openers than of it; any other closer stays.
void dropClosersOfOpenPairs(std::u16string& text) {
    constexpr std::pair<char16_t, char16_t> pairs[] = {{u'(', u')'}, {u'[', u']'}, {u'{', u'}'}};
    // Removing one closer can expose another: "a [b (c )]" loses "]" in the first pass and ")" in
    // the second, and the third finds a space and stops.
    for (bool dropped = true; dropped && !text.empty();) {
        dropped = false;
        for (const auto& [open, close] : pairs) {
            if (text.empty() || text.back() != close) continue;
            const std::u16string_view rest(text.data(), text.size() - 1);
            if (std::ranges::count(rest, open) <= std::ranges::count(rest, close)) continue;
            text.pop_back();
            dropped = true;
        }
    }
}

}  // namespace

// Characters outside the tables, such as parentheses, pass through unchanged. "hello" from the US
// layout gives "руддщ".
std::u16string inOtherLayout(std::u16string_view word, bool fromRussian) {
    const auto& from = fromRussian ? ruKeys : usKeys;
    const auto& to = fromRussian ? usKeys : ruKeys;
    std::u16string out;
    for (char16_t c : word) {
        const auto at = from.find(c);
        out += at == std::u16string_view::npos ? c : to[at];
    }
    return out;
}

std::vector<PlannedWord> mixedText() {
    std::vector<PlannedWord> words;
    const auto russian = [&](std::initializer_list<const char16_t*> list) {
        for (const auto* word : list) words.push_back({word, true, {}});
    };
    const auto english = [&](std::initializer_list<const char16_t*> list) {
        for (const auto* word : list) words.push_back({word, false, {}});
    };
    russian({u"сегодня", u"мы", u"идем", u"домой", u"через", u"старый", u"парк"});
    english({u"hello", u"world"});
    russian({u"привет", u"тихо", u"светит", u"солнце", u"(и", u"ветер)"});
    words.push_back({u"вообщем", true, {u"в общем"}});
    russian({u"все", u"хорошо"});
    english({u"the", u"garden", u"(green)", u"and", u"quiet"});
    russian({u"погода", u"стала", u"лучше", u"и", u"мы", u"пишем", u"письмо"});
    english({u"letter", u"for", u"my", u"friend"});
    russian({u"машина", u"едет", u"по", u"дороге", u"в", u"город", u"утром", u"книга", u"лежит", u"на", u"столе"});
    english({u"then", u"we", u"go", u"home"});
    russian({u"дерево", u"растет", u"у", u"реки", u"и", u"тихо", u"поет"});
    return words;
}

std::optional<std::string> departureFromPlan(std::u16string text, const std::vector<PlannedWord>& plan) {
    // The plan itself is not folded, so its words must be spelled with "е", as "идем" and "растет"
    // are.
    std::ranges::replace(text, u'ё', u'е');
    dropClosersOfOpenPairs(text);
    bool whole = false;
    const std::size_t held = wordsHeld(text, plan, 0, whole);
    if (whole) return std::nullopt;
    std::u16string rest = text;
    for (std::size_t i = 0; i < held; ++i) {
        // The shortest form that fits: enough to show where the text goes its own way.
        for (const auto& form : formsOf(plan[i]))
            if (rest.starts_with(form + u" ")) {
                rest.erase(0, form.size() + 1);
                break;
            }
    }
    // All words matched but `whole` stayed false, so something follows the last one.
    if (held == plan.size()) return "after the plan's last word the field has \"" + utf8(rest) + "\"";
    std::string expected;
    for (const auto& form : formsOf(plan[held])) expected += (expected.empty() ? "\"" : " or \"") + utf8(form) + " \"";
    // Word numbers count from one: with "сегодня мх " one word is held, and the message names word
    // 2, expecting "мы " or "vs ".
    return "word " + std::to_string(held + 1) + " of " + std::to_string(plan.size()) + ": expected " + expected +
           ", the field goes on with \"" + utf8(rest.substr(0, 40)) + "\"";
}

BusyLoops::BusyLoops(int count) {
    for (int i = 0; i < count; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The child stays in this loop until it is killed, so it never runs the parent's code.
            // The volatile counter keeps the compiler from removing the loop.
            for (volatile unsigned long spin = 0;; spin = spin + 1) {
            }
        }
        // A failed fork is skipped, so size() may be less than `count`.
        if (pid > 0) pids_.push_back(pid);
    }
}

BusyLoops::~BusyLoops() {
    // All are killed before the first wait, so none keeps spinning while another is reaped; the
    // waits leave no zombies.
    for (pid_t pid : pids_) ::kill(pid, SIGKILL);
    for (pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
}

Typist::Typist() : connection_(xcb_connect(nullptr, nullptr)) {
    // The server expects this request before other XKB requests from a client. The reply is null
    // on failure, which leaves xkb_ false.
    auto* used = xcb_xkb_use_extension_reply(connection_, xcb_xkb_use_extension(connection_, 1, 0), nullptr);
    xkb_ = used && used->supported;
    std::free(used);
}

Typist::~Typist() {
    xcb_disconnect(connection_);
}

bool Typist::ok() const {
    return !xcb_connection_has_error(connection_) && xkb_;
}

std::chrono::steady_clock::time_point Typist::type(const std::vector<PlannedWord>& plan,
                                                   std::chrono::milliseconds period) {
    const auto strokes = strokesOf(plan);
    // Locks the group once and leaves the modifiers alone; later layout switches are not made
    // here.
    xcb_xkb_latch_lock_state(connection_, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1, russianGroup, 0, 0, 0);
    // The reply is discarded: waiting for it ensures the server has handled the group lock before
    // the first key.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < strokes.size(); ++i) {
        // Times are counted from the start, so delays don't add up: at 100 ms, stroke 5 is due at
        // 500 ms even if stroke 4 was late. Overdue strokes go out without a pause.
        std::this_thread::sleep_until(start + i * period);
        const Stroke& stroke = strokes[i];
        if (stroke.shift) key(shiftKeycode, true);
        key(stroke.keycode, true);
        key(stroke.keycode, false);
        if (stroke.shift) key(shiftKeycode, false);
        // The server took the key before the beat goes on, as a keyboard's keys reach it one by one.
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    return std::chrono::steady_clock::now();
}

void Typist::key(std::uint8_t keycode, bool press) {
    xcb_test_fake_input(connection_, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                        0);
    // Without the flush the event could sit in xcb's output buffer past its beat.
    xcb_flush(connection_);
}

std::string TypedEditor::programOf(const std::string& editor, const std::string& qtClient) {
    return editor == "qt" ? qtClient : "/usr/bin/" + editor;
}

// On every failure read_ stays empty, which is what ready() reports.
TypedEditor::TypedEditor(const std::string& editor, const std::string& qtClient, const fs::path& folder) {
    const std::string program = programOf(editor, qtClient);
    if (!fs::exists(program)) return;
    fs::create_directories(folder);
    const fs::path file = folder / "typed.txt";
    // Empties a file left by an earlier run, so the editor starts with no text.
    std::ofstream(file) << "";
    if (editor == "qt") {
        // Its field's text comes in the file, written at every change.
        process_ = std::make_unique<Process>(std::vector<std::string>{program, file.string()},
                                             std::vector<std::string>{"QT_QPA_PLATFORM=xcb"}, false);
        if (process_->readLine(20s) == "ready") read_ = [file] { return std::optional(utf16(contents(file))); };
        return;
    }
    std::vector<std::string> argv{program};
    // Keeps the window in the process started here rather than in an instance already running,
    // because the field is looked up by this process's pid.
    if (editor == "mousepad") argv.push_back("--disable-server");
    if (editor == "gnome-text-editor") argv.insert(argv.end(), {"--standalone", "--ignore-session"});
    argv.push_back(file.string());
    const std::string config = (folder / "config").string();
    process_ = std::make_unique<Process>(
        argv,
        std::vector<std::string>{"XDG_CONFIG_HOME=" + config, "XDG_DATA_HOME=" + config, "GSETTINGS_BACKEND=memory"},
        false);
    queue_ = std::make_shared<SerialQueue>("ru.tekstush.test-typed-editor");
    ax_ = std::make_shared<AtSpiAccessibility>(queue_);
    std::optional<AXElement> field;
    // `field` keeps the element from the last attempt, so on success it is the one that was
    // focused, editable and empty.
    const bool focused = eventually(
        [&] {
            field = AX::focusedElement(*ax_, process_->pid(), 1.0);
            return field && ax_->isEditable(*field) == true && ax_->value(*field) == u"";
        },
        30s);
    // The reader holds on to this element and does not follow the focus afterwards.
    if (focused) read_ = [ax = ax_, field = *field] { return ax->value(field); };
}

// Members go in reverse order of declaration: the reader and the accessibility object before their
// queue, the process last.
TypedEditor::~TypedEditor() = default;

std::optional<std::u16string> TypedEditor::text() const {
    return read_ ? read_() : std::nullopt;
}

Settled typeAlong(TypedEditor& editor, const std::vector<PlannedWord>& plan, std::chrono::milliseconds period,
                  std::chrono::milliseconds wait, int busy) {
    using Clock = std::chrono::steady_clock;
    Typist typist;
    Settled settled;
    if (!typist.ok() || !editor.ready()) {
        settled.departure = "no keyboard or no editor to type into";
        return settled;
    }
    // Lives until the function returns, so the load covers the waiting as well as the typing.
    const BusyLoops load(busy);
    const auto lastKey = typist.type(plan, period);
    // The wait counts from the end of typing, not from its start.
    const auto until = Clock::now() + wait;
    auto changed = Clock::now();
    settled.text = editor.text().value_or(u"");
    while (Clock::now() < until) {
        std::this_thread::sleep_for(10ms);
        const auto now = editor.text();
        // A failed read neither changes the last known text nor restarts the quiet second.
        if (!now) continue;
        if (*now != settled.text) {
            settled.text = *now;
            changed = Clock::now();
        } else if (!departureFromPlan(settled.text, plan) && Clock::now() - changed >= 1s) {
            // The quiet second is not included: a last change seen 0.4 s after the last key is
            // confirmed at about 1.4 s and reported as 0.4. Polling makes this accurate to roughly
            // 10 ms.
            settled.seconds = std::max(0.0, std::chrono::duration<double>(changed - lastKey).count());
            return settled;
        }
    }
    settled.departure = departureFromPlan(settled.text, plan);
    // The text matches the plan but was not kept for a full second, so `departure` is still set
    // and `seconds` stays empty.
    if (!settled.departure) settled.departure = "the field still changed a second before the wait ended";
    return settled;
}

void writeTypingPreferences(const fs::path& home) {
    // The stream does not create missing folders, so they have to exist before the file is opened.
    fs::create_directories(home / "config" / "Tekstush");
    std::ofstream(home / "config" / "Tekstush" / "preferences.json")
        << R"({"suggestionsEnabled": true, "autoPairsEnabled": true, "autocorrectEnabled": true})";
}

}  // namespace tekstush::testing

#pragma once
// 300 characters of Russian and English typed by their physical keys into another application's editor, the
// way fingers type, and what the field ends up with, word by word, and how soon after the last key it settles.

#include "App/Linux/AppProcess.h"
#include "Core/Foundation/Queue.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

struct xcb_connection_t;

namespace tekstush {
class AtSpiAccessibility;
}

namespace tekstush::testing {

// One word as planned: the keys of `meant` in its layout, typed in whichever layout is on. What the field may
// show for it: the word meant, what its keys type in the other layout, or a typo's correction.
struct PlannedWord {
    std::u16string meant;
    bool russian = true;
    std::vector<std::u16string> fixes;  // what autocorrection may make of it besides
};

// The user never switches the layout: the first word of the other language goes out in the wrong one, and
// the program's fix switches it. A space after each word; 300 characters in all.
std::vector<PlannedWord> mixedText();

// What the keys of `word` type in the other layout.
std::u16string inOtherLayout(std::u16string_view word, bool fromRussian);

// Empty when `text` is the plan's words in order, each in one of its forms (ё may stand for е), a space after
// each; else where it first departs from the plan, word by word.
std::optional<std::string> departureFromPlan(std::u16string text, const std::vector<PlannedWord>& plan);

// Busy processes, `count` of them, until this goes away.
class BusyLoops {
public:
    explicit BusyLoops(int count);
    ~BusyLoops();
    BusyLoops(const BusyLoops&) = delete;
    BusyLoops& operator=(const BusyLoops&) = delete;
    std::size_t size() const { return pids_.size(); }

private:
    std::vector<pid_t> pids_;
};

// Presses the plan's keys by their X keycodes through XTest, as a keyboard sends them, on a fixed beat, from
// the Russian layout on.
class Typist {
public:
    Typist();
    ~Typist();
    Typist(const Typist&) = delete;
    Typist& operator=(const Typist&) = delete;
    bool ok() const;
    // Each key starts `period` after the one before, counted from the first; returns when the last went out.
    std::chrono::steady_clock::time_point type(const std::vector<PlannedWord>& plan, std::chrono::milliseconds period);

private:
    void key(std::uint8_t keycode, bool press);
    xcb_connection_t* connection_;
    bool xkb_ = false;
};

// An editor with an empty document whose text field has the keyboard: "mousepad" (GTK 3), "gnome-text-editor"
// (GTK 4) or "qt" (the test client at `qtClient`).
class TypedEditor {
public:
    TypedEditor(const std::string& editor, const std::string& qtClient, const std::filesystem::path& folder);
    ~TypedEditor();
    // The program the editor is.
    static std::string programOf(const std::string& editor, const std::string& qtClient);
    // Whether its field took the keyboard, empty, within the time.
    bool ready() const { return static_cast<bool>(read_); }
    // The field's text as the editor tells it.
    std::optional<std::u16string> text() const;

private:
    std::unique_ptr<Process> process_;
    std::shared_ptr<SerialQueue> queue_;
    std::shared_ptr<AtSpiAccessibility> ax_;
    std::function<std::optional<std::u16string>()> read_;
};

struct Settled {
    std::u16string text;                   // what the field last showed
    std::optional<std::string> departure;  // where it departs from the plan, when it does
    // From the last key to the field's last change, once it held the whole plan and kept it a second.
    std::optional<double> seconds;
};

// Types the plan into `editor` at `period` a key and waits for the field to hold it and keep it a second,
// at most `wait`; with `busy` busy processes from the first key until then.
Settled typeAlong(TypedEditor& editor, const std::vector<PlannedWord>& plan, std::chrono::milliseconds period,
                  std::chrono::milliseconds wait, int busy = 0);

// The preferences of a program that types along: suggestions, pairs and autocorrection on.
void writeTypingPreferences(const std::filesystem::path& home);

}  // namespace tekstush::testing

/*
 * Sets up what the settings tests share: one QApplication for the process, lookups of widgets by
 * type or text, and a fixture that joins a real controller and window to fakes. A test shows a
 * page, acts on its widgets, calls settle() and then reads the fakes, the settings or the recorded
 * calls. Controller, pages and clipboard history all post to the fixture's one queue, so draining
 * it covers them all. The action callbacks hold a pointer to the fixture, which therefore must
 * stay where it was made and outlive their use.
 */
#pragma once
// One settings window over fakes, for the view tests.

#include "Core/Clipboard/ClipboardHistory.h"
#include "Core/Foundation/PlatformNames.h"
#include "Core/Settings/AppSettings.h"
#include "Platform/ActivationHandBack.h"
#include "Platform/Fake/FakeApplicationDirectory.h"
#include "Platform/Fake/FakeDefaults.h"
#include "Platform/Fake/FakeKeyboardLayout.h"
#include "Platform/Fake/FakeLoginItem.h"
#include "Platform/Fake/FakeWorkspace.h"
#include "UI/Settings/SettingsWindow.h"

#include <QApplication>

#include <string>
#include <vector>

namespace tekstush::testing {

inline QApplication& settingsApp() {
    // QApplication takes argc by reference and keeps using argv, so both must live as long as it
    // does; hence the statics. The application is created on the first call and never deleted,
    // which avoids tearing Qt down during static destruction.
    static int argc = 1;
    static char name[] = "test_UISettings";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// The widgets of a type under `root`; the views carry no meta-object of their own, so Qt's typed lookups
// cannot tell them apart.
template <class T>
std::vector<T*> widgetsOf(const QWidget* root) {
    std::vector<T*> found;
    // The search goes through all levels below the root but leaves out the root itself. The cast
    // also accepts classes derived from T.
    for (QWidget* widget : root->findChildren<QWidget*>())
        if (auto* typed = dynamic_cast<T*>(widget)) found.push_back(typed);
    return found;
}

// The labels under `root` whose text names a macOS thing.
inline std::vector<std::string> labelsNamingMacOS(const QWidget* root) {
    std::vector<std::string> found;
    for (auto* label : widgetsOf<QLabel>(root)) {
        const QString text = label->text();
        // The view borrows the characters of `text`, so it is valid only while that string lives,
        // here to the end of the loop body.
        const std::u16string_view view(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size()));
        if (!PlatformNames::macOSName(view).empty()) found.push_back(text.toStdString());
    }
    return found;
}

// The X keycode of a key: its evdev code + 8.
inline constexpr quint32 xKeycodeK = 45, xKeycodeEscape = 9;

// Counts what the window asks of the hand-back.
struct CountingHandBack final : ActivationHandBack {
    int noted = 0, handedBack = 0;
    void noteActiveWindow() override { ++noted; }
    void handBack() override { ++handedBack; }
};

// Member order matters: settings is built from defaults and history from queue, so those must be
// declared first. The window comes last and would also be destroyed first.
struct SettingsWindowFixture {
    std::shared_ptr<FakeDefaults> defaults = std::make_shared<FakeDefaults>();
    std::shared_ptr<AppSettings> settings = std::make_shared<AppSettings>(defaults);
    std::shared_ptr<AppState> state = std::make_shared<AppState>();
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>();
    std::shared_ptr<FakeLoginItem> loginItem = std::make_shared<FakeLoginItem>();
    std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
    std::shared_ptr<FakeApplicationDirectory> applications = std::make_shared<FakeApplicationDirectory>();
    // Main and file work go to the same queue, so the history's work too runs when the test drains
    // it.
    std::shared_ptr<ClipboardHistory> history = ClipboardHistory::create({.mainQueue = queue, .fileQueue = queue});
    std::shared_ptr<CountingHandBack> handBack = std::make_shared<CountingHandBack>();
    std::vector<std::string> calls;
    std::shared_ptr<SettingsWindowController> controller;
    std::shared_ptr<SettingsWindow> window;

    // `adjust` changes the pages' context before the window is made.
    explicit SettingsWindowFixture(const std::function<void(SettingsPageContext&)>& adjust = {}) {
        settingsApp();
        // Controller and window need each other. The controller is made first without a view, the
        // window receives it, and setView() closes the circle.
        controller = SettingsWindowController::make(state, actions(), queue);
        auto layout = std::make_shared<FakeKeyboardLayout>();
        // These numbers are key codes, not X keycodes: 9 is the key for v here, while
        // xKeycodeEscape is also 9 but counts in the other numbering.
        layout->setCharacters(0, {{40, u'k'}, {9, u'v'}});
        SettingsPageContext context{
            .settings = settings,
            .state = state,
            .loginItem = loginItem,
            .keyboardLayout = layout,
            .keyCode = [](quint32 scanCode) -> std::optional<std::uint32_t> {
                // Translates X keycodes to the key codes of the layout above: 45 becomes 40, which
                // the fake layout shows as k, and 9 becomes 53. Other keys have no code.
                if (scanCode == xKeycodeK) return 40;
                if (scanCode == xKeycodeEscape) return 53;
                return std::nullopt;
            },
            .mainQueue = queue,
            .version = "1.0",
            .workspace = workspace,
            .applications = applications,
            .history = history,
        };
        // The default argument is an empty function, and calling one throws. The change must come
        // before the context is moved into the window.
        if (adjust) adjust(context);
        window = std::make_shared<SettingsWindow>(controller, std::move(context), defaults, handBack);
        controller->setView(window);
    }
    ~SettingsWindowFixture() {
        // The window is released before the queue is drained, so work left over from it runs while
        // state, calls and the other members still exist.
        window.reset();
        queue->runUntilIdle();
    }

    SettingsActions actions() {
        // The name is captured by value because the inner function outlives this call; `calls` is
        // reached through the fixture pointer.
        const auto record = [this](std::string name) { return [this, name] { calls.push_back(name); }; };
        return {
            .requestAccessibility = record("requestAccessibility"),
            .resetAccessibility = record("resetAccessibility"),
            .restartEventTap = record("restartEventTap"),
            .relaunch = record("relaunch"),
            .previewPopup = record("previewPopup"),
            .setHotKeysPaused = [this](bool paused) { calls.push_back(paused ? "pause" : "resume"); },
            .showHistory = record("showHistory"),
            .previewTrackpad = [this](bool on) { calls.push_back(on ? "preview on" : "preview off"); },
            .checkForUpdates = record("checkForUpdates"),
            .setAutomaticUpdateChecks =
                [this](bool on) {
                    // Unlike the other actions, this one also updates the state, as the pages read
                    // the setting from there and would otherwise not see the change.
                    calls.push_back(on ? "automatic on" : "automatic off");
                    state->automaticallyChecksForUpdates.set(on);
                },
        };
    }

    void show(SettingsLocation location) {
        controller->show(location);
        settle();
    }
    // Queued work can change widgets, and the Qt events that follow can post new work, so the
    // queue is drained again after them.
    void settle() {
        queue->runUntilIdle();
        QApplication::processEvents();
        queue->runUntilIdle();
    }
    // Returns the first match on the current page only, not in the rest of the window, or null.
    // The text() check is made on T itself, so T must be a type that has it, such as QLabel, for
    // anything to match.
    template <class T = QWidget>
    T* find(const QString& text) const {
        for (auto* widget : widgetsOf<T>(window->page())) {
            if constexpr (requires { widget->text(); })
                if (widget->text() == text) return widget;
        }
        return nullptr;
    }
};

}  // namespace tekstush::testing

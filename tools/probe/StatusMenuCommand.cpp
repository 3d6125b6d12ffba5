// tekstush-probe status-menu [untrusted|no-tap|off] [update=VERSION]: the tray item's face and tooltip
// and the menu it opens, for the given state and the default preferences, on a US keyboard layout.

#include "Core/Foundation/Queue.h"
#include "Core/Foundation/Text.h"
#include "Core/StatusItem/StatusBarController.h"
#include "Platform/Fake/FakeDefaults.h"
#include "Platform/Fake/FakeKeyboardLayout.h"
#include "probe/Probe.h"

#include <cstdio>
#include <memory>

namespace TEKSTUSH_PROBE_FILE {

using namespace tekstush;

// Runs the real StatusBarController against a view that only records the last appearance it was
// given, so the tray item can be printed without a tray. Arguments are applied to the settings and
// the state before the controller is made, and the face and tooltip are then read back from the
// view. The menu is not pushed to the view but returned by menuNeedsUpdate. Nothing here drains
// the ManualQueue, so changes made after the controller exists could not rely on work posted to
// it.
struct PrintingView final : StatusItemView {
    bool hasButton() const override { return true; }
    void setAppearance(const StatusItemAppearance& a) override { appearance = a; }
    void setHandlers(Handlers) override {}
    StatusItemAppearance appearance;
};

int run(const std::vector<std::string>& args) {
    auto settings = std::make_shared<AppSettings>(std::make_shared<FakeDefaults>());
    auto state = std::make_shared<AppState>();
    // Start from a working state; each argument then switches one thing away from it, and several
    // can be combined in any order.
    state->isAccessibilityTrusted.set(true);
    state->isEventTapRunning.set(true);
    for (const auto& arg : args) {
        if (arg == "untrusted") {
            state->isAccessibilityTrusted.set(false);
        } else if (arg == "no-tap") {
            state->isEventTapRunning.set(false);
        } else if (arg == "off") {
            settings->isEnabled.set(false);
        } else if (arg.starts_with("update=") && arg.size() > 7 && arg.size() <= 40) {
            // The prefix "update=" is 7 characters, so the bounds above allow a version of 1 to 33
            // bytes: "update=1.2" gives "1.2", while a bare "update=" ends in the usage message.
            state->availableUpdateVersion.set(arg.substr(7));
        } else {
            std::fprintf(stderr, "usage: tekstush-probe status-menu [untrusted|no-tap|off] [update=VERSION]\n");
            return 2;
        }
    }
    auto view = std::make_shared<PrintingView>();
    auto layout = std::make_shared<FakeKeyboardLayout>(FakeKeyboardLayout::usAndRussian());
    auto controller = StatusBarController::make(settings, state, {}, view, layout, std::make_shared<ManualQueue>());

    const auto& a = view->appearance;
    std::printf("face: %s%s%s\n", a.imageName.value_or("none").c_str(), a.badged ? " badged" : "",
                a.appearsDisabled ? " disabled" : "");
    std::printf("tooltip: %s\n", utf8(a.toolTip).c_str());
    for (const auto& item : controller->menuNeedsUpdate()) {
        if (item.isSeparator) {
            std::printf("---\n");
            continue;
        }
        // Three cases: an item without a checked value gets no mark, and one that has it shows
        // "[x]" or "[ ]", so an unchecked option differs from a plain command.
        std::string line = item.checked ? (*item.checked ? "[x] " : "[ ] ") : "";
        line += utf8(item.title);
        if (item.keyEquivalent) line += "\t" + utf8(item.keyEquivalent->display());
        std::printf("%s\n", line.c_str());
    }
    return 0;
}

const tekstush::probe::Registration registration{
    "status-menu", "[untrusted|no-tap|off] [update=VERSION]",
    "the tray item's face, tooltip and menu for a state, with default preferences", run};

}  // namespace TEKSTUSH_PROBE_FILE

// The makers of the windows and panels: the status item, the settings, About, welcome and bug-report
// windows and the suggestion bar.

#include "App/Linux/LinuxControllerFactory.h"
#include "App/Linux/SystemFacts.h"
#include "Core/BugReport/BugReportWindowController.h"
#include "Core/BugReport/SettingsSnapshot.h"
#include "Core/Panel/CustomActionRunner.h"
#include "Core/Settings/AppSettings.h"
#include "Core/SettingsUI/SettingsWindowController.h"
#include "Core/StatusItem/StatusBarController.h"
#include "Core/Trackpad/TrackpadSettings.h"
#include "Core/Updates/FeedUpdater.h"
#include "Platform/Linux/DesktopFileOpener.h"
#include "Platform/Linux/EwmhActivationHandBack.h"
#include "Platform/Linux/KeyCodeTable.h"
#include "Platform/Linux/LinuxProcessRunner.h"
#include "Platform/Linux/XInputTrackpadSettings.h"
#include "Platform/Linux/XdgApplicationDirectory.h"
#include "Platform/Linux/XdgAutostart.h"
#include "UI/About/AboutWindow.h"
#include "UI/BugReport/BugReportWindow.h"
#include "UI/Kit/ActivationYield.h"
#include "UI/Kit/PopupPanel.h"
#include "UI/Settings/SettingsWindow.h"
#include "UI/StatusItem/TrayStatusItem.h"
#include "UI/SuggestionBar/SuggestionPanelController.h"
#include "UI/Welcome/WelcomeWindow.h"

#include <QSystemTrayIcon>

namespace tekstush {

// The tray item first, then the controller that fills it, which therefore goes first.
struct StatusItemAssembly {
    std::shared_ptr<TrayStatusItem> item;
    std::shared_ptr<StatusBarController> controller;
};

namespace {

// The bar's panel as the delegate wires it to the suggestions.
class PanelSuggestionBar final : public SuggestionBarControl {
public:
    PanelSuggestionBar(std::shared_ptr<Screens> screens, std::shared_ptr<WindowSystem> windows)
        : panel_(std::move(screens), std::move(windows)) {}
    // Every call overwrites all five callbacks, so a caller has to pass the full set: a field left
    // empty replaces the one set earlier.
    void setCallbacks(Callbacks callbacks) override {
        panel_.onAccept = std::move(callbacks.onAccept);
        panel_.canForget = std::move(callbacks.canForget);
        panel_.onBlock = std::move(callbacks.onBlock);
        panel_.onForget = std::move(callbacks.onForget);
        panel_.onOpenSettings = std::move(callbacks.onOpenSettings);
    }
    void show(const std::vector<Suggestion>& suggestions, const Rect& anchor) override {
        panel_.show(suggestions, anchor);
    }
    // Only takes the panel off the screen; the object stays a member and serves the next show.
    void hide() override { panel_.panel().orderOut(); }
    bool containsMouse() const override { return panel_.isMouseOver(); }

private:
    SuggestionPanelController panel_;
};

}  // namespace

std::shared_ptr<SuggestionBarControl> LinuxControllerFactory::makeSuggestionBar() {
    return std::make_shared<PanelSuggestionBar>(services().screens, services().windowSystem);
}

// The controller first: the window draws what it holds, and goes first.
struct SettingsWindowAssembly {
    std::shared_ptr<SettingsWindowController> controller;
    std::shared_ptr<SettingsWindow> window;
};

namespace {

// The host of the update feed's address, for the updates section to name.
std::optional<std::string> feedHost(const Defaults& defaults) {
    const auto url = FeedUpdater::feedURL(defaults);
    // No address, no https prefix or an empty host all end in nullopt, so a caller has a single
    // case to handle for "no host to name".
    if (!url) return std::nullopt;
    constexpr std::string_view scheme = "https://";
    std::string_view rest = *url;
    if (!rest.starts_with(scheme)) return std::nullopt;
    rest.remove_prefix(scheme.size());
    // Cuts at the first port, path, query or fragment mark: "host:8443/feed" gives "host". With
    // none of these marks find_first_of returns npos, and substr then takes the whole rest.
    const auto host = rest.substr(0, rest.find_first_of(":/?#"));
    if (host.empty()) return std::nullopt;
    // The view borrows its characters from url, which ends with this function, so the host is
    // copied out.
    return std::string(host);
}

}  // namespace

std::shared_ptr<SettingsWindowControl> LinuxControllerFactory::makeSettingsWindow(SettingsActions actions) {
    auto& s = services();
    auto assembly = std::make_shared<SettingsWindowAssembly>();
    // The controller comes first because the window's constructor takes it; the link back to the
    // window is set once both exist.
    assembly->controller =
        SettingsWindowController::make(environment_.state, std::move(actions), environment_.mainQueue);
    // History, vocabulary and model store are held weakly by the factory, and lock() gives null
    // when nothing has been stored there or the object has gone. makeVocabulary and
    // makeLanguageModel must therefore run before this for the pages to receive theirs.
    SettingsPageContext context{
        .settings = environment_.settings,
        .state = environment_.state,
        .loginItem = std::make_shared<XdgAutostart>(),
        .keyboardLayout = s.keyboardLayout,
        .keyCode = [](quint32 scanCode) -> std::optional<std::uint32_t> {
            // The table takes one byte. Without this check the cast would wrap: 300 would become
            // 44 and be looked up as a different key.
            if (scanCode > 255) return std::nullopt;
            return KeyCodeTable::virtualKeyCode(static_cast<std::uint8_t>(scanCode));
        },
        .windows = s.windowSystem,
        .mainQueue = environment_.mainQueue,
        .version = TEKSTUSH_VERSION,
        .updateFeedHost = feedHost(*environment_.defaults),
        .updateFeedFault = FeedUpdater::feedFault(*environment_.defaults),
        .workspace = s.workspace,
        .applications = std::make_shared<XdgApplicationDirectory>(),
        .history = history_.lock(),
        .commands = std::make_shared<const CustomActionRunner>(s.processes, LinuxProcessRunner::commandShell()),
        .vocabulary = vocabulary_.lock(),
        .secondaryClickCorner =
            [x = s.x] {
                // A reader is built for each call, so the corner reflects the system setting at
                // that moment and not at the opening of the window.
                XInputTrackpadSettings system(x);
                return secondaryClickZone(system);
            },
        .inputSources = s.inputSources,
        .languageModel = languageModelStore_.lock(),
    };
    // The window gets the same hand-back object as the other windows, so it can return the
    // activation itself; that is why this maker needs no HandingBackWindow around it.
    assembly->window = std::make_shared<SettingsWindow>(assembly->controller, std::move(context), environment_.defaults,
                                                        activationHandBack());
    assembly->controller->setView(assembly->window);
    // The returned pointer leads to the controller but owns the assembly, so the window lives as
    // long as the caller holds on to it. Returning the controller alone would drop the assembly at
    // the end of this function.
    return std::shared_ptr<SettingsWindowControl>(assembly, assembly->controller.get());
}

// The About, welcome and bug-report windows (the settings window by itself) note where the user was as they open and
// go back there as they close.
class HandingBackWindow final : public WindowControl {
public:
    HandingBackWindow(std::shared_ptr<ActivationHandBack> handBack, std::shared_ptr<WindowControl> window)
        : handBack_(std::move(handBack)), window_(std::move(window)) {}
    void show() override {
        // Must come before show(): once the window is up it may be the active one itself, and the
        // place to go back to would be lost.
        handBack_->noteActiveWindow();
        window_->show();
    }

private:
    std::shared_ptr<ActivationHandBack> handBack_;
    std::shared_ptr<WindowControl> window_;
};

std::shared_ptr<ActivationHandBack> LinuxControllerFactory::activationHandBack() {
    // One object for all the windows made here, since the note taken at opening and the return at
    // closing have to meet in the same place.
    if (!handBack_) handBack_ = std::make_shared<EwmhActivationHandBack>(services().x);
    return handBack_;
}

std::shared_ptr<WindowControl> LinuxControllerFactory::makeAboutWindow(std::function<void()> checkForUpdates) {
    auto handBack = activationHandBack();
    // The closing callback holds its own share of the hand-back object, so it still works after
    // this function has returned. The inner lambda only borrows that share by reference and must
    // not outlive the callback around it.
    auto window = std::make_shared<AboutWindow>(
        currentAppInfo(), environment_.state, std::move(checkForUpdates), environment_.mainQueue,
        [handBack](QWidget* closing) { yieldActivation(closing, [&] { handBack->handBack(); }); });
    return std::make_shared<HandingBackWindow>(handBack, window);
}

// The window and its controller; the model inside the controller lives as long as the program.
struct BugReportAssembly {
    std::shared_ptr<BugReportWindow> window;
    std::shared_ptr<BugReportWindowController> controller;
};

// Made at its first show: the delegate asks for it before launching, when nothing may open a connection yet.
class MadeOnFirstShow final : public WindowControl {
public:
    explicit MadeOnFirstShow(std::function<std::shared_ptr<WindowControl>()> make) : make_(std::move(make)) {}
    void show() override {
        // The result is kept, so later shows reuse the same window and make_ is not called again.
        // It must not return null, because the next line uses the result unchecked.
        if (!made_) made_ = make_();
        made_->show();
    }

private:
    std::function<std::shared_ptr<WindowControl>()> make_;
    std::shared_ptr<WindowControl> made_;
};

std::shared_ptr<WindowControl> LinuxControllerFactory::makeBugReportWindow() {
    // The closure keeps the factory's address and uses it at the first show, perhaps long after
    // this call, so the factory must still be alive then.
    return std::make_shared<MadeOnFirstShow>([this]() -> std::shared_ptr<WindowControl> {
        auto& s = services();
        auto handBack = activationHandBack();
        const auto url = BugReportServer::configuredURL(*environment_.defaults);
        // Having no address is a normal case: sender stays null below, the host shown is an empty
        // string, and the file store is what remains for the reports.
        if (!url) Log::app.notice("No https bug-report address configured; reports are saved as files");
        auto keys = AppSettings::personalKeys();
        // Adds the keys of typed addresses to the personal ones, so that the controller receives
        // both groups as one set under personalKeys.
        keys.insert(SettingsSnapshot::typedAddressKeys.begin(), SettingsSnapshot::typedAddressKeys.end());
        // The file store is given even when a server is configured, so the model has a fallback in
        // both cases.
        auto model = BugReportModel::make({
            .sender = url ? std::make_shared<BugReportServer>(*url, s.http) : nullptr,
            .addressFault = BugReportServer::addressFault(*environment_.defaults),
            .fallback = std::make_shared<BugReportFileStore>(BugReportFileStore::defaultDirectory()),
            .mainQueue = environment_.mainQueue,
            .workQueue = s.queues.bugReport,
            .clock = s.clock,
            .system = currentAppInfo(),
        });
        auto assembly = std::make_shared<BugReportAssembly>();
        assembly->controller = BugReportWindowController::make({
            .model = std::move(model),
            .workspace = s.workspace,
            .defaults = environment_.defaults,
            .personalKeys = std::move(keys),
            .system = currentAppInfo(),
        });
        assembly->window = std::make_shared<BugReportWindow>(BugReportWindow::Context{
            .controller = assembly->controller,
            .mainQueue = environment_.mainQueue,
            .host = url ? BugReportServer::host(*url) : std::string{},
            .files = std::make_shared<DesktopFileOpener>(),
            .layout = s.keyboardLayout,
            .keyCode = [](quint32 scanCode) -> std::optional<std::uint16_t> {
                // Same guard as in the settings window: 256 would wrap to 0 in the byte cast
                // below.
                if (scanCode > 255) return std::nullopt;
                return KeyCodeTable::virtualKeyCode(static_cast<std::uint8_t>(scanCode));
            },
            .closed = [handBack](QWidget* closing) { yieldActivation(closing, [&] { handBack->handBack(); }); },
        });
        assembly->controller->setView(assembly->window);
        // Showing runs from the outside in: the wrapper notes the active window, then calls the
        // controller. The inner pointer owns the whole assembly, so the window stays alive along
        // with its controller.
        return std::make_shared<HandingBackWindow>(
            handBack, std::shared_ptr<WindowControl>(assembly, assembly->controller.get()));
    });
}

std::shared_ptr<WindowControl> LinuxControllerFactory::makeWelcomeWindow(
    std::function<void(const SettingsLocation&)> openSettings) {
    auto handBack = activationHandBack();
    // The accessibility action calls back into this factory, which must outlive the welcome
    // window. The model store is null here if makeLanguageModel has not run yet.
    WelcomeContext context{
        .settings = environment_.settings,
        .state = environment_.state,
        .keyboardLayout = services().keyboardLayout,
        .loginItem = std::make_shared<XdgAutostart>(),
        .mainQueue = environment_.mainQueue,
        .openSettings = std::move(openSettings),
        .actions = {.requestAccessibility = [this] { requestAccessibility(); }},
        .languageModel = languageModelStore_.lock(),
    };
    auto window = std::make_shared<WelcomeWindow>(
        std::move(context), [handBack](QWidget* closing) { yieldActivation(closing, [&] { handBack->handBack(); }); });
    return std::make_shared<HandingBackWindow>(handBack, window);
}

void LinuxControllerFactory::makeStatusBar(StatusBarCallbacks callbacks) {
    auto& s = services();
    auto assembly = std::make_shared<StatusItemAssembly>();
    assembly->item = std::make_shared<TrayStatusItem>();
    // Takes the item made just above, so the two steps cannot change places.
    assembly->controller = StatusBarController::make(environment_.settings, environment_.state, std::move(callbacks),
                                                     assembly->item, s.keyboardLayout, environment_.mainQueue);
    // The answer only picks the log line; the item and its controller have been made either way.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        Log::app.info("Status item handed to the tray host");
    else
        Log::app.notice("No system tray host yet; the status item shows once one starts");
    // Nothing is returned to the caller, so this member is what keeps the tray item and its
    // controller alive. A second call would replace the first pair.
    statusItem_ = std::move(assembly);
}

}  // namespace tekstush

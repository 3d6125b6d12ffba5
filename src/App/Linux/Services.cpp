// The makers of the services every feature leans on: permissions, hot keys, trackpad, updates, and
// the desktop calls of the delegate.

#include "App/Linux/LinuxControllerFactory.h"
#include "Core/HotKeys/Control/HotKeyController.h"
#include "Core/HotKeys/HotKeyCenter.h"
#include "Core/Panel/CustomActionRunner.h"
#include "Core/Settings/AppSettings.h"
#include "Core/System/Permissions.h"
#include "Core/Trackpad/Control/TrackpadGestureController.h"
#include "Core/Updates/FeedUpdater.h"
#include "Core/Updates/UpdateController.h"
#include "Platform/Linux/LinuxTouchpad.h"
#include "UI/Updates/UpdateWindow.h"

#include <QApplication>

namespace tekstush {

// Builds the permission, hot key, trackpad and update controllers, and carries out a few desktop
// calls, all on one shared LinuxServices. The constructor only stores the environment; the
// services come into being when services() is first called, by whichever maker or call needs them
// first. The makers then combine parts of the services with the settings, state and queues of the
// environment and hand back a controller that the caller owns.
LinuxControllerFactory::LinuxControllerFactory(LinuxEnvironment environment) : environment_(std::move(environment)) {}

LinuxControllerFactory::~LinuxControllerFactory() = default;

// Later calls return the same object, and the reference is good only while the factory lives.
// Nothing locks the check, so the first call must not run on two threads at once.
LinuxServices& LinuxControllerFactory::services() {
    if (!services_) services_ = std::make_unique<LinuxServices>(environment_);
    return *services_;
}

void LinuxControllerFactory::beep() {
    QApplication::beep();
}

void LinuxControllerFactory::requestAccessibility() {
    services().systemPermissions.requestAccessibility();
}

void LinuxControllerFactory::relaunch() {
    Permissions::relaunch(services().systemPermissions, environment_.quit);
}

void LinuxControllerFactory::postCut(std::uint16_t keyCode) {
    // Ctrl alone, whatever the user holds; no own-event marker, so the typing tap sees it as typing.
    constexpr std::uint64_t flags = KeyEventFlags::ctrl;
    // Press and release go out in one batch, in that order, so the key is not left down. Both
    // carry the Ctrl flag; the list has no event for the Ctrl key itself.
    services().keys->post(
        {{.keyCode = keyCode, .down = true, .flags = flags}, {.keyCode = keyCode, .down = false, .flags = flags}});
}

std::shared_ptr<PermissionsControl> LinuxControllerFactory::makePermissions() {
    auto& s = services();
    // State and defaults are dereferenced here, so both must be set in the environment before this
    // is called.
    return std::make_shared<PermissionMonitor>(*environment_.state, s.systemPermissions,
                                               TrustedSignatureStore::inDefaults(*environment_.defaults),
                                               environment_.mainQueue);
}

std::shared_ptr<HotKeyCenter> LinuxControllerFactory::makeHotKeyCenter() {
    return HotKeyCenter::make(services().hotKeyRegistrar);
}

std::shared_ptr<HotKeysControl> LinuxControllerFactory::makeHotKeys(std::shared_ptr<HotKeyCenter> center) {
    // The function picks the layout-switch hot key out of the settings when the controller calls
    // it, so it yields the value of that moment and not the one at creation.
    return HotKeyController::make(environment_.settings, environment_.state, std::move(center), environment_.mainQueue,
                                  [](const AppSettings& settings) { return settings.layoutSwitchHotKey.get(); });
}

std::shared_ptr<TrackpadControl> LinuxControllerFactory::makeTrackpad() {
    auto& s = services();
    // The touchpad and the command runner are made anew for this controller; taps, keys, mouse and
    // clock are the shared ones.
    return TrackpadGestureController::create({
        .settings = environment_.settings,
        .state = environment_.state,
        .taps = s.eventTaps,
        .touchpad = std::make_shared<LinuxTouchpad>(),
        .keys = s.keys,
        .mouse = s.mouse,
        .commands = std::make_shared<const CustomActionRunner>(s.processes, LinuxProcessRunner::commandShell()),
        .beep = [] { QApplication::beep(); },
        .main = environment_.mainQueue,
        .clock = s.clock,
    });
}

std::shared_ptr<UpdatesControl> LinuxControllerFactory::makeUpdates() {
    auto& s = services();
    // An updater needs its delegate, which is known only once the controller calls this function,
    // so the controller gets a recipe and not a finished updater. The closure holds copies of the
    // handles it needs and not the factory itself. Feed address and feed fault are read from the
    // defaults when it runs.
    auto makeUpdater = [defaults = environment_.defaults, main = environment_.mainQueue, http = s.http,
                        work = s.queues.updates](UpdaterUserDriverDelegate& delegate) {
        // One string serves the version comparison and the update window. The window callback
        // keeps its own copy, because this local is gone by the time an outcome arrives.
        const std::string version = TEKSTUSH_VERSION;
        return FeedUpdater::make({
                                     .feedURL = FeedUpdater::feedURL(*defaults),
                                     .feedFault = FeedUpdater::feedFault(*defaults),
                                     .currentVersion = version,
                                     .http = http,
                                     .defaults = defaults,
                                     .mainQueue = main,
                                     .workQueue = work,
                                     .isInImmediateFocus = [] { return QApplication::activeWindow() != nullptr; },
                                     .showWindow =
                                         [version](const UpdateCheckOutcome& outcome, std::function<void()> closed) {
                                             showUpdateWindow(outcome, version, std::move(closed));
                                         },
                                 },
                                 delegate);
    };
    return std::make_shared<UpdateController>(environment_.state, std::move(makeUpdater));
}

}  // namespace tekstush

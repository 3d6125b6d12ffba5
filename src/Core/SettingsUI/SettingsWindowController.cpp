#include "Core/SettingsUI/SettingsWindowController.h"

#include "Core/SettingsUI/SettingsPlaces.h"

namespace tekstush {

std::shared_ptr<SettingsWindowController> SettingsWindowController::make(std::shared_ptr<AppState> state,
                                                                         SettingsActions actions,
                                                                         std::shared_ptr<TaskQueue> mainQueue) {
    std::shared_ptr<SettingsWindowController> controller(new SettingsWindowController);
    controller->state_ = std::move(state);
    controller->actions_ = std::move(actions);
    controller->mainQueue_ = std::move(mainQueue);
    return controller;
}

void SettingsWindowController::show(const SettingsLocation& location) {
    auto view = view_.lock();
    if (!view) return;
    const bool made = !hasWindow_;
    if (made) makeWindow(*view);
    if (view->isVisible())
        navigator_.go(location);
    else
        navigator_.reset(location);
    view->present();
    updateTrackpadPreview();
    // A download request that came before the window existed is taken up once it shows.
    if (made) followTranslationRequest();
}

void SettingsWindowController::makeWindow(SettingsWindowView& view) {
    hasWindow_ = true;
    view.setTitle(title(navigator_.location().peek()));
    std::weak_ptr<SettingsWindowController> weak = weak_from_this();
    navigator_.onLocationChange = [weak](const SettingsLocation& location) {
        auto self = weak.lock();
        if (!self) return;
        if (auto view = self->view_.lock()) view->setTitle(title(location));
        self->updateTrackpadPreview();
    };
    observeContinuously<SettingsWindowController>(
        mainQueue_, shared_from_this(),
        [](SettingsWindowController& self) { (void)self.state_->translationDownloadRequest.get(); },
        [](SettingsWindowController& self) { self.followTranslationRequest(); });
}

void SettingsWindowController::followTranslationRequest() {
    if (state_->translationDownloadRequest.peek()) navigator_.go({SettingsTab::panel, SettingsSubpage::panelButtons});
}

void SettingsWindowController::windowWillClose() {
    if (actions_.previewTrackpad) actions_.previewTrackpad(false);
}

void SettingsWindowController::updateTrackpadPreview() {
    if (!actions_.previewTrackpad) return;
    auto view = view_.lock();
    const bool on = hasWindow_ && view && view->isVisible() &&
                    navigator_.location().peek() == SettingsLocation{SettingsTab::trackpad, std::nullopt};
    actions_.previewTrackpad(on);
}

void SettingsWindowController::open(SettingsSubpage subpage) {
    navigator_.go({SettingsSubpages::tab(subpage), subpage});
}

void SettingsWindowController::openPermissions() {
    navigator_.go({SettingsTab::general, std::nullopt});
}

}  // namespace tekstush

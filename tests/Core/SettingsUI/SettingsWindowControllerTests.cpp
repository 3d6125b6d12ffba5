/*
 * Checks the controller that joins the settings navigator to its window, the app state and the
 * trackpad preview. A request to show a place goes to the navigator and then presents the window;
 * whether the window was visible decides if the place joins the history or starts a new one. From
 * there the location drives the title and the preview. Requests for a translation download arrive
 * through the state, and while the window is open they are handled once the queue has run. A fake
 * view and a manual queue let the tests close the window and run deferred work at a chosen moment.
 */
#include "Core/SettingsUI/SettingsWindowController.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tekstush {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Stands in for the window. Presenting makes it visible, and the test can clear visible itself to
// close the window without telling the controller.
class FakeWindowView final : public SettingsWindowView {
public:
    bool isVisible() const override { return visible; }
    void present() override {
        ++presented;
        visible = true;
    }
    // Copies the text, because a view into the caller's string may not outlive the call.
    void setTitle(std::u16string_view title) override { titles.emplace_back(title); }

    bool visible = false;
    int presented = 0;
    std::vector<std::u16string> titles;
};

const SettingsLocation generalTab{SettingsTab::general, std::nullopt};
const SettingsLocation clipboardTab{SettingsTab::clipboard, std::nullopt};
const SettingsLocation trackpadTab{SettingsTab::trackpad, std::nullopt};
const SettingsLocation suggestionsPage{SettingsTab::layout, SettingsSubpage::suggestions};

// Builds a controller with its surroundings. The view is owned here, since the controller does not
// keep it alive, and the preview callback captures this, so a Window must not be copied or moved.
struct Window {
    std::shared_ptr<AppState> state = std::make_shared<AppState>();
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>();
    std::vector<bool> previews;
    std::shared_ptr<SettingsWindowController> controller;
    std::shared_ptr<FakeWindowView> view = std::make_shared<FakeWindowView>();

    Window() {
        controller = SettingsWindowController::make(
            state, {.previewTrackpad = [this](bool on) { previews.push_back(on); }}, queue);
        controller->setView(view);
    }
    SettingsNavigator& navigator() { return controller->navigator(); }
};

TEST(SettingsWindowController, AVisibleWindowAddsThePlaceToItsHistory) {
    Window w;
    w.controller->show(clipboardTab);
    w.controller->show(suggestionsPage);
    // The first show found the window hidden and started without history, so general is not in the
    // stack; the second found it visible and added to it.
    EXPECT_THAT(w.navigator().backStack().peek(), ElementsAre(clipboardTab));
    w.navigator().goBack();
    EXPECT_EQ(w.navigator().location().peek(), clipboardTab);

    // The place already shown adds nothing.
    w.controller->show(clipboardTab);
    EXPECT_THAT(w.navigator().backStack().peek(), IsEmpty());
    // The window is presented on each show, even when the place stays the same.
    EXPECT_EQ(w.view->presented, 3);
}

TEST(SettingsWindowController, AClosedOrMinimisedWindowStartsWithoutHistory) {
    Window w;
    w.controller->show(clipboardTab);
    w.controller->show(suggestionsPage);
    // Nothing tells the controller about this; it finds out by asking the view at the next show.
    w.view->visible = false;
    w.controller->show(clipboardTab);
    EXPECT_EQ(w.navigator().location().peek(), clipboardTab);
    EXPECT_THAT(w.navigator().backStack().peek(), IsEmpty());
    EXPECT_THAT(w.navigator().forwardStack().peek(), IsEmpty());
}

TEST(SettingsWindowController, TheTitleFollowsThePlace) {
    Window w;
    w.controller->show(generalTab);
    w.navigator().go(suggestionsPage);
    EXPECT_EQ(w.view->titles.front(), u"Текстуш");
    // A subpage puts its own title on the window, not that of its tab.
    EXPECT_EQ(w.view->titles.back(), u"Подсказки");
}

TEST(SettingsWindowController, TheTrackpadPreviewRunsOnlyWhileItsTabShows) {
    Window w;
    w.controller->show(trackpadTab);
    EXPECT_EQ(w.previews.back(), true);
    w.navigator().go(clipboardTab);
    EXPECT_EQ(w.previews.back(), false);
    w.navigator().goBack();
    EXPECT_EQ(w.previews.back(), true);
    // The location is still the trackpad tab, so the preview has to be stopped by the closing
    // itself and not by a move.
    w.view->visible = false;
    w.controller->windowWillClose();
    EXPECT_EQ(w.previews.back(), false);
}

TEST(SettingsWindowController, ATranslationDownloadRequestLeadsToThePanelButtons) {
    Window w;
    // Stored before the window opens, as the delegate does.
    w.state->translationDownloadRequest.set(TranslationPair{"en", "ru"});
    w.controller->show({SettingsTab::panel, std::nullopt});
    EXPECT_EQ(w.navigator().location().peek(), (SettingsLocation{SettingsTab::panel, SettingsSubpage::panelButtons}));
    // The tab is opened first and the subpage after it, so going back leads to the panel page.
    EXPECT_THAT(w.navigator().backStack().peek(), ElementsAre(SettingsLocation{SettingsTab::panel, std::nullopt}));

    // A later request while the window is open does the same; a cleared one nothing.
    w.navigator().go(generalTab);
    w.state->translationDownloadRequest.set(std::nullopt);
    // Lets the cleared request be handled; without this the check below would pass before the
    // controller had seen the change.
    w.queue->runUntilIdle();
    EXPECT_EQ(w.navigator().location().peek(), generalTab);
    w.state->translationDownloadRequest.set(TranslationPair{"de", "ru"});
    w.queue->runUntilIdle();
    EXPECT_EQ(w.navigator().location().peek(), (SettingsLocation{SettingsTab::panel, SettingsSubpage::panelButtons}));
}

TEST(SettingsWindowController, PagesOpenSubpagesUnderTheirTabAndThePermissionRows) {
    Window w;
    w.controller->show(clipboardTab);
    // The subpage belongs to the layout tab, so opening it from the clipboard tab switches tabs as
    // well.
    w.controller->open(SettingsSubpage::autoPairs);
    EXPECT_EQ(w.navigator().location().peek(), (SettingsLocation{SettingsTab::layout, SettingsSubpage::autoPairs}));
    w.controller->openPermissions();
    EXPECT_EQ(w.navigator().location().peek(), generalTab);
}

TEST(SettingsWindowController, WithoutItsWindowItDoesNothing) {
    auto state = std::make_shared<AppState>();
    auto controller = SettingsWindowController::make(state, {}, std::make_shared<ManualQueue>());
    {
        // The only owner of the view is this block. Once it ends the controller has no window, and
        // show leaves the location where it was.
        auto view = std::make_shared<FakeWindowView>();
        controller->setView(view);
    }
    controller->show(clipboardTab);
    EXPECT_EQ(controller->navigator().location().peek(), generalTab);
}

}  // namespace
}  // namespace tekstush

#pragma once
// The settings window: the tabs in a sidebar, the page of the current place beside them, Back and
// Forward in the toolbar. Made on the first show and kept; closing only hides it.

#include "Core/SettingsUI/SettingsWindowController.h"
#include "UI/Settings/SettingsPages.h"

#include <QMainWindow>
#include <QString>

#include <memory>

class QAction;
class QLabel;
class QListWidget;
class QStackedWidget;

namespace tekstush {

class ActivationHandBack;
class Defaults;

class SettingsWindow final : public SettingsWindowView {
public:
    static constexpr int width = 815, height = 660, minimumHeight = 440, sidebarWidth = 215, sidebarInset = 8;

    // `defaults` keeps the window's frame between launches; may be null. `handBack`, when given, notes
    // where the user was as the window opens and goes back there as it closes.
    SettingsWindow(std::shared_ptr<SettingsWindowController> controller, SettingsPageContext context,
                   std::shared_ptr<Defaults> defaults, std::shared_ptr<ActivationHandBack> handBack = nullptr);
    ~SettingsWindow() override;

    bool isVisible() const override;
    void present() override;
    void setTitle(std::u16string_view title) override;

    // Null until the first show.
    QMainWindow* window() const { return window_.get(); }
    QWidget* page() const { return page_; }
    // The title of the place shown: the sidebar's tab or the toolbar's subpage, which the title bar shows too.
    QString placeTitle() const { return title_; }
    QListWidget* sidebar() const { return sidebar_; }
    QAction* back() const { return back_; }
    QAction* forward() const { return forward_; }
    QLabel* toolbarTitle() const { return toolbarTitle_; }

private:
    class Window;
    void make();
    // Whether the window was made and another client destroyed it since.
    bool isGone() const;
    void discard();
    void showPlace();
    void saveFrame();

    std::shared_ptr<SettingsWindowController> controller_;
    SettingsPageContext context_;
    std::shared_ptr<Defaults> defaults_;
    std::shared_ptr<ActivationHandBack> handBack_;
    std::unique_ptr<QMainWindow> window_;
    QListWidget* sidebar_ = nullptr;
    QWidget* detail_ = nullptr;
    QWidget* page_ = nullptr;
    std::optional<SettingsLocation> shownPlace_;
    QString title_;
    bool followingPlace_ = false;  // the sidebar's selection is being set to the place shown
    QAction* back_ = nullptr;
    QAction* forward_ = nullptr;
    QLabel* toolbarTitle_ = nullptr;
    std::shared_ptr<int> alive_ = std::make_shared<int>();
};

}  // namespace tekstush

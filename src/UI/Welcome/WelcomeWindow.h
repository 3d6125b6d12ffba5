#pragma once
// The welcome window: the tour's step markers, the page of the current step and the footer that moves
// through the tour. Made on the first show after a close and started at the first step; showing an open
// one only brings it forward. Showing it records that the welcome was shown. Main thread only.

#include "Core/App/AppState.h"
#include "Core/App/Controls/SettingsActions.h"
#include "Core/App/Controls/WindowControls.h"
#include "Core/Foundation/Queue.h"
#include "Core/Welcome/WelcomeSteps.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QPushButton;

namespace tekstush {

class AppSettings;
class KeyboardLayout;
class LanguageModelStore;
class LoginItem;

struct WelcomeContext {
    std::shared_ptr<AppSettings> settings;
    std::shared_ptr<AppState> state;
    std::shared_ptr<KeyboardLayout> keyboardLayout;
    std::shared_ptr<LoginItem> loginItem;
    std::shared_ptr<TaskQueue> mainQueue;
    std::function<void(const SettingsLocation&)> openSettings;
    SettingsActions actions;  // the Accessibility request
    // The downloadable model's store; its row shows and changes the model.
    std::shared_ptr<LanguageModelStore> languageModel;
    // The model's state where there is no store to ask; empty while the program has no such model.
    std::function<LanguageModelStatus()> languageModelStatus;
};

// The model's state, from the store when there is one; a read the pages follow.
LanguageModelStatus languageModelStatus(const WelcomeContext& context);

// One page of the tour.
QWidget* makeWelcomePage(WelcomeStep step, const WelcomeContext& context);

// The markers, the page and the footer.
class WelcomeView final : public QWidget {
public:
    WelcomeView(WelcomeContext context, std::function<void()> close, QWidget* parent = nullptr);
    const WelcomeFlow& flow() const { return flow_; }
    void go(WelcomeStep target);
    QWidget* page() const { return page_; }
    QPushButton* primary() const { return primary_; }
    QPushButton* back() const { return back_; }
    QPushButton* skip() const { return skip_; }
    QWidget* markers() const { return markers_; }

private:
    void showStep();
    void showPrimary();
    WelcomeContext context_;
    std::function<void()> close_;
    WelcomeFlow flow_;
    QWidget* markers_;
    QWidget* pageArea_;
    QWidget* page_ = nullptr;
    QPushButton* skip_;
    QPushButton* back_;
    QPushButton* primary_;
};

class WelcomeWindow final : public WindowControl {
public:
    static constexpr int width = 640, height = 690;

    // `closed` runs as the window closes, with the window still listed among the program's windows.
    WelcomeWindow(WelcomeContext context, std::function<void(QWidget*)> closed);
    ~WelcomeWindow() override;

    void show() override;
    // Null until shown and after it closes.
    QWidget* window() const { return window_; }
    WelcomeView* view() const { return view_; }

private:
    WelcomeContext context_;
    std::function<void(QWidget*)> closed_;
    QPointer<QWidget> window_;
    QPointer<WelcomeView> view_;
};

}  // namespace tekstush

#pragma once
// The pictures at the top of the tour's pages: a step's tile with its picture, in colour while what the
// step presents is in use and grey while it is not, and the last page's drawn panel with the program's
// tray menu open. Pictures are our own: an animation named after the step where one is installed,
// else the step's symbol.

#include "Core/Foundation/Queue.h"
#include "Core/Welcome/WelcomeSteps.h"

#include <QWidget>

#include <memory>

class QMovie;

namespace tekstush {

class AppSettings;
class KeyboardLayout;

QColor welcomeColor(WelcomeColor color);

class StepIllustration final : public QWidget {
public:
    StepIllustration(WelcomeStep step, bool isActive, QWidget* parent = nullptr);
    bool isActive() const { return isActive_; }
    // Whether an installed animation shows (else the symbol does).
    bool hasAnimation() const { return movie_ != nullptr; }
    // The symbol drawn when there is no animation: the step's own, or a near one the icon set has.
    std::string_view symbol() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    WelcomeStep step_;
    bool isActive_;
    QMovie* movie_ = nullptr;
};

class MenuBarIllustration final : public QWidget {
public:
    MenuBarIllustration(std::shared_ptr<AppSettings> settings, std::shared_ptr<KeyboardLayout> layout,
                        const std::shared_ptr<TaskQueue>& mainQueue, QWidget* parent = nullptr);
    // The key texts of the menu's history and screen-text rows; empty for a key that is not set.
    QString historyKeys() const;
    QString screenTextKeys() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::shared_ptr<AppSettings> settings_;
    std::shared_ptr<KeyboardLayout> layout_;
};

}  // namespace tekstush

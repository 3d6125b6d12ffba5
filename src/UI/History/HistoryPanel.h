#pragma once
// The history window: a borderless floating window that takes the keyboard focus, on the program's glass
// background. Every key press reaches its key handler before the focused field, every change of the held
// modifiers its modifier handler; it reports losing the focus.

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>

class QKeyEvent;

namespace tekstush {

class WindowSystem;

class HistoryPanel : public QWidget {
public:
    static constexpr double cornerRadius = 22;

    // Without a window system the panel takes itself for composited.
    HistoryPanel(QWidget* content, std::shared_ptr<WindowSystem> windows);
    ~HistoryPanel() override;

    // True: the key was handled and goes no further.
    std::function<bool(QKeyEvent&)> keyDownHandler;
    std::function<void(Qt::KeyboardModifiers)> flagsChangedHandler;
    std::function<void()> onResignKey;

    QWidget* content() const { return content_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    QWidget* content_;
    std::shared_ptr<WindowSystem> windows_;
    // The background as painted, kept while the window's size and look stay.
    QImage background_;
    bool backgroundDark_ = false;
    bool backgroundOpaque_ = false;
};

}  // namespace tekstush

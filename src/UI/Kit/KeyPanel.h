#pragma once
// A floating panel of the program's own that takes the keyboard while it shows and, when it goes, gives
// the keyboard back to the window that had it: the application the user works in stays the one the
// keys and a paste return to. On X11 the window is override-redirect, so no window manager focuses,
// lists or decorates it.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

namespace tekstush {

class WindowSystem;

// Whether the window system gives `window` the keyboard focus now; false without one.
bool holdsServerFocus(const QWidget& window, WindowSystem* windows);

class KeyPanel : public QWidget {
public:
    // Without a window system the keyboard moves as Qt moves it.
    explicit KeyPanel(std::shared_ptr<WindowSystem> windows, QWidget* parent = nullptr);

    // Remembers which window has the keyboard, shows the panel at `frame` (Qt space) and takes it.
    void present(const QRect& frame);
    // Hides the panel and hands the keyboard back to the remembered window when that still shows.
    void dismiss();
    // The panel got (true) or lost (false) the keyboard.
    std::function<void(bool)> onActiveChange;

protected:
    bool event(QEvent* event) override;

private:
    std::shared_ptr<WindowSystem> windows_;
    std::uint32_t previousFocus_ = 0;
};

}  // namespace tekstush

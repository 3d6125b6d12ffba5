#pragma once
// The click-to-record field of a hot key. While it records it grabs the keyboard of the whole display,
// so that combinations the desktop binds reach it too; every way recording ends releases the grab.

#include "Core/SettingsUI/HotKeyRecorder.h"
#include "UI/Kit/KeyEvents.h"

#include <QAbstractButton>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tekstush {

class WindowSystem;

// The program's key code of a key event's X keycode; none for a key the table does not know.
using KeyCodeOfEvent = std::function<std::optional<std::uint32_t>(quint32 nativeScanCode)>;

class HotKeyRecorderView final : public QWidget, private KeyboardCapture {
public:
    // `windows` tells whether the window still has the keyboard when Qt says otherwise; without it, it has not.
    HotKeyRecorderView(std::unique_ptr<HotKeyRecorder> recorder, KeyCodeOfEvent keyCode,
                       std::shared_ptr<WindowSystem> windows, QWidget* parent = nullptr);
    ~HotKeyRecorderView() override;

    HotKeyRecorder& recorder() { return *recorder_; }
    QAbstractButton* field() const;
    QToolButton* clearButton() const { return clear_; }
    // Whether this field holds the keyboard grab now.
    bool isGrabbing() const { return grabbing_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    class Field;
    void begin() override;
    void end() override;
    void windowDeactivated();
    void refresh();
    void handleKey(QKeyEvent* event);

    std::unique_ptr<HotKeyRecorder> recorder_;
    KeyCodeOfEvent keyCode_;
    std::shared_ptr<WindowSystem> windows_;
    Field* field_;
    QToolButton* clear_;
    QPointer<QWidget> watchedWindow_;
    bool grabbing_ = false;
    QTimer focusWatch_;
};

}  // namespace tekstush

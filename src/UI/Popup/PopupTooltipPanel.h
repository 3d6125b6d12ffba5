#pragma once
// The popup tooltip's window: white text on a dark rounded label that ignores the mouse.

#include "Core/Popup/PopupTooltip.h"

#include <QWidget>

#include <memory>

namespace tekstush {

class WindowSystem;

class PopupTooltipPanel : public QWidget, public PopupTooltipSurface {
public:
    explicit PopupTooltipPanel(std::shared_ptr<WindowSystem> windows);

    bool isVisible() const override;
    Size fittingSize(const std::u16string& text) override;
    void show(const std::u16string& text, const Rect& frame) override;
    void hide() override;

    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::shared_ptr<WindowSystem> windows_;
    QString text_;
    bool opaque_ = false;  // nothing composites it: cut to its outline, filled opaque
};

}  // namespace tekstush

#pragma once
// The popup tooltip's window: white text on a dark rounded label that ignores the mouse.

#include "Core/Popup/PopupTooltip.h"

#include <QWidget>

namespace tekstush {

class PopupTooltipPanel : public QWidget, public PopupTooltipSurface {
public:
    PopupTooltipPanel();

    bool isVisible() const override;
    Size fittingSize(const std::u16string& text) override;
    void show(const std::u16string& text, const Rect& frame) override;
    void hide() override;

    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    bool opaque_ = false;  // nothing composites it: cut to its outline, filled opaque
};

}  // namespace tekstush

#pragma once
// The selection popup's content: the badge that unfolds into the row of buttons, drawn from one
// PopupState; clicks and hovers go out through PopupHandlers.

#include "Core/Popup/PopupLayout.h"
#include "Core/Popup/PopupState.h"

#include <QWidget>

#include <optional>

namespace tekstush {

class MenuDetailView;

class PopupView : public QWidget {
public:
    explicit PopupView(QWidget* parent = nullptr);

    void setState(PopupState state);
    const PopupState& state() const { return state_; }
    // Without handlers (previews) the view reacts to nothing.
    void setHandlers(std::optional<PopupHandlers> handlers);
    // The word menu's view while the menu pane is shown.
    MenuDetailView* menuPane() const;
    // The view of the pane shown now, whatever its kind; none without a pane.
    QWidget* paneView() const;

    // The layout for the current state, in this view's coordinates.
    PopupViewLayout layout() const;
    // The ideal size of the row's entries.
    static std::vector<Size> itemSizes(const std::vector<PopupItem>& items);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    std::optional<std::size_t> buttonAt(QPointF point) const;
    bool badgeHit(QPointF point) const;
    void setHovered(std::optional<std::size_t> index);
    // Builds, fills and places the pane's own view.
    void updatePane();
    void fillPane();
    double paneHeight(double width) const;

    PopupState state_;
    std::optional<PopupHandlers> handlers_;
    std::optional<std::size_t> hovered_;
    std::optional<std::size_t> pressed_;
    bool badgePressed_ = false;
    QWidget* paneClip_;        // clips the pane to the height it is given
    QWidget* pane_ = nullptr;  // a MenuDetailView or a DetailPaneView
    std::size_t paneKind_ = 0;
};

}  // namespace tekstush

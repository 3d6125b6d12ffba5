#pragma once
// Puts its content on a rounded translucent background and reports the mouse entering and leaving.

#include <QWidget>

#include <functional>

namespace tekstush {

class PopupContainerView : public QWidget {
public:
    PopupContainerView(QWidget* content, double cornerRadius, QWidget* parent = nullptr);

    std::function<void(bool)> onHoverChange;

    double cornerRadius() const { return cornerRadius_; }
    // The same value again changes nothing.
    void setCornerRadius(double radius);
    QWidget* content() const { return content_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QWidget* content_;
    double cornerRadius_;
};

}  // namespace tekstush

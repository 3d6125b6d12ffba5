#pragma once
// The word menu pane: the selection's statistics and, for one word, a row per exception switch.

#include "Core/Popup/PopupState.h"
#include "UI/Popup/PaneWidgets.h"

#include <QAbstractButton>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace tekstush {

// A full-width row: a symbol in an 18-point frame and a title that wraps.
class MenuRowButton : public HoverButton {
public:
    MenuRowButton(QString title, std::string systemImage, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    const std::string& systemImage() const { return systemImage_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QRect textRect(int width) const;

    std::string systemImage_;
};

class MenuDetailView : public QWidget {
public:
    explicit MenuDetailView(QWidget* parent = nullptr);

    // Rebuilds the rows; without handlers (previews) they do nothing.
    void setMenu(const PanelMenu& menu, std::optional<PopupHandlers> handlers);
    const PanelMenu& menu() const { return menu_; }

    static QString title(const PanelMenu::Item& item);
    static std::string systemImage(const PanelMenu::Item& item);
    static const char16_t* const emptyHint;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

private:
    QVBoxLayout* layout_;
    PanelMenu menu_;
    std::optional<PopupHandlers> handlers_;
    bool built_ = false;
};

}  // namespace tekstush

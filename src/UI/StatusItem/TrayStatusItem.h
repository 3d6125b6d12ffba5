#pragma once
// The tray icon and its menu, drawn from the status bar controller's model. The menu is emptied and
// refilled every time it opens.

#include "Core/StatusItem/StatusBarController.h"

#include <QColor>
#include <QObject>
#include <QPixmap>

#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QSystemTrayIcon;

namespace tekstush {

class TrayStatusItem final : public QObject, public StatusItemView {
public:
    TrayStatusItem();
    ~TrayStatusItem() override;

    bool hasButton() const override;
    void setAppearance(const StatusItemAppearance& appearance) override;
    void setHandlers(Handlers handlers) override { handlers_ = std::move(handlers); }

    QMenu& menu() { return *menu_; }

    // The face of `appearance` at `size` pixels, in `color`, with the update badge when it has one; a
    // null pixmap when its image cannot be loaded.
    static QPixmap image(const StatusItemAppearance& appearance, const QColor& color, int size);
    // The face as the panel shows it: light strokes in a dark rim, legible on a dark panel and a light one
    // alike (an X tray tells the icon nothing of its panel's colours); faded when the item is disabled.
    static QPixmap trayImage(const StatusItemAppearance& appearance, int size);
    // Replaces the menu's actions with the entries; `perform` gets the chosen entry's action.
    static void fill(QMenu& menu, const std::vector<StatusMenuItem>& items, const QColor& iconColor,
                     const std::function<void(StatusMenuAction)>& perform);

private:
    void rebuildMenu();

    std::unique_ptr<QMenu> menu_;
    QSystemTrayIcon* tray_ = nullptr;  // owned by this object
    Handlers handlers_;
};

}  // namespace tekstush

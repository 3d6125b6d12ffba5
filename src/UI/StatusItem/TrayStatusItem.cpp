#include "UI/StatusItem/TrayStatusItem.h"

#include "UI/Kit/SymbolIcon.h"

#include "Core/Foundation/Resources.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QKeySequence>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QShortcut>
#include <QSystemTrayIcon>

#include <cmath>
#include <filesystem>

namespace tekstush {

namespace {

constexpr int trayIconSize = 22;
constexpr int menuIconSize = 16;

QString qstring(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

bool isSafeImageName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && name.find("..") == std::string::npos;
}

QKeySequence shortcut(const StatusMenuKeyEquivalent& key) {
    using Key = StatusMenuKeyEquivalent;
    Qt::KeyboardModifiers modifiers;
    if (key.modifierMask & Key::ctrl) modifiers |= Qt::ControlModifier;
    if (key.modifierMask & Key::super) modifiers |= Qt::MetaModifier;
    if (key.modifierMask & Key::alt) modifiers |= Qt::AltModifier;
    if (key.modifierMask & Key::shift) modifiers |= Qt::ShiftModifier;
    return QKeySequence(QKeyCombination(modifiers, static_cast<Qt::Key>(QChar(key.character).toUpper().unicode())));
}

}  // namespace

TrayStatusItem::TrayStatusItem() : menu_(std::make_unique<QMenu>()) {
    tray_ = new QSystemTrayIcon(this);
    tray_->setContextMenu(menu_.get());
    connect(menu_.get(), &QMenu::aboutToShow, this, [this] { rebuildMenu(); });
    connect(menu_.get(), &QMenu::aboutToHide, this, [this] {
        if (handlers_.menuDidClose) handlers_.menuDidClose();
    });
    // The item has no action of its own: any click opens the menu.
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
            menu_->popup(QCursor::pos());
        }
    });
    // Shown with its first face: a tray icon without one is an empty slot in the panel.
}

TrayStatusItem::~TrayStatusItem() {
    tray_->setContextMenu(nullptr);
    tray_->hide();
}

// The icon exists whether or not a tray host shows it now; one that appears later shows it as it is.
bool TrayStatusItem::hasButton() const {
    return tray_ != nullptr;
}

void TrayStatusItem::setAppearance(const StatusItemAppearance& appearance) {
    const QPixmap pixmap = trayImage(appearance, trayIconSize);
    const QIcon icon = pixmap.isNull() ? QIcon() : QIcon(pixmap);
    tray_->setIcon(icon);
    tray_->setToolTip(qstring(appearance.toolTip));
    if (!icon.isNull()) tray_->show();
    menu_->setAccessibleName(qstring(appearance.accessibilityDescription));
}

QPixmap TrayStatusItem::image(const StatusItemAppearance& appearance, const QColor& color, int size) {
    if (!appearance.imageName || !isSafeImageName(*appearance.imageName)) return {};
    const std::string resource = "statusitem/" + *appearance.imageName + ".svg";
    std::error_code error;
    if (!std::filesystem::is_regular_file(resourceFile(resource), error)) return {};

    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF whole(0, 0, size, size);
    drawTemplateImage(painter, resource, whole, color);
    if (appearance.badged) {
        // A dot in the top right corner, parted from the face by a transparent ring.
        const double d = 0.32 * size;
        const QRectF badge(whole.right() - d, whole.top(), d, d);
        painter.setPen(Qt::NoPen);
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.setBrush(Qt::black);
        painter.drawEllipse(badge.adjusted(-1.5, -1.5, 1.5, 1.5));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setBrush(color);
        painter.drawEllipse(badge);
    }
    painter.end();
    return pixmap;
}

QPixmap TrayStatusItem::trayImage(const StatusItemAppearance& appearance, int size) {
    const QPixmap face = image(appearance, QColor(0xf4, 0xf4, 0xf4), size);
    if (face.isNull()) return {};
    const QPixmap rim = image(appearance, QColor(0x10, 0x10, 0x10), size);
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (appearance.appearsDisabled) painter.setOpacity(0.55);
    // The dark face drawn around the light one on a ring of offsets: a rim about a pixel wide at 22.
    const double reach = 1.1 * size / 22.0;
    for (int step = 0; step < 12; ++step) {
        const double angle = step * M_PI / 6;
        painter.drawPixmap(QPointF(reach * std::cos(angle), reach * std::sin(angle)), rim);
    }
    painter.drawPixmap(0, 0, face);
    painter.end();
    return pixmap;
}

void TrayStatusItem::fill(QMenu& menu, const std::vector<StatusMenuItem>& items, const QColor& iconColor,
                          const std::function<void(StatusMenuAction)>& perform) {
    qDeleteAll(menu.findChildren<QShortcut*>(Qt::FindDirectChildrenOnly));
    menu.clear();
    for (const auto& item : items) {
        if (item.isSeparator) {
            menu.addSeparator();
            continue;
        }
        QString text = qstring(item.title);
        // The column shows the key in the desktop's names. The key works while the menu is open through a
        // shortcut of the menu's own window: Qt gives an action's shortcut no effect in a menu that opens on
        // its own, and while the menu holds the keyboard the global hot keys may not fire.
        if (item.keyEquivalent) text += QLatin1Char('\t') + qstring(item.keyEquivalent->display());
        auto* action = menu.addAction(text);
        if (item.keyEquivalent)
            QObject::connect(new QShortcut(shortcut(*item.keyEquivalent), &menu), &QShortcut::activated, action,
                             &QAction::trigger);
        if (item.symbolName && hasSymbol(*item.symbolName)) {
            QPixmap icon(menuIconSize, menuIconSize);
            icon.fill(Qt::transparent);
            QPainter painter(&icon);
            painter.setRenderHint(QPainter::Antialiasing);
            drawSymbol(painter, *item.symbolName, QRectF(0, 0, menuIconSize, menuIconSize), iconColor);
            painter.end();
            action->setIcon(QIcon(icon));
        }
        if (item.checked) {
            action->setCheckable(true);
            action->setChecked(*item.checked);
        }
        if (!item.action) {
            action->setEnabled(false);  // a line that only tells
            continue;
        }
        const StatusMenuAction chosen = *item.action;
        QObject::connect(action, &QAction::triggered, &menu, [&menu, perform, chosen] {
            menu.hide();  // a key works without closing the menu; a click has closed it already
            if (chosen == StatusMenuAction::terminate) {
                QCoreApplication::quit();
            } else if (perform) {
                perform(chosen);
            }
        });
    }
}

void TrayStatusItem::rebuildMenu() {
    const auto items = handlers_.menuNeedsUpdate ? handlers_.menuNeedsUpdate() : std::vector<StatusMenuItem>{};
    fill(*menu_, items, menu_->palette().color(QPalette::Active, QPalette::WindowText), handlers_.perform);
}

}  // namespace tekstush

#pragma once
// The page structure of the settings window: the header of a tab page, the tab's icon, and the row
// through which a page opens one of its subpages.

#include "Core/SettingsUI/SettingsPlaces.h"
#include "UI/Settings/SettingsForm.h"

#include <functional>
#include <optional>

namespace tekstush {

class SettingsTabIcon final : public QWidget {
public:
    SettingsTabIcon(SettingsTab tab, int size, QWidget* parent = nullptr);
    static QPixmap pixmap(SettingsTab tab, int size, qreal devicePixelRatio);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    SettingsTab tab_;
};

// The tab's icon, title and a subtitle view under them, centred.
class SettingsHeader final : public SettingsCard {
public:
    SettingsHeader(SettingsTab tab, QWidget* subtitle, QWidget* parent = nullptr);
    QLabel* title() const { return title_; }

private:
    QLabel* title_;
};

class SettingsHeaderSummary final : public QLabel {
public:
    explicit SettingsHeaderSummary(const QString& text, QWidget* parent = nullptr);
};

class SettingsNavigationRow final : public QAbstractButton {
public:
    SettingsNavigationRow(SettingsSubpage subpage, std::optional<QString> subtitle, std::optional<QString> value,
                          std::function<void(SettingsSubpage)> open, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    const std::optional<QString>& value() const { return value_; }
    void setValue(std::optional<QString> value);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QRect textRect(int width) const;
    SettingsSubpage subpage_;
    std::optional<QString> subtitle_, value_;
};

}  // namespace tekstush

#pragma once
// The pieces every settings page is built of: a grouped form of sections, rows with a title, an optional
// subtitle and help icon and a trailing control, switches, buttons rows, symbol tiles and status pills.

#include "Core/SettingsUI/SettingsPlaces.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <optional>
#include <string_view>

class QVBoxLayout;

namespace tekstush {

QColor settingsColor(SettingsColor color);
// The second and third levels of text emphasis of the palette.
QColor secondaryTextColor(const QPalette& palette);
QColor tertiaryTextColor(const QPalette& palette);
QString qstring(std::u16string_view text);
// Colours a widget's text, in labels and in fields alike.
void setTextColor(QWidget* widget, const QColor& color);

class SettingsForm final : public QScrollArea {
public:
    explicit SettingsForm(QWidget* parent = nullptr);
    void addSection(QWidget* section);

private:
    QVBoxLayout* layout_;
};

// A group of rows separated by lines, with an optional header (title and help) and footer.
class SettingsSection : public QWidget {
public:
    SettingsSection(std::optional<QString> title, std::optional<QString> help, std::optional<QString> footer,
                    QWidget* parent = nullptr);
    void addRow(QWidget* row);
    void setFooter(const std::optional<QString>& footer);
    QLabel* footer() const { return footer_; }
    QLabel* title() const { return title_; }

private:
    QLabel* title_ = nullptr;
    QWidget* group_;
    QVBoxLayout* rows_;
    QLabel* footer_;
};

// A section with neither header nor footer.
class SettingsCard : public SettingsSection {
public:
    explicit SettingsCard(QWidget* parent = nullptr)
        : SettingsSection(std::nullopt, std::nullopt, std::nullopt, parent) {}
};

class SettingsRow final : public QWidget {
public:
    SettingsRow(const QString& title, std::optional<QString> subtitle, std::optional<QString> help, QWidget* accessory,
                QWidget* parent = nullptr);
    QLabel* title() const { return title_; }
    QLabel* subtitle() const { return subtitle_; }
    QWidget* accessory() const { return accessory_; }
    // Puts `widget` at the bottom of the text column, where it dims with the texts.
    void addBelowTexts(QWidget* widget);
    // The opacity the texts are drawn at: dimmed inside a disabled ancestor.
    double textOpacity() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateOpacity();
    QWidget* texts_;
    QLabel* title_;
    QLabel* subtitle_ = nullptr;
    QWidget* accessory_;
};

// A small switch; its title is heard only through accessibility.
class SettingsSwitch final : public QAbstractButton {
public:
    explicit SettingsSwitch(const QString& title, QWidget* parent = nullptr);
    // The track with room around it for the focus ring.
    QSize sizeHint() const override { return {36, 24}; }

protected:
    void paintEvent(QPaintEvent*) override;
};

SettingsRow* makeToggleRow(const QString& title, std::optional<QString> subtitle, std::optional<QString> help,
                           SettingsSwitch*& toggle);

// The "i" beside a title: its explanation opens after the pointer rests on it for 0.3 s, or at once on a
// click, and closes when the pointer leaves.
class SettingsHelpIcon final : public QToolButton {
public:
    static constexpr int hoverDelayMs = 300;
    explicit SettingsHelpIcon(const QString& text, QWidget* parent = nullptr);
    ~SettingsHelpIcon() override;
    bool isPresented() const;
    QWidget* popover() const { return popover_; }

protected:
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void present();
    QString text_;
    QTimer hover_;
    QWidget* popover_ = nullptr;
};

class SettingsFooter final : public QLabel {
public:
    explicit SettingsFooter(const QString& text, QWidget* parent = nullptr);
};

// Buttons together at the trailing edge, 8 apart.
class SettingsButtonsRow final : public QWidget {
public:
    explicit SettingsButtonsRow(QWidget* parent = nullptr);
    void addButton(QWidget* button);
};

// A rounded tile in a colour's gentle gradient with a white symbol.
class SettingsIcon final : public QWidget {
public:
    SettingsIcon(std::string_view symbol, SettingsColor color, int size, QWidget* parent = nullptr);
    static void paint(QPainter& painter, const QRectF& rect, std::string_view symbol, const QColor& color);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::string symbol_;
    QColor color_;
};

class StatusPill final : public QWidget {
public:
    StatusPill(bool isOK, const QString& okText, const QString& failText, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QString text() const { return isOK_ ? okText_ : failText_; }
    bool isOK() const { return isOK_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool isOK_;
    QString okText_, failText_;
};

}  // namespace tekstush

#pragma once
// The selection panel as the panel pages show it, drawn by the panel's own view: the expanded row of the
// current layout, and the collapsed badge at an icon size. Neither reacts to the mouse.

#include "Core/Foundation/Queue.h"

#include <QWidget>

#include <memory>

class QLabel;

namespace tekstush {

class AppSettings;
class PopupView;

class PopupPreview final : public QWidget {
public:
    PopupPreview(std::shared_ptr<AppSettings> settings, const std::shared_ptr<TaskQueue>& mainQueue,
                 QWidget* parent = nullptr);
    // The row shown; none while the text stands in for it.
    PopupView* row() const;
    QLabel* emptyText() const { return empty_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void update(bool resolve);
    std::shared_ptr<AppSettings> settings_;
    QWidget* container_;
    PopupView* view_;
    QLabel* empty_;
};

class PopupIconPreview final : public QWidget {
public:
    explicit PopupIconPreview(double iconSize, QWidget* parent = nullptr);
    void setIconSize(double size);
    double iconSize() const { return size_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double size_;
};

}  // namespace tekstush

#pragma once
// The live schematic of the trackpad: its outline, the six zones at the set sizes with the symbol of what
// each does, the fingers on it now, and a line that says what a click would do. It only reads.

#include "Core/App/AppState.h"
#include "Core/Foundation/Queue.h"
#include "Core/Trackpad/Values/TrackpadZone.h"

#include <QWidget>

#include <memory>
#include <set>

namespace tekstush {

class AppSettings;
class KeyboardLayout;

class TrackpadDiagramView final : public QWidget {
public:
    TrackpadDiagramView(std::shared_ptr<AppSettings> settings, std::shared_ptr<AppState> state,
                        std::shared_ptr<KeyboardLayout> layout, const std::shared_ptr<TaskQueue>& mainQueue,
                        QWidget* parent = nullptr);

    void setHighlightedZones(std::set<TrackpadZone> zones);
    const std::set<TrackpadZone>& highlightedZones() const { return highlighted_; }
    QString hint() const;
    // The zone's rectangle in this widget, empty when the zone has no size; and its tooltip.
    QRectF zoneRect(TrackpadZone zone) const;
    QString zoneTooltip(TrackpadZone zone) const;
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    QRectF area() const;
    void refresh();
    std::shared_ptr<AppSettings> settings_;
    std::shared_ptr<AppState> state_;
    std::shared_ptr<KeyboardLayout> layout_;
    std::set<TrackpadZone> highlighted_;
};

}  // namespace tekstush

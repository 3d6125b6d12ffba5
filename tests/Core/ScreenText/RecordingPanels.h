/*
 * Makes selection and highlight panels that count calls instead of drawing. Each factory call
 * creates one shared record, keeps it in a list and gives the panel a second reference, so a test
 * can read the counts after the panel itself is gone. A fade here starts no timer and closes
 * nothing, so the close has to come from the code under test.
 */
#pragma once
// Panels that only record what is done to them, standing in for the toolkit's windows.

#include "Core/ScreenText/ScreenTextPanels.h"

#include <memory>
#include <string>
#include <vector>

namespace tekstush::testing {

struct PanelRecord {
    std::string screen;
    bool isHighlight = false;
    std::optional<Rect> hole;
    bool hasPicture = false;
    // Not owned: it is valid only while the view given to the factory lives. Highlights leave it
    // null.
    ScreenSelectionView* view = nullptr;
    int shows = 0;
    bool key = false;
    int fades = 0;
    int closes = 0;
    // Cleared by the panel's destructor, which tells a destroyed panel from one that was merely
    // closed.
    bool alive = true;
};

class RecordingPanels final : public ScreenTextPanels {
public:
    std::vector<std::shared_ptr<PanelRecord>> records;

    std::unique_ptr<ScreenSelectionPanel> makeSelectionPanel(const ScreenInfo& screen, const PixelImage* picture,
                                                             ScreenSelectionView& view) override {
        auto record = std::make_shared<PanelRecord>(
            PanelRecord{.screen = screen.name, .hasPicture = picture != nullptr, .view = &view});
        records.push_back(record);
        return std::make_unique<Selection>(record);
    }
    std::unique_ptr<ScreenHighlightPanel> makeHighlightPanel(const ScreenInfo& screen,
                                                             std::optional<Rect> hole) override {
        auto record =
            std::make_shared<PanelRecord>(PanelRecord{.screen = screen.name, .isHighlight = true, .hole = hole});
        records.push_back(record);
        return std::make_unique<Highlight>(record);
    }

    std::vector<std::shared_ptr<PanelRecord>> selections() const { return of(false); }
    std::vector<std::shared_ptr<PanelRecord>> highlights() const { return of(true); }

private:
    // Keeps the order of creation, so an index follows the order in which panels were made. The
    // list is a snapshot, but the records in it stay live.
    std::vector<std::shared_ptr<PanelRecord>> of(bool highlight) const {
        std::vector<std::shared_ptr<PanelRecord>> found;
        for (const auto& r : records)
            if (r->isHighlight == highlight) found.push_back(r);
        return found;
    }
    struct Selection final : ScreenSelectionPanel {
        explicit Selection(std::shared_ptr<PanelRecord> r) : record(std::move(r)) {}
        ~Selection() override { record->alive = false; }
        void show(bool key) override {
            ++record->shows;
            record->key = key;
        }
        void close() override { ++record->closes; }
        std::shared_ptr<PanelRecord> record;
    };
    struct Highlight final : ScreenHighlightPanel {
        explicit Highlight(std::shared_ptr<PanelRecord> r) : record(std::move(r)) {}
        ~Highlight() override { record->alive = false; }
        void show() override { ++record->shows; }
        void fadeOut(double) override { ++record->fades; }
        void close() override { ++record->closes; }
        std::shared_ptr<PanelRecord> record;
    };
};

}  // namespace tekstush::testing

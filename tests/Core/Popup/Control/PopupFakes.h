#pragma once
// Stand-ins for the popup's windows: the panel, the tooltip label and the content view, the last sized
// by the real layout of the popup view.

#include "Core/Popup/Control/PopupController.h"
#include "Core/Popup/PopupLayout.h"

#include <functional>
#include <string>
#include <vector>

namespace tekstush::testing {

class RecordingPanel final : public PopupPanelSurface {
public:
    bool visible = false;
    Rect currentFrame;
    double alpha = 1;
    ContentScale scale;
    bool isVisible() const override { return visible; }
    Rect frame() const override { return currentFrame; }
    void setFrame(const Rect& f, bool) override { currentFrame = f; }
    void setAlpha(double a) override { alpha = a; }
    void setIgnoresMouseEvents(bool) override {}
    void orderFront() override { visible = true; }
    void orderOut() override { visible = false; }
    ContentScale contentScale() const override { return scale; }
    void setContentScale(const ContentScale& s) override { scale = s; }
};

class RecordingTooltip final : public PopupTooltipSurface {
public:
    bool visible = false;
    std::u16string text;
    bool isVisible() const override { return visible; }
    Size fittingSize(const std::u16string& t) override { return {double(t.size()) * 7 + 12, 22}; }
    void show(const std::u16string& t, const Rect&) override {
        visible = true;
        text = t;
    }
    void hide() override { visible = false; }
};

// Buttons of 32 × 28 points; the pane's height for a width comes from `paneHeight`.
class LayoutHostingView final : public PopupHostingView {
public:
    explicit LayoutHostingView(RecordingPanel& panel) : panel_(panel) {}

    PopupState rendered;
    PopupHandlers handlers;
    int renders = 0;
    double cornerRadius = 0;
    std::function<double(double width)> paneHeight = [](double) { return 100.0; };

    void render(const PopupState& state, const PopupHandlers& h) override {
        rendered = state;
        handlers = h;
        ++renders;
    }
    Size fittingSize() override {
        const std::vector<Size> sizes(rendered.items.size(), Size{32, 28});
        return layoutPopup(rendered, sizes, paneHeight).size;
    }
    void setCornerRadius(double radius) override { cornerRadius = radius; }
    std::optional<Rect> screenRect(const Rect& r) override {
        const Rect f = panel_.currentFrame;
        return Rect{f.x + r.x, f.maxY() - r.maxY(), r.width, r.height};
    }
    double height() override { return fittingSize().height; }

private:
    RecordingPanel& panel_;
};

// The panel as the actions see it; every step lands in one log, so the order of hiding and effects shows.
class FakeHost final : public PopupActionsHost {
public:
    std::optional<PopupContext> current;
    std::optional<PopupDetail> detail;
    std::vector<std::string>* log = nullptr;

    const std::optional<PopupContext>& context() const override { return current; }
    const std::optional<PopupDetail>& currentDetail() const override { return detail; }
    void hide() override {
        log->push_back("hide");
        current.reset();
        detail.reset();
    }
    void showDetail(std::optional<PopupDetail> d) override {
        log->push_back(d ? "pane " + d->action().rawValue() : "no pane");
        detail = std::move(d);
    }
};

}  // namespace tekstush::testing

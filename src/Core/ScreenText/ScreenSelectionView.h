#pragma once
// What one screen of the region-picking overlay shows and does: the frozen picture dimmed but for the
// window under the pointer or the dragged rectangle, a border around that, the selection's size and a
// hint. View coordinates: the screen's own, origin at its bottom-left corner, y upwards. Main thread.

#include "Core/Foundation/Geometry.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tekstush {

class ScreenSelectionView {
public:
    static constexpr std::u16string_view hintText = u"Выделите область или щёлкните по окну · Esc — отмена";
    static constexpr std::uint16_t escapeKeyCode = 53;

    // What to draw, all in view coordinates.
    struct Layers {
        Rect bounds;
        std::optional<Rect> current;  // left undimmed: the selection, else the hovered window
        std::optional<Rect> border;   // the current rectangle grown by half a point
        bool accentBorder = false;    // hovering a window: the accent colour 3 points wide; else white, 1 point
        std::optional<Rect> sizeFrame;
        std::u16string sizeText;
        std::optional<Rect> hintFrame;  // shown until a selection exists
        bool operator==(const Layers&) const = default;
    };

    // `windowRects`: the other programs' windows on this screen, front-most first.
    explicit ScreenSelectionView(std::vector<Rect> windowRects) : windowRects_(std::move(windowRects)) {}

    std::function<void(const Rect&)> onSelect;
    std::function<void()> onCancel;

    void setBounds(const Rect& bounds) { bounds_ = bounds; }
    const std::vector<Rect>& windowRects() const { return windowRects_; }
    Layers layers() const;

    // Each answers whether what is drawn changed.
    bool mouseMoved(Point p);
    bool mouseExited();
    void mouseDown(Point p);
    bool mouseDragged(Point p);
    void mouseUp(Point p);
    void rightMouseDown() { cancel(); }
    // False for a key left to the default handling.
    bool keyDown(std::uint16_t keyCode);
    // Esc, a right click, or the screens changing under the overlay.
    void cancel();

private:
    std::optional<Rect> windowAt(Point p) const;

    std::vector<Rect> windowRects_;
    Rect bounds_;
    std::optional<Point> dragStart_;
    std::optional<Rect> selection_;
    std::optional<Rect> hoveredWindow_;
};

}  // namespace tekstush

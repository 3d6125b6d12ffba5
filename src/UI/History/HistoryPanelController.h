#pragma once
// Owns the history window and its model: shows it over the application the user works in (on the screen
// under the pointer, with the keyboard focus), hides it, gives the focus back to that application when the
// window closes itself, and turns every key press and modifier change into model operations.

#include "Core/Clipboard/Control/ClipboardController.h"
#include "Core/History/HistoryPanelKeys.h"
#include "Core/History/HistoryPanelModel.h"

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QKeyEvent;
class QWidget;

namespace tekstush {

class HistoryPanel;
class HistoryView;
class KeyboardLayout;
class WindowSystem;

class HistoryPanelController final : public HistoryWindowing,
                                     public std::enable_shared_from_this<HistoryPanelController> {
public:
    struct Dependencies {
        HistoryPanelModel::Dependencies model;
        std::shared_ptr<KeyboardLayout> layout;
        // Moves the keyboard focus between the window and the application before it; none leaves it to Qt.
        std::shared_ptr<WindowSystem> windows;
        // The key code of a key by its position (the event's native scan code); none, or no answer, takes
        // the keys the window handles by what Qt calls them.
        std::function<std::optional<std::uint16_t>(quint32 nativeScanCode)> keyCode;
    };

    static std::shared_ptr<HistoryPanelController> create(Dependencies dependencies);
    ~HistoryPanelController() override;

    bool isVisible() const override;
    void show() override;
    void hide() override;
    void setActions(HistoryPanelActions actions) override;

    HistoryPanelModel& model() const { return *model_; }
    const std::shared_ptr<HistoryPanelModel>& sharedModel() const { return model_; }
    HistoryPanel& panel() const { return *panel_; }
    HistoryView& view() const { return *view_; }

    // A key press as the window receives it; true when handled.
    bool handleKeyDown(QKeyEvent& event);
    void modifiersChanged(Qt::KeyboardModifiers held);

private:
    explicit HistoryPanelController(Dependencies dependencies);
    void install();

    Dependencies d_;
    std::shared_ptr<HistoryPanelModel> model_;
    HistoryView* view_ = nullptr;
    std::unique_ptr<HistoryPanel> panel_;
    std::map<std::uint16_t, char16_t> layoutCharacters_;
    std::uint32_t previousWindow_ = 0;
};

}  // namespace tekstush

#pragma once
// The selection coordinator as the application delegate drives it. Main thread only.

#include "Core/App/Controls/RecognizedScreenText.h"
#include "Core/Panel/Values/TranslationPair.h"

#include <cstdint>
#include <functional>

namespace tekstush {

class CoordinatorControl {
public:
    virtual ~CoordinatorControl() = default;
    // The popup's request to download a translation pair.
    virtual void setOnDownloadTranslation(std::function<void(const TranslationPair&)> onDownload) = 0;
    // Keeps the mouse tap running exactly while accessibility is trusted.
    virtual void refresh(bool restart) = 0;
    virtual void stop() = 0;
    // A new generation (mirrored to the reader), the deletion watch stopped, the popup hidden.
    virtual void invalidateSelection() = 0;
    // The key that cuts in the current layout.
    virtual std::uint16_t cutKeyCode() const = 0;
    // Recorded as an explicit copy and shown in a popup over the region; `onPanelHidden` runs when it
    // closes, or at once when the popup is switched off.
    virtual void copyRecognizedText(const RecognizedScreenText& text, std::function<void()> onPanelHidden) = 0;
    // A sample popup at the pointer, for the settings.
    virtual void previewPopup() = 0;
};

}  // namespace tekstush

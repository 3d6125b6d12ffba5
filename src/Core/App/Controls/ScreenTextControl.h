#pragma once
// Screen-text recognition as the application delegate drives it. Main thread only.

#include "Core/App/Controls/RecognizedScreenText.h"

#include <functional>

namespace tekstush {

class ScreenTextControl {
public:
    struct Callbacks {
        std::function<void(const RecognizedScreenText&, std::function<void()> done)> onText;
        std::function<void()> onNothingFound;
        std::function<void()> onPermissionMissing;
    };
    virtual ~ScreenTextControl() = default;
    virtual void setCallbacks(Callbacks callbacks) = 0;
    virtual void start() = 0;
};

}  // namespace tekstush

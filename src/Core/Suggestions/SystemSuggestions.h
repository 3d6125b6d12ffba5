#pragma once
// The system spell checker's completions of a typed fragment, one source of the completion candidates.

#include "Core/Keyboard/KeyboardLayoutMap.h"

#include <functional>
#include <string>
#include <vector>

namespace tekstush {

// Completions of a typed fragment from the system spell checker; answers on the main thread, exactly once.
class SystemSuggestions {
public:
    virtual ~SystemSuggestions() = default;
    virtual void request(std::u16string text, LayoutLanguage language,
                         std::function<void(std::vector<std::u16string>)> completion) = 0;
};

}  // namespace tekstush

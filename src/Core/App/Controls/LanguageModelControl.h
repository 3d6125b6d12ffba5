#pragma once
// The language-model store as the application delegate drives it. Main thread only.

namespace tekstush {

class LanguageModelControl {
public:
    virtual ~LanguageModelControl() = default;
    virtual void start() = 0;
};

}  // namespace tekstush

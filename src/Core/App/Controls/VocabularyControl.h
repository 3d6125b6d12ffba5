#pragma once
// The learned vocabulary as the application delegate uses it. Main thread only.

#include <string>

namespace tekstush {

class VocabularyControl {
public:
    virtual ~VocabularyControl() = default;
    // Keyed by the lower-cased word.
    virtual bool containsWord(const std::u16string& lowercasedWord) const = 0;
    virtual void saveNow() = 0;
};

}  // namespace tekstush

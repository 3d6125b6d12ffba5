#pragma once
// A learned vocabulary of so many words and these phrases, as if read from its file.

#include "Core/Suggestions/LearnedVocabulary.h"

#include <string>
#include <utility>
#include <vector>

namespace tekstush::testing {

// In the fixture's own file, the one test file that needs the JSON library for it.
LearnedVocabulary learnedVocabulary(int words, const std::vector<std::pair<std::string, int>>& phrases);

}  // namespace tekstush::testing

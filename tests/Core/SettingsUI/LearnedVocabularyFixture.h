#pragma once
// A learned vocabulary of so many words and these phrases, as if read from its file.

#include "Core/Suggestions/LearnedVocabulary.h"

#include <string>
#include <utility>
#include <vector>

namespace tekstush::testing {

// Defined in LearnedVocabularyFixture.cpp: the test files that include this header need not compile the JSON library.
LearnedVocabulary learnedVocabulary(int words, const std::vector<std::pair<std::string, int>>& phrases);

}  // namespace tekstush::testing

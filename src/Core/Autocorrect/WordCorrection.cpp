#include "Core/Autocorrect/WordCorrection.h"

#include "Core/Foundation/Enum.h"

namespace tekstush {
namespace {

using Reason = WordCorrection::Reason;

constexpr EnumNames<Reason, 7> reasonNames{{{
    {Reason::replacement, "replacement"},
    {Reason::spelling, "spelling"},
    {Reason::letterCase, "letterCase"},
    {Reason::punctuation, "punctuation"},
    {Reason::typography, "typography"},
    {Reason::wordChoice, "wordChoice"},
    {Reason::comma, "comma"},
}}};

}  // namespace

std::string_view rawValue(WordCorrection::Reason reason) {
    return reasonNames.name(reason);
}
std::optional<WordCorrection::Reason> wordCorrectionReason(std::string_view rawValue) {
    return reasonNames.from(rawValue);
}

}  // namespace tekstush

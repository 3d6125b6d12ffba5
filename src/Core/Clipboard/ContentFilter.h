#pragma once
// Which copied texts look like secrets and must not be kept. A filter is built once per choice of presets
// and never changes; it may be shared between threads.

#include "Core/Clipboard/Values/SensitiveContentPreset.h"

#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tekstush {

class IcuRegex;

class ContentFilter {
public:
    struct Expression {
        std::u16string name;
        std::shared_ptr<const IcuRegex> regex;
        // When not empty, every match begins with one of these, and only such places are tried.
        std::span<const std::u16string_view> prefixes;
        // When set, every match begins at one of the places it gives for the text, and only those are tried.
        std::vector<std::size_t> (*starts)(std::u16string_view text) = nullptr;
    };

    // Duplicates and order of the presets do not matter.
    explicit ContentFilter(std::span<const SensitiveContentPreset> presets);
    ContentFilter(std::initializer_list<SensitiveContentPreset> presets)
        : ContentFilter(std::span<const SensitiveContentPreset>(presets.begin(), presets.size())) {}

    // The filter of no presets: matches nothing.
    static const ContentFilter& empty();

    bool checksCardNumbers() const { return checksCardNumbers_; }
    const std::vector<Expression>& expressions() const { return expressions_; }

    // The name of the first rule the text matches, or nothing.
    std::optional<std::u16string> match(std::u16string_view text) const;

    // The whole text, trimmed, is a payment card number: of a length and in an issuer range of a card scheme,
    // with a valid Luhn sum.
    static bool isCardNumber(std::u16string_view text);

    // Longest prefix searched by the pattern rules, in UTF-16 units.
    static constexpr std::size_t searchLimit = 200000;

    static constexpr std::u16string_view apiTokensRule = u"Ключи API и токены";
    static constexpr std::u16string_view privateKeysRule = u"Приватные ключи";
    static constexpr std::u16string_view cardNumbersRule = u"Номера банковских карт";

private:
    bool checksCardNumbers_ = false;
    std::vector<Expression> expressions_;
};

}  // namespace tekstush

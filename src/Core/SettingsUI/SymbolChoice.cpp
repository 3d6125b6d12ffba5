#include "Core/SettingsUI/SymbolChoice.h"

#include "Core/Foundation/Text.h"

#include <cmath>

namespace tekstush::SymbolChoice {

double estimatedHeight(const std::vector<CustomAction::SymbolGroup>& groups) {
    double height = 2 * inset;
    for (const auto& group : groups) {
        if (!group.title.empty()) height += headerHeight;
        height += std::ceil(double(group.symbols.size()) / columns) * (cell + spacing);
    }
    return height;
}

namespace {

std::vector<std::u16string> words(std::u16string_view query) {
    std::vector<std::u16string> out;
    std::u16string word;
    for (const char16_t c : query) {
        if (c == u' ' || c == u'\t' || c == u'\n') {
            if (!word.empty()) out.push_back(lowercased(std::exchange(word, {})));
        } else {
            word += c;
        }
    }
    if (!word.empty()) out.push_back(lowercased(word));
    return out;
}

bool holdsAll(std::u16string_view text, const std::vector<std::u16string>& words) {
    const std::u16string lower = lowercased(text);
    for (const auto& word : words)
        if (lower.find(word) == std::u16string::npos) return false;
    return true;
}

}  // namespace

std::vector<CustomAction::SymbolGroup> filtered(const std::vector<CustomAction::SymbolGroup>& groups,
                                                std::u16string_view query) {
    const auto wanted = words(query.substr(0, 200));
    if (wanted.empty()) return groups;
    std::vector<CustomAction::SymbolGroup> out;
    for (const auto& group : groups) {
        if (holdsAll(group.title, wanted)) {
            out.push_back(group);
            continue;
        }
        CustomAction::SymbolGroup kept{group.title, {}};
        for (const auto& symbol : group.symbols)
            if (holdsAll(utf16(symbol), wanted)) kept.symbols.push_back(symbol);
        if (!kept.symbols.empty()) out.push_back(std::move(kept));
    }
    return out;
}

}  // namespace tekstush::SymbolChoice

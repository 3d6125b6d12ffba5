/*
 * Turns the stored list of ignored content presets into one switch per row and tries a sample text
 * against it. The row table supplies the texts shown and also the order in which set() writes
 * presets back. Sample checks build a filter from the same stored list, so they follow the
 * switches.
 */
#include "Core/SettingsUI/ContentRules.h"

#include "Core/Clipboard/ContentFilter.h"
#include "Core/Settings/AppSettings.h"

#include <algorithm>

namespace tekstush::ContentRules {

const std::array<PresetRow, 3> rows{{
    {SensitiveContentPreset::apiTokens, u"Ключи API и токены",
     u"OpenAI, Anthropic, GitHub, GitLab, AWS, Google, Slack, Stripe, npm, JWT"},
    {SensitiveContentPreset::privateKeys, u"Приватные ключи", u"Блоки «-----BEGIN … PRIVATE KEY-----»: SSH, PGP, TLS"},
    {SensitiveContentPreset::cardNumbers, u"Номера банковских карт",
     u"Текст целиком — номер карты, проверенный по алгоритму Луна"},
}};

bool isOn(const AppSettings& settings, SensitiveContentPreset preset) {
    const auto& presets = settings.ignoredContentPresets.get();
    return std::find(presets.begin(), presets.end(), preset) != presets.end();
}

// Rebuilds the list from the rows instead of editing it, so duplicates and presets without a row
// drop out. With only cardNumbers stored, turning apiTokens on stores apiTokens, cardNumbers.
void set(AppSettings& settings, SensitiveContentPreset preset, bool on) {
    const auto& current = settings.ignoredContentPresets.peek();
    std::vector<SensitiveContentPreset> stored;
    for (const auto& row : rows) {
        const bool wasOn = std::find(current.begin(), current.end(), row.preset) != current.end();
        // The switched row takes the new value; the other rows keep what they had.
        if (row.preset == preset ? on : wasOn) stored.push_back(row.preset);
    }
    settings.ignoredContentPresets.set(std::move(stored));
}

std::optional<std::u16string> sampleMatch(const AppSettings& settings, std::u16string_view sample) {
    if (sample.empty()) return std::nullopt;
    // A filter of its own for every check: the switches may have changed since the last one.
    return ContentFilter(settings.ignoredContentPresets.get()).match(sample);
}

std::optional<SampleResult> sampleResult(const AppSettings& settings, std::u16string_view sample) {
    if (sample.empty()) return std::nullopt;
    if (auto rule = sampleMatch(settings, sample)) return SampleResult{true, u"Пропустится: " + *rule};
    return SampleResult{false, u"Сохранится"};
}

}  // namespace tekstush::ContentRules

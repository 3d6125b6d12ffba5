#pragma once
// The content rules of the exclusions page: one switch per rule set, kept in declaration order, and the
// check of a sample text against the rules that are on. Main thread only.

#include "Core/Clipboard/Values/SensitiveContentPreset.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tekstush {

class AppSettings;

namespace ContentRules {

struct PresetRow {
    SensitiveContentPreset preset;
    std::u16string_view title, subtitle;
};
extern const std::array<PresetRow, 3> rows;

bool isOn(const AppSettings& settings, SensitiveContentPreset preset);
// Stores the presets that are on in declaration order, each once, whatever the list held before.
void set(AppSettings& settings, SensitiveContentPreset preset, bool on);

// The rule the sample would be skipped by, or none when it would be kept (also for an empty sample).
std::optional<std::u16string> sampleMatch(const AppSettings& settings, std::u16string_view sample);
// The label beside the sample field; none while the sample is empty.
struct SampleResult {
    bool skipped;
    std::u16string text;
};
std::optional<SampleResult> sampleResult(const AppSettings& settings, std::u16string_view sample);

}  // namespace ContentRules
}  // namespace tekstush

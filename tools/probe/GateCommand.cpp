// tekstush-probe gate FEATURE [APP_ID]: whether a typing feature acts in an application, with the
// default preferences. FEATURE is layout, autocorrect, autopairs or suggestions (or the query's own
// name); without APP_ID the caller knows no application.

#include "Core/AutoPairs/AutoPairSettings.h"
#include "Core/Autocorrect/AutocorrectSettings.h"
#include "Core/LayoutSwitch/LayoutSwitchSettings.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Suggestions/SuggestionSettings.h"
#include "Platform/Fake/FakeDefaults.h"
#include "probe/Probe.h"

#include <cstdio>
#include <memory>

namespace TEKSTUSH_PROBE_FILE {

using Gate = bool (*)(const tekstush::AppSettings&, const std::optional<std::string>&);

std::optional<Gate> gate(const std::string& feature) {
    if (feature == "layout" || feature == "correctsLayout") return &tekstush::correctsLayout;
    if (feature == "autocorrect" || feature == "autocorrects") return &tekstush::autocorrects;
    if (feature == "autopairs" || feature == "autoPairs") return &tekstush::autoPairs;
    if (feature == "suggestions" || feature == "suggests") return &tekstush::suggests;
    return std::nullopt;
}

int run(const std::vector<std::string>& args) {
    using namespace tekstush;
    auto chosen = args.empty() || args.size() > 2 ? std::nullopt : gate(args[0]);
    if (!chosen) {
        std::fprintf(stderr, "usage: tekstush-probe gate layout|autocorrect|autopairs|suggestions [APP_ID]\n");
        return 2;
    }
    const AppSettings settings(std::make_shared<FakeDefaults>());
    const auto bundleID = args.size() == 2 ? std::optional(args[1]) : std::nullopt;
    std::printf("%s\n", (*chosen)(settings, bundleID) ? "true" : "false");
    return 0;
}

const tekstush::probe::Registration registration{
    "gate", "FEATURE [APP_ID]",
    "whether layout, autocorrect, autopairs or suggestions act in an application, with default preferences", run};

}  // namespace TEKSTUSH_PROBE_FILE

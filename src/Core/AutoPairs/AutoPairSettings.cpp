/*
 * Turns the stored preferences into two answers for auto-pairing: whether it acts in a given
 * application, and which characters open a pair.
 */
#include "Core/AutoPairs/AutoPairSettings.h"

#include "Core/Clipboard/CodeDetection.h"

namespace tekstush {

bool autoPairs(const AppSettings& settings, const std::optional<std::string>& bundleID) {
    if (!settings.autoPairsEnabled.get()) return false;
    if (settings.autoPairGroups.get().empty() && !settings.autoPairsCodeFence.get()) return false;  // nothing to pair
    if (!bundleID) return true;
    if (settings.autoPairsSkipsCodeApps.get() && CodeDetection::isCodeApp(bundleID)) return false;
    return !settings.excludes(*bundleID, settings.autoPairsExcludedBundleIDs.get());
}

std::set<char16_t> autoPairOpeners(const AppSettings& settings) {
    std::set<char16_t> openers;
    for (const auto& [open, close] : AutoPairGroups::table(settings.autoPairGroups.get())) openers.insert(open);
    // The backtick is added even when its group is not chosen, because a code fence starts with
    // it; the set absorbs the duplicate otherwise.
    if (settings.autoPairsCodeFence.get()) openers.insert(u'`');
    return openers;
}

}  // namespace tekstush

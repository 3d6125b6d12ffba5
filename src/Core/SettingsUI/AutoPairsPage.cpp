/*
 * Names the groups of pairs and turns their switches into the stored list of groups that are on. A
 * group missing from the list is off, so an empty list switches off every group.
 */
#include "Core/SettingsUI/AutoPairsPage.h"

#include "Core/Settings/AppSettings.h"

#include <algorithm>
#include <set>

namespace tekstush::AutoPairsPage {

std::u16string_view title(AutoPairGroup group) {
    switch (group) {
        case AutoPairGroup::brackets:
            return u"Скобки";
        case AutoPairGroup::straightQuotes:
            return u"Прямые кавычки";
        case AutoPairGroup::typographicQuotes:
            return u"Ёлочки и лапки";
        case AutoPairGroup::apostrophes:
            return u"Апостроф и обратная кавычка";
    }
    return {};
}

bool isOn(const AppSettings& settings, AutoPairGroup group) {
    const auto& stored = settings.autoPairGroups.get();
    return std::find(stored.begin(), stored.end(), group) != stored.end();
}

void set(AppSettings& settings, AutoPairGroup group, bool on) {
    // The set drops repeats from the stored list and makes switching on twice harmless.
    std::set<AutoPairGroup> chosen(settings.autoPairGroups.peek().begin(), settings.autoPairGroups.peek().end());
    if (on)
        chosen.insert(group);
    else
        chosen.erase(group);
    std::vector<AutoPairGroup> list;
    // Walking `groups` rather than the set fixes the stored order: apostrophes and brackets
    // stored, then straightQuotes switched on, gives brackets, straightQuotes, apostrophes.
    for (AutoPairGroup g : groups)
        if (chosen.contains(g)) list.push_back(g);
    settings.autoPairGroups.set(std::move(list));
}

}  // namespace tekstush::AutoPairsPage

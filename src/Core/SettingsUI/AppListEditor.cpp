/*
 * Filters and sorts the applications offered for adding, and edits the stored list of identifiers
 * through the getter and setter it was given. Each change reads the list afresh, alters a copy and
 * hands the whole list back, so the editor holds no list that could go stale. Its only state is
 * the selection, which removeSelected consumes.
 */
#include "Core/SettingsUI/AppListEditor.h"

#include "Core/Foundation/Text.h"

#include <algorithm>

namespace tekstush {

namespace {

bool contains(const std::vector<std::string>& list, std::string_view id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}

}  // namespace

std::vector<RunningApplication> AppListEditor::runningApps(std::vector<RunningApplication> running,
                                                           std::int32_t ownProcess,
                                                           std::string_view ownBundleID) const {
    const auto listed = list_.get();
    // Own process and own identifier are tested separately, so either is enough to leave this
    // program out. A process number of 0 or less, or an empty own identifier, turns that test off.
    std::erase_if(running, [&](const RunningApplication& app) {
        return app.bundleIdentifier.empty() || contains(listed, app.bundleIdentifier) ||
               (ownProcess > 0 && app.processIdentifier == ownProcess) ||
               (!ownBundleID.empty() && app.bundleIdentifier == ownBundleID);
    });
    std::stable_sort(running.begin(), running.end(), [](const RunningApplication& a, const RunningApplication& b) {
        return lowercased(a.localizedName) < lowercased(b.localizedName);
    });
    return running;
}

bool AppListEditor::isOtherSystemsID(std::string_view bundleID) {
    static constexpr std::string_view macOSIDs[] = {
        "com.googlecode.iterm2", "dev.warp.Warp-Stable",    "com.mitchellh.ghostty",      "net.kovidgoyal.kitty",
        "org.alacritty",         "com.1password.1password", "com.agilebits.onepassword7", "com.bitwarden.desktop",
    };
    return bundleID.starts_with("com.apple.") || std::ranges::find(macOSIDs, bundleID) != std::end(macOSIDs);
}

std::vector<std::string> AppListEditor::shownBundleIDs(
    const std::function<bool(const std::string&)>& isInstalled) const {
    auto ids = list_.get();
    // isInstalled is asked only about another system's identifiers. An empty function counts as
    // "not installed" and hides them all. Only the returned copy is trimmed; the preference is not
    // written.
    std::erase_if(ids,
                  [&](const std::string& id) { return isOtherSystemsID(id) && !(isInstalled && isInstalled(id)); });
    return ids;
}

void AppListEditor::add(const std::optional<std::string>& bundleID) {
    if (!bundleID) return;
    auto list = list_.get();
    // A repeated identifier ends here without a write.
    if (contains(list, *bundleID)) return;
    list.push_back(*bundleID);
    list_.set(std::move(list));
}

// Each identifier is checked against the list as it grows, so repeats within the choice are
// dropped as well: with "a" listed, choosing "b", "", "b", "a" stores "a", "b".
void AppListEditor::addChosen(const std::vector<std::string>& bundleIDs) {
    auto list = list_.get();
    const auto before = list.size();
    for (const auto& id : bundleIDs)
        if (!id.empty() && !contains(list, id)) list.push_back(id);
    // The list can only grow here, so an equal size means nothing was added and the write is
    // skipped.
    if (list.size() != before) list_.set(std::move(list));
}

void AppListEditor::removeSelected() {
    auto list = list_.get();
    std::erase_if(list, [&](const std::string& id) { return selection_.contains(id); });
    list_.set(std::move(list));
    // Cleared last, since the filter above reads the selection; afterwards canRemove is false
    // until something is selected again.
    selection_.clear();
}

std::u16string AppListEditor::countTitle(std::int64_t count) {
    return utf16(std::to_string(count)) + u" " +
           std::u16string(russianPluralForm(count, u"приложение", u"приложения", u"приложений"));
}

std::u16string AppListEditor::menuTitle(const RunningApplication& application) {
    if (!application.localizedName.empty()) return application.localizedName;
    // runningApps drops applications without an identifier, so the entries it returns get at least
    // this text.
    if (!application.bundleIdentifier.empty()) return utf16(application.bundleIdentifier);
    return u"?";
}

}  // namespace tekstush

#pragma once
// The editor of a preference that lists applications by identifier: what its add menu offers, and how
// adding, choosing and removing change the list. The list keeps the order entries were added in and never
// holds an identifier twice through the editor. Main thread only.

#include "Platform/Workspace.h"

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tekstush {

class AppListEditor {
public:
    struct Binding {
        std::function<std::vector<std::string>()> get;
        std::function<void(std::vector<std::string>)> set;
    };
    explicit AppListEditor(Binding list) : list_(std::move(list)) {}

    std::vector<std::string> bundleIDs() const { return list_.get(); }
    // The entries the list shows: all but another system's identifiers that are not installed here (the
    // macOS ones the default lists have always held). They stay in the preference for a user who has them.
    std::vector<std::string> shownBundleIDs(const std::function<bool(const std::string&)>& isInstalled) const;
    // A macOS bundle identifier: Apple's own, or one of the default lists' that names no Linux desktop entry.
    static bool isOtherSystemsID(std::string_view bundleID);
    const std::set<std::string>& selection() const { return selection_; }
    void setSelection(std::set<std::string> selection) { selection_ = std::move(selection); }
    bool canRemove() const { return !selection_.empty(); }

    // The running applications the add menu offers: those with an identifier that are not listed yet and
    // are not this program, by name (case-insensitive in the user's locale), equal names in the given order.
    std::vector<RunningApplication> runningApps(std::vector<RunningApplication> running, std::int32_t ownProcess,
                                                std::string_view ownBundleID = "ru.tekstush.app") const;
    // An item of the add menu: appends an identifier not listed yet.
    void add(const std::optional<std::string>& bundleID);
    // The chooser's applications, in its order, each once; one write for the lot.
    void addChosen(const std::vector<std::string>& bundleIDs);
    // Removes the selected entries, keeps the order of the rest and clears the selection.
    void removeSelected();

    // "0 приложений", "1 приложение", "3 приложения".
    static std::u16string countTitle(std::int64_t count);
    // The text a running application is offered under: its name, else its identifier, else "?".
    static std::u16string menuTitle(const RunningApplication& application);

private:
    Binding list_;
    std::set<std::string> selection_;
};

}  // namespace tekstush

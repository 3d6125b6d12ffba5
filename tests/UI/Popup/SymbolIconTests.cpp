// Every symbol name the program shows has its icon, or is drawn as nothing on purpose (icons/EMPTY).

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Resources.h"
#include "Core/Panel/Values/CustomAction.h"
#include "Core/Panel/Values/TextAction.h"
#include "UI/Kit/SymbolIcon.h"
#include "UI/Popup/MenuDetailView.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>

namespace tekstush {
namespace {

// Reads one name per line and skips blank lines. An unreadable list gives an empty set, so a used
// name without an icon then fails the test instead of slipping through.
std::set<std::string> emptyOnPurpose() {
    std::set<std::string> names;
    std::istringstream lines(readFile(resourceFile("icons/EMPTY"), 1 << 16).value_or(""));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) names.insert(line);
    return names;
}

TEST(SymbolIcons, EveryNameTheProgramShowsHasAnIcon) {
    std::set<std::string> used;
    for (const auto& [action, name] : textActionNames.entries) used.insert(std::string(systemImage(action)));
    for (const auto& group : CustomAction::symbolGroups())
        for (auto symbol : group.symbols) used.insert(std::string(symbol));
    // The item's word is arbitrary; the two kinds are what differ here.
    for (auto kind : {WordException::layout, WordException::autocorrect})
        used.insert(MenuDetailView::systemImage(PanelMenu::Item{kind, u"слово"}));
    // The tray menu's rows name their symbols where they are built.
    const auto menu =
        readFile(std::string(TEKSTUSH_SOURCE_DIR) + "/src/Core/StatusItem/StatusBarController.cpp", 1 << 20);
    ASSERT_TRUE(menu);
    // Captures what stands between the quotes: .symbolName = "keyboard" yields keyboard. A row
    // that sets its name in another form is not matched and so is not checked.
    const std::regex symbolName(R"re(\.symbolName = "([^"]+)")re");
    for (std::sregex_iterator it(menu->begin(), menu->end(), symbolName), end; it != end; ++it) used.insert((*it)[1]);
    // Stops the test when a name known to be in use was not collected, before the loop below could
    // pass on too small a set.
    ASSERT_TRUE(used.contains("keyboard"));

    const auto empty = emptyOnPurpose();
    // EXPECT rather than ASSERT, so one run lists the names that lack an icon.
    for (const auto& name : used) EXPECT_TRUE(hasSymbol(name) || empty.contains(name)) << name;
}

}  // namespace
}  // namespace tekstush

#pragma once
// The application-list editor as two rows of a section: the list of chosen applications with their icons
// and names, and the toolbar under it with the add menu, the remove button and the count.

#include "Core/Foundation/Queue.h"
#include "Core/Settings/AppSettings.h"

#include <memory>
#include <string>
#include <vector>

class QListWidget;
class QWidget;

namespace tekstush {

class ApplicationDirectory;
class SettingsSection;
class Workspace;

struct AppListServices {
    std::shared_ptr<Workspace> workspace;             // the running applications; none offers none
    std::shared_ptr<ApplicationDirectory> directory;  // names and icons, and the chooser's list
    std::shared_ptr<TaskQueue> mainQueue;
};

// Adds the list (at least `height` tall, taller to show every row) and its toolbar to `section`, editing `list`
// of `settings` at once.
void addAppListEditor(SettingsSection& section, std::shared_ptr<AppSettings> settings,
                      Preference<std::vector<std::string>> AppSettings::*list, int height,
                      const AppListServices& services);

}  // namespace tekstush

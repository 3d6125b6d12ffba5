#pragma once
// The editor of a list of words as up to three rows of a section: the field with "Добавить", the list with
// multiple selection (only while there are words), and the bar with the remove button and the count.

#include "Core/Foundation/Queue.h"
#include "Core/Settings/AppSettings.h"

#include <memory>
#include <string>
#include <vector>

namespace tekstush {

class SettingsSection;

void addIgnoredWordsEditor(SettingsSection& section, std::shared_ptr<AppSettings> settings,
                           Preference<std::vector<std::u16string>> AppSettings::*words,
                           const std::shared_ptr<TaskQueue>& mainQueue);

}  // namespace tekstush

#pragma once
// The data files shipped with the program (models, word lists, dictionaries).

#include <filesystem>
#include <string_view>

namespace tekstush {

// $TEKSTUSH_RESOURCES when set; else share/tekstush beside the installed program; else the
// source tree's resources/ folder, for runs from a build directory.
std::filesystem::path resourcesFolder();
std::filesystem::path resourceFile(std::string_view name);

}  // namespace tekstush

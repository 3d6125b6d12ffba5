#pragma once
// Files handed to the desktop: opened with their default application (xdg-open behind Qt), shown in the
// file manager through its FileManager1 D-Bus interface.

#include "Platform/FileOpener.h"

#include <string>

namespace tekstush {

class DesktopFileOpener final : public FileOpener {
public:
    bool open(const std::filesystem::path& file) override;
    bool reveal(const std::vector<std::filesystem::path>& files) override;

    // The file: URIs of the paths, as the file manager takes them.
    static std::vector<std::string> uris(const std::vector<std::filesystem::path>& files);
};

}  // namespace tekstush

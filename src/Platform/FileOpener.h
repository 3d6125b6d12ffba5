#pragma once
// Files handed to the desktop: opened with the application it chooses for them, or shown selected in the
// file manager.

#include <filesystem>
#include <vector>

namespace tekstush {

class FileOpener {
public:
    virtual ~FileOpener() = default;
    // Opens an existing file in its default application; false when nothing took it. Main thread.
    virtual bool open(const std::filesystem::path& file) = 0;
    // Shows the files selected in the file manager; false when no file manager answered. Main thread.
    virtual bool reveal(const std::vector<std::filesystem::path>& files) = 0;
};

}  // namespace tekstush

#pragma once
// Files that cannot be read the way a user meets them. Tests run as root in CI, and root reads a 0000 file:
// a forked child gives up its capabilities first (gtest death tests fork), then the permission bits hold.

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>

namespace tekstush::fault {

// For the rest of the calling process: file permissions apply even to root.
inline void dropFileCapabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    ::syscall(SYS_capset, &header, data);
}

// A file no one may read (once the capabilities are gone).
inline void makeUnreadable(const std::filesystem::path& path) {
    ::chmod(path.c_str(), 0);
}

inline void makeFifo(const std::filesystem::path& path) {
    ::mkfifo(path.c_str(), 0600);
}

}  // namespace tekstush::fault

#include "App/Linux/SystemFacts.h"

#include "Core/Foundation/Files.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

namespace tekstush {

namespace {

// Each file is small; anything larger is not the file we mean.
std::string readSmall(const std::filesystem::path& path, std::size_t maxBytes = 16 * 1024) {
    return readFile(path, maxBytes).value_or(std::string{});
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return {};
    std::string text(value);
    return text.size() > 256 ? std::string{} : text;
}

std::optional<Date> executableModified() {
    struct stat info {};
    if (::stat("/proc/self/exe", &info) != 0) return std::nullopt;
    return Date::fromUnix(static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9);
}

AppInfo read() {
    BuildFacts build{
        .version = TEKSTUSH_VERSION,
#ifdef TEKSTUSH_BUILD_NUMBER
        .build = TEKSTUSH_BUILD_NUMBER,
#endif
        .executableModified = executableModified(),
    };
    SystemFacts system;
    // The release file is usually a link into /usr/lib, which the reader does not follow.
    system.osRelease = readSmall("/usr/lib/os-release");
    if (const auto own = readSmall("/etc/os-release"); !own.empty()) system.osRelease = own;
    system.kernelRelease = readSmall("/proc/sys/kernel/osrelease", 256);
    system.productVendor = readSmall("/sys/class/dmi/id/sys_vendor", 256);
    system.productName = readSmall("/sys/class/dmi/id/product_name", 256);
    // One block per processor: a few kilobytes each.
    system.cpuInfo = readSmall("/proc/cpuinfo", 4 << 20);
    system.memInfo = readSmall("/proc/meminfo");
    system.sessionType = environment("XDG_SESSION_TYPE");
    system.desktop = environment("XDG_CURRENT_DESKTOP");
    return makeAppInfo(build, system);
}

}  // namespace

const AppInfo& currentAppInfo() {
    static const AppInfo info = read();
    return info;
}

}  // namespace tekstush

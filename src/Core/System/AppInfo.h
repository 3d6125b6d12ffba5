#pragma once
// The facts about the running program and the computer it runs on, read once per process: shown by the
// About window and meant for bug reports, as JSON and as a short plain-text summary.

#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Time.h"

#include <optional>
#include <string>
#include <string_view>

namespace tekstush {

struct AppInfo {
    std::u16string name;
    std::u16string version;
    std::u16string build;
    std::optional<Date> buildDate;
    std::u16string systemVersion;
    std::u16string macModel;
    std::u16string modelIdentifier;
    std::u16string signature;
    std::optional<std::u16string> copyright;

    bool operator==(const AppInfo&) const = default;

    // The version, with the build in parentheses only when there is one: "1.4 (57)", "1.4".
    std::u16string fullVersion() const;
    // One line each: name with the full version, the build date when known, system, computer. The signature
    // stays out: the desktop checks none, and a line saying so tells nothing.
    std::u16string report(std::u16string_view timeZone = u"") const;
};

// The JSON object: every field a string, `buildDate` (ISO-8601 UTC) and `copyright` left out when absent.
void to_json(Json& json, const AppInfo& info);
// Needs the seven other keys as strings; nothing otherwise.
std::optional<AppInfo> appInfoFromJson(const Json& json);

// What the build says about the program; empty texts where it says nothing.
struct BuildFacts {
    std::string version;
    std::string build;
    std::string copyright;
    std::optional<Date> executableModified;
};

// The raw texts of the system's own files, each as read (bounded) or empty when it could not be read.
struct SystemFacts {
    std::string osRelease;      // /etc/os-release
    std::string kernelRelease;  // /proc/sys/kernel/osrelease
    std::string productVendor;  // /sys/class/dmi/id/sys_vendor
    std::string productName;    // /sys/class/dmi/id/product_name
    std::string cpuInfo;        // /proc/cpuinfo
    std::string memInfo;        // /proc/meminfo
    std::string sessionType;    // XDG_SESSION_TYPE
    std::string desktop;        // XDG_CURRENT_DESKTOP
};

AppInfo makeAppInfo(const BuildFacts& build, const SystemFacts& system);

// The pieces of the system files, exposed for their tests.
namespace SystemFactsParsing {
// NAME and VERSION_ID, else PRETTY_NAME, else NAME; empty when the file names none.
std::string osName(std::string_view osRelease);
// The first "model name" (or "Hardware", "cpu model") value.
std::string cpuModel(std::string_view cpuInfo);
// MemTotal in kibibytes; nothing when absent or malformed.
std::optional<std::uint64_t> memTotalKiB(std::string_view memInfo);
}  // namespace SystemFactsParsing

}  // namespace tekstush

#pragma once
// A bug report: the draft the user edits in the bug-report window, the frozen document made from it at
// each send, and the application it was opened over. The document's JSON form is the one both the upload
// and the saved file carry.

#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Time.h"
#include "Core/Foundation/Uuid.h"
#include "Core/System/AppInfo.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace tekstush {

class Workspace;

struct SourceApplication {
    std::u16string name;
    std::optional<std::string> bundleID;
    std::optional<std::u16string> version;
    std::optional<std::u16string> build;

    bool operator==(const SourceApplication&) const = default;

    // The application of a process: none for this program itself or a process the workspace cannot tell.
    // Linux applications carry no version of their own, so version and build stay unknown.
    static std::optional<SourceApplication> make(std::int32_t pid, Workspace& workspace);

    // Name, then the version and the build in parentheses when known; a build alone is not shown.
    std::u16string summary() const;
    // The summary, and the identifier on a line of its own when known.
    std::u16string details() const;
};

void to_json(Json& json, const SourceApplication& application);
std::optional<SourceApplication> sourceApplicationFromJson(const Json& json);

using SettingsSnapshotMap = std::map<std::string, std::u16string>;

struct BugReport {
    static constexpr int currentFormat = 1;

    int format = currentFormat;
    UUID id;
    Date createdAt;
    std::u16string title;
    std::u16string details;
    std::optional<AppInfo> system;
    std::optional<SourceApplication> sourceApp;
    std::optional<SettingsSnapshotMap> settings;

    bool operator==(const BugReport&) const = default;

    // The document's bytes: indented, keys sorted at every level, slashes as they are, dates in whole
    // UTC seconds. Absent parts are left out, never written as null.
    std::string encoded() const;
    // Needs format, id, createdAt, title and details; `format` is not checked.
    static std::optional<BugReport> decode(std::string_view bytes);
};

struct BugReportDraft {
    std::u16string title;
    std::u16string details;
    AppInfo system;
    std::optional<SourceApplication> sourceApp;
    SettingsSnapshotMap settings;
    bool includesSystem = true;
    bool includesSourceApp = true;
    bool includesSettings = true;

    bool operator==(const BugReportDraft&) const = default;

    // Both texts empty once white space and line breaks are taken off their ends.
    bool isBlank() const;
    // The document of the draft as it stands: trimmed texts and the attachments whose switches are on.
    BugReport report(UUID id, Date createdAt) const;
};

}  // namespace tekstush

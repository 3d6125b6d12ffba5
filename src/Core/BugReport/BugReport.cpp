/*
 * Turns a bug-report draft into a finished document, and that document into JSON bytes and back.
 * BugReportDraft::report() copies the trimmed texts and the switched-on attachments, encoded()
 * writes the result out, and decode() rebuilds a report from such bytes. Both directions treat
 * optional parts alike: an absent one has no member in the JSON, while one that is there but
 * cannot be read fails the whole document. No state is kept between calls.
 */
#include "Core/BugReport/BugReport.h"

#include "Core/Foundation/IsoDate.h"
#include "Core/Foundation/Json.h"
#include "Core/Foundation/Text.h"
#include "Platform/Workspace.h"

namespace tekstush {

namespace {

// A report is a few kilobytes; a file many times that is not one of ours.
constexpr std::size_t maxDocumentBytes = 4u << 20;

std::u16string trimmedText(const std::u16string& text) {
    return std::u16string(trimmed(text));
}

}  // namespace

std::optional<SourceApplication> SourceApplication::make(std::int32_t pid, Workspace& workspace) {
    // Checked before the workspace is asked, so a report opened from the program's own window
    // names no source application.
    if (pid == workspace.ownProcessIdentifier()) return std::nullopt;
    const auto running = workspace.applicationForProcess(pid);
    if (!running) return std::nullopt;
    SourceApplication application;
    // The name falls back step by step so that it is not left empty: without a localized name the
    // bundle identifier stands in, and with neither, process 4321 becomes "pid 4321".
    if (!running->localizedName.empty())
        application.name = running->localizedName;
    else if (!running->bundleIdentifier.empty())
        application.name = utf16(running->bundleIdentifier);
    else
        application.name = u"pid " + utf16(std::to_string(pid));
    // An empty identifier stays unset, so to_json() leaves the member out and details() adds no
    // blank second line.
    if (!running->bundleIdentifier.empty()) application.bundleID = running->bundleIdentifier;
    return application;
}

std::u16string SourceApplication::summary() const {
    if (!version) return name;
    std::u16string text = name + u" " + *version;
    if (build) text += u" (" + *build + u")";
    return text;
}

std::u16string SourceApplication::details() const {
    auto text = summary();
    if (bundleID) text += u"\n" + utf16(*bundleID);
    return text;
}

// The JSON library finds this overload by argument type when encoded() assigns a SourceApplication
// to a member.
void to_json(Json& json, const SourceApplication& application) {
    json = Json::object();
    json["name"] = utf8(application.name);
    if (application.bundleID) json["bundleID"] = *application.bundleID;
    if (application.version) json["version"] = utf8(*application.version);
    if (application.build) json["build"] = utf8(*application.build);
}

std::optional<SourceApplication> sourceApplicationFromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    SourceApplication application;
    const auto name = json.find("name");
    if (name == json.end() || !name->is_string()) return std::nullopt;
    // The result is dereferenced unchecked; the string test above has to come first.
    application.name = *jsonText(*name);
    std::string text;
    switch (jsonTextMember(json, "bundleID", text)) {
        case JsonMember::text:
            application.bundleID = text;
            break;
        case JsonMember::wrongType:
            return std::nullopt;
        case JsonMember::absent:
            break;
    }
    // Pairing keys with pointers into `application` lets one loop fill both fields. The identifier
    // is read apart from them because it stays UTF-8, while these two are converted to UTF-16.
    for (auto [key, field] : {std::pair{"version", &application.version}, std::pair{"build", &application.build}}) {
        switch (jsonTextMember(json, key, text)) {
            case JsonMember::text:
                *field = utf16(text);
                break;
            case JsonMember::wrongType:
                return std::nullopt;
            case JsonMember::absent:
                break;
        }
    }
    return application;
}

std::string BugReport::encoded() const {
    // Keys of a plain JSON object are kept sorted, which is the order the document promises.
    Json json = Json::object();
    // The report's own number is written, not currentFormat, so a decoded document with another
    // format keeps it when encoded again.
    json["format"] = format;
    json["id"] = id.string();
    json["createdAt"] = isoDateString(createdAt);
    json["title"] = utf8(title);
    json["details"] = utf8(details);
    if (system) json["system"] = *system;
    if (sourceApp) json["sourceApp"] = *sourceApp;
    if (settings) {
        // An empty map still produces "settings": {}, which decode() reads back as an empty map
        // and not as absent settings.
        Json members = Json::object();
        for (const auto& [key, value] : *settings) members[key] = utf8(value);
        json["settings"] = std::move(members);
    }
    return json.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::optional<BugReport> BugReport::decode(std::string_view bytes) {
    const auto json = parseJson(bytes, maxDocumentBytes);
    if (!json || !json->is_object()) return std::nullopt;
    BugReport report;
    const auto format = json->find("format");
    // The number must be a JSON integer: 1.0 and "1" are both refused.
    if (format == json->end() || !format->is_number_integer()) return std::nullopt;
    report.format = format->get<int>();
    const auto id = json->find("id");
    if (id == json->end() || !id->is_string()) return std::nullopt;
    const auto uuid = UUID::parse(id->get<std::string>());
    if (!uuid) return std::nullopt;
    report.id = *uuid;
    const auto created = json->find("createdAt");
    if (created == json->end() || !created->is_string()) return std::nullopt;
    const auto date = parseIsoDate(created->get<std::string>());
    if (!date) return std::nullopt;
    report.createdAt = *date;
    // Unlike the attachments below, both texts are required, so a missing key ends the decoding.
    for (auto [key, field] : {std::pair{"title", &report.title}, std::pair{"details", &report.details}}) {
        const auto member = json->find(key);
        if (member == json->end()) return std::nullopt;
        auto text = jsonText(*member);
        if (!text) return std::nullopt;
        *field = std::move(*text);
    }
    if (const auto system = json->find("system"); system != json->end()) {
        report.system = appInfoFromJson(*system);
        if (!report.system) return std::nullopt;
    }
    // An explicit null counts as present: it is not an object, so sourceApplicationFromJson()
    // gives nothing and the report is refused.
    if (const auto source = json->find("sourceApp"); source != json->end()) {
        report.sourceApp = sourceApplicationFromJson(*source);
        if (!report.sourceApp) return std::nullopt;
    }
    if (const auto settings = json->find("settings"); settings != json->end()) {
        if (!settings->is_object()) return std::nullopt;
        SettingsSnapshotMap map;
        for (const auto& [key, value] : settings->items()) {
            auto text = jsonText(value);
            if (!text) return std::nullopt;
            map.emplace(key, std::move(*text));
        }
        report.settings = std::move(map);
    }
    return report;
}

bool BugReportDraft::isBlank() const {
    // The qualifier is needed because the member function hides the free one of the same name, and
    // the member takes no argument.
    return tekstush::isBlank(title) && tekstush::isBlank(details);
}

// Blank texts are not refused here; BugReportModel::canSend() looks at the title before send().
// The caller supplies the identity, so a retry can reuse it with a new time.
BugReport BugReportDraft::report(UUID id, Date createdAt) const {
    BugReport report;
    report.id = id;
    report.createdAt = createdAt;
    report.title = trimmedText(title);
    report.details = trimmedText(details);
    // A part whose switch is off stays unset and so is missing from the JSON. A switched-on source
    // application may still be unset when none was found.
    if (includesSystem) report.system = system;
    if (includesSourceApp) report.sourceApp = sourceApp;
    if (includesSettings) report.settings = settings;
    return report;
}

}  // namespace tekstush

#pragma once
// How a finished report leaves the program: posted to the bug-report address of the preferences, or
// written as a JSON file into the reports folder. Each send is one attempt: nothing is retried, queued
// or remembered.

#include "Core/BugReport/BugReport.h"
#include "Core/Foundation/Error.h"
#include "Core/Foundation/WebAddress.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tekstush {

class Defaults;
class HttpClient;

struct BugReportDelivery {
    enum class Kind { sent, saved };
    Kind kind = Kind::sent;
    std::filesystem::path file;  // the written file, when saved

    static BugReportDelivery sent() { return {}; }
    static BugReportDelivery saved(std::filesystem::path file) { return {Kind::saved, std::move(file)}; }
    bool operator==(const BugReportDelivery&) const = default;
};

class BugReportSender {
public:
    virtual ~BugReportSender() = default;
    // Blocks while it works: called off the main thread. The error's message is for the user.
    virtual Result<BugReportDelivery> send(const BugReport& report) const = 0;
};

// A refusal by the server: its status (0 when the answer was no HTTP answer) and the `error` member of
// its JSON answer when there was one.
struct BugReportUploadError {
    int status = 0;
    std::optional<std::string> serverMessage;

    bool operator==(const BugReportUploadError&) const = default;
    std::string description() const;
};

class BugReportServer final : public BugReportSender {
public:
    // The preference that holds the address reports are posted to.
    static constexpr const char* urlKey = "bugReportURL";
    // Answers are a status and at most a short error object; what comes beyond this is not kept.
    static constexpr std::size_t maxAnswerBytes = 64 * 1024;
    static constexpr double defaultTimeout = 30;

    // The address of the preferences: an https URL with a host, of at most 2048 characters without
    // white space or control characters; none for anything else.
    static std::optional<std::string> configuredURL(const Defaults& defaults);
    // Why configuredURL gives none.
    static AddressFault addressFault(const Defaults& defaults);
    // The host of an http or https URL; empty when it names none.
    static std::string host(std::string_view url);

    // `url` is taken as it is; the running program passes only what configuredURL gives.
    BugReportServer(std::string url, std::shared_ptr<HttpClient> http, double timeout = defaultTimeout);

    const std::string& url() const { return url_; }
    Result<BugReportDelivery> send(const BugReport& report) const override;

    // Nothing for a 2xx status; the refusal otherwise.
    static std::optional<BugReportUploadError> check(int status, std::string_view body);

private:
    std::string url_;
    std::shared_ptr<HttpClient> http_;
    double timeout_;
};

class BugReportFileStore final : public BugReportSender {
public:
    // The reports folder in the program's data folder.
    static std::filesystem::path defaultDirectory();
    // "bug-report-2025-03-07-090507-1A2B3C4D.json": local time of creation and the id's first group.
    // An empty zone is the system's.
    static std::string fileName(const BugReport& report, std::u16string_view timeZone = u"");

    explicit BugReportFileStore(std::filesystem::path directory, std::u16string timeZone = u"");

    const std::filesystem::path& directory() const { return directory_; }
    // Creates the folder (0700) when missing and writes the file atomically, 0600 from the start; a file of
    // the same name is replaced.
    Result<BugReportDelivery> send(const BugReport& report) const override;

private:
    std::filesystem::path directory_;
    std::u16string timeZone_;
};

}  // namespace tekstush

#pragma once
// The one object that knows whether the language model is there, and that downloads, installs and removes
// it. Its status is the single source of truth the rows and hints show; it is the only writer of the model
// folder and points the language-model service at a new folder or at none. Main thread only; the transfer,
// the installation and the start-up clean-up run on the store's queue.

#include "Core/App/Controls/LanguageModelControl.h"
#include "Core/Foundation/Observation.h"
#include "Core/Foundation/Queue.h"
#include "Core/LanguageModel/LanguageModelArchive.h"
#include "Core/LanguageModel/Store/ArchiveDownload.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tekstush {

class AppSettings;
class ArchiveExtractor;
class Defaults;
class HttpClient;
class QueuedLanguageModelService;

class LanguageModelStore final : public LanguageModelControl, public std::enable_shared_from_this<LanguageModelStore> {
public:
    struct Status {
        enum class Kind { downloading, failed, unavailable, missing, installing, installed };
        Kind kind = Kind::unavailable;
        std::int64_t received = 0, total = 0;  // downloading
        // failed: what the user is told; missing, unavailable: what was found in the model folder, if anything
        std::string reason;

        static Status downloading(std::int64_t received, std::int64_t total) {
            return {Kind::downloading, received, total, {}};
        }
        static Status failed(std::string reason) { return {Kind::failed, 0, 0, std::move(reason)}; }
        static Status of(Kind kind) { return {kind, 0, 0, {}}; }
        static Status found(Kind kind, std::string what) { return {kind, 0, 0, std::move(what)}; }
        bool operator==(const Status&) const = default;
    };

    struct Options {
        // The manifest shipped with the program: which model this version needs.
        std::optional<LanguageModelArchive> archive;
        // Where the archive is downloaded from; none: no model is offered and the network is never touched.
        std::optional<std::string> url;
        std::optional<std::filesystem::path> bundledDirectory;  // a model shipped with the program
        LanguageModelFolder folder;
        std::shared_ptr<QueuedLanguageModelService> service;
        std::shared_ptr<HttpClient> http;
        std::shared_ptr<ArchiveExtractor> extractor;
        std::shared_ptr<TaskQueue> queue;  // transfers, installation and clean-up; may block
        std::shared_ptr<TaskQueue> main;
    };

    // The preference naming where the archive is downloaded from; https only.
    static constexpr const char* urlKey = "languageModelURL";
    static std::optional<std::string> configuredURL(const Defaults& defaults);
    // The shipped manifest with the configured address in it; none without either, or when the manifest
    // names no archive.
    static std::optional<LanguageModelArchive> offered(std::optional<LanguageModelArchive> bundled,
                                                       std::optional<std::string> url);

    static std::shared_ptr<LanguageModelStore> create(Options options);
    // A download under way stops, so that its queue is free when the program quits.
    ~LanguageModelStore() override;

    // At launch: clears what an earlier run left, puts back a model an interrupted installation set aside, and
    // downloads the current model when the folder holds another one. The folder that does not match stays as it
    // is until a verified replacement takes its place.
    void start() override;
    const Observed<Status>& status() const { return status_; }
    // The status without its progress, for those who need not redraw for every mebibyte.
    const Observed<Status::Kind>& kind() const { return kind_; }
    bool isBundled() const { return bundled_; }
    const std::optional<LanguageModelArchive>& archive() const { return o_.archive; }
    // A model can be downloaded: the manifest names an archive and its address is set.
    bool isOffered() const { return offer_.has_value(); }
    bool canDownload() const;
    void download();
    // Stops the download; the next one goes on from where it stopped when the server allows.
    void cancel();
    void remove();
    // Why a feature that needs the model cannot use it; none when it can.
    std::optional<std::u16string> unavailableHint(const AppSettings& settings) const;
    // The same for a status known elsewhere: the one source of these texts.
    // offered: the model can be downloaded from the settings; else it has to be copied in by hand.
    static std::optional<std::u16string> unavailableHint(const AppSettings& settings, bool installed, bool offered);

    // The text the user sees for a download or installation failure.
    static std::string message(const Error& error);

private:
    explicit LanguageModelStore(Options options);
    void finish(ArchiveDownload::Outcome outcome);
    void setStatus(Status status);
    // missing or unavailable, saying what the model folder holds when it holds something unusable.
    Status absent() const;
    void afterCleanUp();

    Options o_;
    std::optional<LanguageModelArchive> offer_;  // the manifest with the address in it
    bool bundled_ = false;
    Observed<Status> status_;
    Observed<Status::Kind> kind_;
    std::shared_ptr<ArchiveDownload> activeDownload_;
    std::optional<ArchiveDownload::ResumeData> resumeData_;
};

}  // namespace tekstush

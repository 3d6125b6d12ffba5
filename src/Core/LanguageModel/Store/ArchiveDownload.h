#pragma once
// One download of the model archive into the model folder's download file, on the queue it is given (the
// transfer blocks it). Continues from where an earlier attempt stopped when the server sends byte ranges,
// never takes more bytes than the archive is declared to have, and hands progress and its outcome to the
// main queue, the outcome at most once.

#include "Core/Foundation/Error.h"
#include "Core/Foundation/Queue.h"
#include "Platform/HttpClient.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tekstush {

class ArchiveDownload final : public std::enable_shared_from_this<ArchiveDownload> {
public:
    static constexpr double idleTimeout = 60;  // seconds without a byte
    static constexpr std::int64_t progressStep = 1 << 20;

    // Where an interrupted download stopped: the bytes of the download file that are kept.
    struct ResumeData {
        std::int64_t offset = 0;
        bool operator==(const ResumeData&) const = default;
    };
    struct Outcome {
        Result<std::filesystem::path> file;    // the finished download file, or why there is none
        std::optional<ResumeData> resumeData;  // from where a new attempt may go on
    };
    using Progress = std::function<void(std::int64_t received, std::int64_t expected)>;
    using Completion = std::function<void(Outcome)>;

    struct Options {
        std::string url;
        std::int64_t size = 0;  // declared: a longer body is refused
        std::optional<ResumeData> resumeData;
        std::filesystem::path destination;
        std::shared_ptr<HttpClient> http;
        std::shared_ptr<TaskQueue> queue;  // runs the transfer
        std::shared_ptr<TaskQueue> main;
    };

    static std::shared_ptr<ArchiveDownload> create(Options options);

    void start(Progress progress, Completion completion);
    // Stops the transfer; `handler` gets, on the main queue, where it stopped (none when nothing is kept).
    void cancel(std::function<void(std::optional<ResumeData>)> handler);
    // Stops the transfer soon, telling no one: for an owner that goes away.
    void stop() { stopping_ = true; }

private:
    explicit ArchiveDownload(Options options) : o_(std::move(options)) {}
    void run();
    Outcome transfer();
    void report(std::int64_t written, std::int64_t expected);

    Options o_;
    Progress progress_;
    Completion completion_;
    std::atomic<bool> stopping_{false};
    // On the queue.
    std::int64_t reported_ = 0;
    std::optional<ResumeData> stoppedAt_;
};

}  // namespace tekstush

/*
 * Runs one blocking HTTP transfer on a worker queue and posts its news to the main queue. start()
 * stores the callbacks and posts run(); run() has transfer() open the file, stream pieces into it,
 * sync it and turn whatever ended the stream into one Outcome. The atomic stopping_ is what other
 * threads use to end the transfer, while reported_ and stoppedAt_ stay on the worker queue. Posted
 * tasks hold a shared pointer, so the object outlives an owner that lets go in mid-transfer.
 */
#include "Core/LanguageModel/Store/ArchiveDownload.h"

#include "Core/Foundation/GrowingFile.h"
#include "Core/LanguageModel/LanguageModelArchive.h"

#include <algorithm>

namespace tekstush {
namespace fs = std::filesystem;

std::shared_ptr<ArchiveDownload> ArchiveDownload::create(Options options) {
    return std::shared_ptr<ArchiveDownload>(new ArchiveDownload(std::move(options)));
}

void ArchiveDownload::start(Progress progress, Completion completion) {
    progress_ = std::move(progress);
    completion_ = std::move(completion);
    o_.queue->post([self = shared_from_this()] { self->run(); });
}

void ArchiveDownload::cancel(std::function<void(std::optional<ResumeData>)> handler) {
    // Set before the post: the transfer occupies the queue, and the task below gets its turn only
    // once the transfer has seen the flag.
    stopping_ = true;
    // Behind the transfer on its queue, so the handler hears where it really stopped.
    o_.queue->post([self = shared_from_this(), handler = std::move(handler)]() mutable {
        self->o_.main->post([handler = std::move(handler), at = self->stoppedAt_] { handler(at); });
    });
}

void ArchiveDownload::run() {
    Outcome outcome = transfer();
    // Kept for a cancel() task waiting behind this one; after a finished download it is empty.
    stoppedAt_ = outcome.resumeData;
    auto completion = std::exchange(completion_, nullptr);
    progress_ = nullptr;
    if (completion)
        o_.main->post([completion = std::move(completion), outcome = std::move(outcome)]() mutable {
            completion(std::move(outcome));
        });
}

void ArchiveDownload::report(std::int64_t written, std::int64_t expected) {
    if (!progress_) return;
    // A body of 1 GiB is reported every 5368709 bytes, about 200 times; an unknown length (-1)
    // divides to 0 and leaves the 1 MiB step.
    const std::int64_t step = std::max<std::int64_t>(progressStep, expected / 200);
    if (written - reported_ < step && written != expected) return;
    reported_ = written;
    o_.main->post([progress = progress_, written, expected] { progress(written, expected); });
}

ArchiveDownload::Outcome ArchiveDownload::transfer() {
    // Stopped before it began: the old resume point goes back unchanged and the file is not
    // opened.
    if (stopping_) return {failure(HttpErrors::cancelled), o_.resumeData};
    const std::int64_t from = o_.resumeData ? o_.resumeData->offset : 0;
    auto opened = GrowingFile::open(o_.destination, static_cast<std::uint64_t>(std::max<std::int64_t>(from, 0)));
    if (!opened) return {std::unexpected(opened.error()), std::nullopt};
    GrowingFile file = std::move(*opened);
    // Everything came last time; only the end of the transfer was missed.
    if (file.kept() > 0 && static_cast<std::int64_t>(file.kept()) == o_.size) {
        if (auto synced = file.sync(); !synced) return {std::unexpected(synced.error()), std::nullopt};
        return {o_.destination, std::nullopt};
    }

    // The callbacks can only answer with a bool, so the reason for a refusal waits in these
    // variables and is read after stream() returns, ahead of its own status.
    std::optional<int> refusedStatus;
    bool oversize = false;
    std::optional<Error> writeError;
    std::int64_t expected = -1;
    HttpRequest request{
        .url = o_.url, .timeout = 0, .connectTimeout = 30, .idleTimeout = idleTimeout, .resumeFrom = file.kept()};
    request.head = [&](const HttpResponseHead& head) {
        if (head.status < 200 || head.status > 299) {
            refusedStatus = head.status;
            return false;
        }
        // A part is taken only when it is the rest we asked for; a whole body replaces what was kept.
        if (head.status == 206 && (file.kept() == 0 || head.rangeStart != static_cast<std::int64_t>(file.kept()))) {
            refusedStatus = head.status;
            return false;
        }
        // Without the restart a whole body would be appended to the bytes already kept.
        if (head.status != 206 && file.size() > 0) {
            if (auto restarted = file.restart(); !restarted) {
                writeError = restarted.error();
                return false;
            }
        }
        // The length covers this response only: with 300 bytes kept and 700 announced, 1000 are
        // expected. A negative length leaves -1, and the check on each piece then guards the size.
        if (head.length >= 0) expected = static_cast<std::int64_t>(file.size()) + head.length;
        if (expected > o_.size) {
            oversize = true;
            return false;
        }
        return true;
    };
    request.stopped = [this] { return stopping_.load(); };
    const auto status = o_.http->stream(request, [&](std::string_view piece) {
        if (static_cast<std::int64_t>(file.size() + piece.size()) > o_.size) {
            oversize = true;
            return false;
        }
        if (auto written = file.append(piece); !written) {
            writeError = written.error();
            return false;
        }
        report(static_cast<std::int64_t>(file.size()), expected);
        return !stopping_.load();
    });
    // Synced however the stream ended, because a resume point is given only for bytes that were
    // synced.
    const auto synced = file.sync();
    const auto kept = [&]() -> std::optional<ResumeData> {
        if (!synced || file.size() == 0) return std::nullopt;
        return ResumeData{static_cast<std::int64_t>(file.size())};
    };
    // For endings that make the kept bytes useless: the file goes, no resume point is given, and
    // the next attempt starts from zero.
    const auto discard = [&](Error error) -> Outcome {
        std::error_code ignored;
        fs::remove(o_.destination, ignored);
        return {std::unexpected(std::move(error)), std::nullopt};
    };
    if (refusedStatus) return discard(LanguageModelInstallError::server(*refusedStatus).error());
    if (oversize) return discard(LanguageModelInstallError::incomplete().error());
    if (writeError) return discard(*writeError);
    // Tested before the status, so a stop is reported as cancelled whatever stream() returned. If
    // all bytes had arrived by then, the next attempt finishes without a request.
    if (stopping_) return {failure(HttpErrors::cancelled), kept()};
    if (!status) return {std::unexpected(status.error()), kept()};
    if (!synced) return discard(synced.error());
    report(static_cast<std::int64_t>(file.size()), static_cast<std::int64_t>(file.size()));
    return {o_.destination, std::nullopt};
}

}  // namespace tekstush

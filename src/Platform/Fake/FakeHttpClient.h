#pragma once

#include "Platform/HttpClient.h"

#include <mutex>
#include <optional>

namespace tekstush {

// Answers every request with the canned answer and remembers the requests.
class FakeHttpClient final : public HttpClient {
public:
    void respond(int status, std::string body);
    void fail(std::string message);
    // A request that resumes gets 206 and the rest of the body; off, the whole body with 200.
    void setServesRanges(bool serves);
    // The next transfer fails with `message` after `bytes` bytes of its body.
    void cutAfter(std::size_t bytes, std::string message);
    // Runs on the transfer's thread after each piece of the body, with the bytes handed over so far.
    void afterEachPiece(std::function<void(std::size_t)> hook);
    // The length the head announces; none says nothing.
    void announceLength(std::optional<std::int64_t> length);
    std::vector<HttpRequest> requests() const;

    Result<int> stream(const HttpRequest& request, const std::function<bool(std::string_view)>& receive) override;

private:
    mutable std::mutex mutex_;
    std::vector<HttpRequest> requests_;
    int status_ = 200;
    std::string body_;
    std::optional<std::string> failure_;
    bool servesRanges_ = true;
    std::optional<std::pair<std::size_t, std::string>> cut_;
    std::optional<std::optional<std::int64_t>> announced_;
    std::function<void(std::size_t)> afterPiece_;
};

}  // namespace tekstush

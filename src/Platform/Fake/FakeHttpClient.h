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
    std::vector<HttpRequest> requests() const;

    Result<int> stream(const HttpRequest& request, const std::function<bool(std::string_view)>& receive) override;

private:
    mutable std::mutex mutex_;
    std::vector<HttpRequest> requests_;
    int status_ = 200;
    std::string body_;
    std::optional<std::string> failure_;
};

}  // namespace tekstush

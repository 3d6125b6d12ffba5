#include "Platform/Fake/FakeHttpClient.h"

namespace tekstush {

void FakeHttpClient::respond(int status, std::string body) {
    std::lock_guard lock(mutex_);
    status_ = status;
    body_ = std::move(body);
    failure_.reset();
}

void FakeHttpClient::fail(std::string message) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(message);
}

std::vector<HttpRequest> FakeHttpClient::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

Result<int> FakeHttpClient::stream(const HttpRequest& request, const std::function<bool(std::string_view)>& receive) {
    std::unique_lock lock(mutex_);
    requests_.push_back(request);
    if (failure_) return tekstush::failure(*failure_);
    int status = status_;
    std::string body = body_;
    lock.unlock();
    // In small pieces, as a network would hand it over.
    for (std::size_t at = 0; at < body.size(); at += 1000) {
        if (!receive(std::string_view(body).substr(at, 1000))) return tekstush::failure(HttpErrors::cancelled);
    }
    return status;
}

}  // namespace tekstush

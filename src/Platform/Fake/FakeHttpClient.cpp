#include "Platform/Fake/FakeHttpClient.h"

#include <utility>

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

void FakeHttpClient::setServesRanges(bool serves) {
    std::lock_guard lock(mutex_);
    servesRanges_ = serves;
}

void FakeHttpClient::cutAfter(std::size_t bytes, std::string message) {
    std::lock_guard lock(mutex_);
    cut_.emplace(bytes, std::move(message));
}

void FakeHttpClient::afterEachPiece(std::function<void(std::size_t)> hook) {
    std::lock_guard lock(mutex_);
    afterPiece_ = std::move(hook);
}

void FakeHttpClient::announceLength(std::optional<std::int64_t> length) {
    std::lock_guard lock(mutex_);
    announced_ = length;
}

Result<int> FakeHttpClient::stream(const HttpRequest& request, const std::function<bool(std::string_view)>& receive) {
    std::unique_lock lock(mutex_);
    requests_.push_back(request);
    if (failure_) return tekstush::failure(*failure_);
    int status = status_;
    std::string body = body_;
    HttpResponseHead head{status, static_cast<std::int64_t>(body.size()), -1};
    if (request.resumeFrom > 0 && servesRanges_ && status == 200 && request.resumeFrom <= body.size()) {
        body.erase(0, request.resumeFrom);
        head = {206, static_cast<std::int64_t>(body.size()), static_cast<std::int64_t>(request.resumeFrom)};
        status = 206;
    }
    if (announced_) head.length = announced_->value_or(-1);
    auto cut = std::exchange(cut_, std::nullopt);
    auto afterPiece = afterPiece_;
    lock.unlock();
    if (request.head && !request.head(head)) return tekstush::failure(HttpErrors::cancelled);
    // In small pieces, as a network would hand it over.
    for (std::size_t at = 0; at < body.size(); at += 1000) {
        if (request.stopped && request.stopped()) return tekstush::failure(HttpErrors::cancelled);
        std::string_view piece = std::string_view(body).substr(at, 1000);
        if (cut && at + piece.size() > cut->first) {
            if (cut->first > at && !receive(piece.substr(0, cut->first - at)))
                return tekstush::failure(HttpErrors::cancelled);
            return tekstush::failure(cut->second);
        }
        if (!receive(piece)) return tekstush::failure(HttpErrors::cancelled);
        if (afterPiece) afterPiece(at + piece.size());
    }
    if (cut && cut->first >= body.size()) return tekstush::failure(cut->second);
    return status;
}

}  // namespace tekstush

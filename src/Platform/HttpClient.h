#pragma once
// HTTP transfers to outside services. Only http and https are spoken; https certificates are always
// verified. Every transfer has a time-out, and answers are bounded.

#include "Core/Foundation/Error.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tekstush {

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    double timeout = 30;  // seconds for the whole transfer
    double connectTimeout = 10;
    std::uint64_t resumeFrom = 0;  // asks for the bytes from this offset on (a Range request) when not 0
    // Off: a redirect is the answer itself, so only the host asked can accept the request.
    bool followsRedirects = true;
};

struct HttpResponse {
    int status = 0;
    std::string body;
};

class HttpClient {
public:
    virtual ~HttpClient() = default;

    // Receives the answer's body piece by piece; returning false from `receive` stops the transfer, which
    // then fails. The result is the status code. Blocks the calling thread: never call it on the main one.
    virtual Result<int> stream(const HttpRequest& request, const std::function<bool(std::string_view)>& receive) = 0;

    // The whole answer, which fails when its body is larger than `maxBytes`.
    Result<HttpResponse> send(const HttpRequest& request, std::size_t maxBytes);
};

// Texts of transfer failures, shared by the implementations.
namespace HttpErrors {
inline constexpr const char* tooLarge = "Ответ сервиса слишком велик";
inline constexpr const char* cancelled = "Передача прервана";
}  // namespace HttpErrors

inline Result<HttpResponse> HttpClient::send(const HttpRequest& request, std::size_t maxBytes) {
    HttpResponse response;
    bool overflow = false;
    auto status = stream(request, [&](std::string_view piece) {
        if (piece.size() > maxBytes - response.body.size()) {
            overflow = true;
            return false;
        }
        response.body.append(piece);
        return true;
    });
    if (overflow) return failure(HttpErrors::tooLarge);
    if (!status) return std::unexpected(status.error());
    response.status = *status;
    return response;
}

}  // namespace tekstush

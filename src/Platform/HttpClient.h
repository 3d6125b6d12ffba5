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

// What an answer says of itself before its body.
struct HttpResponseHead {
    int status = 0;
    std::int64_t length = -1;      // bytes of this answer's body; -1 when it does not say
    std::int64_t rangeStart = -1;  // where the body of a partial answer (206) starts in the whole; -1 otherwise
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    double timeout = 30;  // seconds for the whole transfer; 0: no limit, for a transfer with an idle limit
    double connectTimeout = 10;
    double idleTimeout = 0;        // seconds without a byte after which the transfer fails; 0: none
    std::uint64_t resumeFrom = 0;  // asks for the bytes from this offset on (a Range request) when not 0
    // Off: a redirect is the answer itself, so only the host asked can accept the request.
    bool followsRedirects = true;
    // Told of the answer before its body, once; returning false stops the transfer, which then fails. A
    // request with a head asks for the body as the server keeps it (no compression), so that its bytes
    // match a range.
    std::function<bool(const HttpResponseHead&)> head;
    // Asked now and then while the transfer runs, even while nothing arrives; true stops it.
    std::function<bool()> stopped;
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
inline constexpr const char* refusedRedirect = "Сервер перенаправил запрос на недопустимый адрес";
// The network failures a caller may want to tell apart.
inline constexpr const char* timedOut = "Время ожидания ответа истекло";
inline constexpr const char* hostNotFound = "Не удалось найти сервер";
inline constexpr const char* cannotConnect = "Не удалось подключиться к серверу";
inline constexpr const char* connectionLost = "Соединение с сервером прервано";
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

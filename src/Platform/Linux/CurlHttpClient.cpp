/*
 * Performs one blocking HTTP request per call on a fresh libcurl handle and passes the body to the
 * caller piece by piece as it arrives. `stream` sets the options and enters `curl_easy_perform`,
 * from which libcurl calls the header, data and progress callbacks on the same thread. They share
 * a `Transfer` on `stream`'s stack, where the headers leave what the head report needs and a
 * refusal by the caller is recorded. `stream` looks at that record before libcurl's own code. An
 * HTTP error status such as 404 is still a successful result; failures stand for transport errors,
 * refused input and cancellation.
 */
#include "Platform/Linux/CurlHttpClient.h"

#include <curl/curl.h>

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>

namespace tekstush {
namespace {

// Borrows the request and the receiver, so both must outlive the transfer. `rangeStart` is -1
// while no usable Content-Range has been read.
struct Transfer {
    CURL* handle = nullptr;
    const HttpRequest* request = nullptr;
    const std::function<bool(std::string_view)>* receive = nullptr;
    bool stopped = false;
    bool headTold = false;
    std::int64_t rangeStart = -1;

    // The answer's head as libcurl has it once the headers are in.
    bool tellHead() {
        // Marked before the handler runs, so the head is told once however many pieces of body
        // follow. Without a handler the transfer simply goes on.
        headTold = true;
        if (!request->head) return true;
        HttpResponseHead head;
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        head.status = static_cast<int>(status);
        // libcurl reports -1 when the server gave no length; the field is then left unset rather
        // than filled with a false size.
        curl_off_t length = -1;
        if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
            head.length = length;
        // A Content-Range sent with another status, such as 416, says nothing about where this
        // body starts.
        if (head.status == 206) head.rangeStart = rangeStart;
        return request->head(head);
    }
};

// Only Content-Range is read here; a new status line (after a redirect or a 100) forgets the last one's.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    const std::size_t bytes = size * count;
    // libcurl hands over one header line without a terminating zero, so its length must come from
    // the byte count.
    std::string_view line(data, bytes);
    if (line.starts_with("HTTP/")) transfer->rangeStart = -1;
    constexpr std::string_view name = "content-range:";
    if (line.size() > name.size()) {
        std::string lower(line.substr(0, name.size()));
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (lower == name) {
            std::string_view value = line.substr(name.size());
            while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
            if (value.starts_with("bytes ")) {
                value.remove_prefix(6);
                std::int64_t start = 0;
                std::size_t digits = 0;
                while (digits < value.size() && digits < 18 && value[digits] >= '0' && value[digits] <= '9')
                    start = start * 10 + (value[digits++] - '0');
                if (digits > 0 && digits < value.size() && value[digits] == '-') transfer->rangeStart = start;
            }
        }
    }
    // Any other count would make libcurl fail the transfer, so headers that can't be read are
    // passed over.
    return bytes;
}

// libcurl calls this even while no data moves, so a cancellation also gets through during a silent
// wait. A non-zero result aborts the transfer.
int onProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(context);
    if (transfer->request->stopped && transfer->request->stopped()) {
        transfer->stopped = true;
        return 1;
    }
    return 0;
}

// The head goes out before the first piece of body, so the caller can refuse an answer by its
// status, length or range without receiving any of it.
std::size_t onData(char* data, std::size_t size, std::size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    std::size_t bytes = size * count;
    if (!transfer->headTold && !transfer->tellHead()) {
        transfer->stopped = true;
        return 0;
    }
    if (!(*transfer->receive)(std::string_view(data, bytes))) {
        transfer->stopped = true;
        return 0;  // anything short of `bytes` makes libcurl stop with a write error
    }
    return bytes;
}

// The time-out text covers the total, connection and idle limits alike, since libcurl reports them
// with one code. A body cut short of its announced length counts as a lost connection.
std::string message(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return HttpErrors::timedOut;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return HttpErrors::hostNotFound;
        case CURLE_COULDNT_CONNECT:
            return HttpErrors::cannotConnect;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CONNECT_ERROR:
            return "Не удалось установить защищённое соединение с сервером";
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
            return HttpErrors::connectionLost;
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return "Неверный адрес";
        default:
            return fmt::format("Ошибка сети: {}", curl_easy_strerror(code));
    }
}

}  // namespace

CurlHttpClient::CurlHttpClient(std::string certificateAuthorities)
    : certificateAuthorities_(std::move(certificateAuthorities)) {
    // libcurl's global set-up must precede the first handle; the flag runs it once even if clients
    // are constructed on several threads.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Result<int> CurlHttpClient::stream(const HttpRequest& request, const std::function<bool(std::string_view)>& receive) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return failure("Ошибка сети: не удалось начать передачу");
    CURL* handle = curl.get();

    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    // What was asked over https (a posted text, a checked feed) must not go on in the clear.
    std::string scheme = request.url.substr(0, request.url.find(':'));
    for (char& c : scheme)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const bool secure = scheme == "https";
#if LIBCURL_VERSION_NUM >= 0x075500
    // 0x075500 is version 7.85.0 (0x55 is 85), where the string options appeared; older headers
    // have only the bit masks.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
#else
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS, CURLPROTO_HTTP | CURLPROTO_HTTPS);
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS, secure ? CURLPROTO_HTTPS : CURLPROTO_HTTP | CURLPROTO_HTTPS);
#endif
    if (!certificateAuthorities_.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, certificateAuthorities_.c_str());
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, request.followsRedirects ? 1L : 0L);
    // A sixth redirect fails the transfer. With following switched off, the 3xx status itself is
    // returned.
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps libcurl from using signals for time-outs, which is unsafe in a program with several
    // threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // Content-Length and ranges count bytes as sent; unpacking a compressed body would make them
    // disagree with what a caller who reads the head receives.
    if (!request.head) curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "Tekstush");
    // Seconds become whole milliseconds, so 2.5 gives 2500. This limit spans the whole transfer,
    // body included, and libcurl takes 0 as no limit.
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout * 1000));
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeout * 1000));
    if (request.idleTimeout > 0) {
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
        // Less than one byte per second for this long ends the transfer as timed out. Fractions
        // are dropped, so 2.9 gives 2; 0.4 is raised to 1, because 0 would switch the check off.
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(request.idleTimeout)));
    }

    if (request.method == "GET") {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "POST") {
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
    } else {
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (request.method != "GET" || !request.body.empty()) {
        // Set for an empty POST too, or libcurl would ask its read callback for a body. The bytes
        // are not copied, so `request.body` must stay unchanged until the transfer ends; the
        // explicit size lets it contain zero bytes.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }

    // Appending returns the head of the same list, hence `release` before `reset`: resetting while
    // still owning it would free the list just extended. It must live until the transfer ends.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, curl_slist_free_all);
    // libcurl would otherwise hold small bodies back for a "100 Continue" round trip.
    headers.reset(curl_slist_append(headers.release(), "Expect:"));
    // Asked for by hand rather than through libcurl's resume, which fails the transfer when the server sends
    // the whole body instead: the caller decides what to do with that.
    if (request.resumeFrom > 0)
        headers.reset(
            curl_slist_append(headers.release(), ("Range: bytes=" + std::to_string(request.resumeFrom) + "-").c_str()));
    for (const auto& [name, value] : request.headers) {
        // A line break would start a header of its own, and a colon would move the end of the
        // name. One such header refuses the whole request before anything is sent.
        if (name.find_first_of("\r\n:") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
            return failure("Неверный заголовок запроса");
        headers.reset(curl_slist_append(headers.release(), (name + ": " + value).c_str()));
    }
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());

    Transfer transfer{handle, &request, &receive};
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, onData);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    if (request.stopped) {
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, onProgress);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    } else {
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 1L);
    }

    CURLcode code = curl_easy_perform(handle);
    // Comes first because a stop from a callback surfaces as a write or abort error, which would
    // otherwise be reported as a network failure.
    if (transfer.stopped) return failure(HttpErrors::cancelled);
    if (code == CURLE_UNSUPPORTED_PROTOCOL) {
        // The address asked was fine: the server sent the request on to one of another kind.
        long redirects = 0;
        curl_easy_getinfo(handle, CURLINFO_REDIRECT_COUNT, &redirects);
        if (redirects > 0) return failure(HttpErrors::refusedRedirect);
    }
    if (code != CURLE_OK) return failure(message(code));
    // An answer without a body is told of its head too.
    if (!transfer.headTold && !transfer.tellHead()) return failure(HttpErrors::cancelled);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    return static_cast<int>(status);
}

}  // namespace tekstush

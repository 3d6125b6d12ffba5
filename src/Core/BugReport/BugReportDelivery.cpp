/*
 * Carries out one delivery of a finished report, either as an HTTP POST or as a file on disk. Both
 * senders encode the report themselves and answer with a BugReportDelivery or an error, so
 * BugReportModel can use either through the same interface. For the server, configuredURL() vets
 * the stored address before a sender is built from it, send() collects the status and the start of
 * the answer, and check() decides whether that is a refusal. The senders' own members do not
 * change after construction.
 */
#include "Core/BugReport/BugReportDelivery.h"

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Json.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"
#include "Platform/Defaults.h"
#include "Platform/HttpClient.h"

#include <algorithm>

namespace tekstush {

namespace {

constexpr std::size_t maxURLLength = 2048;

}  // namespace

std::string BugReportUploadError::description() const {
    // The server's own words win over the texts below, but an empty message is passed over so that
    // the user still reads something.
    if (serverMessage && !serverMessage->empty()) return *serverMessage;
    if (status == 429) return "Слишком много отчётов подряд — попробуйте позже";
    if (status == 413) return "Отчёт слишком большой — снимите вложение «Настройки»";
    if (status >= 500) return "Сервер сейчас не может принять отчёт — попробуйте позже";
    // Whatever is left ends here with its number, for example 404, a redirect's 302, or 0.
    return "Сервер не принял отчёт (код " + std::to_string(status) + ")";
}

std::optional<std::string> BugReportServer::configuredURL(const Defaults& defaults) {
    const auto url = defaults.stringForKey(urlKey);
    // The length is counted in bytes: 2048 pass, 2049 do not. The scheme is matched in lower case
    // exactly.
    if (!url || url->size() > maxURLLength || !url->starts_with("https://")) return std::nullopt;
    // The byte is taken as unsigned because, where char is signed, bytes of non-ASCII UTF-8 would
    // be negative and count as control characters.
    if (std::ranges::any_of(*url, [](unsigned char c) { return c <= 0x20 || c == 0x7F; })) return std::nullopt;
    // This also turns away an address with credentials, for which host() gives an empty string.
    if (host(*url).empty()) return std::nullopt;
    return url;
}

AddressFault BugReportServer::addressFault(const Defaults& defaults) {
    return tekstush::addressFault(defaults.stringForKey(urlKey));
}

std::string BugReportServer::host(std::string_view url) {
    for (std::string_view scheme : {"https://", "http://"}) {
        if (!url.starts_with(scheme)) continue;
        auto authority = url.substr(scheme.size());
        authority = authority.substr(0, authority.find_first_of("/?#"));
        // Credentials in the address are not ours to send anywhere.
        if (authority.find('@') != std::string_view::npos) return {};
        // A bracketed IPv6 address contains colons, so it is cut at its closing bracket, which is
        // kept; the port cut below would break it.
        if (authority.starts_with('[')) {
            const auto close = authority.find(']');
            return close == std::string_view::npos ? std::string{} : std::string(authority.substr(0, close + 1));
        }
        return std::string(authority.substr(0, authority.find(':')));
    }
    return {};
}

BugReportServer::BugReportServer(std::string url, std::shared_ptr<HttpClient> http, double timeout)
    : url_(std::move(url)), http_(std::move(http)), timeout_(timeout) {}

std::optional<BugReportUploadError> BugReportServer::check(int status, std::string_view body) {
    if (status >= 200 && status <= 299) return std::nullopt;
    BugReportUploadError error{status, std::nullopt};
    // A body that is not a JSON object with a string `error` leaves the message unset, and
    // description() then goes by the status.
    if (const auto json = parseJson(body, maxAnswerBytes); json && json->is_object()) {
        if (const auto member = json->find("error"); member != json->end() && member->is_string())
            error.serverMessage = member->get<std::string>();
    }
    return error;
}

Result<BugReportDelivery> BugReportServer::send(const BugReport& report) const {
    // Redirects are not followed, and check() treats a 3xx status as a refusal.
    HttpRequest request{
        .method = "POST",
        .url = url_,
        .headers = {{"Content-Type", "application/json"}},
        .body = report.encoded(),
        .timeout = timeout_,
        .followsRedirects = false,
    };
    // Only a refusal's answer is read, and only its beginning: a longer answer is no reason to call an
    // accepted report failed.
    std::string answer;
    const auto status = http_->stream(request, [&](std::string_view piece) {
        // Takes no more than the room left: with 65530 bytes kept, a piece of 100 adds 6. Once the
        // buffer is full, further pieces add nothing.
        answer.append(piece.substr(0, maxAnswerBytes - std::min(maxAnswerBytes, answer.size())));
        return true;
    });
    // A failed exchange passes its error on unchanged; a refusal is first put into words by
    // description().
    if (!status) return std::unexpected(status.error());
    if (auto refusal = check(*status, answer)) return failure(refusal->description());
    Log::app.info("Bug report sent: {}", report.id.string());
    return BugReportDelivery::sent();
}

std::filesystem::path BugReportFileStore::defaultDirectory() {
    return dataFolder() / "Reports";
}

std::string BugReportFileStore::fileName(const BugReport& report, std::u16string_view timeZone) {
    // POSIX digits and a Gregorian calendar whatever the user's locale.
    const auto date = utf8(formatDate(report.createdAt, u"y-MM-dd-HHmmss", "en_US_POSIX", timeZone));
    // Eight characters of the id tell apart reports created in the same second. A later save of
    // the same draft keeps this part and differs in its time.
    return "bug-report-" + date + "-" + report.id.string().substr(0, 8) + ".json";
}

BugReportFileStore::BugReportFileStore(std::filesystem::path directory, std::u16string timeZone)
    : directory_(std::move(directory)), timeZone_(std::move(timeZone)) {}

Result<BugReportDelivery> BugReportFileStore::send(const BugReport& report) const {
    const auto bytes = report.encoded();
    // Done at each send and before the write, so a folder removed while the program runs is made
    // again.
    if (auto made = ensureFolder(directory_); !made) return std::unexpected(made.error());
    const auto file = directory_ / fileName(report, timeZone_);
    if (auto written = writeFileAtomically(file, bytes); !written) return std::unexpected(written.error());
    Log::app.info("Bug report saved: {}", file.string());
    return BugReportDelivery::saved(file);
}

}  // namespace tekstush

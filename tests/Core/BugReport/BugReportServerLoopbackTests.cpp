// The server sender through the real HTTP client against a plain-HTTP server on 127.0.0.1. The running
// program only ever gets an https address (BugReportServer::configuredURL); the sender itself takes any.

#include "Core/BugReport/BugReportDelivery.h"
#include "Platform/Http/LoopbackServer.h"
#include "Platform/Linux/CurlHttpClient.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using testing::answer;
using testing::LoopbackServer;

BugReport sentReport() {
    BugReportDraft draft;
    draft.title = u"Заголовок";
    draft.details = u"Подробности";
    return draft.report(UUID::random(), Date::fromUnix(1741338307));
}

Result<BugReportDelivery> deliver(const LoopbackServer& server, double timeout = 10) {
    return BugReportServer(server.url("/api/bug-reports"), std::make_shared<CurlHttpClient>(), timeout)
        .send(sentReport());
}

TEST(BugReportServerLoopback, AcceptedReportIsSent) {
    LoopbackServer server(answer(201, R"({"id": "whatever"})"));
    const auto document = sentReport();
    const auto delivery =
        BugReportServer(server.url("/api/bug-reports"), std::make_shared<CurlHttpClient>()).send(document);
    ASSERT_TRUE(delivery) << delivery.error().message;
    EXPECT_EQ(*delivery, BugReportDelivery::sent());
    const auto& received = server.received();
    EXPECT_TRUE(received.starts_with("POST /api/bug-reports HTTP/1.1\r\n")) << received;
    EXPECT_NE(received.find("Content-Type: application/json\r\n"), std::string::npos) << received;
    EXPECT_TRUE(received.ends_with("\r\n\r\n" + document.encoded())) << received;
}

TEST(BugReportServerLoopback, RefusalsAndBrokenAnswersFail) {
    struct Case {
        const char* name;
        std::string answer;
        std::string message;
    } cases[] = {
        {"server error", answer(503, "<html>busy</html>"), "Сервер сейчас не может принять отчёт — попробуйте позже"},
        {"refusal with a message", answer(422, R"({"error": "Пустой заголовок"})"), "Пустой заголовок"},
        // Another host, or the same one elsewhere, never gets the report.
        {"redirect", answer(307, "", "Location: https://elsewhere.example/api/bug-reports\r\n"),
         "Сервер не принял отчёт (код 307)"},
        // Only the beginning of an answer is kept: a cut message is none.
        {"oversize refusal",
         answer(503, R"({"error": ")" + std::string(BugReportServer::maxAnswerBytes * 4, 'x') + R"("})"),
         "Сервер сейчас не может принять отчёт — попробуйте позже"},
    };
    for (const auto& c : cases) {
        LoopbackServer server(c.answer);
        const auto delivery = deliver(server);
        ASSERT_FALSE(delivery) << c.name;
        EXPECT_EQ(delivery.error().message, c.message) << c.name;
    }
}

// The body of an acceptance is not the report's business, however long it is.
TEST(BugReportServerLoopback, AnOversizeAcceptanceIsStillSent) {
    LoopbackServer server(answer(200, std::string(BugReportServer::maxAnswerBytes * 4, 'x')));
    const auto delivery = deliver(server);
    ASSERT_TRUE(delivery) << delivery.error().message;
    EXPECT_EQ(*delivery, BugReportDelivery::sent());
}

TEST(BugReportServerLoopback, ASilentServerTimesOut) {
    LoopbackServer server("", true);
    const auto delivery = deliver(server, 0.5);
    ASSERT_FALSE(delivery);
    EXPECT_EQ(delivery.error().message, "Время ожидания ответа истекло");
}

}  // namespace
}  // namespace tekstush

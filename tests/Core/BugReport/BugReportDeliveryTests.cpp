#include "Core/BugReport/BugReportDelivery.h"
#include "Core/Foundation/Files.h"
#include "Core/Foundation/Log.h"
#include "Platform/Fake/FakeDefaults.h"
#include "Platform/Fake/FakeHttpClient.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

namespace tekstush {
namespace {

BugReport deliveredReport() {
    BugReportDraft draft;
    draft.title = u"Заголовок";
    draft.details = u"https://example.org/x";
    draft.settings = {{"historyLimit", u"500"}};
    return draft.report(*UUID::parse("1A2B3C4D-1111-4222-8333-444455556666"), Date::fromUnix(1741338307));
}

class TemporaryFolder {
public:
    TemporaryFolder() {
        char pattern[] = "/tmp/tekstush-bugreport-XXXXXX";
        path_ = ::mkdtemp(pattern);
    }
    ~TemporaryFolder() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

unsigned modeOf(const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

TEST(BugReportUploadError, Descriptions) {
    struct Case {
        int status;
        std::string body;
        std::string description;
    } cases[] = {
        {429, R"({"error": ""})", "Слишком много отчётов подряд — попробуйте позже"},
        {413, "", "Отчёт слишком большой — снимите вложение «Настройки»"},
        {400, R"({"error": "Нет заголовка"})", "Нет заголовка"},
        {503, "<html>busy</html>", "Сервер сейчас не может принять отчёт — попробуйте позже"},
        {500, R"({"error": 5})", "Сервер сейчас не может принять отчёт — попробуйте позже"},
        {404, "", "Сервер не принял отчёт (код 404)"},
        {302, "", "Сервер не принял отчёт (код 302)"},
        {0, "", "Сервер не принял отчёт (код 0)"},
    };
    for (const auto& c : cases) {
        const auto refusal = BugReportServer::check(c.status, c.body);
        ASSERT_TRUE(refusal) << c.status;
        EXPECT_EQ(refusal->description(), c.description) << c.status;
    }
    for (int accepted : {200, 201, 204, 299}) EXPECT_FALSE(BugReportServer::check(accepted, "<not json>"));
}

TEST(BugReportServer, PostsTheDocumentAndNothingElse) {
    auto http = std::make_shared<FakeHttpClient>();
    http->respond(201, "");
    auto capture = std::make_shared<CapturingLogSink>();
    setLogSink(capture);
    BugReportServer server("https://reports.example.org/api/bug-reports", http);
    ASSERT_EQ(server.send(deliveredReport()), BugReportDelivery::sent());
    const auto requests = http->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].url, "https://reports.example.org/api/bug-reports");
    EXPECT_EQ(requests[0].headers,
              (std::vector<std::pair<std::string, std::string>>{{"Content-Type", "application/json"}}));
    EXPECT_EQ(requests[0].timeout, 30);
    EXPECT_FALSE(requests[0].followsRedirects);
    EXPECT_EQ(requests[0].body, deliveredReport().encoded());
    EXPECT_TRUE(capture->contains("Bug report sent: 1A2B3C4D-1111-4222-8333-444455556666"));
    setLogSink(nullptr);
}

TEST(BugReportServer, FailuresCarryTheirMessages) {
    auto http = std::make_shared<FakeHttpClient>();
    BugReportServer server("https://reports.example.org/", http);
    http->respond(400, R"({"error": "Слишком короткий заголовок"})");
    EXPECT_EQ(server.send(deliveredReport()).error().message, "Слишком короткий заголовок");
    http->fail("Не удалось подключиться к серверу");
    EXPECT_EQ(server.send(deliveredReport()).error().message, "Не удалось подключиться к серверу");
    // Beyond its limit an answer is cut: an accepted report stays sent, and a refusal's cut message is
    // no message.
    http->respond(200, std::string(BugReportServer::maxAnswerBytes + 1, 'x'));
    EXPECT_EQ(server.send(deliveredReport()), BugReportDelivery::sent());
    const std::string padded = R"({"error": ")" + std::string(BugReportServer::maxAnswerBytes, 'x') + R"("})";
    http->respond(413, padded);
    EXPECT_EQ(server.send(deliveredReport()).error().message, "Отчёт слишком большой — снимите вложение «Настройки»");
}

TEST(BugReportServer, TheAddressIsAnHttpsPreference) {
    using enum AddressFault;
    struct Case {
        std::optional<DefaultsValue> stored;
        std::optional<std::string> url;
        std::string host;
        AddressFault fault = unset;  // when there is no url
    } cases[] = {
        {std::nullopt, std::nullopt, ""},
        {DefaultsValue(" "), std::nullopt, ""},
        {DefaultsValue("https://reports.example.org/api/bug-reports"), "https://reports.example.org/api/bug-reports",
         "reports.example.org"},
        {DefaultsValue("https://example.org:8443"), "https://example.org:8443", "example.org"},
        {DefaultsValue("https://[::1]:8443/r"), "https://[::1]:8443/r", "[::1]"},
        {DefaultsValue("http://reports.example.org/api/bug-reports"), std::nullopt, "reports.example.org", notHttps},
        {DefaultsValue("reports.example.org"), std::nullopt, "", notHttps},
        {DefaultsValue("https://"), std::nullopt, "", malformed},
        {DefaultsValue("https:///path"), std::nullopt, "", malformed},
        {DefaultsValue("https://user:secret@example.org/"), std::nullopt, "", malformed},
        {DefaultsValue("https://example.org/a b"), std::nullopt, "example.org", malformed},
        {DefaultsValue("https://example.org/\n"), std::nullopt, "example.org", malformed},
        {DefaultsValue("ftp://example.org/"), std::nullopt, "", notHttps},
        {DefaultsValue("https://example.org/" + std::string(2100, 'a')), std::nullopt, "example.org", malformed},
        {DefaultsValue(5), std::nullopt, ""},
    };
    for (const auto& c : cases) {
        FakeDefaults defaults;
        if (c.stored) defaults.seed(BugReportServer::urlKey, *c.stored);
        const auto* text = c.stored ? c.stored->as<std::string>() : nullptr;
        EXPECT_EQ(BugReportServer::configuredURL(defaults), c.url) << (text ? *text : "(none)");
        if (!c.url) EXPECT_EQ(BugReportServer::addressFault(defaults), c.fault) << (text ? *text : "(none)");
        if (text) {
            EXPECT_EQ(BugReportServer::host(*text), c.host) << *text;
        }
    }
}

TEST(BugReportFileStore, NamesTheFileByLocalTimeAndId) {
    EXPECT_EQ(BugReportFileStore::fileName(deliveredReport(), u"UTC"), "bug-report-2025-03-07-090507-1A2B3C4D.json");
    EXPECT_EQ(BugReportFileStore::fileName(deliveredReport(), u"Europe/Moscow"),
              "bug-report-2025-03-07-120507-1A2B3C4D.json");
}

TEST(BugReportFileStore, WritesAPrivateFileIntoAFolderItMakes) {
    TemporaryFolder temporary;
    const auto folder = temporary.path() / "Tekstush" / "Reports";
    BugReportFileStore store(folder, u"UTC");
    const auto delivery = store.send(deliveredReport());
    ASSERT_TRUE(delivery) << delivery.error().message;
    const auto file = folder / "bug-report-2025-03-07-090507-1A2B3C4D.json";
    EXPECT_EQ(*delivery, BugReportDelivery::saved(file));
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(folder), 0700u);
    // The same bytes the upload would carry.
    EXPECT_EQ(readFile(file, 1 << 20), deliveredReport().encoded());

    // The same name again replaces the file.
    auto again = deliveredReport();
    again.title = u"Другой";
    ASSERT_TRUE(store.send(again));
    EXPECT_EQ(readFile(file, 1 << 20), again.encoded());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
}

TEST(BugReportFileStore, AFolderItCannotMakeIsTheError) {
    TemporaryFolder temporary;
    writeFileAtomically(temporary.path() / "occupied", "x");
    BugReportFileStore store(temporary.path() / "occupied" / "Reports", u"UTC");
    const auto delivery = store.send(deliveredReport());
    ASSERT_FALSE(delivery);
    EXPECT_NE(delivery.error().message.find("Не удалось создать папку"), std::string::npos) << delivery.error().message;
}

}  // namespace
}  // namespace tekstush

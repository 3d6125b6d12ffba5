/*
 * Runs CurlHttpClient against servers on the loopback address that give one canned answer and keep
 * the request they received. A test builds the answer, sends through send or stream, then checks
 * both the result and, where it matters, the raw request. send collects the body up to the byte
 * limit in its last argument, while stream hands over the head and then the pieces through
 * callbacks that can end the transfer. The last test goes through HttpModule instead and reads the
 * log as well as the results.
 */
#include "Platform/Linux/CurlHttpClient.h"

#include "Core/Foundation/Log.h"
#include "Platform/Http/LoopbackServer.h"
#include "Platform/Http/TlsLoopbackServer.h"
#include "Platform/Linux/HttpModule.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

using namespace tekstush;
using tekstush::testing::answer;
using tekstush::testing::LoopbackServer;

TEST(CurlHttpClient, PostsTheBodyAndReturnsStatusAndAnswer) {
    LoopbackServer server(answer(200, "[]"));
    CurlHttpClient client;
    HttpRequest request{.method = "POST",
                        .url = server.url("/check"),
                        .headers = {{"Content-Type", "text/plain"}},
                        .body = "text=%D0%B0"};
    auto response = client.send(request, 100);
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "[]");
    // received() holds the raw request, so its start shows the request line and its end shows the
    // blank line followed by the body, with the percent escapes untouched.
    EXPECT_TRUE(server.received().starts_with("POST /check HTTP/1.1\r\n")) << server.received();
    EXPECT_NE(server.received().find("Content-Type: text/plain\r\n"), std::string::npos);
    EXPECT_TRUE(server.received().ends_with("\r\n\r\ntext=%D0%B0"));
}

TEST(CurlHttpClient, ErrorStatusesAreAnswersNotFailures) {
    LoopbackServer server(answer(503, "busy"));
    // The result is an error only when no acceptable answer came; a 503 is a value like any other,
    // and callers have to look at status themselves.
    auto response = CurlHttpClient().send({.url = server.url()}, 100);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 503);
}

TEST(CurlHttpClient, BoundsTheAnswer) {
    // One byte over is enough: 5000 bytes against a limit of 4999 fail as a whole instead of
    // coming back cut to 4999.
    LoopbackServer server(answer(200, std::string(5000, 'x')));
    auto response = CurlHttpClient().send({.url = server.url()}, 4999);
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().message, HttpErrors::tooLarge);
}

TEST(CurlHttpClient, TimesOut) {
    LoopbackServer server("", true);
    auto start = std::chrono::steady_clock::now();
    // The timeout is in seconds and may be a fraction. The 3 s bound below leaves a slow machine
    // some room and still shows that 0.5 was honoured.
    auto response = CurlHttpClient().send({.url = server.url(), .timeout = 0.5}, 100);
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().message, "Время ожидания ответа истекло");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST(CurlHttpClient, ARedirectIsTheAnswerWhenNotFollowed) {
    // Following this would give whatever comes of port 1, not a 302, so the status below tells the
    // two apart.
    LoopbackServer server(answer(302, "", "Location: http://127.0.0.1:1/elsewhere\r\n"));
    auto response = CurlHttpClient().send({.url = server.url(), .timeout = 5, .followsRedirects = false}, 100);
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->status, 302);
}

// A request made over https never goes on in the clear, whichever redirect the server answers with; an
// answer of its own comes through, so the refusal is the redirect's.
TEST(CurlHttpClient, AnHttpsRequestIsNeverRedirectedToHttp) {
    // 0 is no HTTP status: it marks the control case, a plain 200 over TLS. 307 and 308 matter
    // most among the rest, since they keep the method and the body, and following one would send
    // the text again.
    for (int status : {0, 301, 302, 307, 308}) {
        // The target really answers, so a redirect that was followed would succeed and leave its
        // request in received().
        LoopbackServer plain(answer(200, "in the clear"));
        const std::string body =
            status == 0 ? answer(200, "secure") : answer(status, "", "Location: " + plain.url("/") + "\r\n");
        tekstush::testing::TlsLoopbackServer server(body);
        // The client is given the test server's certificate, so the control case can complete the
        // handshake and a redirect case fails at the redirect, not before it.
        CurlHttpClient client(server.certificateFile());
        HttpRequest request{.method = "POST", .url = server.url("/check"), .body = "text=secret", .timeout = 5};
        auto response = client.send(request, 100);
        if (status == 0) {
            ASSERT_TRUE(response) << response.error().message;
            EXPECT_EQ(response->body, "secure");
            continue;
        }
        ASSERT_FALSE(response) << status;
        EXPECT_EQ(response.error().message, HttpErrors::refusedRedirect) << status;
        // The error alone would not prove that nothing had gone out; the empty record does.
        EXPECT_EQ(plain.received(), "") << status;
    }
}

TEST(CurlHttpClient, AsksForTheRestWhenResuming) {
    LoopbackServer server(answer(206, "rest", "Content-Range: bytes 1000-1003/1004\r\n"));
    auto response = CurlHttpClient().send({.url = server.url(), .resumeFrom = 1000}, 100);
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->status, 206);
    // The range is open-ended: resuming from 1000 asks for byte 1000 and all after it. The
    // answer's 1000-1003/1004 are the four bytes of "rest".
    EXPECT_NE(server.received().find("Range: bytes=1000-\r\n"), std::string::npos) << server.received();
}

// A download decides what to do with an answer before its body: keep a part, restart on a whole, refuse.
TEST(CurlHttpClient, TellsTheHeadBeforeTheBody) {
    const struct {
        const char* name;
        std::string answer;
        std::uint64_t resumeFrom;
        // Holds status, length and range start in that order. The length is that of this answer,
        // so the part gives 4 and not the full 1004; a range start of -1 means the answer named no
        // range.
        HttpResponseHead head;
    } cases[] = {
        {"whole", answer(200, "abcd"), 0, {200, 4, -1}},
        {"part", answer(206, "rest", "Content-Range: bytes 1000-1003/1004\r\n"), 1000, {206, 4, 1000}},
        // The server ignored the range: libcurl must not refuse this itself.
        {"whole for a range", answer(200, "abcd"), 1000, {200, 4, -1}},
        {"refusal without a body", answer(404, ""), 0, {404, 0, -1}},
    };
    for (const auto& c : cases) {
        LoopbackServer server(c.answer);
        std::optional<HttpResponseHead> told;
        std::string body;
        HttpRequest request{.url = server.url(), .resumeFrom = c.resumeFrom};
        request.head = [&](const HttpResponseHead& head) {
            // A piece delivered before the head would already be in body here, which is how the
            // order is checked.
            EXPECT_TRUE(body.empty()) << c.name;
            told = head;
            return true;
        };
        const auto status = CurlHttpClient().stream(request, [&](std::string_view piece) {
            body.append(piece);
            return true;
        });
        ASSERT_TRUE(status) << c.name << ": " << status.error().message;
        ASSERT_TRUE(told) << c.name;
        EXPECT_EQ(told->status, c.head.status) << c.name;
        EXPECT_EQ(told->length, c.head.length) << c.name;
        EXPECT_EQ(told->rangeStart, c.head.rangeStart) << c.name;
        // With a content coding, lengths and range offsets would count encoded bytes, and a
        // resumed part would not fit what was kept.
        EXPECT_EQ(server.received().find("Accept-Encoding"), std::string::npos) << c.name;
    }

    LoopbackServer refused(answer(404, "<html>not here</html>"));
    HttpRequest request{.url = refused.url()};
    // Returning false from the head callback ends the transfer as cancelled before any of the body
    // is passed on, though this answer has one.
    request.head = [](const HttpResponseHead&) { return false; };
    bool received = false;
    // The assignment also returns true, so the refusal can come only from the head callback.
    const auto status = CurlHttpClient().stream(request, [&](std::string_view) { return received = true; });
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message, HttpErrors::cancelled);
    EXPECT_FALSE(received);
}

TEST(CurlHttpClient, AStalledTransferEndsWhenStoppedOrIdleTooLong) {
    {
        LoopbackServer server("", true);
        std::atomic<bool> stop{false};
        // A timeout of 0 sets no total bound, which leaves stopped as the one thing here to end
        // the transfer.
        HttpRequest request{.url = server.url(), .timeout = 0};
        // Has to be asked even while no data arrives, since no piece ever comes to trigger it. The
        // flag is atomic because another thread sets it.
        request.stopped = [&] { return stop.load(); };
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            stop = true;
        });
        const auto start = std::chrono::steady_clock::now();
        const auto status = CurlHttpClient().stream(request, [](std::string_view) { return true; });
        // Joined before the assertions: a failed ASSERT returns at once, and destroying a thread
        // that is still joinable terminates the program.
        stopper.join();
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error().message, HttpErrors::cancelled);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
    {
        LoopbackServer server("", true);
        // Still no total bound, but one second of silence ends the transfer, reported as timedOut
        // and not as cancelled.
        const auto status = CurlHttpClient().stream({.url = server.url(), .timeout = 0, .idleTimeout = 1},
                                                    [](std::string_view) { return true; });
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error().message, HttpErrors::timedOut);
    }
}

TEST(CurlHttpClient, SpeaksOnlyHttp) {
    CurlHttpClient client;
    for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/", "gopher://127.0.0.1/"}) {
        auto response = client.send({.url = url}, 100);
        ASSERT_FALSE(response) << url;
        EXPECT_EQ(response.error().message, "Неверный адрес") << url;
    }
    // The line break in the value would end this header and add a Host line of its own. The
    // expected message is about the header, so the request is refused for that and not for a
    // failed connection.
    HttpRequest injected{.url = "http://127.0.0.1:1/", .headers = {{"X", "a\r\nHost: elsewhere"}}};
    EXPECT_EQ(client.send(injected, 100).error().message, "Неверный заголовок запроса");
}

// The program's client opens the module at its first transfer; a module that is missing, relative, not a
// shared object or of another kind fails every transfer with the reason and logs it once.
TEST(HttpModule, TransfersThroughTheBuiltModuleAndFailsHonestlyWithoutIt) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(::testing::TempDir()) / "http-module";
    fs::create_directories(folder);
    // The file exists, so this case gets past the check for a missing module and fails at loading.
    std::ofstream(folder / "text.so") << "not a shared object";
    struct Case {
        fs::path file;
        std::string entryName;
        std::string error;  // none: the transfer goes through
        std::string logged;
    } cases[] = {
        {TEKSTUSH_HTTP_MODULE, HttpModuleEntry::entryName, "", "Loaded module"},
        {folder / "missing.so", HttpModuleEntry::entryName, "Не найден модуль программы missing.so", "is missing"},
        {"libtekstush-http.so", HttpModuleEntry::entryName, "Не найден модуль программы libtekstush-http.so",
         "not absolute"},
        {folder / "text.so", HttpModuleEntry::entryName, "Не удалось загрузить модуль программы text.so",
         "could not be loaded"},
        {TEKSTUSH_HTTP_MODULE, "tekstush_recognition_module",
         "Модуль программы libtekstush-http.so от другой её сборки", "not from this build"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string() + " " + c.entryName);
        auto log = std::make_shared<CapturingLogSink>();
        setLogSink(log);
        // A new module and client for each case, so no outcome of an earlier load carries over.
        auto client = HttpModule::client(std::make_shared<ProgramModule>(c.file, c.entryName, sizeof(HttpModuleEntry)));
        // Two transfers on one client: both must give the same result, while the count below
        // allows a single log entry for the pair.
        for (int transfer = 0; transfer < 2; ++transfer) {
            LoopbackServer server(answer(200, "[]"));
            auto response = client->send({.url = server.url()}, 100);
            if (c.error.empty()) {
                ASSERT_TRUE(response) << response.error().message;
                EXPECT_EQ(response->body, "[]");
            } else {
                ASSERT_FALSE(response);
                EXPECT_EQ(response.error().message, c.error);
            }
        }
        const auto entries = log->entries();
        // Exactly one entry for success too: the second transfer uses the module already loaded.
        EXPECT_EQ(std::ranges::count_if(entries,
                                        [&](const auto& e) { return e.message.find(c.logged) != std::string::npos; }),
                  1);
        setLogSink(nullptr);
    }
}

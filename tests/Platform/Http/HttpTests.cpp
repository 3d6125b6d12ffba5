#include "Platform/Linux/CurlHttpClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

using namespace tekstush;

namespace {

// One connection on the loopback interface: reads a request, then writes the canned answer (or nothing).
class LoopbackServer {
public:
    explicit LoopbackServer(std::string answer, bool silent = false) : answer_(std::move(answer)), silent_(silent) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 1);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackServer() {
        done_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    std::string url(const std::string& path = "/") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    // Available once the client's call has returned.
    const std::string& received() const { return received_; }

private:
    void serve() {
        int connection = ::accept(listener_, nullptr, nullptr);
        if (connection < 0) return;
        char buffer[4096];
        while (true) {
            auto headerEnd = received_.find("\r\n\r\n");
            if (headerEnd != std::string::npos) {
                std::size_t length = 0;
                if (auto at = received_.find("Content-Length: "); at != std::string::npos)
                    length = std::stoul(received_.substr(at + 16));
                if (received_.size() >= headerEnd + 4 + length) break;
            }
            ssize_t n = ::read(connection, buffer, sizeof buffer);
            if (n <= 0) break;
            received_.append(buffer, static_cast<std::size_t>(n));
        }
        if (!silent_) {
            for (std::size_t at = 0; at < answer_.size();) {
                ssize_t n = ::write(connection, answer_.data() + at, answer_.size() - at);
                if (n <= 0) break;
                at += static_cast<std::size_t>(n);
            }
        } else {
            while (!done_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::close(connection);
    }

    std::string answer_;
    bool silent_;
    int listener_ = -1;
    int port_ = 0;
    std::string received_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

std::string answer(int status, const std::string& body, const std::string& headers = "") {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + headers + "\r\n" + body;
}

}  // namespace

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
    EXPECT_TRUE(server.received().starts_with("POST /check HTTP/1.1\r\n")) << server.received();
    EXPECT_NE(server.received().find("Content-Type: text/plain\r\n"), std::string::npos);
    EXPECT_TRUE(server.received().ends_with("\r\n\r\ntext=%D0%B0"));
}

TEST(CurlHttpClient, ErrorStatusesAreAnswersNotFailures) {
    LoopbackServer server(answer(503, "busy"));
    auto response = CurlHttpClient().send({.url = server.url()}, 100);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 503);
}

TEST(CurlHttpClient, BoundsTheAnswer) {
    LoopbackServer server(answer(200, std::string(5000, 'x')));
    auto response = CurlHttpClient().send({.url = server.url()}, 4999);
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().message, HttpErrors::tooLarge);
}

TEST(CurlHttpClient, TimesOut) {
    LoopbackServer server("", true);
    auto start = std::chrono::steady_clock::now();
    auto response = CurlHttpClient().send({.url = server.url(), .timeout = 0.5}, 100);
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().message, "Время ожидания ответа истекло");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST(CurlHttpClient, AsksForTheRestWhenResuming) {
    LoopbackServer server(answer(206, "rest", "Content-Range: bytes 1000-1003/1004\r\n"));
    auto response = CurlHttpClient().send({.url = server.url(), .resumeFrom = 1000}, 100);
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->status, 206);
    EXPECT_NE(server.received().find("Range: bytes=1000-\r\n"), std::string::npos) << server.received();
}

TEST(CurlHttpClient, SpeaksOnlyHttp) {
    CurlHttpClient client;
    for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/", "gopher://127.0.0.1/"}) {
        auto response = client.send({.url = url}, 100);
        ASSERT_FALSE(response) << url;
        EXPECT_EQ(response.error().message, "Неверный адрес") << url;
    }
    HttpRequest injected{.url = "http://127.0.0.1:1/", .headers = {{"X", "a\r\nHost: elsewhere"}}};
    EXPECT_EQ(client.send(injected, 100).error().message, "Неверный заголовок запроса");
}

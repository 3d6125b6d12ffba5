#pragma once
// A plain HTTP server on 127.0.0.1 with an ephemeral port, for tests of the HTTP client and of those who
// post through it: one connection, one canned answer.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace tekstush::testing {

// A listening socket on 127.0.0.1 at an ephemeral port, which `port` receives.
inline int listenOnLoopback(int& port, int backlog = 1) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, backlog);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return listener;
}

// One connection on the loopback interface: reads a request, then writes the canned answer (or nothing).
class LoopbackServer {
public:
    explicit LoopbackServer(std::string answer, bool silent = false) : answer_(std::move(answer)), silent_(silent) {
        listener_ = listenOnLoopback(port_);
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
                // A client that stops reading closes the connection: no SIGPIPE for the test then.
                ssize_t n = ::send(connection, answer_.data() + at, answer_.size() - at, MSG_NOSIGNAL);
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

inline std::string answer(int status, const std::string& body, const std::string& headers = "") {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + headers + "\r\n" + body;
}

}  // namespace tekstush::testing

#pragma once
// An https server on 127.0.0.1 with an ephemeral port and a certificate of its own, which a client trusts
// through `certificateFile()`: one connection, one canned answer.

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include "Platform/Http/LoopbackServer.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace tekstush::testing {

class TlsLoopbackServer {
public:
    // Self-signed for the address 127.0.0.1, valid until 2126.
    static constexpr const char* certificate = R"(-----BEGIN CERTIFICATE-----
MIIBkDCCATagAwIBAgIUHoRBZsac6b92HxXxswVgD6MENJQwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxNzA1MTk1M1oYDzIxMjYxMTIz
MDUxOTUzWjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAAT868kHlm8WIPIXw0EMRuORaa4STC4bsYNiUw6DmLDgu3t0VsKa81p7
u2+4v/6x6ywR43z8a5qK0bF7Gr44g2Eto2QwYjAdBgNVHQ4EFgQUcKuum+HfxWS/
xzU/Y4XTcNLHd64wHwYDVR0jBBgwFoAUcKuum+HfxWS/xzU/Y4XTcNLHd64wDwYD
VR0RBAgwBocEfwAAATAPBgNVHRMBAf8EBTADAQH/MAoGCCqGSM49BAMCA0gAMEUC
IQCgkbzZcnM3SabdwIMYwBEx4duiCAS6T+d+JoNZJc6ECwIgSCHvFWyvPVC8BuEd
LDiUoq3HauMylkWotC1yFfI4+L0=
-----END CERTIFICATE-----
)";
    static constexpr const char* key = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgm6rSJN06ECCv6Hsw
OwZyEAoejkTkPXLMv0BfC3zHZYmhRANCAAT868kHlm8WIPIXw0EMRuORaa4STC4b
sYNiUw6DmLDgu3t0VsKa81p7u2+4v/6x6ywR43z8a5qK0bF7Gr44g2Et
-----END PRIVATE KEY-----
)";

    explicit TlsLoopbackServer(std::string answer) : answer_(std::move(answer)) {
        certificateFile_ = std::filesystem::temp_directory_path() /
                           ("tekstush-tls-" + std::to_string(::getpid()) + "-" + std::to_string(++counter()) + ".pem");
        std::ofstream(certificateFile_) << certificate;
        context_ = SSL_CTX_new(TLS_server_method());
        BIO* certificateBio = BIO_new_mem_buf(certificate, -1);
        X509* x509 = PEM_read_bio_X509(certificateBio, nullptr, nullptr, nullptr);
        BIO* keyBio = BIO_new_mem_buf(key, -1);
        EVP_PKEY* privateKey = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
        SSL_CTX_use_certificate(context_, x509);
        SSL_CTX_use_PrivateKey(context_, privateKey);
        X509_free(x509);
        EVP_PKEY_free(privateKey);
        BIO_free(certificateBio);
        BIO_free(keyBio);

        listener_ = listenOnLoopback(port_);
        thread_ = std::thread([this] { serve(); });
    }
    ~TlsLoopbackServer() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
        SSL_CTX_free(context_);
        std::error_code ignored;
        std::filesystem::remove(certificateFile_, ignored);
    }
    std::string url(const std::string& path = "/") const { return "https://127.0.0.1:" + std::to_string(port_) + path; }
    const std::string& certificateFile() const { return certificateFile_.native(); }

private:
    static int& counter() {
        static int value = 0;
        return value;
    }
    void serve() {
        const int connection = ::accept(listener_, nullptr, nullptr);
        if (connection < 0) return;
        SSL* ssl = SSL_new(context_);
        SSL_set_fd(ssl, connection);
        if (SSL_accept(ssl) == 1) {
            std::string received;
            char buffer[4096];
            while (received.find("\r\n\r\n") == std::string::npos) {
                const int n = SSL_read(ssl, buffer, sizeof buffer);
                if (n <= 0) break;
                received.append(buffer, static_cast<std::size_t>(n));
            }
            SSL_write(ssl, answer_.data(), static_cast<int>(answer_.size()));
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        ::close(connection);
    }

    std::string answer_;
    std::filesystem::path certificateFile_;
    SSL_CTX* context_ = nullptr;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace tekstush::testing

// A client that writes HTTP by hand over TCP or TLS, for the connection tests: requests cut into pieces
// and sent slowly, several requests in one write, bodies larger than the server takes, connections that
// never start TLS. Every wait has a cap, so a test fails instead of hanging.
#pragma once

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace wire {

struct Reply {
    int status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    std::string header(const std::string &name) const {
        const auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

class Conn {
public:
    // A TCP connection to 127.0.0.1:port, from another loopback address when `from` is given.
    explicit Conn(int port, const char *from = nullptr) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd_ < 0) return;
        const int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // A safety net under the polls below: no single read or write blocks for long.
        timeval tv{30, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        if (from) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            ::inet_pton(AF_INET, from, &local.sin_addr);
            if (::bind(fd_, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
                close();
                return;
            }
        }
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        if (::connect(fd_, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) close();
    }
    ~Conn() { close(); }
    Conn(const Conn &) = delete;
    Conn &operator=(const Conn &) = delete;

    bool connected() const { return fd_ >= 0; }

    // The TLS handshake, trusting only the server's authority; false when it fails (the server closed, say).
    bool startTls(const std::string &caPath) {
        if (fd_ < 0) return false;
        ctx_ = SSL_CTX_new(TLS_client_method());
        if (!ctx_ || SSL_CTX_load_verify_locations(ctx_, caPath.c_str(), nullptr) != 1) return false;
        SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
        // A read returns after a record that carries no data (a session ticket), so readable() sees only answers.
        SSL_CTX_clear_mode(ctx_, SSL_MODE_AUTO_RETRY);
        ssl_ = SSL_new(ctx_);
        SSL_set_fd(ssl_, fd_);
        SSL_set1_host(ssl_, "127.0.0.1");
        if (SSL_connect(ssl_) != 1) {
            ERR_clear_error();
            return false;
        }
        return true;
    }

    // Writes every byte; false once the peer has gone.
    bool send(std::string_view bytes) {
        while (!bytes.empty() && fd_ >= 0) {
            const int n = ssl_ ? SSL_write(ssl_, bytes.data(), static_cast<int>(std::min<size_t>(bytes.size(), 1 << 20)))
                               : static_cast<int>(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL));
            if (n <= 0) {
                ERR_clear_error();
                return false;
            }
            bytes.remove_prefix(static_cast<size_t>(n));
        }
        return fd_ >= 0;
    }

    // True when answer bytes or the peer's close arrive within waitMs (TLS records without data do not count).
    bool readable(int waitMs) {
        if (!in_.empty()) return true;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        return readSome(until) != -1;
    }

    // The next whole answer (a HEAD answer has no body); interim 1xx answers are skipped unless asked for.
    std::optional<Reply> readReply(bool head = false, int capMs = 30000, bool interim = false) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(capMs);
        for (;;) {
            if (auto r = takeReply(head)) {
                if (r->status >= 200 || interim) return r;
                continue;
            }
            if (readSome(until) <= 0) return std::nullopt;
        }
    }

    // Waits up to capMs for the peer to close (end of stream or reset), dropping what it sends meanwhile.
    bool closedByPeer(int capMs) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(capMs);
        for (;;) {
            in_.clear();
            const int n = readSome(until);
            if (n == 0 || n == -2) return true;
            if (n == -1) return false;
        }
    }

    void close() {
        if (ssl_) SSL_free(ssl_);
        if (ctx_) SSL_CTX_free(ctx_);
        ssl_ = nullptr;
        ctx_ = nullptr;
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    static int remaining(std::chrono::steady_clock::time_point until) {
        return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
    }

    // Appends what arrives by `until`: >0 bytes read, 0 the peer closed, -1 nothing came, -2 an error (a reset).
    int readSome(std::chrono::steady_clock::time_point until) {
        if (fd_ < 0) return -2;
        for (;;) {
            if (!(ssl_ && SSL_pending(ssl_) > 0)) {
                pollfd p{fd_, POLLIN, 0};
                const int ready = ::poll(&p, 1, std::max(0, remaining(until)));
                if (ready == 0) return -1;
                if (ready < 0) return -2;
            }
            char buf[16384];
            if (!ssl_) {
                const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
                if (n > 0) in_.append(buf, static_cast<size_t>(n));
                return n > 0 ? static_cast<int>(n) : n == 0 ? 0 : -2;
            }
            const int n = SSL_read(ssl_, buf, sizeof buf);
            if (n > 0) {
                in_.append(buf, static_cast<size_t>(n));
                return n;
            }
            const int err = SSL_get_error(ssl_, n);
            const int sysErr = errno;
            ERR_clear_error();
            if (err == SSL_ERROR_WANT_READ) continue;  // a record without data, or one not yet whole
            if (err == SSL_ERROR_ZERO_RETURN) return 0;
            if (err == SSL_ERROR_SYSCALL && sysErr == ECONNRESET) return -2;
            return err == SSL_ERROR_SYSCALL || err == SSL_ERROR_SSL ? 0 : -2;
        }
    }

    // Parses one answer off the front of what was read, if it is all there.
    std::optional<Reply> takeReply(bool head) {
        const size_t end = in_.find("\r\n\r\n");
        if (end == std::string::npos) return std::nullopt;
        Reply r;
        const std::string_view text(in_.data(), end);
        size_t lineEnd = text.find("\r\n");
        const std::string_view statusLine = text.substr(0, lineEnd);
        const size_t sp = statusLine.find(' ');
        if (sp == std::string_view::npos) return std::nullopt;
        r.status = std::atoi(std::string(statusLine.substr(sp + 1, 3)).c_str());
        while (lineEnd != std::string_view::npos) {
            const size_t start = lineEnd + 2;
            lineEnd = text.find("\r\n", start);
            const std::string_view line = text.substr(start, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - start);
            const size_t colon = line.find(':');
            if (colon == std::string_view::npos) continue;
            std::string name(line.substr(0, colon));
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
            r.headers[name] = std::string(value);
        }
        const size_t length = (head || r.status < 200) ? 0 : static_cast<size_t>(std::atoll(r.header("content-length").c_str()));
        if (in_.size() < end + 4 + length) return std::nullopt;
        r.body = in_.substr(end + 4, length);
        in_.erase(0, end + 4 + length);
        return r;
    }

    int fd_ = -1;
    SSL_CTX *ctx_ = nullptr;
    SSL *ssl_ = nullptr;
    std::string in_;  // read and not yet taken
};

}  // namespace wire

// Boost.Beast over Boost.Asio: each connection is a chain of asynchronous steps on one event-loop thread
// (handshake, head, body, handler on a worker, answer, next head), each step under the deadline of its
// beast::tcp_stream, so a slow or silent client holds nothing but its socket until its deadline closes it.
#include "http_server.h"

#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <openssl/ssl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <vector>

namespace mingtu {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

bool isParseError(const beast::error_code &ec) {
    return &ec.category() == &http::make_error_code(http::error::bad_target).category() && ec != http::error::end_of_stream &&
           ec != http::error::partial_message && ec != http::error::need_more && ec != http::error::need_buffer;
}

// Range requests apply to a whole successful answer of a GET (or HEAD).
void applyRange(const api::Request &req, api::Response &res, const HttpRefusal &refuse) {
    res.set_header("Accept-Ranges", "bytes");
    // An If-Range validator cannot be checked (answers carry none): the whole body is the safe answer.
    if (!req.has_header("Range") || req.has_header("If-Range")) return;
    const uint64_t size = res.body.size();
    const api::RangeAsked asked = api::rangeOf(req.get_header_value("Range"), size);
    if (asked.kind == api::RangeAsked::Whole) return;
    if (asked.kind == api::RangeAsked::Unsatisfiable) {
        api::Response refusal;
        refuse(refusal, 416);
        refusal.set_header("Content-Range", "bytes */" + std::to_string(size));
        res = std::move(refusal);
        return;
    }
    const auto [first, last] = asked.range;
    res.status = 206;
    res.set_header("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size));
    res.body = res.body.substr(first, last - first + 1);
}

}  // namespace

struct HttpServer::Impl {
    Impl(HttpServerOptions o, HttpHandler h, HttpRefusal r) : opt(std::move(o)), handle(std::move(h)), refuse(std::move(r)) {}

    // Counts open connections per client address; false when the address is at its cap.
    bool admit(const std::string &address) {
        std::lock_guard lock(addressMutex);
        int &n = perAddress[address];
        if (opt.maxConnectionsPerAddress > 0 && n >= opt.maxConnectionsPerAddress) return false;
        ++n;
        return true;
    }
    void release(const std::string &address) {
        std::lock_guard lock(addressMutex);
        const auto it = perAddress.find(address);
        if (it != perAddress.end() && --it->second <= 0) perAddress.erase(it);
    }

    void accept();

    const HttpServerOptions opt;
    const HttpHandler handle;
    const HttpRefusal refuse;
    ssl::context tls{ssl::context::tls_server};

    // Declared before the loops: connections still queued in a loop release their address when it is destroyed.
    std::mutex addressMutex;
    std::unordered_map<std::string, int> perAddress;

    std::vector<std::unique_ptr<net::io_context>> loops;
    std::vector<net::executor_work_guard<net::io_context::executor_type>> keepRunning;
    std::optional<tcp::acceptor> acceptor;
    std::optional<net::steady_timer> acceptPause;
    size_t nextLoop = 0;
    // Declared after the loops, so it is joined and gone before them: its queued tasks hold connections.
    std::optional<net::thread_pool> workers;
};

namespace {

class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(HttpServer::Impl &server, tcp::socket socket, std::string address)
        : srv_(server), stream_(std::move(socket), server.tls), address_(std::move(address)) {}
    ~Connection() { srv_.release(address_); }

    void start() {
        // The handshake and the first head share one deadline from the connection's start.
        lowest().expires_after(srv_.opt.headDeadline);
        stream_.async_handshake(ssl::stream_base::server, [self = shared_from_this()](const beast::error_code &ec) {
            if (!ec) self->readHead();
        });
    }

private:
    beast::tcp_stream &lowest() { return beast::get_lowest_layer(stream_); }

    // A kept-alive connection between requests: silence up to the idle timeout, then the head's own deadline
    // from its first byte. Bytes already buffered (a pipelined request) start the next head at once.
    void awaitNext() {
        if (buffer_.size() > 0) {
            lowest().expires_after(srv_.opt.headDeadline);
            readHead();
            return;
        }
        lowest().expires_after(srv_.opt.idleTimeout);
        stream_.async_read_some(buffer_.prepare(4096), [self = shared_from_this()](const beast::error_code &ec, size_t n) {
            if (ec) return;  // closed, or idle too long
            self->buffer_.commit(n);
            self->lowest().expires_after(self->srv_.opt.headDeadline);
            self->readHead();
        });
    }

    void readHead() {
        parser_.emplace();
        parser_->header_limit(static_cast<uint32_t>(srv_.opt.headLimit));
        parser_->body_limit(srv_.opt.bodyLimit);  // also refuses a declared length above it, before any of the body is read
        http::async_read_header(stream_, buffer_, *parser_, [self = shared_from_this()](const beast::error_code &ec, size_t) {
            self->onHead(ec);
        });
    }

    void onHead(const beast::error_code &ec) {
        if (ec) return refuseRead(ec);
        const auto &head = parser_->get();
        if (head.target().size() > srv_.opt.targetLimit) return refuseAndClose(414);
        if (!parser_->is_done() && beast::iequals(head[http::field::expect], "100-continue")) {
            static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            lowest().expires_after(srv_.opt.writeDeadline);
            net::async_write(stream_, net::buffer(kContinue), [self = shared_from_this()](const beast::error_code &ec, size_t) {
                if (!ec) self->readBody();
            });
            return;
        }
        readBody();
    }

    void readBody() {
        if (parser_->is_done()) return runHandler();
        lowest().expires_after(srv_.opt.bodyDeadline);
        http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](const beast::error_code &ec, size_t) {
            if (ec) return self->refuseRead(ec);
            self->runHandler();
        });
    }

    // Errors of reading a request: a limit or a malformed request gets its answer; a closed, timed-out or
    // broken connection is dropped.
    void refuseRead(const beast::error_code &ec) {
        if (ec == http::error::body_limit) return refuseAndClose(413);
        if (ec == http::error::header_limit) {
            // The request line alone passed the limit (it never completed): the address is too long.
            return refuseAndClose(parser_->get().target().empty() ? 414 : 431);
        }
        if (isParseError(ec)) return refuseAndClose(400);
    }

    void runHandler() {
        lowest().expires_never();  // nothing is read or written while a worker runs the handler
        http::request<http::string_body> msg = parser_->release();
        parser_.reset();
        req_ = api::Request();
        req_.method = std::string(msg.method_string());
        req_.target = std::string(msg.target());
        for (const auto &field : msg) req_.headers.emplace(std::string(field.name_string()), std::string(field.value()));
        req_.body = std::move(msg.body());
        api::splitTarget(req_.target, req_);
        keepAlive_ = msg.keep_alive();
        net::post(*srv_.workers, [self = shared_from_this()] {
            api::Response res;
            try {
                self->srv_.handle(self->req_, res);
            } catch (...) {
                res = api::Response();
                self->srv_.refuse(res, 500);
            }
            net::post(self->stream_.get_executor(), [self, res = std::move(res)]() mutable { self->answer(std::move(res)); });
        });
    }

    void answer(api::Response res) {
        const bool head = req_.method == "HEAD";
        if (res.status >= 400 && res.body.empty()) srv_.refuse(res, res.status);
        if ((req_.method == "GET" || head) && res.status == 200) applyRange(req_, res, srv_.refuse);
        write(std::move(res), !keepAlive_, head, false);
    }

    // An answer the connection makes itself after a request it will not read on: it closes afterwards.
    void refuseAndClose(int status) {
        api::Response res;
        srv_.refuse(res, status);
        write(std::move(res), true, false, true);
    }

    void write(api::Response res, bool close, bool headOnly, bool unreadInput) {
        out_ = "HTTP/1.1 " + std::to_string(res.status) + " " + api::reasonOf(res.status) + "\r\n";
        for (const auto &[key, value] : res.headers) {
            if (beast::iequals(key, "Content-Length") || beast::iequals(key, "Connection") || beast::iequals(key, "Transfer-Encoding") ||
                beast::iequals(key, "Keep-Alive"))
                continue;
            out_ += key + ": " + value + "\r\n";
        }
        out_ += "Content-Length: " + std::to_string(res.body.size()) + "\r\n";
        out_ += close ? std::string("Connection: close\r\n")
                      : "Keep-Alive: timeout=" + std::to_string(std::max<int64_t>(1, srv_.opt.idleTimeout.count() / 1000)) + "\r\n";
        out_ += "\r\n";
        body_ = headOnly ? std::string() : std::move(res.body);
        lowest().expires_after(srv_.opt.writeDeadline);
        // A vector, not a std::array: Asio's two-buffer std::array path hands Beast's flat_stream an empty first buffer
        // once the head is written, which it answers with a zero-byte write, and the body would never be sent.
        const std::vector<net::const_buffer> buffers{net::buffer(out_), net::buffer(body_)};
        net::async_write(stream_, buffers, [self = shared_from_this(), close, unreadInput](const beast::error_code &ec, size_t) {
            if (ec) return;
            // Between requests a connection keeps no body and no buffer of the last one.
            self->body_ = std::string();
            self->req_ = api::Request();
            if (self->buffer_.size() == 0) self->buffer_.shrink_to_fit();
            if (unreadInput) return self->linger();
            if (close) return self->shutdown();
            self->awaitNext();
        });
    }

    // After a Connection: close answer: the TLS close, under a short deadline.
    void shutdown() {
        lowest().expires_after(std::min(srv_.opt.lingerTime, srv_.opt.writeDeadline));
        stream_.async_shutdown([self = shared_from_this()](const beast::error_code &) {});
    }

    // After a refusal with input left unread (a body over the limit, say): the sending side is closed and
    // what still arrives is read and dropped for a while, so the client's data does not make the kernel
    // reset the connection before the client has read the refusal.
    void linger() {
        beast::error_code ignored;
        lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
        lowest().expires_after(srv_.opt.lingerTime);
        drain();
    }
    void drain() {
        lowest().async_read_some(net::buffer(scratch_), [self = shared_from_this()](const beast::error_code &ec, size_t) {
            if (!ec) self->drain();
        });
    }

    HttpServer::Impl &srv_;
    beast::ssl_stream<beast::tcp_stream> stream_;
    const std::string address_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    api::Request req_;
    bool keepAlive_ = true;
    std::string out_, body_;
    std::array<char, 16384> scratch_{};
};

}  // namespace

void HttpServer::Impl::accept() {
    net::io_context &loop = *loops[nextLoop++ % loops.size()];
    acceptor->async_accept(loop, [this, &loop](const beast::error_code &ec, tcp::socket socket) {
        if (ec == net::error::operation_aborted || !acceptor->is_open()) return;
        if (ec) {
            // Out of file descriptors, say: pause instead of spinning, then accept again.
            acceptPause->expires_after(std::chrono::milliseconds(50));
            acceptPause->async_wait([this](const beast::error_code &e) {
                if (!e) accept();
            });
            return;
        }
        beast::error_code peerError;
        const tcp::endpoint peer = socket.remote_endpoint(peerError);
        const std::string address = peerError ? std::string() : peer.address().to_string();
        if (peerError || !admit(address)) {
            socket.close(peerError);  // over the cap: closed before any TLS work is spent on it
        } else {
            socket.set_option(tcp::no_delay(true), peerError);
            auto c = std::make_shared<Connection>(*this, std::move(socket), address);
            net::post(loop, [c] { c->start(); });
        }
        accept();
    });
}

HttpServer::HttpServer(HttpServerOptions options, HttpHandler handle, HttpRefusal refuse)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(handle), std::move(refuse))) {
    Impl &d = *impl_;
    d.tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 | ssl::context::no_tlsv1 |
                      ssl::context::no_tlsv1_1 | ssl::context::no_compression);
    d.tls.use_certificate_chain_file(d.opt.certificateFile);
    d.tls.use_private_key_file(d.opt.keyFile, ssl::context::pem);
    // An idle connection keeps no read and write buffers of its own.
    SSL_CTX_set_mode(d.tls.native_handle(), SSL_MODE_RELEASE_BUFFERS);

    int io = d.opt.ioThreads;
    if (io <= 0) io = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 4);
    for (int i = 0; i < io; ++i) {
        d.loops.push_back(std::make_unique<net::io_context>(1));
        d.keepRunning.push_back(net::make_work_guard(*d.loops.back()));
    }
    d.acceptPause.emplace(*d.loops.front());
    d.workers.emplace(static_cast<size_t>(std::max(1, d.opt.workers)));
}

HttpServer::~HttpServer() {
    stop();
    if (impl_->workers) {
        impl_->workers->stop();
        impl_->workers->join();
        impl_->workers.reset();
    }
}

int HttpServer::listen(const std::string &address, int port) {
    Impl &d = *impl_;
    const tcp::endpoint at(net::ip::make_address(address), static_cast<unsigned short>(port));
    d.acceptor.emplace(*d.loops.front());
    d.acceptor->open(at.protocol());
    d.acceptor->set_option(net::socket_base::reuse_address(true));
    d.acceptor->bind(at);
    d.acceptor->listen(net::socket_base::max_listen_connections);
    return d.acceptor->local_endpoint().port();
}

void HttpServer::run() {
    Impl &d = *impl_;
    if (!d.acceptor) throw std::logic_error("run() before listen()");
    net::post(*d.loops.front(), [&d] { d.accept(); });
    std::vector<std::thread> threads;
    for (size_t i = 1; i < d.loops.size(); ++i) threads.emplace_back([loop = d.loops[i].get()] { loop->run(); });
    d.loops.front()->run();
    for (auto &t : threads) t.join();
    // The handlers that had started finish their work; queued ones are dropped with their connections.
    d.workers->stop();
    d.workers->join();
}

void HttpServer::stop() {
    Impl &d = *impl_;
    if (d.loops.empty()) return;
    net::post(*d.loops.front(), [&d] {
        beast::error_code ignored;
        if (d.acceptor) d.acceptor->close(ignored);
        d.acceptPause->cancel();
        for (auto &guard : d.keepRunning) guard.reset();
        for (auto &loop : d.loops) loop->stop();
    });
}

}  // namespace mingtu

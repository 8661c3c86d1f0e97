// The HTTPS connections: an event loop reads and writes every connection, a small pool of worker
// threads runs the handlers (they do blocking database work). A connection that waits costs a socket
// and its TLS state, never a thread; every wait has a deadline.
#pragma once

#include "http.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace mingtu {

struct HttpServerOptions {
    std::string certificateFile, keyFile;  // PEM: the server's certificate (chain) and its key
    int workers = 8;                       // threads that run handlers
    int ioThreads = 0;                     // threads of the event loop; 0 picks from the machine (1 to 4)
    int maxConnectionsPerAddress = 64;     // open connections one client address may hold; 0: no cap
    size_t bodyLimit = 1 << 20;            // bytes of a request body, declared or chunked
    size_t headLimit = 16 << 10;           // bytes of a request head (request line and headers)
    size_t targetLimit = 8192;             // bytes of the request target
    // From the connection's start the TLS handshake and the first request head share headDeadline;
    // a later head gets headDeadline from its first byte, after at most idleTimeout of silence.
    std::chrono::milliseconds headDeadline{10'000};
    std::chrono::milliseconds bodyDeadline{30'000};   // the whole body, from the end of its head
    std::chrono::milliseconds idleTimeout{5'000};     // a kept-alive connection between requests
    std::chrono::milliseconds writeDeadline{30'000};  // one whole answer
    std::chrono::milliseconds lingerTime{5'000};      // unread input drained after a refusal that closes
};

// Runs a request on a worker thread and fills in the answer.
using HttpHandler = std::function<void(const api::Request &, api::Response &)>;
// Fills in the answer the connection layer makes itself (400, 413, 414, 416, 431, 500) with a status.
using HttpRefusal = std::function<void(api::Response &, int status)>;

class HttpServer {
public:
    HttpServer(HttpServerOptions options, HttpHandler handle, HttpRefusal refuse);
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // Binds and listens; returns the bound port (port 0 picks a free one). Throws when it cannot.
    int listen(const std::string &address, int port);
    // Serves until stop(); returns once the handlers that had started have finished.
    void run();
    // May be called from any thread.
    void stop();

    struct Impl;  // the loops, the acceptor and the workers (http_server.cpp)

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace mingtu

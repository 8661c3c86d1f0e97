/*
 * Runs an HTTPS server on a free loopback port that records what it receives and answers as a
 * test's handler says. httplib calls one shared lambda from its own threads; it stores the
 * request, asks the handler for a reply, then holds, delays or drops it as the reply demands. The
 * handler, the request list and the release counter are shared with the test thread under one
 * mutex. The rest offers ports that never answer or refuse connections, and helpers that match
 * requests by method and path.
 */
#include "support/test_server.h"

#include "data/api/api_client.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <httplib.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace mt::test {

QJsonObject ReceivedRequest::jsonBody() const
{
    return QJsonDocument::fromJson(body).object();
}

ScriptedReply ScriptedReply::json(int status, const QJsonValue &body)
{
    ScriptedReply r;
    r.status = status;
    // Anything that is not an array is written as an object, so a null value becomes {}.
    if (body.isArray())
        r.body = QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
    else
        r.body = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    return r;
}

ScriptedReply ScriptedReply::envelope(int status, bool success, const QJsonValue &data, const QString &code,
                                      const QString &error)
{
    // A null QString becomes JSON null, while an empty but non-null one stays a string.
    return json(status, QJsonObject{
                            {QStringLiteral("success"), success},
                            {QStringLiteral("code"), code.isNull() ? QJsonValue() : QJsonValue(code)},
                            {QStringLiteral("error"), error.isNull() ? QJsonValue() : QJsonValue(error)},
                            {QStringLiteral("data"), data},
                        });
}

ScriptedReply ScriptedReply::redirect(int status, const QByteArray &location)
{
    ScriptedReply r;
    r.status = status;
    r.body = "<html>moved</html>";
    r.contentType = "text/html";
    r.headers.append({"Location", location});
    return r;
}

struct TestServer::Impl {
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    mutable std::mutex mutex;
    std::condition_variable released;
    quint64 releaseCount = 0; // bumped by releaseHeld and on stop
    Handler handler;
    QList<ReceivedRequest> requests;

    void releaseAll()
    {
        {
            // The counter changes under the lock so that a waiter cannot miss it between its check
            // and going to sleep.
            std::lock_guard lock(mutex);
            ++releaseCount;
        }
        released.notify_all();
    }
};

TestServer::TestServer(const TestTls &tls) : impl_(std::make_unique<Impl>())
{
    impl_->server = std::make_unique<httplib::SSLServer>(QFile::encodeName(tls.serverCertFile).constData(),
                                                         QFile::encodeName(tls.serverKeyFile).constData());
    if (!impl_->server->is_valid())
        throw std::runtime_error("test server: bad certificate files");
    // The lambda keeps a plain pointer to Impl; the destructor joins the listening thread before
    // Impl is freed.
    Impl *impl = impl_.get();
    auto handle = [impl](const httplib::Request &req, httplib::Response &res) {
        ReceivedRequest received;
        received.method = QString::fromStdString(req.method);
        received.path = QString::fromStdString(req.path);
        for (const auto &[k, v] : req.params)
            received.query.insert(QString::fromStdString(k), QString::fromStdString(v));
        // Names are lowercased so that tests find a header however the client spelled it.
        for (const auto &[k, v] : req.headers)
            received.headers.insert(QString::fromStdString(k).toLower(), QString::fromStdString(v));
        received.body = QByteArray::fromStdString(req.body);
        Handler handler;
        {
            // The request is recorded before the handler runs, so a test sees it even while its
            // reply is held. The handler is copied and called outside the lock, which lets it call
            // requests() or setHandler() without a deadlock.
            std::lock_guard lock(impl->mutex);
            impl->requests.append(received);
            handler = impl->handler;
        }
        ScriptedReply reply = handler ? handler(received) : ScriptedReply::ok();
        if (reply.hold) {
            std::unique_lock lock(impl->mutex);
            // Waits for the next release after this point. If the counter is 2 here, releaseHeld
            // makes it 3 and frees every reply waiting at 2; a reply held later sees 3 and waits
            // for 4. Comparing counts also ignores spurious wakeups.
            const quint64 seen = impl->releaseCount;
            impl->released.wait(lock, [impl, seen] { return impl->releaseCount != seen; });
        }
        // The delay starts after any hold has ended, and the mutex is free during it.
        if (reply.delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMs));
        res.status = reply.status;
        for (const auto &[name, value] : reply.headers)
            res.set_header(name.toStdString(), value.toStdString());
        if (reply.dropConnection) {
            // Promise a body and close the connection before sending any of it.
            res.set_content_provider(64, "application/json",
                                     [](size_t, size_t, httplib::DataSink &) { return false; });
            return;
        }
        res.set_content(reply.body.toStdString(), reply.contentType.toStdString());
    };
    impl_->server->set_tcp_nodelay(true);
    // The pattern matches every path, but only for the methods registered here; a PATCH would not
    // reach the handler or be recorded.
    impl_->server->Get(".*", handle);
    impl_->server->Post(".*", handle);
    impl_->server->Put(".*", handle);
    impl_->server->Delete(".*", handle);
    // Binding happens before the thread starts, so the port is known and a failure is thrown to
    // the caller.
    port_ = impl_->server->bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        throw std::runtime_error("test server: cannot bind");
    impl_->thread = std::thread([impl] { impl->server->listen_after_bind(); });
    // Returning only once the server runs lets a test connect at once, and lets stop() take effect
    // even if the object is destroyed right away.
    while (!impl_->server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestServer::~TestServer()
{
    // Held replies go first, since a handler still waiting would keep the server from finishing.
    // Then stop ends the listening loop and join waits for it.
    impl_->releaseAll();
    impl_->server->stop();
    if (impl_->thread.joinable())
        impl_->thread.join();
}

QString TestServer::apiBase() const
{
    return QStringLiteral("https://127.0.0.1:%1/api/v1").arg(port_);
}

void TestServer::setHandler(Handler handler)
{
    std::lock_guard lock(impl_->mutex);
    impl_->handler = std::move(handler);
}

QList<ReceivedRequest> TestServer::requests() const
{
    std::lock_guard lock(impl_->mutex);
    // Returns a copy, so the caller can walk it while new requests arrive.
    return impl_->requests;
}

void TestServer::releaseHeld()
{
    impl_->releaseAll();
}

void TestServer::clearRequests()
{
    std::lock_guard lock(impl_->mutex);
    impl_->requests.clear();
}

namespace {

int listenOn(int fd)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free one, which getsockname then reads back. The socket is
    // only bound here; listening is left to the caller.
    addr.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
        throw std::runtime_error("bind");
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    return ntohs(addr.sin_port);
}

} // namespace

SilentListener::SilentListener()
{
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    port_ = listenOn(fd_);
    // The kernel completes connections into the backlog; nobody ever accepts or answers them.
    ::listen(fd_, 16);
}

SilentListener::~SilentListener()
{
    ::close(fd_);
}

std::unique_ptr<ApiClient> makeTestClient(const QString &base, const TestTls &tls, int connectTimeoutMs,
                                          int idleTimeoutMs)
{
    ApiClientSettings settings;
    settings.baseUrl = QUrl(base);
    settings.extraCaCertificates = tls.caCertificates();
    settings.connectTimeoutMs = connectTimeoutMs;
    settings.idleTimeoutMs = idleTimeoutMs;
    return std::make_unique<ApiClient>(settings);
}

int closedPort()
{
    // The socket never listens and is closed again, so a connection to its port is refused rather
    // than left waiting.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int port = listenOn(fd);
    ::close(fd);
    return port;
}

QString routeKey(const ReceivedRequest &request)
{
    // Turns a GET of /api/v1/plan into "GET /plan". The prefix is cut by length without a check,
    // so the path must start with it.
    return request.method + QLatin1Char(' ') + request.path.mid(QStringLiteral("/api/v1").size());
}

TestServer::Handler routeTable(QMap<QString, ScriptedReply> replies)
{
    return [replies = std::move(replies)](const ReceivedRequest &r) {
        // The table is fixed once the handler is made; a key it lacks gets the 404 envelope.
        return replies.value(routeKey(r), ScriptedReply::envelope(404, false, {}, "NOT_FOUND", "无此接口"));
    };
}

QList<ReceivedRequest> requestsTo(const TestServer &server, const QString &key)
{
    QList<ReceivedRequest> found;
    // Works on a snapshot and keeps the order in which the requests were recorded.
    for (const ReceivedRequest &r : server.requests()) {
        if (routeKey(r) == key)
            found << r;
    }
    return found;
}

} // namespace mt::test

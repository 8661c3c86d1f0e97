#pragma once

#include "support/test_tls.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>

namespace mt {
class ApiClient;
}

namespace mt::test {

// One request as the test server received it.
struct ReceivedRequest {
    QString method;
    QString path;                       // without the query
    QMap<QString, QString> query;       // decoded query parameters
    QMap<QString, QString> headers;     // names in lower case
    QByteArray body;

    QJsonObject jsonBody() const;
};

// The answer the script gives to one request.
struct ScriptedReply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    int delayMs = 0;
    bool dropConnection = false; // close the connection in the middle of the answer
    QList<QPair<QByteArray, QByteArray>> headers; // extra answer headers
    bool hold = false; // take the request and say nothing until the server is released or stops

    static ScriptedReply drop()
    {
        ScriptedReply r;
        r.dropConnection = true;
        return r;
    }

    // A connection that accepted the request and never answers.
    static ScriptedReply silence()
    {
        ScriptedReply r;
        r.hold = true;
        return r;
    }

    // A redirect to another address of the same server (a path such as "/api/v1/elsewhere").
    static ScriptedReply redirect(int status, const QByteArray &location);

    static ScriptedReply json(int status, const QJsonValue &body);
    // The envelope {"success","code","error","data"}.
    static ScriptedReply envelope(int status, bool success, const QJsonValue &data = QJsonValue(),
                                  const QString &code = QString(), const QString &error = QString());
    static ScriptedReply ok(const QJsonValue &data = QJsonValue()) { return envelope(200, true, data); }
};

// A real HTTPS server on 127.0.0.1 with a free port whose answers a test scripts request by request.
// Its handler runs on the server's threads: keep it to the request and the test's own data.
class TestServer {
public:
    using Handler = std::function<ScriptedReply(const ReceivedRequest &)>;

    // Starts at once with a certificate of tls; throws when it cannot listen.
    explicit TestServer(const TestTls &tls);
    ~TestServer();

    int port() const { return port_; }
    // https://127.0.0.1:<port>/api/v1
    QString apiBase() const;

    void setHandler(Handler handler);
    QList<ReceivedRequest> requests() const;
    void clearRequests();
    // Lets every request held by a silent reply go (its answer then goes nowhere).
    void releaseHeld();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
};

// A TCP port on 127.0.0.1 that takes connections and never says a word (not even TLS).
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// The same reply, sent after a pause.
inline ScriptedReply delayed(ScriptedReply reply, int ms)
{
    reply.delayMs = ms;
    return reply;
}

// "METHOD /path" of a request, the path taken after /api/v1.
QString routeKey(const ReceivedRequest &request);

// A handler that answers by routeKey from the table; anything else is the 404 envelope.
TestServer::Handler routeTable(QMap<QString, ScriptedReply> replies);

// The requests the server received for that routeKey, in order.
QList<ReceivedRequest> requestsTo(const TestServer &server, const QString &key);

// A client of base that trusts the test authority of tls.
std::unique_ptr<ApiClient> makeTestClient(const QString &base, const TestTls &tls, int connectTimeoutMs = 15000,
                                          int idleTimeoutMs = 30000);

// A port on 127.0.0.1 where nothing listens.
int closedPort();

} // namespace mt::test

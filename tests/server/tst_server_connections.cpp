// The server's connections against slow, silent, oversized and hurried clients: requests written by hand
// over TLS to the real server on loopback.
#include "harness.h"
#include "wire.h"

#include <QFile>
#include <QRegularExpression>

#include <atomic>
#include <csignal>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using harness::Server;
using wire::Conn;
using wire::Reply;

namespace {

constexpr size_t kBodyLimit = 1 << 20;
const std::string kCover = "/covers/good-morning-sun.webp";

// A figure of the server's memory in KiB from /proc: "VmRSS" (resident now) or "VmHWM" (the peak).
long memoryKiB(qint64 pid, const QByteArray &figure) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(figure + ':')) return line.mid(figure.size() + 1).trimmed().split(' ').first().toLong();
    return -1;
}

// Starts a new peak: the kernel sets VmHWM back to the present VmRSS.
bool resetPeak(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

bool isEnvelope(const Reply &r) {
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(r.body)).object();
    return o.value("success").isBool() && o.contains("data") && o.value("error").toString().contains(QRegularExpression("[\\x{4e00}-\\x{9fff}]"));
}

std::string get(const std::string &path, const std::string &extra = {}) {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
}

// A sign-in of an unknown address (a new one each time, below the sign-in limit), padded with spaces to
// `size` bytes: a body the server reads and answers with 400.
std::string signInBody(size_t size) {
    static std::atomic<int> serial{0};
    std::string body = R"({"username":"nobody)" + std::to_string(++serial) + R"(@example.com","password":"not-the-password"})";
    if (body.size() < size) body.insert(body.size() - 1, size - body.size(), ' ');
    return body;
}

std::string chunked(std::string_view data) {
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    return size + std::string(data) + "\r\n";
}

}  // namespace

class ServerConnections : public QObject {
    Q_OBJECT

    // Two workers: a handful of slow clients would hold them all if a waiting connection took a thread.
    std::unique_ptr<Server> s;
    std::string ca;
    std::string cover;  // the cover's bytes, as a plain GET answers them

    std::unique_ptr<Conn> tls() {
        auto c = std::make_unique<Conn>(s->port());
        if (!c->startTls(ca)) qFatal("TLS handshake failed");
        return c;
    }

private Q_SLOTS:
    void initTestCase() {
        std::signal(SIGPIPE, SIG_IGN);
        // Under AddressSanitizer freed memory waits in a quarantine, which would count as kept: the server's
        // memory figures are read with the quarantine off (the option means nothing to a plain build).
        qputenv("ASAN_OPTIONS", qgetenv("ASAN_OPTIONS") + ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0");
        s = std::make_unique<Server>(QString(), QStringList{"--threads", "2"});
        ca = s->caPath().toStdString();
        int status = 0;
        cover = s->fetchRaw(kCover, &status);
        QCOMPARE(status, 200);
        QVERIFY(cover.size() > 1000);
    }

    // Clients that drip their heads or bodies, and connections that never start TLS, outnumber the workers;
    // another client is answered while they are all still sending, and the slow ones are answered in the end.
    void slowClientsDoNotDelayOthers() {
        constexpr int kEach = 6, kRounds = 5;
        constexpr size_t kPiece = 20;
        std::vector<std::unique_ptr<Conn>> silent, heads, bodies;
        for (int i = 0; i < kEach; ++i) {
            silent.push_back(std::make_unique<Conn>(s->port()));
            QVERIFY(silent.back()->connected());
            heads.push_back(tls());
            QVERIFY(heads.back()->send("GET /api/v1/characters/1 HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
            bodies.push_back(tls());
            QVERIFY(bodies.back()->send("POST /api/v1/users/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
                                        std::to_string(kRounds * kPiece) + "\r\n\r\n"));
        }
        std::atomic<bool> dripping{true};
        std::atomic<int> sendFailures{0};
        std::jthread dripper([&] {
            const std::string body = signInBody(kRounds * kPiece);
            for (int round = 0; round < kRounds; ++round) {
                for (int i = 0; i < kEach; ++i) {
                    if (!heads[i]->send("X-Slow-" + std::to_string(round) + ": 1\r\n")) ++sendFailures;
                    if (!bodies[i]->send(body.substr(round * kPiece, kPiece))) ++sendFailures;
                }
                std::this_thread::sleep_for(std::chrono::seconds(1));
            }
            dripping = false;
        });

        std::this_thread::sleep_for(std::chrono::seconds(1));  // every slow client has started
        // Several requests on one connection and one on a new connection each: all answered while the others drip.
        auto fast = tls();
        const std::vector<std::pair<std::string, int>> requests{
            {get("/api/v1/characters/1"), 401}, {get("/api/v1/nothing"), 404}, {get(kCover), 200}};
        std::vector<bool> beforeTheSlowOnes;
        for (const auto &[request, status] : requests) {
            QVERIFY(fast->send(request));
            const auto r = fast->readReply();
            beforeTheSlowOnes.push_back(dripping.load());
            QVERIFY(r);
            QCOMPARE(r->status, status);
        }
        auto fresh = tls();
        QVERIFY(fresh->send(get("/api/v1/users/children")));
        const auto viaNewConnection = fresh->readReply();
        beforeTheSlowOnes.push_back(dripping.load());
        QVERIFY(viaNewConnection);
        QCOMPARE(viaNewConnection->status, 401);
        dripper.join();
        QCOMPARE(beforeTheSlowOnes, std::vector<bool>(requests.size() + 1, true));
        QCOMPARE(sendFailures.load(), 0);

        // Slow but within their deadlines: the drippers get their answers too.
        for (int i = 0; i < kEach; ++i) {
            QVERIFY(heads[i]->send("\r\n"));
            const auto head = heads[i]->readReply();
            QVERIFY(head);
            QCOMPARE(head->status, 401);
            const auto body = bodies[i]->readReply();
            QVERIFY(body);
            QCOMPARE(body->status, 400);
            QVERIFY(isEnvelope(*body));
        }
    }

    // Every wait has its deadline, each counted from its own start: silence before TLS, a head or a body
    // that never ends, an idle kept-alive connection. A connection in steady use outlives them all.
    void deadlinesCloseConnectionsThatStall() {
        struct Outcome {
            std::atomic<bool> closed{false}, done{false};
            std::atomic<int> steps{0};
        };
        Outcome noTls, endlessHead, endlessBody, idle, busy;
        std::vector<std::thread> clients;
        clients.emplace_back([&] {
            Conn c(s->port());
            noTls.closed = c.closedByPeer(40000);
            noTls.done = true;
        });
        // A header line every second, past the head's deadline (the connection's start plus 10 s).
        clients.emplace_back([&] {
            auto c = tls();
            c->send("GET /api/v1/characters/1 HTTP/1.1\r\n");
            for (int i = 0; i < 25 && !endlessHead.closed; ++i, ++endlessHead.steps) {
                c->send("X-Line-" + std::to_string(i) + ": 1\r\n");
                endlessHead.closed = c->closedByPeer(1000);
            }
            endlessHead.done = true;
        });
        // A byte of the body every second, past the body's deadline (30 s from the end of the head).
        clients.emplace_back([&] {
            auto c = tls();
            c->send("POST /api/v1/users/login HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n");
            for (int i = 0; i < 50 && !endlessBody.closed; ++i, ++endlessBody.steps) {
                c->send(" ");
                endlessBody.closed = c->closedByPeer(1000);
            }
            endlessBody.done = true;
        });
        clients.emplace_back([&] {
            auto c = tls();
            c->send(get("/api/v1/nothing"));
            if (c->readReply()) idle.closed = c->closedByPeer(30000);
            idle.done = true;
        });
        // A request every 2 s for 16 s: longer than the head deadline and the idle timeout, never idle as long as either.
        clients.emplace_back([&] {
            auto c = tls();
            for (int i = 0; i < 8; ++i) {
                if (!c->send(get("/api/v1/nothing"))) break;
                const auto r = c->readReply();
                if (!r || r->status != 404) break;
                ++busy.steps;
                std::this_thread::sleep_for(std::chrono::seconds(2));
            }
            busy.done = true;
        });
        for (auto &t : clients) t.join();
        QVERIFY2(noTls.closed, "a connection that never starts TLS is closed");
        QVERIFY2(endlessHead.closed, "a head that never ends is cut");
        QVERIFY(endlessHead.steps < 25);
        QVERIFY2(endlessBody.closed, "a body that never ends is cut");
        QVERIFY(endlessBody.steps < 50);
        QVERIFY2(idle.closed, "an idle kept-alive connection is closed");
        QCOMPARE(busy.steps.load(), 8);
    }

    // The body limit holds for a declared length before any of the body is read, and while a chunked body streams.
    void oversizedBodiesAreRefused_data() {
        QTest::addColumn<bool>("isChunked");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("expectContinue");
        QTest::addColumn<int>("status");
        QTest::newRow("declared 10 MB") << false << qint64(10'000'000) << false << 413;
        QTest::newRow("declared one byte over") << false << qint64(kBodyLimit + 1) << false << 413;
        QTest::newRow("declared 10 MB, waiting for 100 Continue") << false << qint64(10'000'000) << true << 413;
        QTest::newRow("declared at the limit") << false << qint64(kBodyLimit) << false << 400;
        QTest::newRow("chunked 10 MB") << true << qint64(10'000'000) << false << 413;
        QTest::newRow("chunked one byte over") << true << qint64(kBodyLimit + 1) << false << 413;
        QTest::newRow("chunked at the limit") << true << qint64(kBodyLimit) << false << 400;
        QTest::newRow("small, waiting for 100 Continue") << false << qint64(200) << true << 400;
    }
    void oversizedBodiesAreRefused() {
        QFETCH(bool, isChunked);
        QFETCH(qint64, size);
        QFETCH(bool, expectContinue);
        QFETCH(int, status);
        auto c = tls();
        std::string head = "POST /api/v1/users/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
        head += isChunked ? "Transfer-Encoding: chunked\r\n" : "Content-Length: " + std::to_string(size) + "\r\n";
        if (expectContinue) head += "Expect: 100-continue\r\n";
        QVERIFY(c->send(head + "\r\n"));
        if (!isChunked && size > qint64(kBodyLimit)) {
            // Refused on the head alone: not a byte of the body has been sent.
            const auto r = c->readReply(false, 30000, true);
            QVERIFY(r);
            QCOMPARE(r->status, status);
            QVERIFY(isEnvelope(*r));
            QCOMPARE(r->header("connection"), std::string("close"));
            QVERIFY(c->closedByPeer(30000));
            return;
        }
        if (expectContinue) {
            const auto interim = c->readReply(false, 30000, true);
            QVERIFY(interim);
            QCOMPARE(interim->status, 100);
        }
        // The body in pieces, stopping as soon as the server answers. A chunked body over the limit never
        // gets its last chunk: only a server that counts while the body streams can answer it.
        const std::string body = status == 400 ? signInBody(static_cast<size_t>(size)) : std::string(static_cast<size_t>(size), ' ');
        for (size_t sent = 0; sent < body.size() && !c->readable(0);) {
            const std::string_view piece = std::string_view(body).substr(sent, 64 << 10);
            if (!c->send(isChunked ? chunked(piece) : std::string(piece))) break;
            sent += piece.size();
        }
        if (isChunked && status != 413) QVERIFY(c->send("0\r\n\r\n"));
        const auto r = c->readReply();
        QVERIFY(r);
        QCOMPARE(r->status, status);
        QVERIFY(isEnvelope(*r));
    }

    // Many large bodies at once leave the server's memory where it was, at their peak and after.
    void hugeBodiesLeaveMemoryFlat() {
        const qint64 pid = s->pid();
        QVERIFY(resetPeak(pid));
        const long before = memoryKiB(pid, "VmRSS");
        QVERIFY(before > 0);
        constexpr int kClients = 8;
        constexpr size_t kSize = 10'000'000;
        std::atomic<int> refused{0};
        std::vector<std::thread> clients;
        for (int i = 0; i < kClients; ++i)
            clients.emplace_back([&, i] {
                Conn c(s->port());
                if (!c.startTls(ca)) return;
                const bool isChunked = i % 2 == 0;
                c.send(std::string("POST /api/v1/users/login HTTP/1.1\r\nContent-Type: application/json\r\n") +
                       (isChunked ? "Transfer-Encoding: chunked\r\n\r\n" : "Content-Length: " + std::to_string(kSize) + "\r\n\r\n"));
                const std::string piece(64 << 10, 'x');
                for (size_t sent = 0; sent < kSize && !c.readable(0); sent += piece.size())
                    if (!c.send(isChunked ? chunked(piece) : piece)) break;
                const auto r = c.readReply();
                if (r && r->status == 413) ++refused;
            });
        for (auto &t : clients) t.join();
        const long peak = memoryKiB(pid, "VmHWM"), after = memoryKiB(pid, "VmRSS");
        // Reading the bodies whole would take 80 MB; the limit keeps a connection at about 1 MiB while it reads.
        const QString figures = QStringLiteral("RSS %1 KiB, peak %2 KiB, after %3 KiB").arg(before).arg(peak).arg(after);
        QVERIFY2(peak - before < 32 * 1024, qPrintable(figures));
        QVERIFY2(after - before < 16 * 1024, qPrintable(figures));
        QCOMPARE(refused.load(), kClients);
    }

    // One range is served; several ranges, or a header that is not understood, get the whole body, never more.
    void rangesServeOnePartOrTheWhole_data() {
        QTest::addColumn<QString>("range");
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("first");  // of the part served; -1: the whole body
        QTest::addColumn<qint64>("last");
        const qint64 size = qint64(cover.size());
        QString many = "bytes=";
        for (int i = 0; i < 2600; ++i) many += (i ? "," : "") + QStringLiteral("0-9");
        QTest::newRow("first ten bytes") << "bytes=0-9" << 206 << qint64(0) << qint64(9);
        QTest::newRow("one byte") << "bytes=0-0" << 206 << qint64(0) << qint64(0);
        QTest::newRow("from an offset to the end") << "bytes=10-" << 206 << qint64(10) << size - 1;
        QTest::newRow("the last five bytes") << "bytes=-5" << 206 << size - 5 << size - 1;
        QTest::newRow("suffix longer than the body") << "bytes=-99999" << 206 << qint64(0) << size - 1;
        QTest::newRow("end past the body") << "bytes=100-99999999" << 206 << qint64(100) << size - 1;
        QTest::newRow("the last byte") << QStringLiteral("bytes=%1-%1").arg(size - 1) << 206 << size - 1 << size - 1;
        QTest::newRow("start at the end") << QStringLiteral("bytes=%1-").arg(size) << 416 << qint64(0) << qint64(0);
        QTest::newRow("empty suffix") << "bytes=-0" << 416 << qint64(0) << qint64(0);
        QTest::newRow("two ranges") << "bytes=0-9,20-29" << 200 << qint64(-1) << qint64(0);
        QTest::newRow("2,600 ranges") << many << 200 << qint64(-1) << qint64(0);
        QTest::newRow("end before start") << "bytes=9-5" << 200 << qint64(-1) << qint64(0);
        QTest::newRow("another unit") << "items=0-3" << 200 << qint64(-1) << qint64(0);
        QTest::newRow("not a number") << "bytes=abc" << 200 << qint64(-1) << qint64(0);
    }
    void rangesServeOnePartOrTheWhole() {
        QFETCH(QString, range);
        QFETCH(int, status);
        QFETCH(qint64, first);
        QFETCH(qint64, last);
        auto c = tls();
        QVERIFY(c->send(get(kCover, "Range: " + range.toStdString() + "\r\n")));
        const auto r = c->readReply();
        QVERIFY(r);
        QCOMPARE(r->status, status);
        const std::string total = "/" + std::to_string(cover.size());
        if (status == 206) {
            QCOMPARE(r->body, cover.substr(size_t(first), size_t(last - first + 1)));
            QCOMPARE(r->header("content-range"), "bytes " + std::to_string(first) + "-" + std::to_string(last) + total);
        } else if (status == 416) {
            QCOMPARE(r->header("content-range"), "bytes *" + total);
            QVERIFY(isEnvelope(*r));
        } else {
            QCOMPARE(r->body, cover);
            QCOMPARE(r->header("content-range"), std::string());
        }
        // The connection goes on serving.
        QVERIFY(c->send(get("/api/v1/nothing")));
        const auto next = c->readReply();
        QVERIFY(next);
        QCOMPARE(next->status, 404);
    }

    // Requests written together are answered in their order, each framed by its own length.
    void pipelinedRequestsAreAnsweredInOrder() {
        auto c = tls();
        const std::string login = signInBody(80);
        const std::string all = get("/api/v1/characters/1") + "HEAD " + kCover + " HTTP/1.1\r\n\r\n" +
                                "POST /api/v1/users/login HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: " +
                                std::to_string(login.size()) + "\r\n\r\n" + login + get("/api/v1/nothing") + get(kCover, "Range: bytes=0-3\r\n") +
                                "POST /api/v1/users/login HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(login.substr(0, 30)) +
                                chunked(login.substr(30)) + "0\r\n\r\n" + get("/api/v1/books");
        QVERIFY(c->send(all));
        struct Expected {
            int status;
            bool head;
            std::string body;  // empty: any
        };
        const std::vector<Expected> expected{{401, false, {}}, {200, true, {}}, {400, false, {}}, {404, false, {}},
                                             {206, false, cover.substr(0, 4)}, {400, false, {}}, {401, false, {}}};
        for (size_t i = 0; i < expected.size(); ++i) {
            const auto r = c->readReply(expected[i].head);
            QVERIFY2(r, qPrintable(QStringLiteral("answer %1").arg(i)));
            QCOMPARE(r->status, expected[i].status);
            if (expected[i].head) QCOMPARE(r->header("content-length"), std::to_string(cover.size()));
            else if (!expected[i].body.empty()) QCOMPARE(r->body, expected[i].body);
            else QVERIFY2(isEnvelope(*r), r->body.c_str());
        }
        QVERIFY(!c->readable(200));  // nothing more than the seven answers
    }

    // Requests the connection refuses itself get the envelope, and the connection is closed after them.
    void malformedRequestsGetTheEnvelope_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("closes");
        QTest::newRow("not HTTP") << QByteArray("hello there\r\n\r\n") << 400 << true;
        QTest::newRow("length and chunked together")
            << QByteArray("POST /api/v1/users/login HTTP/1.1\r\nContent-Length: 4\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n") << 400 << true;
        QTest::newRow("bad length") << QByteArray("POST /api/v1/users/login HTTP/1.1\r\nContent-Length: 12x\r\n\r\n") << 400 << true;
        QTest::newRow("address too long") << QByteArray::fromStdString(get("/api/v1/" + std::string(9000, 'a'))) << 414 << true;
        QTest::newRow("request line past the head limit") << QByteArray::fromStdString(get("/" + std::string(20000, 'a'))) << 414 << true;
        QTest::newRow("headers too large") << QByteArray::fromStdString(get("/api/v1/nothing", "X-Big: " + std::string(20000, 'b') + "\r\n")) << 431 << true;
        QTest::newRow("unknown method") << QByteArray("BREW /api/v1/nothing HTTP/1.1\r\n\r\n") << 405 << false;
        QTest::newRow("HTTP/1.0 closes after its answer") << QByteArray("GET /api/v1/nothing HTTP/1.0\r\n\r\n") << 404 << true;
        QTest::newRow("Connection: close") << QByteArray::fromStdString(get("/api/v1/nothing", "Connection: close\r\n")) << 404 << true;
    }
    void malformedRequestsGetTheEnvelope() {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(bool, closes);
        auto c = tls();
        QVERIFY(c->send(request.toStdString()));
        const auto r = c->readReply();
        QVERIFY(r);
        QCOMPARE(r->status, status);
        QVERIFY2(isEnvelope(*r), r->body.c_str());
        QCOMPARE(r->header("connection") == "close", closes);
        if (closes) {
            QVERIFY(c->closedByPeer(30000));
        } else {
            QVERIFY(c->send(get("/api/v1/nothing")));
            const auto next = c->readReply();
            QVERIFY(next);
            QCOMPARE(next->status, 404);
        }
    }

    // One client address holds at most its cap of connections; others are not held back by it, and a closed
    // connection frees its place.
    void connectionsPerAddressAreCapped() {
        Server capped(QString(), QStringList{"--max-connections-per-address", "3"});
        const std::string caPath = capped.caPath().toStdString();
        auto open = [&](const char *from) {
            auto c = std::make_unique<Conn>(capped.port(), from);
            if (!c->startTls(caPath) || !c->send(get("/api/v1/nothing"))) return std::unique_ptr<Conn>();
            const auto r = c->readReply();
            return r && r->status == 404 ? std::move(c) : std::unique_ptr<Conn>();
        };
        std::vector<std::unique_ptr<Conn>> held;
        for (int i = 0; i < 3; ++i) {
            held.push_back(open(nullptr));
            QVERIFY(held.back());
        }
        QVERIFY2(!open(nullptr), "a fourth connection from the same address is refused");
        QVERIFY2(open("127.0.0.2"), "another address is served beside the full one");
        held.front()->close();
        held.erase(held.begin());
        // The server frees the place when it sees the close; try again until it has.
        std::unique_ptr<Conn> again;
        for (int attempt = 0; attempt < 100 && !again; ++attempt) {
            again = open(nullptr);
            if (!again) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        QVERIFY2(again, "a closed connection frees its place");
    }
};

QTEST_GUILESS_MAIN(ServerConnections)
#include "tst_server_connections.moc"

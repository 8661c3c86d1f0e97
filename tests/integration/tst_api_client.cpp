// The API client against a real HTTPS server on loopback: request interception, the envelope
// of every kind of answer and failure, and the sign-out on 401.
#include "data/api/api_client.h"
#include "support/test_env.h"
#include "support/test_server.h"

#include <QCoro/QCoroTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTest>
#include <ctime>
#include <vector>

using namespace mt;
using namespace mt::test;
using namespace std::chrono_literals;

// Makes the reply type storable in a QVariant, which QTest::addColumn<ScriptedReply>() and QFETCH
// rely on in the envelope tests. The macro has to stand at global scope, outside the test class.
Q_DECLARE_METATYPE(ScriptedReply)

class TestApiClient : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    // The certificate material that both ends share: the server is built from it and makeClient()
    // hands it to the client, which is why a normal test connects without a trust failure. It is
    // filled in initTestCase(), so no client may be made before that.
    TestTls tls;
    std::unique_ptr<TestServer> server;

    // Builds a fresh client per test, so a token, a child or a sign-out action set in one test
    // can't reach the next. The default timeouts are long enough to stay out of the way; a test
    // about one timeout shortens that one and leaves the other long.
    std::unique_ptr<ApiClient> makeClient(const QString &base, int connectTimeoutMs = 15000,
                                          int idleTimeoutMs = 30000)
    {
        return makeTestClient(base, tls, connectTimeoutMs, idleTimeoutMs);
    }

private slots:
    // The order matters: the certificates are written into the temporary directory, and the server
    // needs them to start. The one server then serves the whole class, with init() resetting it in
    // between.
    void initTestCase()
    {
        dir = makeTempDir();
        tls = TestTls::create(dir->path());
        server = std::make_unique<TestServer>(tls);
    }

    // QTest runs this before each test function and again before each data row, so rows are as
    // independent of each other as separate tests.
    void init()
    {
        server->releaseHeld();
        // Tests compare the exact number of recorded requests, so the list has to start empty each
        // time.
        server->clearRequests();
        // Drops the handler of the previous test. interception() and requestNamesTheDevicesZone()
        // install none and still expect an accepted answer, so they depend on the server's default
        // reply being a success envelope.
        server->setHandler({});
    }

    void interception_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("childId"); // 0: no child selected
        QTest::addColumn<QJsonValue>("body");
        QTest::addColumn<QString>("query"); // caller's childId query value, "" for none
        // An empty text stands for an absent childId: QUrlQuery and QString make a missing value
        // and an empty one compare equal here.
        QTest::addColumn<QString>("expectedQueryChild");
        QTest::addColumn<QJsonValue>("expectedBody");

        const QJsonObject map{{"name", "小明"}};
        QTest::newRow("get without child") << "GET" << "/users/children" << 0 << QJsonValue() << "" << "" << QJsonValue();
        QTest::newRow("get with child") << "GET" << "/daily-plans/current" << 7 << QJsonValue() << "" << "7" << QJsonValue();
        // The selected child is 7 but the caller asked for 3, and 3 must be sent: the client fills
        // a gap and doesn't overwrite an explicit choice.
        QTest::newRow("get keeps caller's child") << "GET" << "/curriculum/lessons" << 7 << QJsonValue() << "3" << "3"
                                                  << QJsonValue();
        QTest::newRow("post without child") << "POST" << "/users/children" << 0 << QJsonValue(map) << "" << ""
                                            << QJsonValue(map);
        // For a POST the child goes into the JSON object and not into the query, so {"name"}
        // becomes {"name", "childId": 7} while the expected query value stays empty.
        QTest::newRow("post map gains child") << "POST" << "/users/children" << 7 << QJsonValue(map) << "" << ""
                                              << QJsonValue(QJsonObject{{"name", "小明"}, {"childId", 7}});
        QTest::newRow("post keeps caller's child")
            << "POST" << "/games/record" << 7 << QJsonValue(QJsonObject{{"childId", 9}}) << "" << ""
            << QJsonValue(QJsonObject{{"childId", 9}});
        // A list body has no members to add a childId to, so it must arrive as the same two
        // elements even though child 7 is selected.
        QTest::newRow("post list left alone") << "POST" << "/games/record" << 7 << QJsonValue(QJsonArray{1, 2}) << ""
                                              << "" << QJsonValue(QJsonArray{1, 2});
        // The paths used before anyone is signed in. Child 7 is selected in these rows too, yet
        // the body must arrive without a childId.
        for (const char *exempt : {"/users/login", "/users/email/send-code", "/users/email/register"})
            QTest::newRow(exempt) << "POST" << exempt << 7 << QJsonValue(QJsonObject{{"email", "a@b.cn"}}) << "" << ""
                                  << QJsonValue(QJsonObject{{"email", "a@b.cn"}});
        // The exemption goes by path and not by method: a GET on the login path gets no childId
        // query value either.
        QTest::newRow("get exempt path") << "GET" << "/users/login" << 7 << QJsonValue() << "" << "" << QJsonValue();
    }

    void interception()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(int, childId);
        QFETCH(QJsonValue, body);
        QFETCH(QString, query);
        QFETCH(QString, expectedQueryChild);
        QFETCH(QJsonValue, expectedBody);

        auto client = makeClient(server->apiBase());
        client->setToken(QStringLiteral("tok-123"));
        // Zero means the setter isn't called at all, which tests a client with no selection and
        // not one with child 0 selected.
        if (childId)
            client->setChildId(childId);
        ApiResponse r;
        if (method == "GET") {
            QUrlQuery q;
            if (!query.isEmpty())
                q.addQueryItem("childId", query);
            r = await(client->get(path, q));
        } else {
            // The client takes an optional body, so a null or undefined column value is turned
            // into "no body" instead of a JSON null being sent.
            r = await(client->post(path, body.isUndefined() || body.isNull() ? std::nullopt
                                                                                       : std::optional(body)));
        }
        QVERIFY(r.isAccepted());
        // Kept as a local list because req below is a reference into it and has to stay valid
        // until the end of the test.
        const auto requests = server->requests();
        QCOMPARE(requests.size(), 1);
        const ReceivedRequest &req = requests.first();
        QCOMPARE(req.method, method);
        // The recorded path includes the base path, so "/users/children" from the table is seen by
        // the server as "/api/v1/users/children".
        QCOMPARE(req.path, "/api/v1" + path);
        QCOMPARE(req.headers.value("authorization"), QStringLiteral("Bearer tok-123"));
        QCOMPARE(req.headers.value("content-type"), QStringLiteral("application/json"));
        QCOMPARE(req.headers.value("accept"), QStringLiteral("application/json"));
        // Checked for POST rows as well, where the expected value is empty: a child merged into
        // the body must not also show up in the query.
        QCOMPARE(req.query.value("childId"), expectedQueryChild);
        // The body is compared as parsed JSON, so member order and spacing don't matter. A
        // document holds either an array or an object, hence the choice before wrapping it in a
        // QJsonValue.
        if (method == "POST") {
            const QJsonDocument sent = QJsonDocument::fromJson(req.body);
            QCOMPARE(sent.isArray() ? QJsonValue(sent.array()) : QJsonValue(sent.object()), expectedBody);
        }
    }

    // Every request names the device's zone, so the family server counts the family's days in it.
    void requestNamesTheDevicesZone_data()
    {
        QTest::addColumn<QByteArray>("tz");
        QTest::addColumn<QString>("sent");
        QTest::newRow("New York") << QByteArray("America/New_York") << "America/New_York";
        QTest::newRow("Shanghai") << QByteArray("Asia/Shanghai") << "Asia/Shanghai";
        // POSIX zone rules count hours west of Greenwich as positive, the reverse of the usual
        // notation: "XYZ+5" is five hours behind, so the header must read "UTC-05:00". There is no
        // region name to send, so the offset takes its place.
        QTest::newRow("a rule without a zone name, 5 h behind") << QByteArray("XYZ+5") << "UTC-05:00";
        // The opposite sign with a half hour: "XYZ-5:30" lies ahead of UTC and becomes
        // "UTC+05:30". This row catches both a flipped sign and lost minutes.
        QTest::newRow("a rule without a zone name, 5:30 ahead") << QByteArray("XYZ-5:30") << "UTC+05:30";
    }
    void requestNamesTheDevicesZone()
    {
        QFETCH(QByteArray, tz);
        QFETCH(QString, sent);
        const QByteArray before = qgetenv("TZ");
        // qgetenv() gives an empty array for an unset variable as well as for an empty one, so
        // whether TZ existed is remembered separately for the restore.
        const bool hadTz = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", tz);
        // The C library keeps its own copy of the zone settings, so a changed TZ has to be
        // followed by tzset() to take effect reliably.
        tzset();
        // A scope guard, because a failing QVERIFY or QCOMPARE returns from the function at once.
        // Without it a failed row would leave its zone set for the rest of the process.
        const auto restore = qScopeGuard([&] {
            if (hadTz)
                qputenv("TZ", before);
            else
                qunsetenv("TZ");
            tzset();
        });
        auto client = makeClient(server->apiBase());
        QVERIFY(await(client->get(QStringLiteral("/ping"))).isAccepted());
        // value(0) gives a default request when the list is empty, so a missing request fails the
        // comparison instead of reading past the end.
        QCOMPARE(server->requests().value(0).headers.value("x-time-zone"), sent);
    }

    void envelope_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("error");
        // The optional status is flattened to an int for the table; -1 can't clash with a real
        // HTTP status.
        QTest::addColumn<int>("status"); // -1: none
        QTest::addColumn<bool>("network");
        QTest::addColumn<QJsonValue>("data");

        const QJsonObject data{{"id", 3}};
        QTest::newRow("accepted") << ScriptedReply::ok(data) << true << "" << "" << 200 << false << QJsonValue(data);
        QTest::newRow("201 accepted") << ScriptedReply::envelope(201, true, data) << true << "" << "" << 201 << false
                                      << QJsonValue(data);
        // A refusal by the server on a 200 keeps its status, code and text, and isn't a network
        // error, so the caller can show the server's own words.
        QTest::newRow("success false on 200") << ScriptedReply::envelope(200, false, {}, "E1", "不行") << false << "E1"
                                              << "不行" << 200 << false << QJsonValue();
        // A missing success member counts as false, but the envelope is still readable: the data
        // value 1 comes through and no error text is made up.
        QTest::newRow("no success member") << ScriptedReply::json(200, QJsonObject{{"data", 1}}) << false << "" << ""
                                           << 200 << false << QJsonValue(1);
        // From here on come 200 answers that can't be read as an envelope. They are reported like
        // a lost connection: the network text, no status although the server sent 200, and no
        // data.
        QTest::newRow("200 with a list") << ScriptedReply::json(200, QJsonArray{1, 2}) << false << ""
                                         << "网络错误，请稍后重试" << -1 << true << QJsonValue();
        // The text "true" isn't converted to a boolean. A member of the wrong type makes the whole
        // envelope unreadable.
        QTest::newRow("200 success as text") << ScriptedReply::json(200, QJsonObject{{"success", "true"}}) << false << ""
                                             << "网络错误，请稍后重试" << -1 << true << QJsonValue();
        // Even with success true, a numeric code is enough to reject the answer, so a type error
        // in a side member isn't skipped over.
        QTest::newRow("200 code as number") << ScriptedReply::json(200, QJsonObject{{"success", true}, {"code", 5}})
                                            << false << "" << "网络错误，请稍后重试" << -1 << true << QJsonValue();
        ScriptedReply html{200, "<html>hi</html>", "text/html", 0};
        QTest::newRow("200 not json") << html << false << "" << "网络错误，请稍后重试" << -1 << true << QJsonValue();
        ScriptedReply empty{200, "", "application/json", 0};
        QTest::newRow("200 empty body") << empty << false << "" << "网络错误，请稍后重试" << -1 << true << QJsonValue();
        QTest::newRow("409 with code and error")
            << ScriptedReply::envelope(409, false, {}, "DAILY_PLAN_VERSION_AHEAD", "计划已更新") << false
            << "DAILY_PLAN_VERSION_AHEAD" << "计划已更新" << 409 << false << QJsonValue();
        // An error status doesn't discard the payload: the data object sent with the 400 is handed
        // to the caller along with the text.
        QTest::newRow("400 keeps server data") << ScriptedReply::envelope(400, false, data, {}, "参数错误") << false << ""
                                               << "参数错误" << 400 << false << QJsonValue(data);
        // The counterpart to the unreadable 200: with an error status the status itself is still
        // useful, so it is kept, the general request text is used and the network flag stays
        // false.
        ScriptedReply text500{500, "Internal Server Error", "text/plain", 0};
        QTest::newRow("500 without json") << text500 << false << "" << "请求失败，请稍后重试" << 500 << false
                                          << QJsonValue();
        QTest::newRow("503 envelope") << ScriptedReply::envelope(503, false, {}, {}, "维护中") << false << ""
                                      << "维护中" << 503 << false << QJsonValue();
        QTest::newRow("404 with a list body") << ScriptedReply::json(404, QJsonArray{1}) << false << ""
                                              << "请求失败，请稍后重试" << 404 << false << QJsonValue();
        // The number 0 isn't a boolean, so this envelope is unreadable too, but being a 422 it
        // follows the error-status path and keeps 422.
        QTest::newRow("422 wrong member types") << ScriptedReply::json(422, QJsonObject{{"success", 0}}) << false << ""
                                                << "请求失败，请稍后重试" << 422 << false << QJsonValue();
    }

    void envelope()
    {
        QFETCH(ScriptedReply, reply);
        // The reply is captured by value because the server keeps the handler after this function
        // returns, until the next init() replaces it.
        server->setHandler([reply](const ReceivedRequest &) { return reply; });
        auto client = makeClient(server->apiBase());
        const ApiResponse r = await(client->get("/stats/overview"));
        QFETCH(bool, success);
        QFETCH(QString, code);
        QFETCH(QString, error);
        QFETCH(int, status);
        QFETCH(bool, network);
        QFETCH(QJsonValue, data);
        QCOMPARE(r.success, success);
        // An absent optional and an empty text both compare equal to "", so this table doesn't
        // tell the two apart.
        QCOMPARE(r.code.value_or(QString()), code);
        QCOMPARE(r.error.value_or(QString()), error);
        QCOMPARE(r.statusCode.value_or(-1), status);
        QCOMPARE(r.isNetworkError, network);
        QCOMPARE(r.hasData() ? r.data : QJsonValue(), data);
        // Acceptance needs both halves: success true and a status from 200 to 299. "success false
        // on 200" fails the first half, and a row without a status (-1) fails the second.
        QCOMPARE(r.isAccepted(), success && status >= 200 && status < 300);
        // A retry is worthwhile after a network error or a status of 500 and above. So 503 is
        // retryable and 409 isn't, while an unreadable 200 is, through its network flag.
        QCOMPARE(r.isRetryable(), network || status >= 500);
    }

    void refusedConnectionIsANetworkError()
    {
        // closedPort() supplies a port where nothing listens, so the connection is refused before
        // TLS or HTTP begin.
        auto client = makeClient(QStringLiteral("https://127.0.0.1:%1/api/v1").arg(closedPort()));
        const ApiResponse r = await(client->get("/users/children"));
        QVERIFY(!r.success);
        QVERIFY(r.isNetworkError);
        QCOMPARE(r.error, kNetworkErrorMessage);
        QVERIFY(!r.statusCode);
        QVERIFY(r.isRetryable());
    }

    void connectionLostMidAnswerIsANetworkError()
    {
        // The server has taken the request when the connection goes, unlike the refused case
        // above, yet the caller must see the same kind of failure.
        server->setHandler([](const ReceivedRequest &) { return ScriptedReply::drop(); });
        auto client = makeClient(server->apiBase());
        const ApiResponse r = await(client->get("/users/children"));
        QVERIFY(r.isNetworkError);
        QCOMPARE(r.error, kNetworkErrorMessage);
        QVERIFY(!r.statusCode);
        QVERIFY(!r.hasData());
    }

    void connectThatNeverCompletesTimesOut()
    {
        SilentListener silent;
        // Only the connect timeout is cut, to 300 ms. The idle timeout stays at 30 s, so an early
        // end can only come from the connecting phase.
        auto client = makeClient(QStringLiteral("https://127.0.0.1:%1/api/v1").arg(silent.port()), 300);
        const ApiResponse r = await(client->get("/users/children"));
        QVERIFY(r.isNetworkError);
        QCOMPARE(r.error, kNetworkErrorMessage);
        QVERIFY(!r.statusCode);
        QVERIFY(!r.hasData());
    }

    void slowAnswerAfterConnectingIsAwaited()
    {
        // No receive timeout: once connected, an answer slower than the connect timeout still arrives.
        server->setHandler([](const ReceivedRequest &) {
            ScriptedReply r = ScriptedReply::ok(QJsonObject{{"slow", true}});
            // 900 ms is three times the 300 ms connect timeout set below but far under the 30 s
            // idle timeout. If the connect timer kept running after the connection was up, this
            // request would fail.
            r.delayMs = 900;
            return r;
        });
        auto client = makeClient(server->apiBase(), 300);
        const ApiResponse r = await(client->get("/stats/overview"));
        QVERIFY(r.isAccepted());
        QCOMPARE(r.data.toObject().value("slow"), QJsonValue(true));
    }

    void requestsWaitingForAConnectionDoNotTimeOut()
    {
        // Qt opens at most six connections per host; the others wait for a free one. Only opening
        // a connection is timed, so the waiting requests do not run out of connect time.
        server->setHandler([](const ReceivedRequest &) { return delayed(ScriptedReply::ok(), 1500); });
        // With answers taking 1500 ms, the three requests beyond the first six wait longer than
        // the 1000 ms connect timeout before they even get a connection. A timer started at the
        // call would end them.
        auto client = makeClient(server->apiBase(), 1000);
        // A QCoro task starts running when it is created, so all nine requests are under way
        // before the first one is awaited. Awaiting inside the first loop would send them one by
        // one and never fill the connection limit.
        std::vector<QCoro::Task<ApiResponse>> inFlight;
        for (int i = 0; i < 9; ++i)
            inFlight.push_back(client->get(QStringLiteral("/characters/%1").arg(i + 1)));
        for (auto &request : inFlight) {
            // Tasks can be moved but not copied, so each is moved out of the vector to be awaited.
            const ApiResponse r = await(std::move(request));
            QVERIFY2(r.isAccepted(), qPrintable(r.error.value_or(QString())));
        }
        QCOMPARE(server->requests().size(), 9);
    }

    void silentAnswerEndsAsAReceiveTimeout()
    {
        // The server took the request and never answers: the idle timeout ends the wait as a
        // network error, like a lost connection.
        server->setHandler([](const ReceivedRequest &) { return ScriptedReply::silence(); });
        // The reverse of the connect test: 15 s to connect and 300 ms of silence, so only the idle
        // timeout can end this request quickly.
        auto client = makeClient(server->apiBase(), 15000, 300);
        const ApiResponse r = await(client->post("/games/record", QJsonValue(QJsonObject{{"eventId", "g1"}})));
        QVERIFY(!r.success);
        QVERIFY(r.isNetworkError);
        QCOMPARE(r.error, kNetworkErrorMessage);
        QVERIFY(!r.statusCode);
        QVERIFY(r.isRetryable());
        // A single recorded request shows that the client doesn't resend by itself. The server may
        // already have acted on the POST, so repeating it is left to the caller.
        QCOMPARE(server->requests().size(), 1);
    }

    void redirectIsABadResponseAndNotFollowed_data()
    {
        QTest::addColumn<int>("status");
        for (int status : {301, 302, 303, 307, 308})
            QTest::newRow(qPrintable(QString::number(status))) << status;
    }

    void redirectIsABadResponseAndNotFollowed()
    {
        QFETCH(int, status);
        // The target exists for both methods because a client that follows redirects may repeat
        // the POST (307, 308) or switch to GET (303). Either one would be answered and recorded,
        // and the count below would be 2.
        server->setHandler(routeTable({
            {"POST /games/record", ScriptedReply::redirect(status, "/api/v1/elsewhere")},
            {"POST /elsewhere", ScriptedReply::ok()},
            {"GET /elsewhere", ScriptedReply::ok()},
        }));
        auto client = makeClient(server->apiBase());
        const ApiResponse r = await(client->post("/games/record", QJsonValue(QJsonObject{{"eventId", "g1"}})));
        QVERIFY(!r.success);
        QVERIFY(!r.isAccepted());
        QVERIFY(!r.isNetworkError);
        // The redirect status reaches the caller unchanged, with the general request text, since
        // this reply isn't treated as a success.
        QCOMPARE(r.statusCode, status);
        QCOMPARE(r.error, kRequestFailedMessage);
        QCOMPARE(server->requests().size(), 1);
        QCOMPARE(routeKey(server->requests().first()), QStringLiteral("POST /games/record"));
    }

    void untrustedCertificateIsNotANetworkError()
    {
        // A second authority in its own subdirectory, so its files don't overwrite those the
        // shared server was started with.
        const TestTls other = TestTls::create(dir->path() + "/other", "other");
        TestServer stranger(other);
        auto client = makeClient(stranger.apiBase()); // trusts only the first authority
        const ApiResponse r = await(client->get("/users/children"));
        QVERIFY(!r.success);
        // A failed trust check is kept apart from an outage: no network flag and no status, so the
        // rule checked in envelope() gives no reason to retry it.
        QVERIFY(!r.isNetworkError);
        QCOMPARE(r.error, kRequestFailedMessage);
        QVERIFY(!r.statusCode);
        QVERIFY(!r.hasData());
        // The TLS handshake fails before any HTTP is sent, so the token and the request never
        // reach the other server.
        QVERIFY(stranger.requests().isEmpty());
    }

    void unauthorizedClearsTokenAndWaitsForSignOut_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("child path") << "/users/children";
        // The login path is exempt only from gaining a childId. A 401 there still clears the token
        // and runs the sign-out action.
        QTest::newRow("exempt login path") << "/users/login";
    }

    void unauthorizedClearsTokenAndWaitsForSignOut()
    {
        QFETCH(QString, path);
        server->setHandler([](const ReceivedRequest &) {
            return ScriptedReply::envelope(401, false, {}, "UNAUTHORIZED", "登录已过期");
        });
        auto client = makeClient(server->apiBase());
        client->setToken(QStringLiteral("old"));
        client->setChildId(4);
        int started = 0;
        int finished = 0;
        // The 50 ms pause forces the action to suspend. If the client merely started it without
        // awaiting it, the answer would arrive with started at 1 and finished still at 0.
        client->setOnUnauthorized([&started, &finished]() -> QCoro::Task<void> {
            ++started;
            co_await QCoro::sleepFor(50ms);
            ++finished;
        });
        const ApiResponse r = await(client->post(path, QJsonValue(QJsonObject{{"a", 1}})));
        QCOMPARE(started, 1);
        QCOMPARE(finished, 1); // the caller sees the answer only after the sign-out finished
        QVERIFY(!client->token());
        QCOMPARE(r.statusCode, 401);
        QCOMPARE(r.error, QStringLiteral("登录已过期"));
        QVERIFY(!r.isNetworkError);
    }

    void failingSignOutActionStillGivesTheEnvelope_data()
    {
        QTest::addColumn<bool>("afterWaiting");
        // The two rows put the exception before and after the first suspension, since an action
        // can fail while it is being started or later, once the client is already waiting on it.
        QTest::newRow("fails at once") << false;
        QTest::newRow("fails after a wait") << true;
    }

    void failingSignOutActionStillGivesTheEnvelope()
    {
        QFETCH(bool, afterWaiting);
        server->setHandler([](const ReceivedRequest &) {
            return ScriptedReply::envelope(401, false, {}, "UNAUTHORIZED", "登录已过期");
        });
        auto client = makeClient(server->apiBase());
        client->setToken(QStringLiteral("old"));
        client->setOnUnauthorized([afterWaiting]() -> QCoro::Task<void> {
            if (afterWaiting)
                co_await QCoro::sleepFor(10ms);
            throw StateError(QStringLiteral("store gone"));
        });
        std::optional<ApiResponse> r;
        // The request runs inside errorOf() so that an escaping exception becomes a readable text.
        // The optional stays empty in that case, which is why it is checked before being
        // dereferenced.
        const QString thrown = errorOf([&] { r = await(client->get("/users/children")); });
        QCOMPARE(thrown, QStringLiteral("(no error)"));
        QVERIFY(r);
        // The token is gone although the action failed: clearing it doesn't depend on the action
        // succeeding.
        QVERIFY(!client->token());
        QCOMPARE(r->statusCode, 401);
        QCOMPARE(r->error, QStringLiteral("登录已过期"));
    }

    void unauthorizedForAnEarlierSessionLeavesTheNewOneSignedIn()
    {
        server->setHandler([](const ReceivedRequest &) {
            ScriptedReply r = ScriptedReply::envelope(401, false, {}, "UNAUTHORIZED", "登录已过期");
            // The delay holds the 401 back until the second token is set, so the answer arrives
            // under a different session from the one that asked.
            r.delayMs = 300;
            return r;
        });
        auto client = makeClient(server->apiBase());
        client->setToken(QStringLiteral("first"));
        int signedOut = 0;
        client->setOnUnauthorized([&signedOut]() -> QCoro::Task<void> {
            ++signedOut;
            co_return;
        });
        // The call runs up to its first suspension here, so the request belongs to the session
        // with the token "first". It must not be awaited yet, or the switch below would come too
        // late.
        auto request = client->get("/users/children");
        // Another account signs in while the first account's request is on its way.
        client->setToken(QStringLiteral("second"));
        const ApiResponse r = await(std::move(request));
        QCOMPARE(r.statusCode, 401);
        // The caller still gets its 401, but the refused token is no longer the current one, so
        // neither the sign-out action nor the token of the new session is touched.
        QCOMPARE(signedOut, 0);
        QCOMPARE(client->token(), QStringLiteral("second"));
    }

    void unauthorizedWithoutSignOutActionStillClearsToken()
    {
        server->setHandler([](const ReceivedRequest &) {
            // A 401 whose body isn't an envelope. The status alone is enough to clear the token,
            // and the general request text stands in for the missing server text.
            ScriptedReply r{401, "nope", "text/plain", 0};
            return r;
        });
        auto client = makeClient(server->apiBase());
        client->setToken(QStringLiteral("old"));
        const ApiResponse r = await(client->get("/users/children"));
        QVERIFY(!client->token());
        QCOMPARE(r.statusCode, 401);
        QCOMPARE(r.error, kRequestFailedMessage);
    }

    void requestCarriesChildOfTheMomentItPassed()
    {
        server->setHandler([](const ReceivedRequest &) {
            ScriptedReply r = ScriptedReply::ok();
            r.delayMs = 100;
            return r;
        });
        auto client = makeClient(server->apiBase());
        client->setChildId(1);
        // The child is read when the call is made. Moving that to a later point would send child 2
        // in both requests, as setChildId(2) runs before the event loop gets a turn.
        auto first = client->get("/daily-plans/current");
        client->setChildId(2);
        auto second = client->get("/daily-plans/current");
        await(std::move(first));
        await(std::move(second));
        QStringList children;
        for (const auto &req : server->requests())
            children << req.query.value("childId");
        // The two requests may arrive over separate connections in either order, so only the set
        // of children is compared.
        children.sort();
        QCOMPARE(children, QStringList({"1", "2"}));
    }
};

// Supplies main() with a QCoreApplication, enough for the event loop and the network without a
// display. The moc include after it is needed because the Q_OBJECT class is defined in this source
// file.
QTEST_GUILESS_MAIN(TestApiClient)
#include "tst_api_client.moc"

// The sign-in session against a real HTTPS server on loopback: start-up restore from the device,
// sign-in, registration, children, the 401 sign-out, and the root scope wiring them together.
#include "app/app_scope.h"
#include "core/router/app_router.h"
#include "data/api/api_client.h"
#include "data/local/credential_store.h"
#include "data/local/local_storage_service.h"
#include "data/local/preferences_store.h"
#include "state/auth_notifier.h"
#include "state/character_notifier.h"
#include "support/store_faults.h"
#include "support/store_fixture.h"
#include "support/test_env.h"
#include "support/test_server.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

using namespace mt;
using namespace mt::test;

// Needed for the ScriptedReply columns of the data tables. Each test program is a translation unit
// of its own with its own main(), so the declaration is repeated here.
Q_DECLARE_METATYPE(ScriptedReply)

namespace {

// The preference keys that a sign-out has to remove. The token itself lives in the credential
// store, so "access_token" here stands for a plain-text copy, and tests check the credential store
// separately through storedToken().
const QStringList kSessionKeys{"access_token", "refresh_token", "user_id", "current_profile_id", "current_child_id"};

// A child entry in the shape the server lists it. The same object is also compared with what the
// session keeps, so unchanged entries are expected there.
QJsonObject child(int id, const QString &name)
{
    return QJsonObject{{"id", id}, {"name", name}};
}

} // namespace

// Each test builds its own Device, seeds its stores, scripts the server and then starts the
// session. The checks usually cover four places that must agree: the state record, the stores, the
// client's token and child, and the requests sent.
class TestAuthSession : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    TestTls tls;
    std::unique_ptr<TestServer> server;

    // One device: a store, a credential store of its own, a client and the holder over them.
    struct Device {
        // The store belongs to the Device and not to the session holder, so a test can drop the
        // holder and start another over the same data, like restarting the app.
        StoreFixture store;
        // A random name per device keeps its secrets apart from those of other tests and of
        // parallel runs.
        CredentialStore credentials{QStringLiteral("mingtu-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces)};
        std::unique_ptr<ApiClient> client;
        // Each (user, child) pair the holder reported through its selection callback, in order.
        // Tests compare the whole list, so a repeated or missing report is noticed.
        QList<QPair<qint64, qint64>> selected;
        // Declared last so that it is destroyed first: it works with plain pointers to the client,
        // the store and the credentials above. The same rule applies by hand when a test replaces
        // the client.
        std::unique_ptr<AuthNotifier> auth;

        // Builds the client but not the holder. That waits for start(), which gives a test the
        // chance to put an earlier session into the stores first.
        Device(const QString &base, const TestTls &tls)
        {
            ApiClientSettings settings;
            settings.baseUrl = QUrl(base);
            settings.extraCaCertificates = tls.caCertificates();
            client = std::make_unique<ApiClient>(settings);
        }

        PreferencesStore &prefs() { return *store.store; }
        // A thin service over the same two stores, built for each call and initialised before use,
        // so what it reads is what the holder left there and not a cached value.
        LocalStorageService storage()
        {
            LocalStorageService s(store.store.get(), &credentials);
            await(s.init());
            return s;
        }
        // Saves the token through the app's own storage service, so the restore finds it where a
        // real sign-in would have put it.
        void storeToken(const QString &token) { await(storage().saveAccessToken(token)); }
        std::optional<QString> storedToken() { return await(storage().readAccessToken()); }

        // Plays an app start: the holder begins its restore when built, and this returns once the
        // restore has ended. Anything that the restore should find must be stored before the call.
        void start()
        {
            // The callback captures this, so a Device must stay at one address. The tests keep it
            // behind a unique_ptr for that reason as well as for its size of life.
            auth = std::make_unique<AuthNotifier>(
                client.get(), [this](qint64 u, qint64 c) { selected.append({u, c}); }, store.store.get(),
                &credentials);
            await(auth->waitForRestore());
        }
        const AuthState &state() const { return auth->state(); }
    };

    std::unique_ptr<Device> device() { return std::make_unique<Device>(server->apiBase(), tls); }

    // A device signed in as account 7 with the two children 3 and 4, child 3 current.
    std::unique_ptr<Device> signedInWithTwoChildren()
    {
        // This route stays in force after the helper returns; a test that needs other answers
        // installs its own table, which replaces this one completely.
        server->setHandler(routeTable({{"GET /users/children", ScriptedReply::ok(QJsonArray{child(3, "甲"), child(4, "乙")})}}));
        auto d = device();
        d->storeToken("tok");
        // The stored id and the stored token are both needed, since half a session is discarded at
        // the start.
        d->prefs().setInt("user_id", 7);
        d->prefs().setInt("current_child_id", 3);
        d->start();
        // Removes the child list request and, with the next line, the selection reported during
        // the restore, so a test sees only what it causes itself.
        server->clearRequests();
        d->selected.clear();
        return d;
    }

private slots:
    void initTestCase()
    {
        // No protected store answers here: secrets stay in the credential store's memory.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        // Directory, certificates and server are made in this order because each needs the one
        // before it.
        dir = makeTempDir();
        tls = TestTls::create(dir->path());
        server = std::make_unique<TestServer>(tls);
    }

    void init()
    {
        server->clearRequests();
        // Each test starts with an empty route table and names the routes it expects, so answers
        // can't carry over from the test before.
        server->setHandler(routeTable({}));
    }

    void copyWithKeepsSignInErrorAndDropsChildError()
    {
        // Designated initialisers set only the fields named; the rest arrive as "not given". What
        // that means differs by field, and this test fixes the rule for each.
        AuthState s = AuthState::signedOut().copyWith({.authError = "登录失败"});
        s = s.copyWith({.childError = "孩子档案加载失败"});
        QCOMPARE(s.authError, QStringLiteral("登录失败"));
        QCOMPARE(s.childError, QStringLiteral("孩子档案加载失败"));
        // A change that doesn't mention childError drops it, so a child error lasts for one step
        // of the state unless it is passed again. authError isn't mentioned either, yet it stays.
        s = s.copyWith({.isLoading = true});
        QVERIFY(!s.childError);
        QCOMPARE(s.authError, QStringLiteral("登录失败"));
        QVERIFY(s.isLoading);
        // The clear flag wins over a value given in the same change: "注册失败" is ignored and the
        // error ends up empty. Without such a flag an error that is kept by default could not be
        // removed.
        s = s.copyWith({.authError = "注册失败", .clearAuthError = true});
        QVERIFY(!s.authError);
        s = s.copyWith({.userId = 9, .currentChildId = 2});
        // An empty change keeps both ids, so code that only touches the loading flag can't sign
        // anyone out or lose the child.
        s = s.copyWith({});
        QCOMPARE(s.userId, 9);
        QCOMPARE(s.currentChildId, 2);
    }

    void restore_data()
    {
        QTest::addColumn<QString>("token");    // "": none stored; "legacy:x": plain text left by an earlier install
        QTest::addColumn<QVariant>("userId");  // null: none; a text is stored as text
        QTest::addColumn<QVariant>("childId"); // stored "current_child_id"
        QTest::addColumn<ScriptedReply>("children");
        QTest::addColumn<bool>("authenticated");
        QTest::addColumn<int>("current");      // 0: none
        // Tells a start that wipes the stored session from one that merely doesn't sign in. Both
        // leave the state signed out, so the state alone can't show the difference.
        QTest::addColumn<bool>("keysRemoved");
        QTest::addColumn<QString>("childError");
        // Zero means the decision was made from the stored values alone, without asking the
        // server.
        QTest::addColumn<int>("requests");

        const QVariant none;
        const ScriptedReply one = ScriptedReply::ok(QJsonArray{child(3, "甲")});
        const ScriptedReply two = ScriptedReply::ok(QJsonArray{child(3, "甲"), child(4, "乙")});
        // A lone current_child_id isn't a damaged session. With neither token nor account there is
        // nothing to restore, and nothing is cleaned up.
        QTest::newRow("nothing stored") << "" << none << QVariant(3) << one << false << 0 << false << "" << 0;
        // Only a positive account id counts. Zero and, in the next row, -2 are treated as a broken
        // session: all keys go and no request is made, even though a token is there.
        QTest::newRow("user_id 0") << "tok" << QVariant(0) << QVariant(3) << one << false << 0 << true << "" << 0;
        QTest::newRow("negative user_id") << "tok" << QVariant(-2) << none << one << false << 0 << true << "" << 0;
        // A token without an account, and in the next row an account without a token, can't be
        // used, so the remaining half is removed as well.
        QTest::newRow("token without id") << "tok" << none << QVariant(3) << one << false << 0 << true << "" << 0;
        QTest::newRow("id without token") << "" << QVariant(7) << QVariant(3) << one << false << 0 << true << "" << 0;
        // An id stored as the text "7" isn't converted. The start ends signed out, but unlike the
        // invalid numbers above it leaves the stored keys alone.
        QTest::newRow("user_id stored as text") << "tok" << QVariant("7") << none << one << false << 0 << false << ""
                                                << 0;
        QTest::newRow("one child, none stored") << "tok" << QVariant(7) << none << one << true << 3 << false << "" << 1;
        // The plain-text token still signs the user in. The checks for signed-in rows then require
        // that it has moved to the credential store and left the preferences.
        QTest::newRow("legacy plain token") << "legacy:tok" << QVariant(7) << none << one << true << 3 << false << ""
                                            << 1;
        QTest::newRow("stored child listed") << "tok" << QVariant(7) << QVariant(4) << two << true << 4 << false << ""
                                             << 1;
        // Child 9 is gone from the list and two others remain, so no one is picked on the parent's
        // behalf: signed in, current child 0.
        QTest::newRow("stored child not listed") << "tok" << QVariant(7) << QVariant(9) << two << true << 0 << false
                                                 << "" << 1;
        QTest::newRow("two children, none stored") << "tok" << QVariant(7) << none << two << true << 0 << false << ""
                                                   << 1;
        // The same stale child 9, but with a single child listed there is nothing to choose, so
        // child 3 becomes current.
        QTest::newRow("stored child not listed, one child") << "tok" << QVariant(7) << QVariant(9) << one << true << 3
                                                            << false << "" << 1;
        // A failed child list doesn't undo the sign-in. The device has no list from an earlier
        // start, so no child is current although 3 is stored, and the server's text is kept for
        // the child page.
        QTest::newRow("child load fails") << "tok" << QVariant(7) << QVariant(3)
                                          << ScriptedReply::envelope(500, false, {}, {}, "服务器忙") << true << 0
                                          << false << "服务器忙" << 1;
        // A refusal that brings no text gets the session's own fallback wording.
        QTest::newRow("child load fails without text") << "tok" << QVariant(7) << QVariant(3)
                                                       << ScriptedReply::envelope(200, false) << true << 0 << false
                                                       << "孩子档案加载失败" << 1;
        // An object in place of the list is handled as a failed load: still signed in, with the
        // fallback text.
        QTest::newRow("child list not a list") << "tok" << QVariant(7) << none << ScriptedReply::ok(QJsonObject{})
                                               << true << 0 << false << "孩子档案加载失败" << 1;
        // One bad entry is worse than a wrong container: the restore ends signed out with no
        // message. The keys stay, so the stored session isn't lost because of one malformed
        // answer.
        QTest::newRow("child entry not an object") << "tok" << QVariant(7) << none
                                                   << ScriptedReply::ok(QJsonArray{child(3, "甲"), 5}) << false << 0
                                                   << false << "" << 1;
        // A 401 is the server rejecting the session, so the keys are removed. The server's text
        // still reaches the signed-out state as childError, which shows that the answer is
        // processed after the sign-out.
        QTest::newRow("401 on the child list") << "tok" << QVariant(7) << QVariant(3)
                                               << ScriptedReply::envelope(401, false, {}, {}, "登录已过期") << false << 0
                                               << true << "登录已过期" << 1;
    }

    void restore()
    {
        QFETCH(QString, token);
        QFETCH(QVariant, userId);
        QFETCH(QVariant, childId);
        QFETCH(ScriptedReply, children);
        QFETCH(bool, authenticated);
        QFETCH(int, current);
        QFETCH(bool, keysRemoved);
        QFETCH(QString, childError);
        QFETCH(int, requests);

        server->setHandler(routeTable({{"GET /users/children", children}}));
        auto d = device();
        // The prefix has seven characters, so mid(7) turns "legacy:tok" into "tok". It is written
        // straight into the preferences, bypassing the service that would put it in the credential
        // store.
        if (token.startsWith("legacy:"))
            d->prefs().setString("access_token", token.mid(7));
        else if (!token.isEmpty())
            d->storeToken(token);
        // The type of the column value decides how it is stored, so a text row really leaves a
        // text behind and not a converted number.
        if (userId.typeId() == QMetaType::QString)
            d->prefs().setString("user_id", userId.toString());
        else if (!userId.isNull())
            d->prefs().setInt("user_id", userId.toInt());
        if (!childId.isNull())
            d->prefs().setInt("current_child_id", childId.toInt());
        // These two leftovers are stored in each row and play no part in signing in. They serve as
        // markers: gone after a cleanup, still present otherwise.
        d->prefs().setString("refresh_token", "old");
        d->prefs().setInt("current_profile_id", 1);

        d->start();
        const AuthState &s = d->state();
        QVERIFY(!s.isLoading);
        QCOMPARE(s.isAuthenticated, authenticated);
        QCOMPARE(s.currentChildId.value_or(0), current);
        QCOMPARE(s.childError.value_or(QString()), childError);
        QCOMPARE(server->requests().size(), requests);
        // The client must agree with the state: no token may remain on it after a restore that
        // ended signed out, including the row where the request had already been sent with one.
        QCOMPARE(bool(d->client->token()), authenticated);
        QCOMPARE(d->client->childId().value_or(0), current);
        if (authenticated) {
            QCOMPARE(s.userId, 7);
            QCOMPARE(s.accessToken, QStringLiteral("tok"));
            // The account goes along as a query value and the token as the bearer header, so the
            // client has to have its token before the child list is requested.
            QCOMPARE(server->requests().first().query.value("userId"), QStringLiteral("7"));
            QCOMPARE(server->requests().first().headers.value("authorization"), QStringLiteral("Bearer tok"));
            QVERIFY(!d->prefs().contains("access_token")); // never in the clear
            QCOMPARE(d->storedToken(), QStringLiteral("tok"));
        } else {
            QVERIFY(!s.userId);
            QVERIFY(!s.accessToken);
            QVERIFY(s.children.isEmpty());
        }
        if (keysRemoved) {
            for (const QString &key : kSessionKeys)
                QVERIFY2(!d->prefs().contains(key), qPrintable(key));
            QVERIFY(!d->storedToken());
        } else {
            // Rows that don't wipe the session must leave unrelated keys in place, which catches a
            // cleanup that runs too readily.
            QVERIFY(d->prefs().contains("refresh_token"));
            QVERIFY(d->prefs().contains("current_profile_id"));
        }
        // A child settled by the restore is written back, even when none or another one was stored
        // (9 becomes 3), and is reported exactly once with its account.
        if (current) {
            QCOMPARE(d->prefs().getInt("current_child_id"), current);
            QCOMPARE(d->selected, (QList<QPair<qint64, qint64>>{{7, current}}));
        } else {
            // With no child settled there must be no report at all, not one with child 0.
            QVERIFY(d->selected.isEmpty());
        }
    }

    void login_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("authError");
        QTest::addColumn<int>("userId"); // 0: nothing stored

        QTest::newRow("signed in") << ScriptedReply::ok(QJsonObject{{"token", "t1"}, {"userId", 12}}) << true << ""
                                   << 12;
        // JSON has a single number type, so 12.0 must be read as the integer id 12.
        QTest::newRow("userId as float") << ScriptedReply::ok(QJsonObject{{"token", "t1"}, {"userId", 12.0}}) << true
                                         << "" << 12;
        // Fields that are missing or empty give the "incomplete" text, here and in the next two
        // rows. None of them may store half a session.
        QTest::newRow("no userId") << ScriptedReply::ok(QJsonObject{{"token", "t1"}}) << false
                                   << "服务器返回的登录信息不完整" << 0;
        QTest::newRow("empty token") << ScriptedReply::ok(QJsonObject{{"token", ""}, {"userId", 12}}) << false
                                     << "服务器返回的登录信息不完整" << 0;
        QTest::newRow("no token") << ScriptedReply::ok(QJsonObject{{"userId", 12}}) << false
                                  << "服务器返回的登录信息不完整" << 0;
        // A field of the wrong type is a different case from a missing one: the answer can't be
        // read, so the network text is shown. The same goes for data that is a list.
        QTest::newRow("userId as text") << ScriptedReply::ok(QJsonObject{{"token", "t1"}, {"userId", "12"}}) << false
                                        << "网络错误，请稍后重试" << 0;
        QTest::newRow("data is a list") << ScriptedReply::ok(QJsonArray{1}) << false << "网络错误，请稍后重试" << 0;
        // Accepted but without any data to sign in from, which gives the general sign-in text and
        // not the "incomplete" one.
        QTest::newRow("accepted without data") << ScriptedReply::ok() << false << "登录失败" << 0;
        QTest::newRow("refused with text") << ScriptedReply::envelope(400, false, {}, {}, "密码错误") << false
                                           << "密码错误" << 0;
        QTest::newRow("refused without text") << ScriptedReply::envelope(200, false) << false << "登录失败" << 0;
    }

    void login()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(bool, result);
        QFETCH(QString, authError);
        QFETCH(int, userId);
        // The child list is scripted for all rows, but only a successful sign-in goes on to
        // request it.
        server->setHandler(routeTable({{"POST /users/login", reply},
                                   {"GET /users/children", ScriptedReply::ok(QJsonArray{child(5, "丙")})}}));
        auto d = device();
        // Nothing is stored, so the start sends no request and the first one recorded is the login
        // itself.
        d->start();
        QCOMPARE(await(d->auth->login("mama", "secret")), result);
        const ReceivedRequest &sent = server->requests().first();
        QCOMPARE(sent.jsonBody(), (QJsonObject{{"username", "mama"}, {"password", "secret"}}));
        QCOMPARE(d->state().authError.value_or(QString()), authError);
        QCOMPARE(d->state().isAuthenticated, result);
        // A successful sign-in must show up in each place at once: preferences, credential store,
        // client and state. A gap in any of them would only surface at the next start or the next
        // request.
        if (userId) {
            QCOMPARE(d->prefs().getInt("user_id"), userId);
            QCOMPARE(d->storedToken(), QStringLiteral("t1"));
            QVERIFY(!d->prefs().contains("access_token"));
            QCOMPARE(d->client->token(), QStringLiteral("t1"));
            QCOMPARE(d->state().userId, userId);
            // The sign-in settles the child by the same rule as the restore: child 5 is the only
            // one listed, so it is chosen without asking.
            QCOMPARE(d->state().currentChildId, 5);
            QCOMPARE(d->client->childId(), 5);
            QVERIFY(!d->state().isLoading);
        } else {
            // A refused or unreadable sign-in leaves no trace that the next start could mistake
            // for a session.
            QVERIFY(!d->prefs().contains("user_id"));
            QVERIFY(!d->storedToken());
            QVERIFY(!d->client->token());
        }
    }

    void malformedChildListAfterSignInDoesNotKeepLoading()
    {
        // The login answer is fine, but the second list entry is a text. The failure therefore
        // comes after the account has been accepted and stored.
        server->setHandler(routeTable({{"POST /users/login", ScriptedReply::ok(QJsonObject{{"token", "t1"}, {"userId", 12}})},
                                   {"GET /users/children", ScriptedReply::ok(QJsonArray{child(5, "丙"), "x"})}}));
        auto d = device();
        d->start();
        // The call reports false because the sign-in didn't run to its end, even though the
        // account is signed in. Callers have to read the state and not take false for signed out.
        QVERIFY(!await(d->auth->login("mama", "secret")));
        QCOMPARE(d->state().authError, QStringLiteral("网络错误，请稍后重试"));
        // The loading flag has to be cleared on the failing path too, or the app would wait on a
        // load that has already ended.
        QVERIFY(!d->state().isLoading);
        QVERIFY(d->state().isAuthenticated);
        QVERIFY(!d->state().currentChildId);
        // The child page the router shows next says the list failed (and offers a retry) rather
        // than inviting the parent to create the first child again.
        QCOMPARE(d->state().childError, QStringLiteral("孩子档案加载失败"));
        // Asked directly (the child page's retry), the failure reaches the caller and the record
        // says what failed.
        QVERIFY_THROWS_EXCEPTION(std::exception, await(d->auth->loadChildren()));
        // The throwing path must clear the loading flag as well, since the caller of
        // loadChildren() has only the exception and this state to go by.
        QVERIFY(!d->state().isLoading);
        QCOMPARE(d->state().childError, QStringLiteral("孩子档案加载失败"));
    }

    // The store cannot keep the chosen child: the sign-in ends, not loading, with the child
    // error for the child page, instead of keeping the splash page up for good.
    void failingStoreWhileKeepingTheChosenChild()
    {
        server->setHandler(routeTable({{"POST /users/login", ScriptedReply::ok(QJsonObject{{"token", "t1"}, {"userId", 12}})},
                                   {"GET /users/children", ScriptedReply::ok(QJsonArray{child(5, "丙")})}}));
        auto d = device();
        d->start();
        // Writes of this one key fail from here on. The token and account id can still be stored,
        // so the sign-in gets as far as keeping the chosen child 5 before it breaks.
        failWritesOf(d->store.path, QStringLiteral("current_child_id"));
        QVERIFY(!await(d->auth->login("mama", "secret")));
        QVERIFY(!d->state().isLoading);
        // The session was stored before the failing write, so it stands. Only the choice of the
        // child is open.
        QVERIFY(d->state().isAuthenticated);
        QCOMPARE(d->state().childError, QStringLiteral("孩子档案加载失败"));

        // Once the store works again, the retry of the child page settles the child.
        healWrites(d->store.path);
        // No new login is needed: the retry uses the same token, finds child 5 as the only entry
        // and can now store it.
        await(d->auth->loadChildren());
        QCOMPARE(d->state().currentChildId, 5);
        QVERIFY(!d->state().childError);
        QCOMPARE(d->prefs().getInt("current_child_id"), 5);
    }

    // The router hears the whole record before the views that follow one field (the eye-care
    // gate follows the account): no view reacts to a state the router has not moved for.
    void theRecordIsAnnouncedBeforeItsFields()
    {
        // Starts with account 7 and child 3, so that clearing the session changes both fields and
        // each signal has a reason to fire.
        auto d = signedInWithTwoChildren();
        QStringList heard;
        // The three connections write into one list as the signals are emitted, which records
        // their relative order. Separate signal spies would only give counts.
        connect(d->auth.get(), &AuthNotifier::stateChanged, this, [&] { heard << "state"; });
        connect(d->auth.get(), &AuthNotifier::userIdChanged, this, [&] { heard << "userId"; });
        connect(d->auth.get(), &AuthNotifier::currentChildIdChanged, this, [&] { heard << "currentChildId"; });
        await(d->auth->clearSession());
        // An exact comparison also rules out repeats: one sign-out is one change of the record,
        // followed by one signal for each of the two fields.
        QCOMPARE(heard, (QStringList{"state", "userId", "currentChildId"}));
    }

    void unreachableServerIsANetworkError()
    {
        // The server of this class isn't used. The device points at a port where nothing listens,
        // and its start succeeds because without a stored session it asks nothing.
        auto d = std::make_unique<Device>(QStringLiteral("https://127.0.0.1:%1/api/v1").arg(closedPort()), tls);
        d->start();
        QVERIFY(!await(d->auth->login("mama", "secret")));
        QCOMPARE(d->state().authError, QStringLiteral("网络错误，请稍后重试"));
        // The second call goes through another operation to show that both give the same network
        // text and return false, with no exception for the caller to catch.
        QVERIFY(!await(d->auth->sendEmailCode("a@b.cn")));
        QCOMPARE(d->state().authError, QStringLiteral("网络错误，请稍后重试"));
    }

    void emailCodeAndRegistration()
    {
        // The refusals carry no text, so each operation has to supply its own fallback wording.
        // The 401 here belongs to a failed login while signed out.
        server->setHandler(routeTable({{"POST /users/login", ScriptedReply::envelope(401, false)},
                                   {"POST /users/email/send-code", ScriptedReply::ok()},
                                   {"POST /users/email/register", ScriptedReply::envelope(200, false)}}));
        auto d = device();
        d->start();
        QVERIFY(!await(d->auth->login("mama", "x")));
        QCOMPARE(d->state().authError, QStringLiteral("登录失败"));
        QVERIFY(await(d->auth->sendEmailCode("a@b.cn")));
        // A successful step removes the error left by the failed login. It has to be cleared on
        // purpose, as authError otherwise survives changes of the state.
        QVERIFY(!d->state().authError);
        QVERIFY(!await(d->auth->registerEmail("a@b.cn", "123456", "pw", "妈妈")));
        QCOMPARE(d->state().authError, QStringLiteral("注册失败"));
        // Requests are recorded in call order: 0 is the login, 1 the code and 2 the registration.
        // The start added none because the device was empty.
        const auto sent = server->requests();
        QCOMPARE(sent.at(1).jsonBody(), (QJsonObject{{"email", "a@b.cn"}}));
        QCOMPARE(sent.at(2).jsonBody(),
                 (QJsonObject{{"email", "a@b.cn"}, {"code", "123456"}, {"password", "pw"}, {"nickname", "妈妈"}}));

        // A table replaces the former one as a whole, so the routes still needed later are listed
        // again.
        server->setHandler(routeTable({{"POST /users/email/send-code", ScriptedReply::envelope(429, false, {}, {}, "太频繁")},
                                   {"POST /users/email/register",
                                    ScriptedReply::ok(QJsonObject{{"token", "t2"}, {"userId", 20}})},
                                   {"GET /users/children", ScriptedReply::ok(QJsonArray{})}}));
        QVERIFY(!await(d->auth->sendEmailCode("a@b.cn")));
        QCOMPARE(d->state().authError, QStringLiteral("太频繁"));
        // Now the refusal has no text, so the fallback for sending a code is expected in place of
        // the server's "太频繁" from the step before.
        server->setHandler(routeTable({{"POST /users/email/send-code", ScriptedReply::envelope(200, false)},
                                   {"POST /users/email/register",
                                    ScriptedReply::ok(QJsonObject{{"token", "t2"}, {"userId", 20}})},
                                   {"GET /users/children", ScriptedReply::ok(QJsonArray{})}}));
        QVERIFY(!await(d->auth->sendEmailCode("a@b.cn")));
        QCOMPARE(d->state().authError, QStringLiteral("验证码发送失败"));
        // Registering signs the user in directly with the returned token, and so the child list is
        // requested afterwards. It is empty, which is a valid result and not an error.
        QVERIFY(await(d->auth->registerEmail("a@b.cn", "123456", "pw", "妈妈")));
        QVERIFY(!d->state().authError);
        QVERIFY(d->state().isAuthenticated);
        QVERIFY(!d->state().currentChildId); // signed in, no child yet
        QCOMPARE(d->prefs().getInt("user_id"), 20);
    }

    void createChild_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("sentName"); // "": no request
        QTest::addColumn<QString>("childError");

        // The name is sent without its surrounding blanks: "  小明 " goes out as "小明".
        QTest::newRow("created") << "  小明 " << ScriptedReply::ok(child(8, "小明")) << true << "小明" << "";
        // A space, a tab and a full-width space. The last isn't ASCII, so trimming has to know
        // Unicode blanks; nothing is left and no request is made.
        QTest::newRow("blanks only") << " \t　" << ScriptedReply::ok(child(8, "x")) << false << "" << "";
        // The server accepted, but without an id the child can't be selected. The call returns
        // false and the state stays exactly as it was, with no error text.
        QTest::newRow("answer without id") << "小明" << ScriptedReply::ok(QJsonObject{{"name", "小明"}}) << false
                                           << "小明" << "";
        QTest::newRow("refused with text") << "小明" << ScriptedReply::envelope(400, false, {}, {}, "名字重复") << false
                                           << "小明" << "名字重复";
        QTest::newRow("refused without text") << "小明" << ScriptedReply::envelope(500, false) << false << "小明"
                                              << "创建孩子失败";
    }

    void createChild()
    {
        QFETCH(QString, name);
        QFETCH(ScriptedReply, reply);
        QFETCH(bool, result);
        QFETCH(QString, sentName);
        QFETCH(QString, childError);
        auto d = signedInWithTwoChildren();
        // A copy and not a reference, since the state it is compared with later may have changed
        // by then.
        const AuthState before = d->state();
        server->setHandler(routeTable({{"POST /users/children", reply}}));
        QCOMPARE(await(d->auth->createChild(name)), result);
        const auto sent = server->requests();
        QCOMPARE(sent.size(), sentName.isEmpty() ? 0 : 1);
        if (!sentName.isEmpty()) {
            QCOMPARE(sent.first().jsonBody().value("name").toString(), sentName);
            // The account comes from the session and not from the caller, who passes only a name.
            QCOMPARE(sent.first().jsonBody().value("userId").toInt(), 7);
        }
        // The new child is appended to the two known ones without loading the list again, giving
        // three, and becomes current. Store, client and the reported pair (7, 8) must follow.
        if (result) {
            QCOMPARE(d->state().currentChildId, 8);
            QCOMPARE(d->state().children.size(), 3);
            QCOMPARE(d->state().children.last(), child(8, "小明"));
            QCOMPARE(d->prefs().getInt("current_child_id"), 8);
            QCOMPARE(d->client->childId(), 8);
            QCOMPARE(d->selected, (QList<QPair<qint64, qint64>>{{7, 8}}));
        } else if (childError.isEmpty()) {
            // Covers both silent failures, blanks only and an answer without an id: comparing the
            // whole record also rules out a leftover loading flag.
            QCOMPARE(d->state(), before);
            QVERIFY(d->selected.isEmpty());
        } else {
            QCOMPARE(d->state().childError, childError);
            // A refused creation must not disturb the child in use, neither in the state nor in
            // the store.
            QCOMPARE(d->state().currentChildId, 3);
            QCOMPARE(d->prefs().getInt("current_child_id"), 3);
        }
    }

    void selectChild()
    {
        auto d = signedInWithTwoChildren();
        // A failed login while signed in leaves an authError in the state. It is set up here to
        // see later whether a selection preserves it.
        server->setHandler(routeTable({{"POST /users/login", ScriptedReply::envelope(200, false, {}, {}, "密码错误")}}));
        QVERIFY(!await(d->auth->login("mama", "x")));
        const AuthState before = d->state();
        QSignalSpy changed(d->auth.get(), &AuthNotifier::stateChanged);
        // An id outside the loaded list is ignored without an error. The spy is attached
        // beforehand to show that not even an unchanged state is announced.
        await(d->auth->selectChild(9)); // not listed
        QCOMPARE(d->state(), before);
        QCOMPARE(changed.size(), 0);
        QVERIFY(d->selected.isEmpty());

        QSignalSpy childChanged(d->auth.get(), &AuthNotifier::currentChildIdChanged);
        QSignalSpy userChanged(d->auth.get(), &AuthNotifier::userIdChanged);
        // A listed child is passed on to the state, the store, the client and the callback, so the
        // next request and the next start both use child 4.
        await(d->auth->selectChild(4));
        QCOMPARE(d->state().currentChildId, 4);
        QCOMPARE(d->prefs().getInt("current_child_id"), 4);
        QCOMPARE(d->client->childId(), 4);
        QCOMPARE(d->selected, (QList<QPair<qint64, qint64>>{{7, 4}}));
        QCOMPARE(d->state().authError, QStringLiteral("密码错误")); // survives a child selection
        QCOMPARE(childChanged.size(), 1);
        // The account didn't change, so its signal must stay quiet; views that follow the account
        // would otherwise react to each change of child.
        QCOMPARE(userChanged.size(), 0);
    }

    // A start without the server goes on with the child list this device loaded last, so the
    // chosen child is never sent to the child page; a refusal or another account's list is not
    // taken for it.
    void restoreWithoutTheServer_data()
    {
        // This list isn't planted in the store. The test runs a real start that loads it, so the
        // format in which it is kept stays the session's own business.
        QTest::addColumn<QJsonArray>("seen");     // the list an earlier start loaded (empty: none)
        QTest::addColumn<int>("seenBy");           // the account that loaded it
        QTest::addColumn<QVariant>("storedChild"); // "current_child_id" at the start
        QTest::addColumn<ScriptedReply>("answer"); // status 0: no server listens
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("children");
        QTest::addColumn<QString>("childError");

        const QJsonArray two{child(3, "甲"), child(4, "乙")};
        const QJsonArray one{child(5, "丙")};
        ScriptedReply unreachable;
        // A marker for this table only: the test reads status 0 as "point the client at a closed
        // port" and never scripts it as a reply.
        unreachable.status = 0;
        const ScriptedReply busy = ScriptedReply::envelope(503, false, {}, {}, "服务器忙");
        const QString network = QStringLiteral("网络错误，请稍后重试");
        // The kept list stands in for the missing answer, so child 4 stays current and both
        // children are known. The error is set all the same, so the app can tell that the list
        // isn't fresh.
        QTest::newRow("unreachable, stored child kept") << two << 7 << QVariant(4) << unreachable << 4 << 2 << network;
        // A 503 counts as an outage just like no connection, only with the server's text in place
        // of the network one.
        QTest::newRow("server busy, stored child kept") << two << 7 << QVariant(4) << busy << 4 << 2 << "服务器忙";
        // The rule of the single child applies to the kept list too: none is stored as current,
        // but 5 is the only one there.
        QTest::newRow("unreachable, the only child") << one << 7 << QVariant() << unreachable << 5 << 1 << network;
        QTest::newRow("unreachable, two children, none stored") << two << 7 << QVariant() << unreachable << 0 << 2
                                                                << network;
        // With no kept list the stored child 4 can't be confirmed, so none is selected and the
        // list stays empty.
        QTest::newRow("unreachable, nothing seen") << QJsonArray() << 7 << QVariant(4) << unreachable << 0 << 0
                                                   << network;
        // The list was loaded by account 8 and the start is for account 7. Although it contains
        // the stored child 4, it must not be used.
        QTest::newRow("another account's list") << two << 8 << QVariant(4) << unreachable << 0 << 0 << network;
        QTest::newRow("connection dropped") << two << 7 << QVariant(3) << ScriptedReply::drop() << 3 << 2 << network;
        // The server was reached and said no. Falling back to the kept list would hide that, so
        // the result is no child, no list and the server's text.
        QTest::newRow("a refusal is no outage") << two << 7 << QVariant(4)
                                                << ScriptedReply::envelope(200, false, {}, {}, "账号异常") << 0 << 0
                                                << "账号异常";
    }

    void restoreWithoutTheServer()
    {
        QFETCH(QJsonArray, seen);
        QFETCH(int, seenBy);
        QFETCH(QVariant, storedChild);
        QFETCH(ScriptedReply, answer);
        QFETCH(int, current);
        QFETCH(int, children);
        QFETCH(QString, childError);

        auto d = device();
        if (!seen.isEmpty()) {
            // An earlier start of account seenBy, with the server there.
            server->setHandler(routeTable({{"GET /users/children", ScriptedReply::ok(seen)}}));
            d->storeToken("tok");
            d->prefs().setInt("user_id", seenBy);
            // The first start, whose only purpose is to make the device keep the list. The size
            // check after it makes sure that this really happened before the outage is tried.
            d->start();
            QCOMPARE(d->state().children.size(), seen.size());
            // The holder has to go before the client is replaced below, as it uses that client by
            // plain pointer.
            d->auth.reset();
        }
        d->storeToken("tok");
        // Overwrites the account of the first start. In the row with account 8 this is what makes
        // the kept list someone else's.
        d->prefs().setInt("user_id", 7);
        // The first start may have stored a child of its own, such as 5 from the list with one
        // entry. Removing it leaves the storedChild column as the only source.
        d->prefs().remove("current_child_id");
        if (storedChild.isValid())
            d->prefs().setInt("current_child_id", storedChild.toInt());
        // Forgets what the first start reported, so that only the second start is judged.
        d->selected.clear();
        if (answer.status == 0) {
            ApiClientSettings settings;
            settings.baseUrl = QUrl(QStringLiteral("https://127.0.0.1:%1/api/v1").arg(closedPort()));
            settings.extraCaCertificates = tls.caCertificates();
            // The new client replaces the one that could reach the server. No holder exists at
            // this point, so nothing is left pointing at the old one.
            d->client = std::make_unique<ApiClient>(settings);
        } else {
            server->setHandler(routeTable({{"GET /users/children", answer}}));
        }
        d->start();

        const AuthState &s = d->state();
        QVERIFY(!s.isLoading);
        QVERIFY(s.isAuthenticated);
        // Zero stands for no current child, as in the table.
        QCOMPARE(s.currentChildId.value_or(0), current);
        QCOMPARE(s.children.size(), children);
        QCOMPARE(s.childError.value_or(QString()), childError);
        QCOMPARE(d->client->childId().value_or(0), current);
        // A child taken from the kept list is reported just like one confirmed by the server, once
        // and with account 7.
        if (current)
            QCOMPARE(d->selected, (QList<QPair<qint64, qint64>>{{7, current}}));
        else
            QVERIFY(d->selected.isEmpty());
    }

    // A child created on this device joins the list it keeps.
    void createdChildJoinsTheKeptList()
    {
        auto d = signedInWithTwoChildren();
        server->setHandler(routeTable({{"POST /users/children", ScriptedReply::ok(child(6, "丁"))}}));
        QVERIFY(await(d->auth->createChild("丁")));
        // Dropping the holder isn't a sign-out: token, account and current child stay on the
        // device for the next start. It also releases the old client before that is replaced.
        d->auth.reset();
        ApiClientSettings settings;
        settings.baseUrl = QUrl(QStringLiteral("https://127.0.0.1:%1/api/v1").arg(closedPort()));
        settings.extraCaCertificates = tls.caCertificates();
        d->client = std::make_unique<ApiClient>(settings);
        d->start();
        // With no server to ask, child 6 and a list of three can only come from what the device
        // kept. Had the creation not updated that list, 6 would be unknown here.
        QCOMPARE(d->state().currentChildId, 6);
        QCOMPARE(d->state().children.size(), 3);
    }

    void failedChildLoadKeepsPreviousChild()
    {
        auto d = signedInWithTwoChildren();
        server->setHandler(routeTable({{"GET /users/children", ScriptedReply::envelope(503, false)}}));
        // A readable refusal doesn't throw: it ends as childError in the state. A malformed list,
        // by contrast, does reach the caller as an exception.
        await(d->auth->loadChildren());
        QCOMPARE(d->state().childError, QStringLiteral("孩子档案加载失败"));
        // A reload that fails keeps what was known, in the state as well as on the client, so a
        // running session isn't interrupted by a short outage.
        QCOMPARE(d->state().currentChildId, 3);
        QCOMPARE(d->state().children.size(), 2);
        QVERIFY(!d->state().isLoading);
        QVERIFY(d->state().isAuthenticated);
        QCOMPARE(d->client->childId(), 3);
        // Child 4 can be chosen because the old list is still there, and the selection drops the
        // error of the failed load.
        await(d->auth->selectChild(4));
        QVERIFY(!d->state().childError);
    }

    void unauthorizedSignsOutOnceForTwoRequests()
    {
        auto d = signedInWithTwoChildren();
        ScriptedReply expired = ScriptedReply::envelope(401, false, {}, "UNAUTHORIZED", "登录已过期");
        // The delay keeps both requests on their way before the first 401 arrives, so two refusals
        // meet one session.
        expired.delayMs = 100;
        server->setHandler(routeTable({{"GET /stats/overview", expired}, {"GET /daily-plans/current", expired}}));
        QSignalSpy authenticated(d->auth.get(), &AuthNotifier::isAuthenticatedChanged);
        QSignalSpy changed(d->auth.get(), &AuthNotifier::stateChanged);
        auto first = d->client->get("/stats/overview");
        auto second = d->client->get("/daily-plans/current");
        const ApiResponse a = await(std::move(first));
        const ApiResponse b = await(std::move(second));
        QCOMPARE(a.statusCode, 401);
        QCOMPARE(b.statusCode, 401);
        QCOMPARE(server->requests().size(), 2);
        // Equal to the plain signed-out record, so neither an error nor a loading flag is left
        // over from the second answer.
        QCOMPARE(d->state(), AuthState::signedOut());
        QCOMPARE(authenticated.size(), 1);
        // The second 401 finds the token already gone and must not start another sign-out, which
        // the router would otherwise hear as a further change.
        QCOMPARE(changed.size(), 1);
        for (const QString &key : kSessionKeys)
            QVERIFY2(!d->prefs().contains(key), qPrintable(key));
        QVERIFY(!d->storedToken());
        QVERIFY(!d->client->token());
        // Without a selected child on the client, requests of the next account can't carry the
        // child of the previous one.
        QVERIFY(!d->client->childId());

        // Once more by hand: nothing changes.
        await(d->auth->clearSession());
        // Clearing a session that is already cleared announces nothing, so callers needn't check
        // first.
        QCOMPARE(changed.size(), 1);
    }

    void rootScopeWiresRouterSessionAndReplays()
    {
        server->setHandler(routeTable({{"POST /users/login", ScriptedReply::ok(QJsonObject{{"token", "t9"}, {"userId", 7}})},
                                   {"GET /users/children", ScriptedReply::ok(QJsonArray{child(3, "甲"), child(4, "乙")})}}));
        // The device only supplies the client and the stores here. Its own start() isn't called,
        // because the scope creates the holder itself and two holders would compete over one
        // client.
        auto d = device();
        // The scope works with borrowed objects. It is declared after the device and so is
        // destroyed before the things it uses.
        AppScope scope(AppScope::Overrides{d->client.get(), d->store.store.get(), &d->credentials});
        QCOMPARE(scope.apiClient(), d->client.get());
        AuthNotifier *auth = scope.auth();
        // Repeated calls must give the same object: a second session holder or router would have a
        // state of its own.
        QCOMPARE(scope.auth(), auth);
        AppRouter *router = scope.router();
        QCOMPARE(scope.router(), router);
        await(auth->waitForRestore());
        QCOMPARE(router->location(), QStringLiteral("/login?from64=Lw"));

        QVERIFY(await(auth->login("mama", "pw")));
        // Signing in moves the router without any further call. With two children and none stored
        // no child is settled, so the child page comes next and not the home page.
        QCOMPARE(router->location(), QStringLiteral("/children?from64=Lw"));
        // A QPointer turns null when its object is deleted, which is how the end of the discarded
        // holder is noticed below. A plain pointer would be left dangling.
        QPointer<CharacterNotifier> learning = scope.learningState();
        QVERIFY(learning);
        QCOMPARE(scope.learningState(), learning.data());
        // Both spies have to exist before the selection, since the replacement and possibly the
        // replay happen while it is awaited.
        QSignalSpy replaced(&scope, &AppScope::learningStateReplaced);
        QSignalSpy replayed(&scope, &AppScope::replayFinished);

        await(auth->selectChild(4));
        QCOMPARE(router->location(), QStringLiteral("/"));
        // The id travels as a 64-bit integer in the route arguments, and the comparison names that
        // type explicitly.
        QCOMPARE(router->route().arguments.value("childId"), QVariant(qint64(4)));
        QCOMPARE(replaced.size(), 1);
        QCOMPARE(scope.replaysStarted(), 1);
        // The replay may already have ended during the await above. wait() only reacts to a new
        // signal and would then run into its time limit, so it is called only if none has been
        // recorded.
        if (replayed.isEmpty())
            QVERIFY(replayed.wait());
        // The second argument of the signal is the child, so the replay ran for the newly chosen
        // child 4.
        QCOMPARE(replayed.first().at(1).toLongLong(), 4);
        // The next reader gets a fresh holder; the discarded one is deleted.
        QVERIFY(scope.learningState() != nullptr);
        QVERIFY(scope.learningState() != learning.data());
        // The old holder may be deleted only when the event loop runs again, so this polls for a
        // while instead of checking once.
        QTRY_VERIFY(!learning);
    }
};

// Runs the class under a QCoreApplication without a display, which is enough here since the router
// is checked by its location and not by what it shows.
QTEST_GUILESS_MAIN(TestAuthSession)
#include "tst_auth_session.moc"

// The family managed from the device against the reference server: children renamed and removed
// (the device keeps nothing of a removed child), another account's child refused, signing out
// ending the session on the server as well as on the device, and the family's day following the
// device's zone.
#include "core/time/clock.h"
#include "data/api/api_client.h"
#include "data/api/stats_api.h"
#include "data/local/credential_store.h"
#include "data/local/local_storage_service.h"
#include "state/auth_notifier.h"
#include "support/reference_server.h"
#include "support/store_fixture.h"

#include <QJsonArray>
#include <QScopeGuard>
#include <QTest>
#include <QTimeZone>
#include <QUuid>
#include <ctime>

using namespace mt;
using namespace mt::test;

namespace {

QStringList names(const QList<QJsonObject> &children)
{
    QStringList out;
    for (const QJsonObject &c : children)
        out << c.value("name").toString();
    return out;
}

} // namespace

class TestFamilyManagement : public QObject {
    Q_OBJECT

    std::unique_ptr<StoreFixture> store;
    std::unique_ptr<ReferenceServer> server;

    std::unique_ptr<ApiClient> client()
    {
        ApiClientSettings settings;
        settings.baseUrl = QUrl(server->apiBase());
        settings.extraCaCertificates = server->caCertificates();
        return std::make_unique<ApiClient>(settings);
    }

    // A new account through the device's own sign-up.
    bool signUp(AuthNotifier &auth, const QString &email)
    {
        if (!await(auth.sendEmailCode(email)))
            return false;
        return await(auth.registerEmail(email, server->lastCode(email), "secret-pass-1", "家长"));
    }

private slots:
    void initTestCase()
    {
        // No protected store answers here: the token stays in the credential store's memory.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        store = std::make_unique<StoreFixture>();
        server = std::make_unique<ReferenceServer>(store->dir->path() + "/server");
        QVERIFY(server->start(0) > 0);
    }

    void renameRemoveAndSignOut()
    {
        CredentialStore credentials(QStringLiteral("mingtu-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        auto api = client();
        AuthNotifier auth(api.get(), {}, store->store.get(), &credentials);
        await(auth.waitForRestore());
        QVERIFY(signUp(auth, "family@example.cn"));
        QVERIFY(await(auth.createChild("小明")));
        const qint64 first = *auth.state().currentChildId;
        QVERIFY(await(auth.createChild("小红")));
        const qint64 second = *auth.state().currentChildId;
        const qint64 userId = *auth.state().userId;

        // Another family with a child of its own.
        auto strangerApi = client();
        CredentialStore strangerCredentials(QStringLiteral("mingtu-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        StoreFixture strangerStore;
        AuthNotifier stranger(strangerApi.get(), {}, strangerStore.store.get(), &strangerCredentials);
        await(stranger.waitForRestore());
        QVERIFY(signUp(stranger, "stranger@example.cn"));
        QVERIFY(await(stranger.createChild("别人家的孩子")));
        const qint64 theirs = *stranger.state().currentChildId;

        // Renaming: trimmed, kept by the server, shown at once.
        QVERIFY(await(auth.renameChild(first, "  小刚 ")));
        QCOMPARE(names(auth.state().children), (QStringList{"小刚", "小红"}));
        QVERIFY(!await(auth.renameChild(first, QString(21, QChar(0x5b57)))));
        QCOMPARE(auth.state().childError, std::optional<QString>("孩子名字需为1到20个字"));
        await(auth.loadChildren());
        QCOMPARE(names(auth.state().children), (QStringList{"小刚", "小红"}));

        // Another account's child: the holder does not even ask, and the server refuses the request.
        QVERIFY(!await(auth.removeChild(theirs)));
        QVERIFY(!await(auth.renameChild(theirs, "改名")));
        for (const QByteArray &method : {QByteArray("DELETE"), QByteArray("PUT")}) {
            const ApiResponse refused = method == "DELETE"
                ? await(api->del(QStringLiteral("/users/children/%1").arg(theirs)))
                : await(api->put(QStringLiteral("/users/children/%1").arg(theirs), QJsonObject{{"name", "改名"}}));
            QCOMPARE(refused.statusCode, std::optional<int>(403));
        }
        await(stranger.loadChildren());
        QCOMPARE(names(stranger.state().children), QStringList{"别人家的孩子"});

        // What the device keeps of both children.
        LocalStorageService storage(store->store.get(), &credentials);
        await(storage.init());
        for (qint64 child : {first, second}) {
            await(storage.saveDailyPlan(userId, child, "2027-01-04", QJsonObject{{"planId", "p"}, {"version", 1}}, true));
            await(storage.saveLearnedCharacterObjects(userId, child, QJsonArray{}));
            await(storage.addGameRecord(QJsonObject{{"userId", userId}, {"childId", child}, {"eventId", QUuid::createUuid().toString()},
                                                    {"gameId", "find_char"}, {"score", 1}, {"correct", 1}, {"total", 10},
                                                    {"duration", 30}, {"occurredAt", "2027-01-04T08:00:00.000Z"}}));
        }

        // Removing the child in use: the other becomes current, nothing of the removed one is left.
        QCOMPARE(auth.state().currentChildId, std::optional<qint64>(second));
        QVERIFY(await(auth.removeChild(second)));
        QCOMPARE(names(auth.state().children), QStringList{"小刚"});
        QCOMPARE(auth.state().currentChildId, std::optional<qint64>(first));
        QCOMPARE(api->childId(), std::optional<qint64>(first));
        QCOMPARE(store->store->getInt("current_child_id"), std::optional<qint64>(first));
        for (const QString &key : store->store->keys())
            QVERIFY2(!LocalStorageService::isChildScopedKey(key, userId, second), qPrintable(key));
        QVERIFY(storage.getPendingSync(userId, second).isEmpty());
        QCOMPARE(storage.getPendingSync(userId, first).size(), 1);
        QVERIFY(storage.getDailyPlan(userId, first, "2027-01-04"));
        await(auth.loadChildren());
        QCOMPARE(names(auth.state().children), QStringList{"小刚"});
        // Gone on the server: its reads are refused like a stranger's.
        QUrlQuery ofSecond;
        ofSecond.addQueryItem("childId", QString::number(second));
        QCOMPARE(await(api->get("/daily-plans/current", ofSecond)).statusCode, std::optional<int>(403));

        // The last child: no child is current afterwards.
        QVERIFY(await(auth.removeChild(first)));
        QVERIFY(auth.state().children.isEmpty());
        QVERIFY(!auth.state().currentChildId);
        QVERIFY(!store->store->contains("current_child_id"));
        QVERIFY(storage.getAllPendingSync().isEmpty());

        // Signing out: signed out here, and the token no longer works on the server.
        const QString token = *auth.state().accessToken;
        await(auth.signOut());
        QVERIFY(!auth.state().isAuthenticated);
        QVERIFY(!store->store->contains("user_id"));
        QVERIFY(!await(storage.readAccessToken()));
        auto old = client();
        old->setToken(token);
        QCOMPARE(await(old->get("/users/children")).statusCode, std::optional<int>(401));
        // The other family is still signed in.
        await(stranger.loadChildren());
        QVERIFY(!stranger.state().childError);
    }

    // A family learning at 23:30 of its own evening, on a family server that keeps its default
    // +08:00 day: the device names its zone, so the learning is on today's bar of the family's
    // week, the one the parent report marks as today.
    void todaysBarIsTheFamilysToday_data()
    {
        QTest::addColumn<QByteArray>("tz");
        QTest::addColumn<int>("offsetMinutes");
        QTest::newRow("UTC-5 (Bogotá)") << QByteArray("America/Bogota") << -300;
        QTest::newRow("UTC-5 (a rule without a zone name)") << QByteArray("XYZ+5") << -300;
        QTest::newRow("UTC+8 (Shanghai)") << QByteArray("Asia/Shanghai") << 480;
    }
    void todaysBarIsTheFamilysToday()
    {
        QFETCH(QByteArray, tz);
        QFETCH(int, offsetMinutes);
        const QByteArray before = qgetenv("TZ");
        const bool hadTz = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", tz);
        tzset();
        const auto restore = qScopeGuard([&] {
            if (hadTz)
                qputenv("TZ", before);
            else
                qunsetenv("TZ");
            tzset();
        });
        // 23:45 of the family's today on both clocks; the learning a quarter of an hour earlier.
        const QDateTime realNow = QDateTime::currentDateTimeUtc();
        const QDate localDay = realNow.addSecs(offsetMinutes * 60).date();
        const QDateTime now = QDateTime(localDay, QTime(23, 45), QTimeZone(offsetMinutes * 60)).toUTC();
        ScopedClock clock(now);
        StoreFixture zoneStore;
        ReferenceServer zoned(zoneStore.dir->path() + "/server");
        QVERIFY(zoned.start(0, {"--utc-offset-minutes", "480", "--clock-shift-seconds", QString::number(realNow.secsTo(now))}) > 0);
        ApiClientSettings settings;
        settings.baseUrl = QUrl(zoned.apiBase());
        settings.extraCaCertificates = zoned.caCertificates();
        ApiClient api(settings);
        CredentialStore credentials(QStringLiteral("mingtu-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        AuthNotifier auth(&api, {}, zoneStore.store.get(), &credentials);
        await(auth.waitForRestore());
        QVERIFY(await(auth.sendEmailCode("evening@example.cn")));
        QVERIFY(await(auth.registerEmail("evening@example.cn", zoned.lastCode("evening@example.cn"), "secret-pass-1", "家长")));
        QVERIFY(await(auth.createChild("小明")));
        const qint64 userId = *auth.state().userId;
        const QJsonObject learned{{"eventId", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                  {"occurredAt", utcIsoText(now.addSecs(-15 * 60))}, {"durationSeconds", 12},
                                  {"isReview", true}, {"userId", userId}, {"charId", 900}, {"isCorrect", true}, {"quality", 4}};
        QVERIFY(await(api.post("/characters/learn", QJsonValue(learned))).isAccepted());

        const QString today = todayLocalDate();
        QCOMPARE(today, localDay.toString(Qt::ISODate));
        StatsApi stats(&api);
        const QJsonObject daily = await(stats.getDailyStats(userId));
        QCOMPARE(daily.value("date").toString(), today);
        QCOMPARE(daily.value("newLearned").toInt(), 1);
        const QJsonObject week = await(stats.getWeeklyTrend(userId));
        const QJsonArray dates = week.value("dates").toArray();
        qsizetype todaysBar = -1;
        for (qsizetype i = 0; i < dates.size(); ++i)
            if (dates.at(i).toString() == today)
                todaysBar = i;
        QVERIFY2(todaysBar >= 0, qPrintable(today));
        QJsonArray expected{0, 0, 0, 0, 0, 0, 0};
        expected[todaysBar] = 1;
        QCOMPARE(week.value("counts").toArray(), expected);
    }

    void cleanupTestCase()
    {
        server.reset();
        store.reset();
    }
};

QTEST_GUILESS_MAIN(TestFamilyManagement)
#include "tst_family_management.moc"

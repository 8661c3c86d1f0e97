// A family whose server goes down overnight: after a day of use the application starts without
// the server, keeps the chosen child, shows the last known home page marked as such, and the child
// learns today's lesson and does the review through the real pages with the voices fetched ahead.
// When the server is back, each answer made offline is applied there exactly once.

#include "app_e2e.h"

#include "data/local/local_storage_service.h"
#include "presentation/home/home_controller.h"
#include "presentation/learn/learn_session_controller.h"
#include "state/character_notifier.h"

#include <QJsonArray>
#include <QSignalSpy>

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(MingtuPlugin)

using namespace mt;
using namespace mt::test;
using namespace mt::test::e2e;

namespace {

// The ids of a plan's task of this type.
QList<qint64> taskIds(const QJsonObject &plan, const QString &type)
{
    QList<qint64> ids;
    for (const QJsonValue &task : plan.value("tasks").toArray()) {
        if (task.toObject().value("type").toString() == type) {
            for (const QJsonValue &id : task.toObject().value("charIds").toArray())
                ids.append(id.toInteger());
        }
    }
    return ids;
}

// The latest retry time among the queued records of the device store at that path.
QDateTime latestRetryTime(const QString &prefsPath)
{
    PreferencesStore::setProcessPath(prefsPath);
    LocalStorageService storage;
    await(storage.init());
    QDateTime latest = QDateTime::currentDateTimeUtc();
    for (const QJsonObject &record : storage.getAllPendingSync()) {
        const QDateTime at = QDateTime::fromString(record.value("nextRetryAt").toString(), Qt::ISODateWithMs);
        if (at.isValid() && at > latest)
            latest = at;
    }
    return latest;
}

// The parent allows the whole day, so that the eye-care gate stays open whatever the hour the
// test runs at (a session is far below the daily limit).
void allowTheWholeDay(const App &app)
{
    LocalStorageService storage;
    await(storage.init());
    QJsonObject settings = LocalStorageService::defaultEyeCareSettings();
    settings.insert("allowed_start", "00:00");
    settings.insert("allowed_end", "23:59");
    await(storage.saveEyeCareSettings(app.auth()->userIdValue().toLongLong(), settings));
}

HomeController *homeOf(const App &app)
{
    QQuickItem *home = app.item("home-page");
    return home ? home->findChild<HomeController *>() : nullptr;
}

// Every character of the session through its four steps, in the order the session gives them.
void learnEveryCharacter(App &app, LearnSessionController *page, int count)
{
    for (int n = 0; n < count; ++n) {
        QTRY_VERIFY(!page->currentCharacter().value("char").toString().isEmpty());
        learnCharacter(app, page, page->currentCharacter().value("char").toString(), QString());
        if (QTest::currentTestFailed())
            return;
    }
    QTRY_VERIFY(page->summaryVisible());
}

LearnSessionController *sessionPage(App &app)
{
    QQuickItem *item = nullptr;
    if (!QTest::qWaitFor([&] { return (item = app.item("learn-page")) != nullptr; }, 10000)) {
        qWarning() << "no session page at" << app.router()->location() << app.title();
        return nullptr;
    }
    auto *page = item->findChild<LearnSessionController *>();
    if (page && !QTest::qWaitFor([page] { return page->bodyState() == QStringLiteral("content"); }, 20000)) {
        qWarning() << "the session shows" << page->bodyState()
                   << (app.scope->learningState() ? app.scope->learningState()->errorMessage() : QString());
        return nullptr;
    }
    return page;
}

} // namespace

class TestOfflineEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { cacheHome_ = startRun(); }

    void aDayOfUseThenADayWithoutTheServer()
    {
        Device device;
        ReferenceServer &server = device.server;
        const QString serverDir = device.dir->filePath("server");
        // Yesterday, by the server's clock: the child learns the first lesson.
        QVERIFY(server.start(0, {"--clock-shift-seconds", QString::number(-24 * 3600)}) > 0);
        AudioPlayerManager::instance().setExtraCaCertificates(server.caCertificates());
        const int port = server.port();
        {
            App app(server);
            QVERIFY(app.open());
            app.registerParentWithChild(server);
            if (QTest::currentTestFailed())
                return;
            allowTheWholeDay(app);
            app.window->resize(1024, 1100);
            app.router()->go(QStringLiteral("/learn/session"));
            LearnSessionController *page = sessionPage(app);
            QVERIFY(page);
            learnEveryCharacter(app, page, 3);
            if (QTest::currentTestFailed())
                return;
        }
        const QMap<qint64, int> firstDay = storedAnswers(serverDir);
        QCOMPARE(firstDay.size(), 3);

        // Today: the home page fetches today's plan (the next lesson and the review of the first),
        // and with it their records and voices.
        server.stop();
        QVERIFY(server.start(port) == port);
        QList<qint64> lessonIds;
        QList<qint64> reviewIds;
        PreferencesStore::setProcessPath(device.dir->filePath("prefs.sqlite"));
        {
            App app(server);
            QVERIFY(app.open());
            await(app.auth()->waitForRestore());
            QTRY_VERIFY_WITH_TIMEOUT(homeOf(app) && !homeOf(app)->loading(), 20000);
            QVERIFY(!homeOf(app)->offline());
            const ApiResponse plan = await(app.client->get(QStringLiteral("/daily-plans/current")));
            QVERIFY(plan.isAccepted());
            lessonIds = taskIds(plan.data.toObject(), "learn");
            reviewIds = taskIds(plan.data.toObject(), "review");
            QCOMPARE(lessonIds.size(), 3);
            QCOMPARE(QSet<qint64>(reviewIds.begin(), reviewIds.end()), QSet<qint64>(firstDay.keyBegin(), firstDay.keyEnd()));
            for (const qint64 id : lessonIds + reviewIds) {
                const ApiResponse record = await(app.client->get(QStringLiteral("/characters/%1").arg(id)));
                const Character c = Character::fromJson(record.data);
                for (const std::optional<QString> &voice : {c.audioChar, c.audioZili, c.audioWord0, c.audioSentence}) {
                    QVERIFY(voice);
                    QTRY_VERIFY2_WITH_TIMEOUT(AudioPlayerManager::instance().hasCachedVoice(QUrl(*voice)),
                                              qPrintable(*voice), 30000);
                }
            }
        }

        // The server is down when the application starts again.
        server.stop();
        PreferencesStore::setProcessPath(device.dir->filePath("prefs.sqlite"));
        {
            App app(server);
            QVERIFY(app.open());
            await(app.auth()->waitForRestore());
            QVERIFY(app.auth()->currentChildIdValue().isValid());
            QTRY_COMPARE(app.router()->location(), QStringLiteral("/"));
            app.window->resize(1024, 1100);
            QTRY_VERIFY_WITH_TIMEOUT(homeOf(app) && !homeOf(app)->loading(), 30000);
            QCOMPARE(homeOf(app)->error(), QString());
            QVERIFY(homeOf(app)->offline());
            QTRY_VERIFY(app.item("home-offline-notice") && app.item("home-offline-notice")->isVisible());
            QCOMPARE(homeOf(app)->todayNewCount(), 3);
            QCOMPARE(homeOf(app)->totalLearned(), 3);
            app.grab(QStringLiteral("e2e_offline_home"));

            // Home -> map -> hub -> today's lesson, all from what the device kept.
            app.click("home-main-action");
            QTRY_COMPARE(app.router()->location(), QStringLiteral("/map"));
            QTRY_VERIFY_WITH_TIMEOUT(app.item("growth-map-current-cta") && app.item("growth-map-current-cta")->isVisible(),
                                     30000);
            app.click("growth-map-current-cta");
            QTRY_VERIFY(app.router()->location().startsWith(QStringLiteral("/learn?")));
            QTRY_VERIFY_WITH_TIMEOUT(app.item("learn-hub-start") && app.item("learn-hub-start")->isEnabled(), 30000);
            QVERIFY(app.item("learn-hub-offline-notice")->isVisible());
            app.grab(QStringLiteral("e2e_offline_hub"));
            app.click("learn-hub-start");
            QTRY_VERIFY(app.router()->location().startsWith(QStringLiteral("/learn/session?")));
            LearnSessionController *page = sessionPage(app);
            QVERIFY(page);
            learnEveryCharacter(app, page, 3);
            if (QTest::currentTestFailed())
                return;

            // The review of yesterday's characters.
            app.router()->go(QStringLiteral("/review"));
            QTRY_VERIFY_WITH_TIMEOUT(app.item("review-start") && app.item("review-start")->isEnabled(), 30000);
            QCOMPARE(app.text("review-count"), QStringLiteral("3 个字需要复习"));
            QVERIFY(app.item("review-offline-notice")->isVisible());
            app.click("review-start");
            QTRY_COMPARE(app.router()->location(), QStringLiteral("/review-session"));
            page = sessionPage(app);
            QVERIFY(page);
            learnEveryCharacter(app, page, 3);
            if (QTest::currentTestFailed())
                return;
            app.router()->go(QStringLiteral("/review"));
            QTRY_VERIFY_WITH_TIMEOUT(app.item("review-count") && app.item("review-count")->isVisible(), 30000);
            QCOMPARE(app.text("review-count"), QStringLiteral("今天没有到期的字"));
            QVERIFY2(app.warnings.isEmpty(), qPrintable(app.warnings.join('\n')));
        }
        QCOMPARE(storedAnswers(serverDir), firstDay);
        QMap<qint64, int> expected;
        for (const qint64 id : reviewIds)
            expected.insert(id, 2); // yesterday's answer and today's review
        for (const qint64 id : lessonIds)
            expected.insert(id, 1);

        // The server is back once the answers that found none have waited out their retry times,
        // which the next start's replay respects.
        const QDateTime due = latestRetryTime(device.dir->filePath("prefs.sqlite"));
        const qint64 wait = QDateTime::currentDateTimeUtc().msecsTo(due);
        QVERIFY2(wait < 200000, qPrintable(QString::number(wait)));
        if (wait > 0)
            QTest::qWait(int(wait) + 500);
        QVERIFY(server.start(port) == port);
        PreferencesStore::setProcessPath(device.dir->filePath("prefs.sqlite"));
        {
            App app(server);
            QSignalSpy replays(app.scope.get(), &AppScope::replayFinished);
            QVERIFY(app.open());
            await(app.auth()->waitForRestore());
            QTRY_VERIFY_WITH_TIMEOUT(!replays.isEmpty(), 30000);
            QTRY_VERIFY_WITH_TIMEOUT(homeOf(app) && !homeOf(app)->loading(), 30000);
            QVERIFY(!homeOf(app)->offline());
            QCOMPARE(storedAnswers(serverDir), expected);
            const ApiResponse plan = await(app.client->get(QStringLiteral("/daily-plans/current")));
            QVERIFY(plan.isAccepted());
            QCOMPARE(plan.data.toObject().value("completedNewCharIds").toArray().size(), 3);
            QCOMPARE(plan.data.toObject().value("completedReviewCharIds").toArray().size(), 3);
            // The figures read again count the six characters (the first read may have run beside
            // the replay).
            QSignalSpy loaded(homeOf(app), &HomeController::loaded);
            homeOf(app)->reload();
            QVERIFY(loaded.wait(20000));
            QCOMPARE(homeOf(app)->totalLearned(), 6);
            QVERIFY2(app.warnings.isEmpty(), qPrintable(app.warnings.join('\n')));
        }
        // A further start sends nothing again.
        PreferencesStore::setProcessPath(device.dir->filePath("prefs.sqlite"));
        {
            App app(server);
            QSignalSpy replays(app.scope.get(), &AppScope::replayFinished);
            QVERIFY(app.open());
            QTRY_VERIFY_WITH_TIMEOUT(!replays.isEmpty(), 30000);
            QCOMPARE(storedAnswers(serverDir), expected);
        }
        deployment::setAssetHost(QUrl());
    }

private:
    std::unique_ptr<QTemporaryDir> cacheHome_;
};

QTEST_MAIN(TestOfflineEndToEnd)
#include "tst_offline_e2e.moc"

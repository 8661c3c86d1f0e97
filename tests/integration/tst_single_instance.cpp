// One running copy of the application per user: the real executable, started twice over one user
// profile, hands over to the copy that runs and leaves the store alone; a copy that died does not
// keep the next launch out.

#include "app/single_instance.h"
#include "data/local/preferences_store.h"
#include "support/test_env.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using namespace mt;

class TestSingleInstance : public QObject {
    Q_OBJECT

private slots:
    void init();
    void laterLaunchRaisesTheRunningCopy();
    void secondCopyExitsAndTheStoreKeepsItsQueue();

private:
    // Starts the real application offscreen over the user profile of this test.
    void start(QProcess &app) const;
    static void stop(QProcess &app);
    QString dataDir() const { return home_->filePath(QStringLiteral("data/mingtu")); }

    std::unique_ptr<QTemporaryDir> home_;
};

void TestSingleInstance::init()
{
    home_ = test::makeTempDir();
    QVERIFY(home_->isValid());
    // The test and the copies it starts share a private runtime folder, where the socket lives.
    const QString runtime = home_->filePath(QStringLiteral("run"));
    QVERIFY(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
}

void TestSingleInstance::start(QProcess &app) const
{
    const QString binary = qEnvironmentVariable("MINGTU_TEST_BINARY_DIR") + QStringLiteral("/app/mingtu");
    QVERIFY2(QFile::exists(binary), qPrintable(binary));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), home_->filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_->filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/mingtu-test-bus"));
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(binary, {});
    QVERIFY(app.waitForStarted());
}

void TestSingleInstance::stop(QProcess &app)
{
    if (app.state() == QProcess::NotRunning)
        return;
    app.kill();
    app.waitForFinished();
}

void TestSingleInstance::laterLaunchRaisesTheRunningCopy()
{
    SingleInstance running(dataDir());
    QVERIFY(running.claim());
    QSignalSpy raised(&running, &SingleInstance::activationRequested);

    QProcess later;
    start(later);
    QTRY_COMPARE_WITH_TIMEOUT(later.state(), QProcess::NotRunning, 15000);
    QCOMPARE(later.exitStatus(), QProcess::NormalExit);
    QCOMPARE(later.exitCode(), 0);
    QTRY_COMPARE(raised.count(), 1);
    // It went before opening the store.
    QVERIFY(!QFile::exists(dataDir() + QStringLiteral("/prefs.sqlite")));
}

void TestSingleInstance::secondCopyExitsAndTheStoreKeepsItsQueue()
{
    const QString storePath = dataDir() + QStringLiteral("/prefs.sqlite");
    const QString queue = QStringLiteral(R"([{"id":"r1","type":"learning_records","status":"pending"}])");
    PreferencesStore::open(storePath)->setString(QStringLiteral("pending_sync"), queue);

    QProcess first;
    start(first);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dataDir() + QStringLiteral("/mingtu.lock")), 15000);

    QProcess second;
    start(second);
    QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 15000);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);

    // The first copy dies without cleaning up; its lock does not keep the next launch out.
    stop(first);
    QProcess third;
    start(third);
    QVERIFY2(!third.waitForFinished(3000), third.readAll().constData());
    stop(third);

    QCOMPARE(PreferencesStore::open(storePath)->getString(QStringLiteral("pending_sync")), queue);
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"

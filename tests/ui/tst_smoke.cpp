// Starts the real application offscreen for a few seconds as a new user (the splash page, then the
// sign-in page) and fails on any QML error or warning it prints.

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class TestSmoke : public QObject {
    Q_OBJECT

private slots:
    void startsWithoutQmlWarnings();
};

void TestSmoke::startsWithoutQmlWarnings()
{
    const QString binary = qEnvironmentVariable("MINGTU_TEST_BINARY_DIR") + QStringLiteral("/app/mingtu");
    QVERIFY2(QFile::exists(binary), qPrintable(binary));

    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), qEnvironmentVariable("QT_QPA_PLATFORM", "offscreen"));
    // A user profile of its own, and no secret service.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/mingtu-test-bus"));
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(binary, {});
    QVERIFY(app.waitForStarted());

    // Long enough for the splash page and the page after it; the application never ends by itself.
    const bool ended = app.waitForFinished(3000);
    const int exitCode = app.exitCode();
    if (!ended) {
        app.terminate();
        if (!app.waitForFinished(5000)) {
            app.kill();
            app.waitForFinished();
        }
    }
    const QString output = QString::fromUtf8(app.readAll());
    QVERIFY2(!ended, qPrintable(QStringLiteral("ended by itself with %1:\n").arg(exitCode) + output));

    static const QRegularExpression qmlLine(QStringLiteral(R"((qrc:/|file:/)\S+:\d+)"));
    QStringList problems;
    for (const QString &line : output.split(QLatin1Char('\n'))) {
        if (qmlLine.match(line).hasMatch() || line.contains(QLatin1String("QML")))
            problems << line;
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestSmoke)
#include "tst_smoke.moc"

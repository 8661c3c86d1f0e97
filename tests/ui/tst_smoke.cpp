// Starts the real application offscreen for a few seconds (the splash page, then the first page)
// and fails on any QML error or warning it prints.

#include <QProcess>
#include <QRegularExpression>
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

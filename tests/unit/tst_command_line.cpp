// The application's command line: which family server a run uses and which authority it trusts,
// the refusals a person sees on standard error, and where another server's local data is kept.
#include "app/command_line.h"
#include "core/config/deployment.h"
#include "support/test_env.h"
#include "support/test_tls.h"

#include <QFile>
#include <QTest>

using namespace mt;
using namespace mt::test;

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        dir_ = makeTempDir();
        tls_ = TestTls::create(dir_->path());
        QFile notPem(dir_->filePath(QStringLiteral("not-a-certificate.pem")));
        QVERIFY(notPem.open(QIODevice::WriteOnly));
        notPem.write("-----BEGIN NOTHING-----\nAAAA\n-----END NOTHING-----\n");
    }

    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("withCa");
        QTest::addColumn<QString>("textHas");
        using A = CommandLine::Action;
        const auto run = int(A::Run), fail = int(A::Fail);
        const QString ca = QStringLiteral("@CA@");
        QTest::newRow("nothing") << QStringList{} << run << QString() << false << QString();
        QTest::newRow("version") << QStringList{"--version"} << int(A::PrintVersion) << QString() << false << QString();
        QTest::newRow("help") << QStringList{"--help"} << int(A::PrintHelp) << QString() << false << "--server <URL>";
        QTest::newRow("help names the program") << QStringList{"-h"} << int(A::PrintHelp) << QString() << false
                                                << "Usage: mingtu";
        QTest::newRow("server with its authority")
            << QStringList{"--server", "https://192.168.1.20:8443", "--ca", ca} << run
            << "https://192.168.1.20:8443" << true << QString();
        QTest::newRow("server typed without the scheme, with the API path")
            << QStringList{"--server", "jia.local:9443/api/v1/"} << run << "https://jia.local:9443" << false << QString();
        QTest::newRow("plain http refused") << QStringList{"--server", "http://192.168.1.20:8443"} << fail << QString()
                                            << false << "Not a secure server address";
        QTest::newRow("a login in the address refused")
            << QStringList{"--server", "https://mama:secret@jia.local"} << fail << QString() << false
            << "Not a secure server address";
        QTest::newRow("authority without a server") << QStringList{"--ca", ca} << fail << QString() << false
                                                     << "--ca needs --server";
        QTest::newRow("authority file that is no certificate")
            << QStringList{"--server", "https://jia.local", "--ca", "@NOT_PEM@"} << fail << QString() << false
            << "No PEM certificate";
        QTest::newRow("authority file missing")
            << QStringList{"--server", "https://jia.local", "--ca", "/nonexistent/ca.pem"} << fail << QString() << false
            << "No PEM certificate";
        QTest::newRow("unknown option") << QStringList{"--serve", "x"} << fail << QString() << false << "serve";
        QTest::newRow("stray argument") << QStringList{"book"} << fail << QString() << false << "book";
    }

    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, action);
        QFETCH(QString, server);
        QFETCH(bool, withCa);
        QFETCH(QString, textHas);
        for (QString &a : arguments) {
            a.replace(QLatin1String("@CA@"), tls_.caCertFile);
            a.replace(QLatin1String("@NOT_PEM@"), dir_->filePath(QStringLiteral("not-a-certificate.pem")));
        }
        const CommandLine line = CommandLine::parse(QStringList{QStringLiteral("mingtu")} + arguments);
        QCOMPARE(int(line.action), action);
        QCOMPARE(line.server.toString(), server);
        QCOMPARE(line.caFile, withCa ? tls_.caCertFile : QString());
        QVERIFY2(line.text.contains(textHas), qPrintable(line.text));
    }

    // A server named for the run moves the API, the asset host and the trusted authority together.
    void aNamedServerIsUsedForEverything()
    {
        const QUrl origin(QStringLiteral("https://jia.local:9443"));
        deployment::useServer(origin, tls_.caCertFile);
        QCOMPARE(deployment::apiBaseUrl(), QUrl(QStringLiteral("https://jia.local:9443/api/v1")));
        QCOMPARE(deployment::assetHost(), origin);
        QCOMPARE(deployment::tlsCaFile(), tls_.caCertFile);
    }

    // Two servers never share a store or a secret; the same server always finds its own again.
    void eachServerKeepsItsOwnData()
    {
        const auto a = ServerDataPlace::forServer(QUrl(QStringLiteral("https://jia.local:9443")));
        const auto b = ServerDataPlace::forServer(QUrl(QStringLiteral("https://jia.local:8443")));
        QVERIFY(a.preferencesPath != b.preferencesPath);
        QVERIFY(a.credentialService != b.credentialService);
        QCOMPARE(ServerDataPlace::forServer(QUrl(QStringLiteral("https://jia.local:9443"))).preferencesPath,
                 a.preferencesPath);
        QVERIFY(a.credentialService != QLatin1String("mingtu"));
    }

private:
    std::unique_ptr<QTemporaryDir> dir_;
    TestTls tls_;
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"

// The application's command line: which family server a run uses and which authority it trusts,
// the refusals a person sees on standard error, and where another server's local data is kept; a
// server's authority is imported once the parent confirms its fingerprint, and trusted after.
#include "app/command_line.h"
#include "app/server_trust.h"
#include "core/config/deployment.h"
#include "data/api/api_client.h"
#include "support/test_env.h"
#include "support/test_server.h"
#include "support/test_tls.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTextStream>

#include <sys/stat.h>

using namespace mt;
using namespace mt::test;

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        dir_ = makeTempDir();
        // Test mode keeps the data location under $HOME/.qttest: a home of the test's own.
        qputenv("HOME", QFile::encodeName(dir_->filePath(QStringLiteral("home"))));
        QStandardPaths::setTestModeEnabled(true);
        // A private umask: an imported authority must still be readable by everyone.
        ::umask(077);
        QVERIFY(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).startsWith(dir_->path()));
        tls_ = TestTls::create(dir_->path());
        other_ = TestTls::create(dir_->path(), QStringLiteral("other"));
        QFile notPem(dir_->filePath(QStringLiteral("not-a-certificate.pem")));
        QVERIFY(notPem.open(QIODevice::WriteOnly));
        notPem.write("-----BEGIN NOTHING-----\nAAAA\n-----END NOTHING-----\n");

        // The file a parent is given holds more than the certificate: a comment and a private key,
        // neither of which may reach the imported copy.
        offeredWithKey_ = dir_->filePath(QStringLiteral("offered-with-key.pem"));
        QFile offered(offeredWithKey_);
        QVERIFY(offered.open(QIODevice::WriteOnly));
        offered.write("# the family server's authority\n");
        offered.write(readAll(tls_.caCertFile));
        offered.write(readAll(tls_.serverKeyFile));
        offered.close();

        fingerprints_[QStringLiteral("a")] = opensslFingerprint(tls_.caCertFile);
        fingerprints_[QStringLiteral("b")] = opensslFingerprint(other_.caCertFile);
        QVERIFY(!fingerprints_.value(QStringLiteral("a")).isEmpty());
        QVERIFY(fingerprints_.value(QStringLiteral("a")) != fingerprints_.value(QStringLiteral("b")));
    }

    // No authority is imported for any server when a test starts.
    void init()
    {
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/servers"))
            .removeRecursively();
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
        QTest::newRow("help tells of the import") << QStringList{"--help"} << int(A::PrintHelp) << QString() << false
                                                  << "--trust";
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
        QTest::newRow("trust without an authority file")
            << QStringList{"--server", "https://jia.local", "--trust"} << fail << QString() << false << "--trust needs --ca";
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
        const CommandLine line = CommandLine::parse(QStringList{QStringLiteral("mingtu")} + arguments,
                                                    QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(int(line.action), action);
        QCOMPARE(line.server.toString(), server);
        QCOMPARE(line.caFile, withCa ? tls_.caCertFile : QString());
        QVERIFY2(line.text.contains(textHas), qPrintable(line.text));
    }

    // A system in any other language than English reads the help and the refusals in Chinese.
    void speaksTheSystemsLanguage_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("textHas");
        const QLocale zh(QLocale::Chinese, QLocale::China), en(QLocale::English, QLocale::UnitedKingdom),
            de(QLocale::German, QLocale::Germany);
        const QStringList help{QStringLiteral("--help")};
        QTest::newRow("Chinese help") << zh << help
                                      << QStringList{"用法：mingtu", "选项：", "家庭服务器", "--server <URL>", "--trust"};
        QTest::newRow("English help") << en << help << QStringList{"Usage: mingtu", "family server", "--server <URL>"};
        QTest::newRow("German system: Chinese") << de << help << QStringList{"用法：mingtu"};
        QTest::newRow("Chinese refusal") << zh << QStringList{"--server", "http://jia.local"}
                                         << QStringList{"不是安全的服务器地址", "http://jia.local"};
        QTest::newRow("Chinese unknown option") << zh << QStringList{"--serve", "x"} << QStringList{"未知选项：serve"};
        QTest::newRow("Chinese missing value") << zh << QStringList{"--server"} << QStringList{"--server 后面缺少值"};
        QTest::newRow("English missing value") << en << QStringList{"--server"}
                                               << QStringList{"Missing value after --server"};
    }

    void speaksTheSystemsLanguage()
    {
        QFETCH(QLocale, locale);
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, textHas);
        const CommandLine line = CommandLine::parse(QStringList{QStringLiteral("mingtu")} + arguments, locale);
        for (const QString &part : textHas)
            QVERIFY2(line.text.contains(part), qPrintable(line.text));
        if (locale.language() == QLocale::English)
            QVERIFY2(!line.text.contains(QStringLiteral("用法")), qPrintable(line.text));
    }

    // A server named for the run moves the API, the asset host and the trusted authority together.
    void aNamedServerIsUsedForEverything()
    {
        const QUrl origin(QStringLiteral("https://jia.local:9443"));
        deployment::useServer(origin, tls_.caCertFile);
        QCOMPARE(deployment::apiBaseUrl(), QUrl(QStringLiteral("https://jia.local:9443/api/v1")));
        QCOMPARE(deployment::assetHost(), origin);
        QCOMPARE(deployment::tlsCaFiles(), QStringList{tls_.caCertFile});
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


    // The authority of a named server, settled as ssh settles a host key: a new or changed one is
    // shown with its fingerprint and imported only once a parent says yes on the terminal (or
    // --trust says it for them); the one imported already passes without a word.
    void settleTrust_data()
    {
        QTest::addColumn<QString>("importedBefore"); // "", "a" or "b": the authority imported before the run
        QTest::addColumn<QString>("offered");        // the --ca of the run ("": none)
        QTest::addColumn<bool>("trust");
        QTest::addColumn<bool>("terminal");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("exitCode");           // -1: the run starts
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QStringList>("shown");      // whose fingerprints the terminal shows
        QTest::addColumn<QString>("importedAfter");
        QTest::addColumn<QString>("messageHas");

        const QString none, a = QStringLiteral("a"), b = QStringLiteral("b");
        const QStringList nothing, onlyA{a}, both{a, b};
        QTest::newRow("first import, yes") << none << a << false << true << "y\n" << -1 << true << onlyA << a << "";
        QTest::newRow("first import, yes in full") << none << a << false << true << " Yes \n" << -1 << true << onlyA
                                                   << a << "";
        QTest::newRow("first import, no") << none << a << false << true << "n\n" << 1 << true << onlyA << none
                                          << "not trusted";
        QTest::newRow("first import, Enter takes the default no")
            << none << a << false << true << "\n" << 1 << true << onlyA << none << "not trusted";
        QTest::newRow("first import, end of input") << none << a << false << true << "" << 1 << true << onlyA << none
                                                    << "not trusted";
        QTest::newRow("same certificate again") << a << a << false << true << "" << -1 << false << nothing << a << "";
        QTest::newRow("same certificate again, no terminal needed")
            << a << a << false << false << "" << -1 << false << nothing << a << "";
        QTest::newRow("changed certificate, yes") << a << b << false << true << "y\n" << -1 << true << both << b << "";
        QTest::newRow("changed certificate, no keeps the imported one")
            << a << b << false << true << "n\n" << 1 << true << both << a << "not trusted";
        QTest::newRow("no terminal refused, piped input ignored")
            << none << a << false << false << "y\n" << 2 << false << onlyA << none << "--trust";
        QTest::newRow("no terminal, changed certificate refused")
            << a << b << false << false << "y\n" << 2 << false << both << a << "not the one imported";
        QTest::newRow("no terminal, with --trust") << none << a << true << false << "" << -1 << false << onlyA << a
                                                   << "";
        QTest::newRow("--trust replaces a changed certificate")
            << a << b << true << false << "" << -1 << false << both << b << "";
        QTest::newRow("imported authority used without --ca")
            << a << none << false << false << "" << -1 << false << nothing << a << "";
        QTest::newRow("nothing imported: the system's authorities only")
            << none << none << false << false << "" << -1 << false << nothing << none << "";
    }

    void settleTrust()
    {
        QFETCH(QString, importedBefore);
        QFETCH(QString, offered);
        QFETCH(bool, trust);
        QFETCH(bool, terminal);
        QFETCH(QString, answer);
        QFETCH(int, exitCode);
        QFETCH(bool, asked);
        QFETCH(QStringList, shown);
        QFETCH(QString, importedAfter);
        QFETCH(QString, messageHas);

        const QString origin = QStringLiteral("https://jia.local:9443");
        const QString kept = ServerDataPlace::forServer(QUrl(origin)).authorityPath;
        if (!importedBefore.isEmpty()) {
            QVERIFY(QDir().mkpath(QFileInfo(kept).absolutePath()));
            QVERIFY(QFile::copy(plainCaFile(importedBefore), kept));
        }
        QStringList arguments{QStringLiteral("mingtu"), QStringLiteral("--server"), origin};
        if (!offered.isEmpty())
            arguments << QStringLiteral("--ca") << offeredFile(offered);
        if (trust)
            arguments << QStringLiteral("--trust");
        const CommandLine line = CommandLine::parse(arguments);
        QCOMPARE(int(line.action), int(CommandLine::Action::Run));

        QString out;
        QTextStream outStream(&out);
        QTextStream inStream(&answer);
        TrustConversation talk{outStream, inStream, terminal};
        const ServerTrust result = settleServerTrust(line, kept, talk, QDateTime::currentDateTimeUtc());
        outStream.flush();

        QCOMPARE(result.exitCode(), exitCode);
        QVERIFY2(result.message.contains(messageHas), qPrintable(result.message));
        QCOMPARE(out.contains(QStringLiteral("Trust this authority for https://jia.local:9443? [y/N]")), asked);
        if (shown.isEmpty())
            QCOMPARE(out, QString());
        for (const QString &who : shown)
            QVERIFY2(out.contains(QStringLiteral("SHA-256 fingerprint: ") + fingerprints_.value(who)), qPrintable(out));
        // A run that starts trusts the imported copy, or nothing besides the system's authorities.
        QCOMPARE(result.caFile, exitCode == -1 && !importedAfter.isEmpty() ? kept : QString());

        if (importedAfter.isEmpty()) {
            QVERIFY(!QFileInfo::exists(kept));
            return;
        }
        const QList<QSslCertificate> expected = plainCaCertificates(importedAfter);
        QCOMPARE(QSslCertificate::fromPath(kept, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString), expected);
        // The certificates alone, as Qt writes them: no comment and no key of the offered file.
        QByteArray pem;
        for (const QSslCertificate &c : expected)
            pem += c.toPem();
        QCOMPARE(readAll(kept), pem);
        if (importedAfter == importedBefore)
            return; // the copy the test put there
        const auto mode = QFile::permissions(kept)
                          & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                             | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                             | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
        QCOMPARE(mode,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }

    // What the parent compares: the fingerprint as openssl prints it, the subject and the validity,
    // with a note when the certificate is outside it.
    void describeAuthority_data()
    {
        // The test authority is valid from an hour before it was made, for 30 days.
        QTest::addColumn<qint64>("nowAfterIssueSecs");
        QTest::addColumn<QString>("note");
        QTest::newRow("valid") << qint64(60) << QString();
        QTest::newRow("expired") << qint64(31LL * 24 * 3600) << QStringLiteral(" (expired)");
        QTest::newRow("not valid yet") << qint64(-2 * 3600) << QStringLiteral(" (not valid yet)");
    }

    void describeAuthority()
    {
        QFETCH(qint64, nowAfterIssueSecs);
        QFETCH(QString, note);
        const QList<QSslCertificate> certificates = tls_.caCertificates();
        QCOMPARE(certificates.size(), 1);
        const QSslCertificate &ca = certificates.constFirst();
        const QDateTime issued = ca.effectiveDate().addSecs(3600);
        const QString text = mt::describeAuthority(certificates, issued.addSecs(nowAfterIssueSecs));
        const auto utc = [](const QDateTime &t) { return t.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm")); };
        const QString expected = QStringLiteral("  SHA-256 fingerprint: %1\n  Subject: CN=test test authority\n"
                                                "  Valid: %2 UTC to %3 UTC%4\n")
                                     .arg(fingerprints_.value(QStringLiteral("a")), utc(ca.effectiveDate()),
                                          utc(ca.expiryDate()), note);
        QCOMPARE(text, expected);
    }

    // The imported authority is what the client trusts when the server is named again without
    // --ca: a real TLS connection to a server of that authority gets through, and without the
    // import it does not.
    void importedAuthorityIsTrustedForConnections_data()
    {
        QTest::addColumn<bool>("imported");
        QTest::newRow("imported before") << true;
        QTest::newRow("never imported") << false;
    }

    void importedAuthorityIsTrustedForConnections()
    {
        QFETCH(bool, imported);
        TestServer server(tls_);
        server.setHandler([](const ReceivedRequest &) {
            ScriptedReply reply = ScriptedReply::ok(QStringLiteral("pong"));
            reply.headers.append(qMakePair(QByteArray("Connection"), QByteArray("close")));
            return reply;
        });
        const QString origin = QStringLiteral("https://127.0.0.1:%1").arg(server.port());
        const QString kept = ServerDataPlace::forServer(QUrl(origin)).authorityPath;
        if (imported) {
            QVERIFY(QDir().mkpath(QFileInfo(kept).absolutePath()));
            QVERIFY(QFile::copy(tls_.caCertFile, kept));
        }

        const CommandLine line = CommandLine::parse({QStringLiteral("mingtu"), QStringLiteral("--server"), origin});
        QString out, in;
        QTextStream outStream(&out), inStream(&in);
        TrustConversation talk{outStream, inStream, false};
        const ServerTrust trust = settleServerTrust(line, kept, talk, QDateTime::currentDateTimeUtc());
        QCOMPARE(trust.exitCode(), -1);
        deployment::useServer(line.server, trust.caFile);

        ApiClient client(ApiClientSettings::fromDeployment());
        const ApiResponse response = await(client.get(QStringLiteral("/ping")));
        QCOMPARE(response.success, imported);
        // Refused at the handshake: the request never reached the server.
        QCOMPARE(server.requests().size(), imported ? 1 : 0);
    }

    // The compiled-in local server is the system service or the reference server of scripts/run,
    // whichever answers on the port: each one's authority is trusted, and a file the other left
    // behind does not hide it.
    void localServerAuthorities_data()
    {
        QTest::addColumn<QString>("published"); // the system service's file: "a", "b" or none
        QTest::addColumn<QString>("own");       // the reference server's under the user's data folder
        QTest::addColumn<bool>("trusted");      // the server answering holds authority a
        QTest::newRow("the service answers, an old reference server's file left behind") << "a" << "b" << true;
        QTest::newRow("the reference server answers, the service's file present") << "b" << "a" << true;
        QTest::newRow("only the reference server") << "" << "a" << true;
        QTest::newRow("only the service") << "a" << "" << true;
        QTest::newRow("neither is the answering server's") << "b" << "b" << false;
        QTest::newRow("no authority at all") << "" << "" << false;
    }

    void localServerAuthorities()
    {
        QFETCH(QString, published);
        QFETCH(QString, own);
        QFETCH(bool, trusted);
        const QString servicePath = dir_->filePath(QStringLiteral("run/ca.pem"));
        const QString ownPath = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                                + QStringLiteral("/mingtu-server/tls/ca.pem");
        for (const auto &[path, which] : {std::pair{servicePath, published}, std::pair{ownPath, own}}) {
            QFile::remove(path);
            if (!which.isEmpty()) {
                QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
                QVERIFY(QFile::copy(plainCaFile(which), path));
            }
        }
        deployment::useCompiledInServer();
        deployment::setServiceAuthorityFile(servicePath);

        TestServer server(tls_);
        server.setHandler([](const ReceivedRequest &) {
            ScriptedReply reply = ScriptedReply::ok(QStringLiteral("pong"));
            reply.headers.append(qMakePair(QByteArray("Connection"), QByteArray("close")));
            return reply;
        });
        ApiClientSettings settings = ApiClientSettings::fromDeployment();
        settings.baseUrl = QUrl(QStringLiteral("https://127.0.0.1:%1/api/v1").arg(server.port()));
        ApiClient client(settings);
        const ApiResponse response = await(client.get(QStringLiteral("/ping")));
        QCOMPARE(response.success, trusted);
        QCOMPARE(server.requests().size(), trusted ? 1 : 0);
    }

private:
    static QByteArray readAll(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The fingerprint the openssl command line prints for the certificate in path.
    static QString opensslFingerprint(const QString &path)
    {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"), {QStringLiteral("x509"), QStringLiteral("-noout"),
                                                  QStringLiteral("-fingerprint"), QStringLiteral("-sha256"),
                                                  QStringLiteral("-in"), path});
        if (!openssl.waitForFinished() || openssl.exitCode() != 0)
            return {};
        // "sha256 Fingerprint=AB:CD:..."
        const QString line = QString::fromLatin1(openssl.readAllStandardOutput()).trimmed();
        return line.mid(line.indexOf(QLatin1Char('=')) + 1);
    }

    QString plainCaFile(const QString &who) const
    {
        return who == QLatin1String("a") ? tls_.caCertFile : other_.caCertFile;
    }
    QList<QSslCertificate> plainCaCertificates(const QString &who) const
    {
        return who == QLatin1String("a") ? tls_.caCertificates() : other_.caCertificates();
    }
    // The file offered with --ca: the first authority comes with a comment and a key around it.
    QString offeredFile(const QString &who) const
    {
        return who == QLatin1String("a") ? offeredWithKey_ : other_.caCertFile;
    }

    std::unique_ptr<QTemporaryDir> dir_;
    TestTls tls_;
    TestTls other_;
    QString offeredWithKey_;
    QMap<QString, QString> fingerprints_;
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"

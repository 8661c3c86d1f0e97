// Without any secret service the token is kept for the running session only and never written
// to the plain preferences.
#include "data/local/credential_store.h"
#include "support/store_fixture.h"

#include <QTest>

using namespace mt;
using namespace mt::test;

class TestCredentialFallback : public QObject {
    Q_OBJECT

private slots:
    void tokenStaysInMemoryOnly()
    {
        StoreFixture f;
        CredentialStore credentials(QStringLiteral("mingtu-test"));
        LocalStorageService s(f.store.get(), &credentials);
        await(s.init());
        await(s.saveAccessToken(QStringLiteral("tok-mem")));
        QVERIFY(!credentials.isProtected());
        QCOMPARE(await(s.readAccessToken()), std::optional<QString>("tok-mem"));
        QVERIFY(!f.store->contains("access_token"));
        f.reopen();
        QVERIFY(!f.store->contains("access_token"));

        // A new process has no token: the user signs in again.
        CredentialStore afterRestart(QStringLiteral("mingtu-test"));
        QCOMPARE(await(afterRestart.read(QStringLiteral("access_token"))), std::nullopt);

        LocalStorageService reopened(f.store.get(), &credentials);
        await(reopened.init());
        await(reopened.clearAccessToken());
        QCOMPARE(await(reopened.readAccessToken()), std::nullopt);
    }
};

int main(int argc, char **argv)
{
    // No session bus: no secret service can answer.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/mingtu-no-bus");
    qunsetenv("DISPLAY");
    QCoreApplication app(argc, argv);
    TestCredentialFallback test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_credential_fallback.moc"

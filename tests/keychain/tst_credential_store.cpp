// The access token in a real secret service (a private gnome-keyring): stored, read back by a new
// store as after a restart, moved out of the plain preferences, and removed at sign-out.
#include "data/local/credential_store.h"
#include "support/store_fixture.h"

#include <QTest>

using namespace mt;
using namespace mt::test;

// Each test puts a LocalStorageService over a preferences store and a CredentialStore, runs init()
// first, then checks which of the two holds the token. A second CredentialStore with the same name
// shares no object with the first, so it sees only what reached the secret service. The tests use
// one name and one key, so a token left behind would show up in the next test.
class TestCredentialStore : public QObject {
    Q_OBJECT

private slots:
    void tokenLivesInTheSecretService()
    {
        StoreFixture f;
        CredentialStore credentials(QStringLiteral("mingtu-test"));
        LocalStorageService s(f.store.get(), &credentials);
        await(s.init());
        await(s.saveAccessToken(QStringLiteral("tok-abc")));
        QVERIFY(credentials.isProtected());
        QVERIFY(!f.store->contains("access_token"));

        CredentialStore afterRestart(QStringLiteral("mingtu-test"));
        QCOMPARE(await(afterRestart.read(QStringLiteral("access_token"))), std::optional<QString>("tok-abc"));

        await(s.clearAccessToken());
        // This object has already read the token once, so nullopt also rules out an answer kept
        // from that read.
        QCOMPARE(await(afterRestart.read(QStringLiteral("access_token"))), std::nullopt);
    }

    void plainTokenOfAnEarlierInstallIsMoved()
    {
        StoreFixture f;
        f.store->setString("access_token", "legacy-token");
        CredentialStore credentials(QStringLiteral("mingtu-test"));
        LocalStorageService s(f.store.get(), &credentials);
        await(s.init());
        QCOMPARE(await(s.readAccessToken()), std::optional<QString>("legacy-token"));
        QVERIFY(!f.store->contains("access_token"));
        // Checking again after reopening catches a removal that only the open store had seen.
        f.reopen();
        QVERIFY(!f.store->contains("access_token"));
        CredentialStore afterRestart(QStringLiteral("mingtu-test"));
        QCOMPARE(await(afterRestart.read(QStringLiteral("access_token"))), std::optional<QString>("legacy-token"));
        // The secret outlives the fixture, and emptyPlainTokenIsNoSession() would otherwise find
        // "legacy-token".
        await(afterRestart.remove(QStringLiteral("access_token")));
    }

    void emptyPlainTokenIsNoSession()
    {
        StoreFixture f;
        // The key exists but its value is empty; the read must give nullopt, not an optional
        // holding "".
        f.store->setString("access_token", "");
        CredentialStore credentials(QStringLiteral("mingtu-test"));
        LocalStorageService s(f.store.get(), &credentials);
        await(s.init());
        QCOMPARE(await(s.readAccessToken()), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestCredentialStore)
#include "tst_credential_store.moc"

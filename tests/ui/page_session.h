#pragma once

// The pages' side of a device for the UI tests: a store in a temporary folder, credentials kept in
// memory, a client of the scriptable HTTPS server and a root scope over them that the views reach
// through AppContext.

#include "app/app_scope.h"
#include "data/api/api_client.h"
#include "data/local/credential_store.h"
#include "presentation/shell/app_context.h"
#include "state/auth_notifier.h"
#include "support/store_fixture.h"
#include "support/test_env.h"
#include "support/test_server.h"

#include <QJsonArray>
#include <QMap>
#include <QSignalSpy>
#include <QUuid>

namespace mt::test {

// No secret service answers in these tests: the token stays in the credential store's memory.
// A bus address that refuses at once, rather than none, which under X would start a bus via the
// display and wait for a keyring that never comes.
inline void withoutSecretService()
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/mingtu-test-bus");
}

// A freshly started device, signed out unless the test signs it in. Declare it before the view
// so that the view goes first.
class PageSession {
public:
    PageSession(const TestServer &server, const TestTls &tls)
        : client(makeTestClient(server.apiBase(), tls)),
          scope(std::make_unique<AppScope>(AppScope::Overrides{client.get(), store.store.get(), &credentials})),
          replays(scope.get(), &AppScope::replayFinished)
    {
        AppContext::useScope(scope.get());
        await(scope->auth()->waitForRestore());
    }

    ~PageSession()
    {
        // Background replays started by child selections end before their client and store go.
        while (replays.size() < scope->replaysStarted() && replays.wait(5000)) {
        }
        AppContext::useScope(nullptr);
    }

    AuthNotifier *auth() const { return scope->auth(); }

    StoreFixture store;
    CredentialStore credentials{QStringLiteral("mingtu-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces)};
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<AppScope> scope;
    QSignalSpy replays;
};

} // namespace mt::test

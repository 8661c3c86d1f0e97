#pragma once

// The benchmarks that run against the reference server on loopback: a client that trusts its
// authority, and a parent with one child signed up and signed in through the scope's authentication.

#include "app/app_scope.h"
#include "data/api/api_client.h"
#include "state/auth_notifier.h"
#include "support/reference_server.h"
#include "support/test_env.h"

#include <QTest>
#include <memory>

namespace mt::bench {

inline std::unique_ptr<ApiClient> clientOf(const test::ReferenceServer &server)
{
    ApiClientSettings settings;
    settings.baseUrl = QUrl(server.apiBase());
    settings.extraCaCertificates = server.caCertificates();
    return std::make_unique<ApiClient>(settings);
}

// Registers bench@example.cn with the code the server's mailer sent, and its child 小明; false when
// a step fails. The session stays stored for the process.
inline bool signUpFamily(AppScope &scope, const test::ReferenceServer &server)
{
    const QString email = QStringLiteral("bench@example.cn");
    test::await(scope.auth()->waitForRestore());
    test::await(scope.auth()->sendEmailCode(email));
    return QTest::qWaitFor([&] { return !server.lastCode(email).isEmpty(); }, 10000)
           && test::await(scope.auth()->registerEmail(email, server.lastCode(email), QStringLiteral("bench-2026"),
                                                      QStringLiteral("妈妈")))
           && test::await(scope.auth()->createChild(QStringLiteral("小明")));
}

} // namespace mt::bench

#pragma once

#include "data/api/character_api.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>

Q_MOC_INCLUDE("core/router/app_router.h")
Q_MOC_INCLUDE("state/auth_notifier.h")
Q_MOC_INCLUDE("state/character_notifier.h")

namespace mt {

class ApiClient;
class AppRouter;
class AuthNotifier;
class CharacterNotifier;
class CredentialStore;
class PreferencesStore;

// The root scope of the application's state: it creates each process-wide holder on first use
// and keeps it for its own lifetime. A child selection discards the learning state holder (the
// next reader gets a fresh one; learningStateReplaced tells views to rebind) and starts a
// background replay of that child's pending records.
class AppScope : public QObject {
    Q_OBJECT
    Q_PROPERTY(mt::AppRouter *router READ router CONSTANT)
    Q_PROPERTY(mt::AuthNotifier *auth READ auth CONSTANT)
    Q_PROPERTY(mt::CharacterNotifier *learningState READ learningState NOTIFY learningStateReplaced)

public:
    // What a scope is built over; empty members mean the process-wide instances.
    struct Overrides {
        ApiClient *client = nullptr;
        PreferencesStore *prefs = nullptr;
        CredentialStore *credentials = nullptr;
    };

    explicit AppScope(QObject *parent = nullptr);
    AppScope(Overrides overrides, QObject *parent = nullptr);
    ~AppScope() override;

    // The process-wide root scope.
    static AppScope &instance();

    // The single API client.
    ApiClient *apiClient();
    // The authentication state holder, created with the client above and this scope's
    // child-selection action (which starts the stored-session restore).
    AuthNotifier *auth();
    // The router, following every change of the authentication state.
    AppRouter *router();

    // The learning state holder of the current child, made on first read with its services over
    // this scope's client and store.
    CharacterNotifier *learningState();
    // The character service over this scope's client and store (recording answers, replays).
    CharacterApi characterApi();
    // A handle of this scope's device store (opened by its own init), for the pages that keep
    // account settings.
    LocalStorageService storage() const;
    // Deletes the learning state holder; the next reader gets a fresh one.
    void discardLearningState();

    // The number of background replays started by child selections (for tests and diagnostics).
    int replaysStarted() const { return replaysStarted_; }

signals:
    void learningStateReplaced();
    // A background replay for the account and child has ended (its result is ignored).
    void replayFinished(qint64 userId, qint64 childId);

private:
    void onChildSelected(qint64 userId, qint64 childId);
    static QCoro::Task<void> replay(QPointer<AppScope> scope, ApiClient *client, PreferencesStore *prefs,
                                    CredentialStore *credentials, qint64 userId, qint64 childId);

    Overrides overrides_;
    ApiClient *client_ = nullptr;
    AuthNotifier *auth_ = nullptr;
    AppRouter *router_ = nullptr;
    QPointer<CharacterNotifier> learningState_;
    int replaysStarted_ = 0;
};

} // namespace mt

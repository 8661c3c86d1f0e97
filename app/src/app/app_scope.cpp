/*
 * Creates the application's long-lived state holders on demand and ties them together. Asking for
 * the router also creates the authentication holder, whose state changes then drive the router.
 * The authentication holder calls back into the scope when a child is selected; the scope then
 * drops the learning state and starts a replay of the stored records in the background. The
 * service handles made here share one client and the same override pointers.
 */
#include "app/app_scope.h"

#include "core/router/app_router.h"
#include "data/api/api_client.h"
#include "data/local/local_storage_service.h"
#include "data/local/sync_service.h"
#include "data/api/character_api.h"
#include "data/api/curriculum_api.h"
#include "data/api/daily_plan_api.h"
#include "state/auth_notifier.h"
#include "state/character_notifier.h"

namespace mt {

AppScope::AppScope(QObject *parent) : AppScope(Overrides{}, parent) {}

AppScope::AppScope(Overrides overrides, QObject *parent) : QObject(parent), overrides_(overrides) {}

AppScope::~AppScope()
{
    // The holders are children of the scope; the notifier goes before the router stops listening.
    delete router_;
    // The router is already deleted here, and Qt drops a connection with its receiver, so nothing
    // the notifier emits while dying reaches it. Holders that were never asked for are null, and
    // deleting null does nothing.
    delete auth_;
    delete learningState_.data();
}

AppScope &AppScope::instance()
{
    // The client is made first so that it is destroyed after the scope whose holders use it.
    ApiClient::instance();
    static AppScope scope;
    return scope;
}

ApiClient *AppScope::apiClient()
{
    if (!client_)
        client_ = overrides_.client ? overrides_.client : &ApiClient::instance();
    return client_;
}

AuthNotifier *AppScope::auth()
{
    if (!auth_) {
        // The action holds a guarded pointer instead of this, so a call that arrives after the
        // scope is gone does nothing.
        QPointer<AppScope> self(this);
        auto action = [self](qint64 userId, qint64 childId) {
            if (self)
                self->onChildSelected(userId, childId);
        };
        // auth_ is set once the constructor returns. Code reached from the action must not call
        // auth(), because a selection reported during construction would find it null and build a
        // second notifier.
        auth_ = new AuthNotifier(apiClient(), action, overrides_.prefs, overrides_.credentials, this);
    }
    return auth_;
}

AppRouter *AppScope::router()
{
    if (!router_) {
        AuthNotifier *notifier = auth();
        // The router starts from the state of this moment; the connection below brings it the
        // later ones.
        router_ = new AppRouter(notifier->state(), this);
        connect(notifier, &AuthNotifier::stateChanged, router_, &AppRouter::setAuthState);
    }
    return router_;
}

CharacterNotifier *AppScope::learningState()
{
    if (!learningState_) {
        ApiClient *client = apiClient();
        const LocalStorageService storage(overrides_.prefs, overrides_.credentials);
        learningState_ = new CharacterNotifier(client, CharacterApi(client, storage), CurriculumApi(client, storage),
                                               DailyPlanApi(client, storage), this);
    }
    return learningState_;
}

CharacterApi AppScope::characterApi()
{
    return CharacterApi(apiClient(), LocalStorageService(overrides_.prefs, overrides_.credentials));
}

LocalStorageService AppScope::storage() const
{
    return LocalStorageService(overrides_.prefs, overrides_.credentials);
}

void AppScope::discardLearningState()
{
    if (!learningState_)
        return;
    // The member is cleared before the signal, so a view that reads learningState() in its slot
    // gets a new holder. deleteLater lets calls still running inside the old one finish.
    CharacterNotifier *old = std::exchange(learningState_, nullptr);
    old->deleteLater();
    emit learningStateReplaced();
}

void AppScope::onChildSelected(qint64 userId, qint64 childId)
{
    discardLearningState();
    ++replaysStarted_;
    // The task is not awaited: the coroutine carries on after this local handle is gone.
    auto started = replay(QPointer<AppScope>(this), apiClient(), overrides_.prefs, overrides_.credentials, userId,
                          childId);
}

// Static, with its pointers passed by value, because the coroutine may outlive the scope. The
// client and stores must outlive it, while scope is checked again before the final signal, which
// is sent after a failure too.
QCoro::Task<void> AppScope::replay(QPointer<AppScope> scope, ApiClient *client, PreferencesStore *prefs,
                                   CredentialStore *credentials, qint64 userId, qint64 childId)
{
    try {
        LocalStorageService storage(prefs, credentials);
        co_await storage.init();
        SyncService sync(storage, client);
        auto run = sync.syncAll(userId, childId);
        co_await std::move(run);
    } catch (...) {
        // A failed replay is ignored: the records stay queued for the next one.
    }
    if (scope)
        emit scope->replayFinished(userId, childId);
}

} // namespace mt

#include "state/auth_notifier.h"

#include "core/async/async_event.h"
#include "core/errors/errors.h"
#include "data/api/api_client.h"
#include "data/api/kept_read.h"
#include "data/local/local_storage_service.h"
#include "data/local/preferences_store.h"
#include "data/models/json_read.h"

#include <QJsonArray>
#include <QPointer>
#include <QUrlQuery>
#include <algorithm>

namespace mt {

namespace {

// Keys in the preferences store. The refresh token and profile keys are only removed here, in
// clearSession; the user and child keys are also read and written.
const QString kUserIdKey = QStringLiteral("user_id");
const QString kCurrentChildIdKey = QStringLiteral("current_child_id");
const QString kRefreshTokenKey = QStringLiteral("refresh_token");
const QString kCurrentProfileIdKey = QStringLiteral("current_profile_id");

// The 401 action of the client: signs the holder out when it still exists. A failure of the
// device store must not reach the request that got the 401.
QCoro::Task<void> clearSessionOnUnauthorized(QPointer<AuthNotifier> notifier)
{
    if (!notifier)
        co_return;
    try {
        auto cleared = notifier->clearSession();
        co_await std::move(cleared);
    } catch (...) {
    }
}

} // namespace

AuthNotifier::AuthNotifier(ApiClient *client, ChildSelectedAction onChildSelected, PreferencesStore *prefs,
                           CredentialStore *credentials, QObject *parent)
    : QObject(parent),
      client_(client),
      onChildSelected_(std::move(onChildSelected)),
      givenPrefs_(prefs),
      credentials_(credentials),
      restored_(std::make_shared<AsyncEvent>())
{
    QPointer<AuthNotifier> self(this);
    // Set before the restore starts, because the restore may send a request that is answered with
    // 401. The action captures a QPointer, so a call that comes after the notifier is gone does
    // nothing.
    client_->setOnUnauthorized([self]() { return clearSessionOnUnauthorized(self); });
    // The coroutine starts running at once, inside the constructor, and goes on after the task is
    // dropped. It needs restored_ and the client to be set by then.
    auto restore = loadFromStorage();
}

AuthNotifier::~AuthNotifier()
{
    // Uses the client, which must therefore still exist at this point.
    client_->setOnUnauthorized({});
}

PreferencesStore &AuthNotifier::prefs() const
{
    return givenPrefs_ ? *givenPrefs_ : PreferencesStore::instance();
}

void AuthNotifier::setState(AuthState next)
{
    if (next == state_)
        return;
    // The old record is kept so that each field can be compared after the new one is in place; a
    // slot that reads a property sees the new value. accessToken has no signal of its own and is
    // announced through stateChanged alone.
    const AuthState old = std::exchange(state_, std::move(next));
    // The whole record first: the router moves to the page the new state allows before any view
    // that follows a single field (the eye-care gate follows the account) reacts, so no view
    // rebuilds the old page for a state it no longer belongs to.
    emit stateChanged(state_);
    if (old.isLoading != state_.isLoading)
        emit isLoadingChanged();
    if (old.isAuthenticated != state_.isAuthenticated)
        emit isAuthenticatedChanged();
    if (old.userId != state_.userId)
        emit userIdChanged();
    if (old.currentChildId != state_.currentChildId)
        emit currentChildIdChanged();
    if (old.children != state_.children)
        emit childrenChanged();
    if (old.childError != state_.childError)
        emit childErrorChanged();
    if (old.authError != state_.authError)
        emit authErrorChanged();
}

QCoro::Task<void> AuthNotifier::waitForRestore()
{
    // The local copy keeps the event alive while waiting, even if the notifier is destroyed in the
    // meantime.
    std::shared_ptr<AsyncEvent> restored = restored_;
    co_await restored->wait();
}

QCoro::Task<void> AuthNotifier::loadFromStorage()
{
    QPointer<AuthNotifier> self(this);
    std::shared_ptr<AsyncEvent> restored = restored_;
    // Sets the event on every way out, whether an early co_return, a failure or the normal end;
    // without it a caller of waitForRestore could wait for good.
    struct SetOnExit {
        std::shared_ptr<AsyncEvent> event;
        ~SetOnExit() { event->set(); }
    } setOnExit{restored};
    try {
        LocalStorageService storage(givenPrefs_, credentials_);
        co_await storage.init();
        auto read = storage.readAccessToken();
        const std::optional<QString> token = co_await std::move(read);
        if (!self)
            co_return;
        const std::optional<qint64> id = prefs().getInt(kUserIdKey);
        const bool hasToken = token && !token->isEmpty();
        if (hasToken && id && *id > 0) {
            // The token must be on the client before loadChildren sends its request.
            client_->setToken(*token);
            setState(state_.copyWith({.isAuthenticated = true, .accessToken = *token, .userId = *id}));
            auto loaded = loadChildren();
            co_await std::move(loaded);
            co_return;
        }
        // Nothing was stored, so there is nothing to clear and the record goes straight to signed
        // out.
        if (!token && !id) {
            setState(AuthState::signedOut());
            co_return;
        }
        // Only part of a session was found, such as a token without a user id or an id without a
        // token. The rest is removed so that the next start finds a clean state.
        auto cleared = clearSession();
        co_await std::move(cleared);
    } catch (...) {
        if (self) {
            // Signs out in memory only; this branch removes nothing from the device store.
            client_->setToken(std::nullopt);
            setState(AuthState::signedOut());
        }
    }
}

QCoro::Task<bool> AuthNotifier::signInWith(QString path, QJsonObject body, QString fallbackError)
{
    QPointer<AuthNotifier> self(this);
    try {
        auto request = client_->post(path, QJsonValue(body));
        const ApiResponse response = co_await std::move(request);
        if (!self)
            co_return false;
        if (response.isAccepted() && response.hasData()) {
            const QJsonObject data = json::requireObject(response.data, u"data");
            // The result is that of saveSession, so an accepted answer can still end in false when
            // it lacks a token or user id.
            auto saved = saveSession(data);
            co_return co_await std::move(saved);
        }
        setState(state_.copyWith({.authError = response.error.value_or(fallbackError)}));
        co_return false;
    } catch (...) {
        // A failure after the session was kept (the child list could not be loaded) leaves the
        // account signed in on the child page: its child error stays for that page to show, so
        // the parent retries the list rather than creating the same child again.
        if (self)
            setState(state_.copyWith({.childError = state_.childError, .authError = kNetworkErrorMessage}));
        co_return false;
    }
}

QCoro::Task<bool> AuthNotifier::login(QString username, QString password)
{
    const QJsonObject body{{QStringLiteral("username"), username}, {QStringLiteral("password"), password}};
    auto signedIn = signInWith(QStringLiteral("/users/login"), body, QStringLiteral("登录失败"));
    co_return co_await std::move(signedIn);
}

QCoro::Task<bool> AuthNotifier::registerEmail(QString email, QString code, QString password, QString nickname)
{
    const QJsonObject body{{QStringLiteral("email"), email},
                           {QStringLiteral("code"), code},
                           {QStringLiteral("password"), password},
                           {QStringLiteral("nickname"), nickname}};
    auto registered = signInWith(QStringLiteral("/users/email/register"), body, QStringLiteral("注册失败"));
    co_return co_await std::move(registered);
}

QCoro::Task<bool> AuthNotifier::sendEmailCode(QString email)
{
    QPointer<AuthNotifier> self(this);
    try {
        const QJsonObject body{{QStringLiteral("email"), email}};
        auto request = client_->post(QStringLiteral("/users/email/send-code"), QJsonValue(body));
        const ApiResponse response = co_await std::move(request);
        if (!self)
            co_return false;
        if (response.isAccepted()) {
            // Accepting the code request signs nobody in; it only takes away an earlier error
            // message.
            setState(state_.copyWith({.clearAuthError = true}));
            co_return true;
        }
        setState(state_.copyWith({.authError = response.error.value_or(QStringLiteral("验证码发送失败"))}));
        co_return false;
    } catch (...) {
        if (self)
            setState(state_.copyWith({.authError = kNetworkErrorMessage}));
        co_return false;
    }
}

QCoro::Task<bool> AuthNotifier::saveSession(QJsonObject data)
{
    QPointer<AuthNotifier> self(this);
    const std::optional<QString> token = json::optionalText(data, u"token");
    const std::optional<qint64> id = json::optionalNumber64(data, u"userId");
    // Checked before anything is stored or given to the client, so an incomplete answer leaves the
    // current session untouched.
    if (!token || token->isEmpty() || !id) {
        setState(state_.copyWith({.authError = QStringLiteral("服务器返回的登录信息不完整")}));
        co_return false;
    }
    client_->setToken(*token);
    LocalStorageService storage(givenPrefs_, credentials_);
    co_await storage.init();
    auto stored = storage.saveAccessToken(*token);
    co_await std::move(stored);
    if (!self)
        co_return false;
    // The id is written after the token has been stored. If storing the token fails, this line is
    // not reached and no new id is left behind.
    prefs().setInt(kUserIdKey, *id);
    setState(state_.copyWith(
        {.isAuthenticated = true, .accessToken = *token, .userId = qint64(*id), .clearAuthError = true}));
    auto loaded = loadChildren();
    co_await std::move(loaded);
    // A child list the server refuses still counts as signed in: loadChildren records it in
    // childError and returns normally. An exception from it goes to signInWith instead, which
    // returns false.
    co_return bool(self);
}

QCoro::Task<void> AuthNotifier::loadChildren()
{
    if (!state_.userId)
        co_return;
    QPointer<AuthNotifier> self(this);
    const qint64 userId = *state_.userId;
    setState(state_.copyWith({.isLoading = true}));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("userId"), QString::number(userId));
    auto request = client_->get(QStringLiteral("/users/children"), query);
    const ApiResponse response = co_await std::move(request);
    if (!self)
        co_return;
    if (!response.isAccepted() || !response.data.isArray()) {
        const QString error = response.error.value_or(QStringLiteral("孩子档案加载失败"));
        // Without the server, a start that has no list yet goes on with the one this device saw
        // last, so the chosen child keeps learning; the list is loaded again on the next try.
        if (response.isRetryable() && state_.children.isEmpty()) {
            if (const std::optional<QList<QJsonObject>> kept = keptChildList(userId)) {
                settleChildren(userId, *kept, error);
                co_return;
            }
        }
        setState(state_.copyWith({.isLoading = false, .childError = error}));
        co_return;
    }
    QList<QJsonObject> children;
    try {
        for (const QJsonValue &entry : response.data.toArray())
            children.append(json::requireObject(entry, u"child"));
    } catch (...) {
        setState(state_.copyWith({.isLoading = false, .childError = QStringLiteral("孩子档案加载失败")}));
        throw;
    }
    keepChildList(userId, children);
    settleChildren(userId, children, std::nullopt);
}

void AuthNotifier::settleChildren(qint64 userId, const QList<QJsonObject> &children, std::optional<QString> childError)
{
    std::optional<qint64> chosen;
    try {
        const std::optional<qint64> stored = prefs().getInt(kCurrentChildIdKey);
        if (stored && std::any_of(children.cbegin(), children.cend(),
                                  [&](const QJsonObject &c) { return childHasId(c, *stored); })) {
            chosen = stored;
        } else if (children.size() == 1) {
            chosen = json::optionalNumber64(children.first(), u"id");
        }
        client_->setChildId(chosen);
        if (chosen) {
            if (onChildSelected_)
                onChildSelected_(userId, *chosen);
            prefs().setInt(kCurrentChildIdKey, *chosen);
        }
    } catch (...) {
        // The load fails to its caller, but never leaves the record loading: a sign-in that
        // ends here (a malformed list, a store that cannot keep the chosen child) would
        // otherwise keep the splash page up for good.
        setState(state_.copyWith({.isLoading = false, .childError = QStringLiteral("孩子档案加载失败")}));
        throw;
    }
    AuthState next;
    next.isLoading = false;
    next.isAuthenticated = true;
    next.accessToken = state_.accessToken;
    next.userId = state_.userId;
    next.currentChildId = chosen;
    next.children = children;
    next.childError = std::move(childError);
    setState(next);
}

QString AuthNotifier::childListKey(qint64 userId)
{
    return LocalStorageService::answerKey(QStringLiteral("children"), userId, std::nullopt);
}

void AuthNotifier::keepChildList(qint64 userId, const QList<QJsonObject> &children)
{
    QJsonArray list;
    for (const QJsonObject &child : children)
        list.append(child);
    LocalStorageService storage(givenPrefs_, credentials_);
    keepAnswerQuietly(storage, childListKey(userId), list);
}

std::optional<QList<QJsonObject>> AuthNotifier::keptChildList(qint64 userId) const
{
    try {
        LocalStorageService storage(givenPrefs_, credentials_);
        storage.openNow();
        const std::optional<QJsonValue> kept = storage.getKeptAnswer(childListKey(userId));
        if (!kept || !kept->isArray())
            return std::nullopt;
        QList<QJsonObject> children;
        for (const QJsonValue &entry : kept->toArray()) {
            if (!entry.isObject())
                return std::nullopt;
            children.append(entry.toObject());
        }
        return children;
    } catch (...) {
        return std::nullopt;
    }
}

QCoro::Task<bool> AuthNotifier::createChild(QString name)
{
    const QString trimmed = name.trimmed();
    if (!state_.userId || trimmed.isEmpty())
        co_return false;
    QPointer<AuthNotifier> self(this);
    const qint64 userId = *state_.userId;
    const QJsonObject body{{QStringLiteral("userId"), userId}, {QStringLiteral("name"), trimmed}};
    auto request = client_->post(QStringLiteral("/users/children"), QJsonValue(body));
    const ApiResponse response = co_await std::move(request);
    if (!self)
        co_return false;
    if (!response.isAccepted() || !response.data.isObject()) {
        setState(state_.copyWith({.childError = response.error.value_or(QStringLiteral("创建孩子失败"))}));
        co_return false;
    }
    const QJsonObject child = response.data.toObject();
    const std::optional<qint64> id = json::optionalNumber64(child, u"id");
    if (!id)
        co_return false;
    QList<QJsonObject> children = state_.children;
    children.append(child);
    keepChildList(userId, children);
    prefs().setInt(kCurrentChildIdKey, *id);
    client_->setChildId(*id);
    setState(state_.copyWith({.currentChildId = qint64(*id), .children = children}));
    if (onChildSelected_)
        onChildSelected_(userId, *id);
    co_return true;
}

QCoro::Task<void> AuthNotifier::selectChild(qint64 childId)
{
    // Checked against the loaded list, so an unknown id reaches neither the store nor the client.
    const bool listed = std::any_of(state_.children.cbegin(), state_.children.cend(),
                                    [&](const QJsonObject &c) { return childHasId(c, childId); });
    if (!listed)
        co_return;
    prefs().setInt(kCurrentChildIdKey, childId);
    client_->setChildId(childId);
    setState(state_.copyWith({.currentChildId = childId}));
    if (state_.userId && onChildSelected_)
        onChildSelected_(*state_.userId, childId);
}

QCoro::Task<bool> AuthNotifier::renameChild(qint64 childId, QString name)
{
    const QString trimmed = name.trimmed();
    const bool listed = std::any_of(state_.children.cbegin(), state_.children.cend(),
                                    [&](const QJsonObject &c) { return childHasId(c, childId); });
    if (!state_.userId || !listed || trimmed.isEmpty())
        co_return false;
    QPointer<AuthNotifier> self(this);
    const QJsonObject body{{QStringLiteral("userId"), *state_.userId}, {QStringLiteral("name"), trimmed}};
    auto request = client_->put(QStringLiteral("/users/children/%1").arg(childId), QJsonValue(body));
    const ApiResponse response = co_await std::move(request);
    if (!self)
        co_return false;
    if (!response.isAccepted()) {
        setState(state_.copyWith({.childError = response.error.value_or(QStringLiteral("修改名字失败"))}));
        co_return false;
    }
    const QString saved = response.data.isObject() ? json::optionalText(response.data.toObject(), u"name").value_or(trimmed)
                                                   : trimmed;
    QList<QJsonObject> children = state_.children;
    for (QJsonObject &child : children)
        if (childHasId(child, childId))
            child.insert(QStringLiteral("name"), saved);
    setState(state_.copyWith({.children = children}));
    co_return true;
}

QCoro::Task<bool> AuthNotifier::removeChild(qint64 childId)
{
    const bool listed = std::any_of(state_.children.cbegin(), state_.children.cend(),
                                    [&](const QJsonObject &c) { return childHasId(c, childId); });
    if (!state_.userId || !listed)
        co_return false;
    QPointer<AuthNotifier> self(this);
    const qint64 userId = *state_.userId;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("userId"), QString::number(userId));
    auto request = client_->del(QStringLiteral("/users/children/%1").arg(childId), query);
    const ApiResponse response = co_await std::move(request);
    if (!self)
        co_return false;
    if (!response.isAccepted()) {
        setState(state_.copyWith({.childError = response.error.value_or(QStringLiteral("删除孩子失败"))}));
        co_return false;
    }
    LocalStorageService storage(givenPrefs_, credentials_);
    auto opening = storage.init();
    co_await std::move(opening);
    auto purged = storage.removeChildData(userId, childId);
    co_await std::move(purged);
    if (!self || state_.userId != userId)
        co_return false;
    AuthState next = state_;
    next.childError.reset();
    next.children.removeIf([&](const QJsonObject &c) { return childHasId(c, childId); });
    const bool wasCurrent = state_.currentChildId == childId;
    if (wasCurrent) {
        next.currentChildId = next.children.isEmpty() ? std::nullopt : json::optionalNumber64(next.children.first(), u"id");
        if (next.currentChildId)
            prefs().setInt(kCurrentChildIdKey, *next.currentChildId);
        else
            prefs().remove(kCurrentChildIdKey);
        client_->setChildId(next.currentChildId);
    }
    setState(next);
    if (wasCurrent && next.currentChildId && onChildSelected_)
        onChildSelected_(userId, *next.currentChildId);
    co_return true;
}

QCoro::Task<void> AuthNotifier::signOut()
{
    // The request carries the token of this session from the moment it is made.
    auto told = state_.isAuthenticated ? std::optional(client_->post(QStringLiteral("/users/logout"))) : std::nullopt;
    auto cleared = clearSession();
    co_await std::move(cleared);
    if (told)
        co_await std::move(*told);
}

QCoro::Task<void> AuthNotifier::clearSession()
{
    QPointer<AuthNotifier> self(this);
    PreferencesStore &store = prefs();
    // These keys go before the token. If clearing the token then fails, the next start finds a
    // token without a user id and clears the session again.
    for (const QString &key : {kRefreshTokenKey, kUserIdKey, kCurrentProfileIdKey, kCurrentChildIdKey})
        store.remove(key);
    LocalStorageService storage(givenPrefs_, credentials_);
    co_await storage.init();
    auto cleared = storage.clearAccessToken();
    co_await std::move(cleared);
    // The device is cleared even if the notifier has gone by now; only the client and the record
    // are left alone.
    if (!self)
        co_return;
    client_->setChildId(std::nullopt);
    setState(AuthState::signedOut());
}

} // namespace mt

#pragma once

#include "state/auth_state.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

namespace mt {

class ApiClient;
class AsyncEvent;
class CredentialStore;
class PreferencesStore;
struct ApiResponse;

// Holds the signed-in account and the selected child (AuthState) and keeps the API client's
// token and child, and the session kept on the device, in step with it. It restores the stored
// session when created, signs in or registers, loads and creates children and switches between
// them, and signs the account out on the device when the server rejects the token.
//
// Each field of the record is also a property with its own change signal, so a view that reads
// one field is not disturbed by changes of the others.
class AuthNotifier : public QObject {
    Q_OBJECT
    Q_PROPERTY(mt::AuthState state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY isAuthenticatedChanged)
    Q_PROPERTY(QVariant userId READ userIdValue NOTIFY userIdChanged)
    Q_PROPERTY(QVariant currentChildId READ currentChildIdValue NOTIFY currentChildIdChanged)
    Q_PROPERTY(QVariantList children READ childrenValue NOTIFY childrenChanged)
    Q_PROPERTY(QVariant childError READ childErrorValue NOTIFY childErrorChanged)
    Q_PROPERTY(QVariant authError READ authErrorValue NOTIFY authErrorChanged)

public:
    // Run whenever a child becomes the current one.
    using ChildSelectedAction = std::function<void(qint64 userId, qint64 childId)>;

    // Installs its sign-out as the client's 401 action and starts restoring the stored session.
    // The stores default to the process-wide ones; the client must outlive the holder.
    AuthNotifier(ApiClient *client, ChildSelectedAction onChildSelected, PreferencesStore *prefs = nullptr,
                 CredentialStore *credentials = nullptr, QObject *parent = nullptr);
    ~AuthNotifier() override;

    const AuthState &state() const { return state_; }
    bool isLoading() const { return state_.isLoading; }
    bool isAuthenticated() const { return state_.isAuthenticated; }
    QVariant userIdValue() const { return state_.userIdValue(); }
    QVariant currentChildIdValue() const { return state_.currentChildIdValue(); }
    QVariantList childrenValue() const { return state_.childrenValue(); }
    QVariant childErrorValue() const { return state_.childErrorValue(); }
    QVariant authErrorValue() const { return state_.authErrorValue(); }

    // Completes once the start-up restore has ended (at once when it already has).
    QCoro::Task<void> waitForRestore();

    // True when signed in.
    QCoro::Task<bool> login(QString username, QString password);
    // True when the server accepted the request.
    QCoro::Task<bool> sendEmailCode(QString email);
    // True when registered and signed in.
    QCoro::Task<bool> registerEmail(QString email, QString code, QString password, QString nickname);
    // Reloads the children and settles the current child.
    QCoro::Task<void> loadChildren();
    // True when the child was created and selected.
    QCoro::Task<bool> createChild(QString name);
    // Makes one of the listed children the current one; other ids change nothing.
    QCoro::Task<void> selectChild(qint64 childId);
    // Renames a listed child; true when the server took the name (trimmed, 1 to 20 characters).
    QCoro::Task<bool> renameChild(qint64 childId, QString name);
    // Removes a listed child on the server and everything the device keeps of it. When it was the
    // current child, the first remaining one becomes current (none after the last). True when removed.
    QCoro::Task<bool> removeChild(qint64 childId);
    // Ends the session: the server is told (its token stops working) while the device signs out at
    // once, reachable server or not.
    QCoro::Task<void> signOut();
    // Signs the account out on the device; running it again is harmless.
    QCoro::Task<void> clearSession();

signals:
    // The whole new record; emitted before the signals of the single fields that changed.
    void stateChanged(const mt::AuthState &state);
    void isLoadingChanged();
    void isAuthenticatedChanged();
    void userIdChanged();
    void currentChildIdChanged();
    void childrenChanged();
    void childErrorChanged();
    void authErrorChanged();

private:
    void setState(AuthState next);
    PreferencesStore &prefs() const;
    QCoro::Task<void> loadFromStorage();
    QCoro::Task<bool> saveSession(QJsonObject data);
    QCoro::Task<bool> signInWith(QString path, QJsonObject body, QString fallbackError);
    // Settles the current child among these children (the stored one, else the only one) and
    // sets the signed-in record with them.
    void settleChildren(qint64 userId, const QList<QJsonObject> &children, std::optional<QString> childError);
    // The account's child list as this device last loaded it.
    static QString childListKey(qint64 userId);
    void keepChildList(qint64 userId, const QList<QJsonObject> &children);
    std::optional<QList<QJsonObject>> keptChildList(qint64 userId) const;

    ApiClient *client_;
    ChildSelectedAction onChildSelected_;
    PreferencesStore *givenPrefs_;
    CredentialStore *credentials_;
    AuthState state_;
    std::shared_ptr<AsyncEvent> restored_;
};

} // namespace mt

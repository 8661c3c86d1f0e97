#pragma once

#include "data/local/local_storage_service.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

Q_MOC_INCLUDE("app/app_scope.h")

namespace mt {

class AppScope;
class AuthNotifier;

// The family as the parent centre manages it, behind its PIN: a child added, renamed or removed
// (removing asks for the PIN again and keeps nothing of the child on the device), and signing
// the account out. One change runs at a time; each ends with a message for the message bar.
class FamilyController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(qint64 userId READ userId WRITE setUserId NOTIFY parametersChanged)
    Q_PROPERTY(mt::AppScope *scope READ scope WRITE setScope NOTIFY parametersChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(int nameMaxLength READ nameMaxLength CONSTANT)

public:
    static constexpr int kNameMaxLength = 20;

    explicit FamilyController(QObject *parent = nullptr);

    // The store whose PIN a removal checks; defaults to the scope's (or the process-wide) store.
    void setStorage(LocalStorageService storage);

    qint64 userId() const { return userId_; }
    void setUserId(qint64 userId);
    AppScope *scope() const;
    void setScope(AppScope *scope);
    bool busy() const { return busy_; }
    int nameMaxLength() const { return kNameMaxLength; }

    Q_INVOKABLE void addChild(const QString &name);
    Q_INVOKABLE void renameChild(const QVariant &childId, const QString &name);
    // Removes the child once the entry matches the account's PIN.
    Q_INVOKABLE void removeChild(const QVariant &childId, const QString &pin);
    Q_INVOKABLE void signOut();

    // The same as tasks, for tests; each completes with whether the change was made.
    QCoro::Task<bool> add(QString name);
    QCoro::Task<bool> rename(qint64 childId, QString name);
    QCoro::Task<bool> remove(qint64 childId, QString pin);
    QCoro::Task<void> signOutNow();

signals:
    void parametersChanged();
    void busyChanged();
    // A transient message for the message bar.
    void message(const QString &text);
    // A change of the family went through (the dialogs close on it).
    void changed();

private:
    static QCoro::Task<bool> runAdd(QPointer<FamilyController> self, QPointer<AuthNotifier> auth, QString name);
    static QCoro::Task<bool> runRename(QPointer<FamilyController> self, QPointer<AuthNotifier> auth, qint64 childId,
                                       QString name);
    static QCoro::Task<bool> runRemove(QPointer<FamilyController> self, QPointer<AuthNotifier> auth,
                                       LocalStorageService storage, qint64 userId, qint64 childId, QString pin);
    static QCoro::Task<void> runSignOut(QPointer<FamilyController> self, QPointer<AuthNotifier> auth);
    AuthNotifier *auth() const;
    LocalStorageService storage();
    // Marks a change as running; false when one already runs.
    bool begin();
    void end();
    // The holder's child error after a refused change, or the fallback.
    QString failureText(const QString &fallback) const;

    qint64 userId_ = 0;
    QPointer<AppScope> scope_;
    std::optional<LocalStorageService> storage_;
    bool busy_ = false;
};

} // namespace mt

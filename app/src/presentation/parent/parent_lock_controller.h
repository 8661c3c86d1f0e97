#pragma once

#include "data/local/local_storage_service.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

Q_MOC_INCLUDE("app/app_scope.h")

namespace mt {

class AppScope;

// The parent centre's lock: the account's PIN is read when the page opens; the first visit sets
// it, typed twice (kept only in its salted, hashed form), every later visit asks for it. Each unlock grants
// the parent's 30-minute eye-care override ("家长陪同模式"). Unlocking is not remembered: a new
// page starts locked.
class ParentLockController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(qint64 userId READ userId WRITE setUserId NOTIFY parametersChanged)
    Q_PROPERTY(mt::AppScope *scope READ scope WRITE setScope NOTIFY parametersChanged)

    Q_PROPERTY(bool pinLoaded READ pinLoaded NOTIFY lockChanged)
    Q_PROPERTY(bool hasStoredPin READ hasStoredPin NOTIFY lockChanged)
    Q_PROPERTY(bool unlocked READ unlocked NOTIFY lockChanged)
    Q_PROPERTY(bool unlocking READ unlocking NOTIFY lockChanged)
    // The first PIN was typed once and waits for its confirmation.
    Q_PROPERTY(bool confirming READ confirming NOTIFY lockChanged)
    Q_PROPERTY(QString pinInput READ pinInput WRITE setPinInput NOTIFY pinInputChanged)
    Q_PROPERTY(QString prompt READ prompt NOTIFY lockChanged)
    Q_PROPERTY(QString inputLabel READ inputLabel NOTIFY lockChanged)
    Q_PROPERTY(QString inputHint READ inputHint NOTIFY lockChanged)
    Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY lockChanged)
    Q_PROPERTY(int pinMaxLength READ pinMaxLength CONSTANT)

public:
    static constexpr int kPinMaxLength = 6;

    explicit ParentLockController(QObject *parent = nullptr);

    // The store the page reads and writes; defaults to the scope's (or the process-wide) store.
    // Set before start().
    void setStorage(LocalStorageService storage);

    void classBegin() override {}
    void componentComplete() override { start(); }
    // Schedules the PIN load on the next turn of the event loop (once).
    void start();

    qint64 userId() const { return userId_; }
    void setUserId(qint64 userId);
    AppScope *scope() const;
    void setScope(AppScope *scope);

    bool pinLoaded() const { return pinLoaded_; }
    bool hasStoredPin() const { return hasStoredPin_; }
    bool unlocked() const { return unlocked_; }
    bool unlocking() const { return unlocking_; }
    bool confirming() const { return !firstEntry_.isEmpty(); }
    QString pinInput() const { return pinInput_; }
    // The entry holds at most six characters; longer text is cut.
    void setPinInput(const QString &text);
    QString prompt() const;
    QString inputLabel() const;
    QString inputHint() const;
    QString actionLabel() const;
    int pinMaxLength() const { return kPinMaxLength; }

    // The confirm key and the button.
    Q_INVOKABLE void unlock();
    // Back from the confirmation to a new first entry.
    Q_INVOKABLE void restartPinSetup();

    // The same as tasks, for tests.
    QCoro::Task<void> loadParentPin();
    QCoro::Task<void> unlockParent();

signals:
    void parametersChanged();
    void lockChanged();
    void pinInputChanged();
    // A transient message for the message bar.
    void message(const QString &text);

private:
    static QCoro::Task<void> runLoad(QPointer<ParentLockController> self, LocalStorageService storage, qint64 userId);
    static QCoro::Task<void> runUnlock(QPointer<ParentLockController> self, LocalStorageService storage,
                                       qint64 userId, QString pin, bool pinStored);
    LocalStorageService storage();

    qint64 userId_ = 0;
    QPointer<AppScope> scope_;
    std::optional<LocalStorageService> storage_;
    bool started_ = false;

    bool pinLoaded_ = false;
    bool hasStoredPin_ = false;
    bool unlocked_ = false;
    bool unlocking_ = false;
    QString pinInput_;
    // The first entry of a new PIN while its confirmation is awaited; empty otherwise.
    QString firstEntry_;
};

} // namespace mt

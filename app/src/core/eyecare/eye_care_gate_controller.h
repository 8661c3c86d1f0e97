#pragma once

#include "core/eyecare/eye_care_policy.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QVariant>
#include <optional>

class QTimer;

namespace mt {

class PreferencesStore;

// The eye-care gate's rules: meters the time the application is in use for the signed-in parent
// account, checks the policy every 2 seconds and on every relevant change, and locks the page
// (showing the rest screen) when a limit is reached. The view shows the page when `showsPage`
// is true and the rest screen with `lockText` otherwise; the parent area is never locked.
//
// Application lifecycle: connect QGuiApplication::applicationStateChanged to
// applicationStateChanged(); this class needs nothing of QtGui.
class EyeCareGateController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariant userId READ userIdValue WRITE setUserIdValue NOTIFY userIdChanged)
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool locked READ isLocked NOTIFY lockChanged)
    Q_PROPERTY(QString lockReason READ lockReasonName NOTIFY lockChanged)
    Q_PROPERTY(QString lockText READ lockText NOTIFY lockChanged)
    Q_PROPERTY(bool showsPage READ showsPage NOTIFY showsPageChanged)
    Q_PROPERTY(QString restEmoji READ restEmoji CONSTANT)
    Q_PROPERTY(QString restTitle READ restTitle CONSTANT)
    Q_PROPERTY(QString openParentLabel READ openParentLabel CONSTANT)

public:
    static constexpr int kCheckIntervalMs = 2000;

    // Uses the process-wide preferences store unless given another. Starts the 2-second timer.
    explicit EyeCareGateController(QObject *parent = nullptr);
    explicit EyeCareGateController(PreferencesStore *prefs, QObject *parent = nullptr);
    // Stops the timer and persists the running stretch.
    ~EyeCareGateController() override;

    std::optional<qint64> userId() const { return userId_; }
    QVariant userIdValue() const { return userId_ ? QVariant(*userId_) : QVariant(); }
    bool isEnabled() const { return enabled_; }
    std::optional<EyeCareLockReason> lock() const { return lock_; }
    bool isLocked() const { return lock_.has_value(); }
    QString lockReasonName() const { return lock_ ? eyeCareLockReasonName(*lock_) : QString(); }
    QString lockText() const { return lock_ ? eyeCareLockReasonText(*lock_) : QString(); }
    bool showsPage() const { return !enabled_ || !lock_; }
    QString restEmoji() const { return kEyeCareRestEmoji; }
    QString restTitle() const { return kEyeCareRestTitle; }
    QString openParentLabel() const { return kEyeCareOpenParentLabel; }

    // The start of the stretch being metered; none while nothing is metered.
    std::optional<QDateTime> sessionStart() const { return sessionStart_; }
    bool isChecking() const { return checking_; }
    QTimer *checkTimer() const { return timer_; }

    // One run of the check (what every tick does); skipped while disabled, without an account or
    // while another check runs. Fails with a storage failure after clearing the checking mark.
    QCoro::Task<void> check();
    // Persists the running stretch of the current account and stops metering.
    QCoro::Task<void> persistStretch();
    // Persists the old account's stretch, takes the new account, unlocks and checks.
    QCoro::Task<void> switchAccount(std::optional<qint64> userId);

public slots:
    // Account changes (a different id, also to or from none) switch the metered account.
    void setUserId(std::optional<qint64> userId);
    void setUserIdValue(const QVariant &userId);
    // False on the parent area: persists and unlocks. True again: new stretch and a check.
    void setEnabled(bool enabled);
    // Not active (inactive, hidden, suspended): persists. Active while not locked: new stretch
    // and a check.
    void applicationStateChanged(Qt::ApplicationState state);
    // The rest screen's button.
    void openParent() { emit openParentRequested(); }

signals:
    void userIdChanged();
    void enabledChanged();
    void lockChanged();
    void showsPageChanged();
    void openParentRequested();

private:
    void setLock(std::optional<EyeCareLockReason> lock);
    void updateShowsPage();
    void startStretchNow();
    void tick();
    static QCoro::Task<void> persistUsage(PreferencesStore *prefs, std::optional<qint64> userId,
                                          std::optional<QDateTime> start);

    PreferencesStore *prefs_ = nullptr;
    QTimer *timer_ = nullptr;
    std::optional<QDateTime> sessionStart_;
    std::optional<qint64> userId_;
    bool enabled_ = true;
    std::optional<EyeCareLockReason> lock_;
    bool checking_ = false;
    bool shownPage_ = true;
};

} // namespace mt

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
// (showing the rest screen) when a limit is reached. The view builds the page only while
// `showsPage` is true and shows the rest screen with `lockText` while `restShown` is; while the
// gate waits for its first verdict (a new account, or back from an ungated page) it shows
// neither, so that no page is built under a lock, not even for a frame.
//
// Metering runs only while the gate is on, an account is signed in and the window is in use:
// losing the keyboard focus keeps the stretch running, while a hidden or minimised window (or a
// suspended application) pauses it; the ticks do nothing while it is away.
//
// Application lifecycle: connect QGuiApplication::applicationStateChanged to
// applicationStateChanged() and the window's visibility to setWindowShown(); this class needs
// nothing of QtGui.
class EyeCareGateController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariant userId READ userIdValue WRITE setUserIdValue NOTIFY userIdChanged)
    Q_PROPERTY(bool gateEnabled READ isGateEnabled WRITE setGateEnabled NOTIFY gateEnabledChanged)
    Q_PROPERTY(bool windowShown READ isWindowShown WRITE setWindowShown NOTIFY windowShownChanged)
    Q_PROPERTY(bool locked READ isLocked NOTIFY lockChanged)
    Q_PROPERTY(QString lockReason READ lockReasonName NOTIFY lockChanged)
    Q_PROPERTY(QString lockText READ lockText NOTIFY lockChanged)
    Q_PROPERTY(bool showsPage READ showsPage NOTIFY showsPageChanged)
    Q_PROPERTY(bool restShown READ restShown NOTIFY restShownChanged)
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
    bool isGateEnabled() const { return gateEnabled_; }
    bool isWindowShown() const { return windowShown_; }
    std::optional<EyeCareLockReason> lock() const { return lock_; }
    bool isLocked() const { return lock_.has_value(); }
    QString lockReasonName() const { return lock_ ? eyeCareLockReasonName(*lock_) : QString(); }
    QString lockText() const { return lock_ ? eyeCareLockReasonText(*lock_) : QString(); }
    // The page may be built: the gate is off, or it is on with no lock and its verdict known.
    bool showsPage() const { return !gateEnabled_ || (!lock_ && !awaitingVerdict_); }
    // The rest screen stands in for the page.
    bool restShown() const { return gateEnabled_ && lock_.has_value(); }
    // A check is due before the page may be shown.
    bool isAwaitingVerdict() const { return awaitingVerdict_; }
    // Time passes as use: the gate is on, an account is signed in and the window is in use.
    bool isMetering() const { return gateEnabled_ && userId_ && !isAway(); }
    QString restEmoji() const { return kEyeCareRestEmoji; }
    QString restTitle() const { return kEyeCareRestTitle; }
    QString openParentLabel() const { return kEyeCareOpenParentLabel; }

    // The start of the stretch being metered; none while nothing is metered.
    std::optional<QDateTime> sessionStart() const { return sessionStart_; }
    bool isChecking() const { return checking_; }
    QTimer *checkTimer() const { return timer_; }

    // One run of the check (what every tick does); skipped while disabled, without an account,
    // while the window is away or while another check runs. Fails with a storage failure after
    // clearing the checking mark.
    QCoro::Task<void> check();
    // Persists the running stretch of the current account and stops metering.
    QCoro::Task<void> persistStretch();
    // Persists the old account's stretch, takes the new account, unlocks and checks.
    QCoro::Task<void> switchAccount(std::optional<qint64> userId);

public slots:
    // Account changes (a different id, also to or from none) switch the metered account.
    void setUserId(std::optional<qint64> userId);
    void setUserIdValue(const QVariant &userId);
    // False on the ungated pages: persists and unlocks. True again: new stretch and a check.
    void setGateEnabled(bool enabled);
    // Hidden or suspended pauses metering, back to active resumes it; losing the focus
    // (inactive) changes nothing.
    void applicationStateChanged(Qt::ApplicationState state);
    // False while the window is minimised or hidden: pauses metering like a hidden application.
    void setWindowShown(bool shown);
    // The rest screen's button.
    void openParent() { emit openParentRequested(); }

signals:
    void userIdChanged();
    void gateEnabledChanged();
    void windowShownChanged();
    void lockChanged();
    void showsPageChanged();
    void restShownChanged();
    void openParentRequested();

private:
    bool isAway() const { return appAway_ || !windowShown_; }
    void setLock(std::optional<EyeCareLockReason> lock);
    void setAwaitingVerdict(bool awaiting);
    void updateShowsPage();
    // Starts a stretch at now when time is metered; meters nothing otherwise.
    void startStretchNow();
    // Applies a change of the window's or the application's presence.
    void awayChanged(bool wasAway);
    void tick();
    static QCoro::Task<void> persistUsage(PreferencesStore *prefs, std::optional<qint64> userId,
                                          std::optional<QDateTime> start);

    PreferencesStore *prefs_ = nullptr;
    QTimer *timer_ = nullptr;
    std::optional<QDateTime> sessionStart_;
    std::optional<qint64> userId_;
    bool gateEnabled_ = true;
    bool windowShown_ = true;
    bool appAway_ = false;
    bool awaitingVerdict_ = false;
    std::optional<EyeCareLockReason> lock_;
    bool checking_ = false;
    bool shownPage_ = true;
    bool shownRest_ = false;
};

} // namespace mt

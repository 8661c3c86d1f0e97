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

// The eye-care tab of the parent centre: the account's limits as the gate reads them (a member
// that is missing or damaged shows its default), edited in the page at once and stored only by
// the save button, which refuses a time window whose end is not after its start.
class EyeCareSettingsController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(qint64 userId READ userId WRITE setUserId NOTIFY parametersChanged)
    Q_PROPERTY(mt::AppScope *scope READ scope WRITE setScope NOTIFY parametersChanged)

    Q_PROPERTY(bool loaded READ loaded NOTIFY settingsChanged)
    Q_PROPERTY(bool restReminder READ restReminder WRITE setRestReminder NOTIFY settingsChanged)
    Q_PROPERTY(int dailyLimit READ dailyLimit WRITE setDailyLimit NOTIFY settingsChanged)
    Q_PROPERTY(int sessionLimit READ sessionLimit WRITE setSessionLimit NOTIFY settingsChanged)
    Q_PROPERTY(QString allowedStart READ allowedStart NOTIFY settingsChanged)
    Q_PROPERTY(QString allowedEnd READ allowedEnd NOTIFY settingsChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)

    Q_PROPERTY(int dailyMinimum READ dailyMinimum CONSTANT)
    Q_PROPERTY(int dailyMaximum READ dailyMaximum CONSTANT)
    Q_PROPERTY(int sessionMinimum READ sessionMinimum CONSTANT)
    Q_PROPERTY(int sessionMaximum READ sessionMaximum CONSTANT)
    Q_PROPERTY(int sliderStep READ sliderStep CONSTANT)

public:
    static constexpr int kDailyMin = 10, kDailyMax = 120, kSessionMin = 5, kSessionMax = 60, kStep = 5;

    explicit EyeCareSettingsController(QObject *parent = nullptr);

    // The store the page reads and writes; defaults to the scope's (or the process-wide) store.
    void setStorage(LocalStorageService storage);

    void classBegin() override {}
    void componentComplete() override { start(); }
    // Schedules the settings load on the next turn of the event loop (once).
    void start();

    qint64 userId() const { return userId_; }
    void setUserId(qint64 userId);
    AppScope *scope() const;
    void setScope(AppScope *scope);

    bool loaded() const { return loaded_; }
    bool restReminder() const { return restReminder_; }
    void setRestReminder(bool on);
    int dailyLimit() const { return dailyLimit_; }
    void setDailyLimit(int minutes);
    int sessionLimit() const { return sessionLimit_; }
    void setSessionLimit(int minutes);
    QString allowedStart() const { return allowedStart_; }
    QString allowedEnd() const { return allowedEnd_; }
    bool saving() const { return saving_; }

    int dailyMinimum() const { return kDailyMin; }
    int dailyMaximum() const { return kDailyMax; }
    int sessionMinimum() const { return kSessionMin; }
    int sessionMaximum() const { return kSessionMax; }
    int sliderStep() const { return kStep; }

    // A slider's value as a whole number of minutes (what moving it sets).
    Q_INVOKABLE void moveDailyLimit(double value);
    Q_INVOKABLE void moveSessionLimit(double value);

    // Where the time picker opens for the start ("start") or the end ("end"): the hour before
    // the ":" (8 when it does not read as a number) and the minute after it (0 when it does not).
    Q_INVOKABLE int pickerHour(const QString &which) const;
    Q_INVOKABLE int pickerMinute(const QString &which) const;
    // The picked time, written HH:MM.
    Q_INVOKABLE void setAllowedTime(const QString &which, int hour, int minute);

    // The save button.
    Q_INVOKABLE void save();

    // The same as tasks, for tests.
    QCoro::Task<void> loadEyeCareSettings();
    QCoro::Task<void> saveEyeCareSettings();

    // The object the save button stores.
    QJsonObject settingsObject() const;

signals:
    void parametersChanged();
    void settingsChanged();
    void savingChanged();
    void message(const QString &text);

private:
    static QCoro::Task<void> runLoad(QPointer<EyeCareSettingsController> self, LocalStorageService storage,
                                     qint64 userId);
    static QCoro::Task<void> runSave(QPointer<EyeCareSettingsController> self, LocalStorageService storage,
                                     qint64 userId, QJsonObject settings);
    LocalStorageService storage();

    qint64 userId_ = 0;
    QPointer<AppScope> scope_;
    std::optional<LocalStorageService> storage_;
    bool started_ = false;

    bool loaded_ = false;
    bool restReminder_ = true;
    int dailyLimit_ = 30;
    int sessionLimit_ = 15;
    QString allowedStart_ = QStringLiteral("08:00");
    QString allowedEnd_ = QStringLiteral("21:00");
    bool saving_ = false;
};

} // namespace mt

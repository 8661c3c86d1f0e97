#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("app/app_scope.h")

namespace mt {

class AppScope;
class PreferencesStore;

// The account's choice of tracing check in the write step, for a switch in the parent area and for
// the learn page: `strokeAware` true (the default) asks for the strokes in order for characters with
// stroke data; false keeps the basic rule (one trace of the model is enough), which is also the
// rule for a character without stroke data. Read from the device store when the account is set;
// every change is written there at once.
class StrokeTracingSetting : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The root scope whose store keeps the choice (the process-wide store when none).
    Q_PROPERTY(mt::AppScope *scope READ scope WRITE setScope NOTIFY scopeChanged)
    Q_PROPERTY(qint64 userId READ userId WRITE setUserId NOTIFY userIdChanged)
    Q_PROPERTY(bool strokeAware READ strokeAware WRITE setStrokeAware NOTIFY strokeAwareChanged)
    // The switch's label for the parent area.
    Q_PROPERTY(QString label READ label CONSTANT)

public:
    // Uses the process-wide store unless given another.
    explicit StrokeTracingSetting(QObject *parent = nullptr);
    StrokeTracingSetting(PreferencesStore *prefs, QObject *parent = nullptr);

    AppScope *scope() const;
    void setScope(AppScope *scope);
    qint64 userId() const { return userId_; }
    void setUserId(qint64 userId);
    bool strokeAware() const { return strokeAware_; }
    // Without an account the choice is not kept.
    void setStrokeAware(bool on);
    QString label() const { return QStringLiteral("描红时检查笔顺"); }

    // The last write, for tests; it completes when the value is stored.
    QCoro::Task<void> save();

signals:
    void scopeChanged();
    void userIdChanged();
    void strokeAwareChanged();

private:
    void load();

    PreferencesStore *prefs_ = nullptr;
    QPointer<AppScope> scope_;
    qint64 userId_ = 0;
    bool strokeAware_ = true;
};

} // namespace mt

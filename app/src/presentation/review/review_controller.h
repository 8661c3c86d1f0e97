#pragma once

#include "data/api/kept_read.h"

#include "data/models/character.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("app/app_scope.h")

namespace mt {

class AppScope;

// The review page: the characters of today's review task still to be reviewed, and the way into
// the review session. A character that cannot be fetched only shortens the list.
class ReviewController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(qint64 userId READ userId WRITE setUserId NOTIFY parametersChanged)
    Q_PROPERTY(mt::AppScope *scope READ scope WRITE setScope NOTIFY parametersChanged)

    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    // Today's plan shown is the one this device kept: the server could not be reached.
    Q_PROPERTY(bool offline READ offline NOTIFY changed)
    Q_PROPERTY(QString offlineNotice READ offlineNotice CONSTANT)
    Q_PROPERTY(QVariantList characters READ characters NOTIFY changed)
    Q_PROPERTY(QString countLine READ countLine NOTIFY changed)
    Q_PROPERTY(QString startLabel READ startLabel NOTIFY changed)
    Q_PROPERTY(bool startEnabled READ startEnabled NOTIFY changed)

public:
    bool offline() const { return offline_; }
    static QString offlineNotice() { return kKeptAnswersNotice; }
    explicit ReviewController(QObject *parent = nullptr);

    void classBegin() override {}
    // The list loads once when the page is made; it does not follow later parameter changes.
    void componentComplete() override;

    qint64 userId() const { return userId_; }
    void setUserId(qint64 userId);
    AppScope *scope() const { return scope_; }
    void setScope(AppScope *scope);

    bool loading() const { return loading_; }
    bool failed() const { return failed_; }
    QVariantList characters() const;
    QString countLine() const;
    QString startLabel() const;
    bool startEnabled() const { return !characters_.isEmpty(); }

    // Starts a new load and shows it at once.
    Q_INVOKABLE void reload();
    Q_INVOKABLE void startReview();

signals:
    void parametersChanged();
    void changed();
    void navigationRequested(const QString &location);
    // A load has ended, whichever way.
    void loaded();

private:
    static QCoro::Task<void> load(QPointer<ReviewController> self, int serial);

    qint64 userId_ = 0;
    QPointer<AppScope> scope_;
    bool loading_ = true;
    bool offline_ = false;
    bool failed_ = false;
    QList<Character> characters_;
    int serial_ = 0;
};

} // namespace mt

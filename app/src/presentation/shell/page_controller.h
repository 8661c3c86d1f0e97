#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariant>
#include <optional>

Q_MOC_INCLUDE("app/app_scope.h")

namespace mt {

class AppScope;

// What the pages of the daily path share: the route's account and current child, the root scope
// they work over, a first load scheduled once the page exists, and loads that know whether they
// are still the page's latest for the same account and child. Another account or child after the
// start counts as a new page: the subclass forgets what it showed and loads again.
class PageController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)

    Q_PROPERTY(qint64 userId READ userId WRITE setUserId NOTIFY parametersChanged)
    Q_PROPERTY(QVariant childId READ childId WRITE setChildId NOTIFY parametersChanged)
    Q_PROPERTY(mt::AppScope *scope READ scope WRITE setScope NOTIFY parametersChanged)

public:
    explicit PageController(QObject *parent = nullptr) : QObject(parent) {}

    void classBegin() override {}
    // The first load runs on the next turn, once the page exists.
    void componentComplete() override;

    qint64 userId() const { return userId_; }
    void setUserId(qint64 userId);
    QVariant childId() const { return childId_ ? QVariant(*childId_) : QVariant(); }
    void setChildId(const QVariant &childId);
    AppScope *scope() const { return scope_; }
    void setScope(AppScope *scope);

    // Runs the page's load again (pull to refresh, retry buttons).
    Q_INVOKABLE virtual void reload() = 0;

signals:
    void parametersChanged();

protected:
    // One load: the serial it took and the parameters it was asked with.
    struct Request {
        int serial = 0;
        qint64 userId = 0;
        std::optional<qint64> childId;
    };
    Request beginRequest() { return Request{++requestSerial_, userId_, childId_}; }
    // The load is still the page's latest, for the same account and child.
    bool isCurrent(const Request &request) const
    {
        return request.serial == requestSerial_ && request.userId == userId_ && request.childId == childId_;
    }
    // Called when the account or child moves after the start, before the load runs again: drop
    // what belonged to the old one.
    virtual void forgetShown() {}
    // Another parameter of the subclass moved (the same handling as account and child).
    void parametersMoved();
    // The given scope, or the process-wide one.
    AppScope &appScope() const;
    bool started() const { return started_; }
    std::optional<qint64> currentChildId() const { return childId_; }

private:
    qint64 userId_ = 0;
    std::optional<qint64> childId_;
    QPointer<AppScope> scope_;
    bool started_ = false;
    int requestSerial_ = 0;
};

} // namespace mt

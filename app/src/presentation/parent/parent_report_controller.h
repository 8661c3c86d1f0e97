#pragma once

#include "data/local/local_storage_service.h"
#include "presentation/parent/parent_report_rules.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

Q_MOC_INCLUDE("app/app_scope.h")
Q_MOC_INCLUDE("state/auth_notifier.h")

namespace mt {

class ApiClient;
class AppScope;
class AuthNotifier;

// The report and children tabs of the parent centre: the current child's figures, loaded together
// from five reads (overview, weekly trend, five weakest characters, game statistics,
// achievements) when the page opens, on every retry and after every child switch. A load started
// later always wins; a load whose child is no longer current is dropped.
class ParentReportController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(qint64 userId READ userId WRITE setUserId NOTIFY parametersChanged)
    Q_PROPERTY(mt::AppScope *scope READ scope WRITE setScope NOTIFY parametersChanged)

    Q_PROPERTY(bool statsLoading READ statsLoading NOTIFY statsChanged)
    Q_PROPERTY(bool switchingChild READ switchingChild NOTIFY switchingChanged)
    Q_PROPERTY(QString statsError READ statsError NOTIFY statsChanged)
    // The figures shown are the last this device received: the report could not be loaded.
    Q_PROPERTY(bool statsKept READ statsKept NOTIFY statsChanged)
    Q_PROPERTY(QString keptNotice READ keptNotice CONSTANT)
    Q_PROPERTY(QVariantMap overview READ overviewValue NOTIFY statsChanged)
    Q_PROPERTY(QVariantList summaryCards READ summaryCards NOTIFY statsChanged)
    Q_PROPERTY(QVariantList dailyStats READ dailyStatsValue NOTIFY statsChanged)
    Q_PROPERTY(int chartScale READ chartScale NOTIFY statsChanged)
    Q_PROPERTY(int todayIndex READ todayIndex NOTIFY statsChanged)
    Q_PROPERTY(int weekTotal READ weekTotal NOTIFY statsChanged)
    Q_PROPERTY(QVariantList weakChars READ weakCharsValue NOTIFY statsChanged)
    Q_PROPERTY(QVariantList detailRows READ detailRows NOTIFY statsChanged)

    Q_PROPERTY(QVariantList children READ children NOTIFY childrenChanged)
    Q_PROPERTY(QVariant currentChildId READ currentChildId NOTIFY childrenChanged)
    Q_PROPERTY(QString currentChildName READ currentChildName NOTIFY childrenChanged)
    Q_PROPERTY(QString childError READ childError NOTIFY childrenChanged)

public:
    static constexpr int kWeakCharLimit = 5;
    static constexpr int kCurriculumSize = 1500;

    explicit ParentReportController(QObject *parent = nullptr);

    // What the page works with; default to the scope's (or the process-wide) holders. Set
    // before start().
    void setAuth(AuthNotifier *auth);
    void setApiClient(ApiClient *client);

    void classBegin() override {}
    void componentComplete() override { start(); }
    // Schedules the first load on the next turn of the event loop (once).
    void start();

    qint64 userId() const { return userId_; }
    void setUserId(qint64 userId);
    AppScope *scope() const;
    void setScope(AppScope *scope);

    bool statsLoading() const { return statsLoading_; }
    bool switchingChild() const { return switchingChild_; }
    QString statsError() const { return statsError_.value_or(QString()); }
    bool statsKept() const { return statsKept_; }
    static QString keptNotice() { return QStringLiteral("暂时连不上服务器，下面是上次更新的学习数据"); }
    const QJsonObject &overview() const { return overview_; }
    QVariantMap overviewValue() const { return overview_.toVariantMap(); }
    const QList<DailyStat> &dailyStats() const { return dailyStats_; }
    const QList<WeakChar> &weakChars() const { return weakChars_; }
    int statsSerial() const { return statsSerial_; }

    // The six summary cards: "key", "title", "value" (a whole number), "unit", "glyph".
    QVariantList summaryCards() const;
    // The bars: "label", "count", "ratio" (count ÷ scale), "today".
    QVariantList dailyStatsValue() const;
    // The largest count, at least 1.
    int chartScale() const;
    // The bar of today's date (the injectable clock's local date), -1 when the week has none.
    int todayIndex() const { return todayIndex_; }
    int weekTotal() const;
    // "char", "wrongCount", "accuracy" (rounded) and "line" ("错误 N 次 · 正确率 M%").
    QVariantList weakCharsValue() const;
    // The learning profile's four rows: "key", "title", "value", "glyph".
    QVariantList detailRows() const;

    QVariantList children() const;
    QVariant currentChildId() const;
    // The current child's "name", or "未选择孩子".
    QString currentChildName() const;
    QString childError() const;

    // The retry buttons.
    Q_INVOKABLE void reload();
    // A chip of the child switcher.
    Q_INVOKABLE void selectChild(const QVariant &childId);
    // "专项练习": the review page.
    Q_INVOKABLE void openReview() { emit navigationRequested(QStringLiteral("/review")); }

    // The same as tasks, for tests.
    QCoro::Task<void> loadStats();
    QCoro::Task<void> switchChild(qint64 childId);

signals:
    void parametersChanged();
    void statsChanged();
    void switchingChanged();
    void childrenChanged();
    void navigationRequested(const QString &location);

private:
    struct Figures {
        QJsonObject overview;
        QList<DailyStat> daily;
        QList<WeakChar> weak;
        int todayIndex = -1;
        bool fromDevice = false; // the last figures this device received
    };

    static QCoro::Task<void> runLoad(QPointer<ParentReportController> self, ApiClient *client,
                                     LocalStorageService storage, qint64 userId, int serial, qint64 childId);
    // The figures of the five reads' answers, kept together as one object.
    static Figures figuresFrom(const QJsonObject &answers);
    LocalStorageService storage() const;
    static QCoro::Task<Figures> fetchFigures(ApiClient *client, LocalStorageService storage, qint64 userId,
                                             qint64 childId);
    static QCoro::Task<void> runSwitch(QPointer<ParentReportController> self, QPointer<AuthNotifier> auth,
                                       qint64 childId);
    void resolveDefaults();
    std::optional<qint64> currentChild() const;
    bool loadIsCurrent(int serial, qint64 childId) const;
    void setSwitching(bool switching);

    qint64 userId_ = 0;
    QPointer<AppScope> scope_;
    QPointer<AuthNotifier> auth_;
    ApiClient *client_ = nullptr;
    bool started_ = false;

    QJsonObject overview_;
    QList<DailyStat> dailyStats_;
    QList<WeakChar> weakChars_;
    int todayIndex_ = -1;
    bool statsKept_ = false;
    bool statsLoading_ = true;
    bool switchingChild_ = false;
    std::optional<QString> statsError_;
    int statsSerial_ = 0;
};

} // namespace mt

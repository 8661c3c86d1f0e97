#pragma once

#include "data/api/curriculum_api.h"
#include "data/models/character.h"
#include "data/models/daily_plan.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

Q_MOC_INCLUDE("app/app_scope.h")

namespace mt {

class AppScope;

// The growth map: the whole curriculum and where the child stands in it. It shows today's lesson
// (or the next one) in a course card, lets the child browse volumes, units and lessons, and opens
// a lesson: a first pass to the learn hub, a review straight into the learn session. Whenever the
// data do not agree with themselves it refuses and says so, staying on the map.
class GrowthMapController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(qint64 userId READ userId WRITE setUserId NOTIFY parametersChanged)
    Q_PROPERTY(QVariant childId READ childId WRITE setChildId NOTIFY parametersChanged)
    Q_PROPERTY(mt::AppScope *scope READ scope WRITE setScope NOTIFY parametersChanged)

    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool volumeLoading READ volumeLoading NOTIFY changed)
    Q_PROPERTY(bool hasVolume READ hasVolume NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString notice READ notice NOTIFY changed)
    Q_PROPERTY(int selectedVolume READ selectedVolume NOTIFY changed)
    Q_PROPERTY(int selectedUnit READ selectedUnit NOTIFY changed)
    Q_PROPERTY(QString statsLine READ statsLine NOTIFY changed)
    Q_PROPERTY(QVariantList volumes READ volumes NOTIFY changed)
    Q_PROPERTY(QVariantList units READ units NOTIFY changed)
    Q_PROPERTY(QVariantMap unitCard READ unitCard NOTIFY changed)
    Q_PROPERTY(QVariantMap courseCard READ courseCard NOTIFY changed)

public:
    explicit GrowthMapController(QObject *parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    qint64 userId() const { return userId_; }
    void setUserId(qint64 userId);
    QVariant childId() const { return childId_ ? QVariant(*childId_) : QVariant(); }
    void setChildId(const QVariant &childId);
    AppScope *scope() const { return scope_; }
    void setScope(AppScope *scope);

    bool loading() const { return loading_; }
    bool volumeLoading() const { return volumeLoading_; }
    bool hasVolume() const { return volumeResult_.has_value(); }
    QString error() const { return error_; }
    QString notice() const { return notices_.join(QStringLiteral("；")); }
    int selectedVolume() const { return selectedVolume_; }
    int selectedUnit() const { return selectedUnit_; }
    // Empty when the statistics are not available.
    QString statsLine() const;
    QVariantList volumes() const;
    QVariantList units() const;
    QVariantMap unitCard() const;
    QVariantMap courseCard() const;

    // Runs the first load again (pull to refresh, "重新加载").
    Q_INVOKABLE void reload();
    // Shows another volume; reloads nothing for the one shown.
    Q_INVOKABLE void selectVolume(int volume);
    Q_INVOKABLE void selectUnit(int unit);
    // The lesson sheet of a lesson of the shown volume: its texts, cards and entry button.
    Q_INVOKABLE QVariantMap lessonSheet(int unit, int lesson) const;
    // The sheet's entry button: opens the lesson where its sheet starts.
    Q_INVOKABLE void openLessonFromSheet(int unit, int lesson);
    // The course card's button: goes on with today's (or the next) lesson.
    Q_INVOKABLE void openGlobalNext();

    // The volume switch; completes with whether the volume is now shown.
    QCoro::Task<bool> loadVolume(int volume);

signals:
    void parametersChanged();
    void changed();
    void navigationRequested(const QString &location);
    // The first load has ended (shown or failed).
    void loaded();

private:
    struct Request {
        int serial;
        qint64 userId;
        std::optional<qint64> childId;
    };
    Request beginRequest();
    bool isCurrent(const Request &request) const;
    void parametersMoved();
    void setError(const QString &error);
    int unitToShow(const CurriculumVolume &volume) const;
    void openLesson(const CurriculumLesson &lesson, std::optional<qint64> start, bool review);
    static QCoro::Task<void> loadInitial(QPointer<GrowthMapController> self);
    static QCoro::Task<void> loadStats(QPointer<GrowthMapController> self, Request request);
    static QCoro::Task<bool> runLoadVolume(QPointer<GrowthMapController> self, int volume);
    static QCoro::Task<void> runOpenGlobalNext(QPointer<GrowthMapController> self);
    AppScope &appScope() const;

    qint64 userId_ = 0;
    std::optional<qint64> childId_;
    QPointer<AppScope> scope_;
    bool started_ = false;

    int selectedVolume_ = 1;
    int selectedUnit_ = 1;
    std::optional<CurriculumVolumeResult> volumeResult_;
    std::optional<DailyPlan> plan_;
    QList<Character> planCharacters_;
    std::optional<int> totalStars_;
    std::optional<int> totalLearned_;
    std::optional<int> studyStreak_;
    bool loading_ = true;
    bool volumeLoading_ = false;
    QString error_;
    QStringList notices_;
    int requestSerial_ = 0;
};

} // namespace mt

#pragma once

#include "data/api/curriculum_api.h"
#include "data/models/character.h"
#include "data/models/daily_plan.h"
#include "presentation/shell/page_controller.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace mt {

// The growth map: the whole curriculum and where the child stands in it. It shows today's lesson
// (or the next one) in a course card, lets the child browse volumes, units and lessons, and opens
// a lesson: a first pass to the learn hub, a review straight into the learn session. Whenever the
// data do not agree with themselves it refuses and says so, staying on the map.
class GrowthMapController : public PageController {
    Q_OBJECT
    QML_ELEMENT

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
    explicit GrowthMapController(QObject *parent = nullptr) : PageController(parent) {}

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
    void reload() override;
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
    void changed();
    void navigationRequested(const QString &location);
    // The first load has ended (shown or failed).
    void loaded();

private:
    // Another account or child: the shown volume belongs to the old one.
    void forgetShown() override { volumeResult_.reset(); }
    void setError(const QString &error);
    int unitToShow(const CurriculumVolume &volume) const;
    void openLesson(const CurriculumLesson &lesson, std::optional<qint64> start, bool review);
    static QCoro::Task<void> loadInitial(QPointer<GrowthMapController> self);
    static QCoro::Task<void> loadStats(QPointer<GrowthMapController> self, Request request);
    static QCoro::Task<bool> runLoadVolume(QPointer<GrowthMapController> self, int volume);
    static QCoro::Task<void> runOpenGlobalNext(QPointer<GrowthMapController> self);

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
};

} // namespace mt

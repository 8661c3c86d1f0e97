#pragma once

#include "data/api/kept_read.h"

#include "core/router/curriculum_lesson_selection.h"
#include "data/models/character.h"
#include "data/models/daily_plan.h"
#include "presentation/shell/page_controller.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace mt {

// Whether a lesson chosen on the growth map is today's lesson at the point where the child goes
// on: not a review, the plan's course, and starting at the first character still to learn.
bool hubSelectionMatchesPlan(const CurriculumLessonSelection &selection, const DailyPlan &plan,
                             const DailyPlanTask &learnTask);
// Where the learn session of today's lesson starts: the selection's location when there is one;
// otherwise the course at its first remaining character ("/learn/session" when nothing remains).
QString todayCourseLocation(const QList<qint64> &remainingIds, const std::optional<DailyCourse> &course,
                            const std::optional<CurriculumLessonSelection> &selection);

// The learn hub: today's lesson with its three characters, which are learned, where the child
// goes on and how many reviews wait; it starts the learn session at the right character. A
// selection from the growth map must agree with today's plan.
class LearnHubController : public PageController {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QVariant selection READ selectionValue WRITE setSelectionValue NOTIFY parametersChanged)
    // The text of a lesson query the route rejected: the hub shows it instead of today's lesson.
    Q_PROPERTY(QString selectionError READ selectionError WRITE setSelectionError NOTIFY parametersChanged)

    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // Whether loading again can mend the error; a rejected query or a lesson that is not today's
    // cannot (the map shows where the child stands).
    Q_PROPERTY(bool canRetry READ canRetry NOTIFY changed)
    // Today's plan shown is the one this device kept: the server could not be reached.
    Q_PROPERTY(bool offline READ offline NOTIFY changed)
    Q_PROPERTY(QString offlineNotice READ offlineNotice CONSTANT)
    Q_PROPERTY(QString courseLabel READ courseLabel NOTIFY changed)
    Q_PROPERTY(QString headline READ headline NOTIFY changed)
    Q_PROPERTY(QString subline READ subline NOTIFY changed)
    Q_PROPERTY(QString reviewPill READ reviewPill NOTIFY changed)
    Q_PROPERTY(QVariantList characters READ characters NOTIFY changed)
    Q_PROPERTY(QStringList continuePills READ continuePills NOTIFY changed)
    Q_PROPERTY(bool lessonComplete READ lessonComplete NOTIFY changed)
    Q_PROPERTY(QString startLabel READ startLabel NOTIFY changed)
    Q_PROPERTY(QString startGlyph READ startGlyph NOTIFY changed)
    Q_PROPERTY(bool startEnabled READ startEnabled NOTIFY changed)

public:
    bool offline() const { return offline_; }
    static QString offlineNotice() { return kKeptAnswersNotice; }
    static inline const QString kLoadFailed = QStringLiteral("今日课程加载失败，请稍后重试");

    explicit LearnHubController(QObject *parent = nullptr) : PageController(parent) {}

    QVariant selectionValue() const;
    // Another lesson from the map counts as a new page, as another child does.
    void setSelectionValue(const QVariant &selection);
    QString selectionError() const { return selectionError_; }
    void setSelectionError(const QString &error);

    bool loading() const { return loading_; }
    QString error() const { return error_; }
    bool canRetry() const { return selectionError_.isEmpty() && !selectionRefused_; }
    QString courseLabel() const;
    QString headline() const;
    QString subline() const;
    QString reviewPill() const;
    QVariantList characters() const;
    QStringList continuePills() const;
    bool lessonComplete() const { return lessonComplete_; }
    QString startLabel() const;
    QString startGlyph() const;
    bool startEnabled() const;

    // The character grid: three columns from a width of 520, one below.
    Q_INVOKABLE static int columnsForWidth(double width) { return width >= 520 ? 3 : 1; }
    // A cell's width over its height for that many columns.
    Q_INVOKABLE static double cellAspect(int columns) { return columns == 3 ? 0.95 : 2.5; }

    void reload() override;
    Q_INVOKABLE void startLesson();
    Q_INVOKABLE void openMap() { emit navigationRequested(QStringLiteral("/map")); }
    Q_INVOKABLE void goBack() { emit navigationRequested(QStringLiteral("/")); }

signals:
    void changed();
    void navigationRequested(const QString &location);

private:
    std::optional<QString> selectionLocation() const;
    void forgetShown() override;
    static QCoro::Task<void> load(QPointer<LearnHubController> self);

    std::optional<CurriculumLessonSelection> selection_;
    QString selectionError_;
    bool selectionRefused_ = false;

    QList<Character> characters_;
    QList<qint64> remainingIds_;
    QSet<qint64> learnedIds_;
    int reviewRemainingCount_ = 0;
    bool lessonComplete_ = false;
    bool loading_ = true;
    bool offline_ = false;
    std::optional<DailyCourse> course_;
    QString error_;
};

} // namespace mt

/*
 * Fetches the learning analysis and shapes it into the lists and lines that the screen binds to.
 * reload starts the coroutine load, which replaces analysis_ with the parsed answer, or with
 * defaults on failure, and then emits changed. The list builders compute from analysis_ on every
 * call and cache nothing, so a write to it needs a changed signal before the screen follows.
 */
#include "presentation/insights/learning_analysis_controller.h"

#include "app/app_scope.h"
#include "data/services/ai_recommend_service.h"

#include <algorithm>
#include <numeric>

namespace mt {

namespace {

// Reads the answer outside the coroutine, so that a failed read is caught where it happens.
std::optional<LearningAnalysis> readAnalysis(const QJsonObject &json)
{
    try {
        return LearningAnalysis::fromJson(json);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// Labels and units hold Chinese text and are decoded as UTF-8; keys and colours are plain ASCII,
// for which Latin-1 is enough.
QVariantMap figure(const char *key, const char *label, const QString &value, const char *unit, const char *colour)
{
    return {{QStringLiteral("key"), QString::fromLatin1(key)},
            {QStringLiteral("label"), QString::fromUtf8(label)},
            {QStringLiteral("value"), value},
            {QStringLiteral("unit"), QString::fromUtf8(unit)},
            {QStringLiteral("colour"), QString::fromLatin1(colour)}};
}

} // namespace

void LearningAnalysisController::reload()
{
    // The coroutine runs at once up to its first suspension. Letting the task go out of scope does
    // not cancel it; it continues on its own, which is why load is static and holds a QPointer
    // instead of this.
    auto loading = load(QPointer<LearningAnalysisController>(this));
}

QCoro::Task<void> LearningAnalysisController::load(QPointer<LearningAnalysisController> self)
{
    const Request request = self->beginRequest();
    self->loading_ = true;
    self->error_.clear();
    emit self->changed();

    AIRecommendService service(self->appScope().apiClient());
    auto reading = service.getAnalysis(request.userId);
    std::optional<QJsonObject> answer;
    try {
        answer = co_await std::move(reading);
    } catch (...) {
        // Shown as the error below.
    }
    // During the wait the controller may have been destroyed or the request outdated. Self must be
    // tested first, and an outdated load leaves without touching loading_ or the figures, which
    // then belong to another request.
    if (!self || !self->isCurrent(request))
        co_return;
    // A failed request and an unreadable answer both arrive here as an empty optional and share
    // one error text.
    const std::optional<LearningAnalysis> analysis = answer ? readAnalysis(*answer) : std::nullopt;
    self->loading_ = false;
    if (analysis) {
        self->analysis_ = *analysis;
    } else {
        // Figures from an earlier load are dropped on failure, so they do not stand beside the
        // error; the suggestions go back to their default note.
        self->analysis_ = LearningAnalysis();
        self->error_ = kLoadFailed;
    }
    emit self->changed();
    emit self->loaded();
}

QVariantList LearningAnalysisController::overviewFigures() const
{
    const LearningAnalysis &a = analysis_;
    return {figure("learned", "已学字", QString::number(a.totalLearned), "个", "#42A5F5"),
            figure("mastered", "已掌握", QString::number(a.masteredCount), "个", "#3F956C"),
            figure("weak", "薄弱字", QString::number(a.weakCount), "个", "#E4572E"),
            figure("score", "平均分", averageScoreText(a.avgScore), "分", "#8E6BBF"),
            figure("streak", "连续学习", QString::number(a.studyStreak), "天", "#F28C28"),
            figure("time", "总时长", studyTimeText(a.totalStudyTime), "", "#26A69A")};
}

QVariantList LearningAnalysisController::weekBars() const
{
    const QList<int> week = shownWeek();
    // max_element on an empty list returns the end iterator, which must not be dereferenced.
    const int largest = week.isEmpty() ? 0 : *std::max_element(week.cbegin(), week.cend());
    QVariantList bars;
    for (int i = 0; i < week.size(); ++i) {
        // Heights are relative to the busiest day: with counts 5 and 10, the bars are 60 and 120
        // high. In a week of zeros shareOf returns 0 for a largest count of 0.
        bars.append(QVariantMap{{QStringLiteral("count"), week.at(i)},
                                {QStringLiteral("height"), shareOf(week.at(i), largest) * kBarHeight},
                                {QStringLiteral("label"), weekdayLabels().value(i)}});
    }
    return bars;
}

QString LearningAnalysisController::weekTotalLine() const
{
    const QList<int> week = shownWeek();
    // The qint64 start value makes the addition run in 64 bits, so large counts do not overflow an
    // int.
    const qint64 total = std::accumulate(week.cbegin(), week.cend(), qint64(0));
    return QStringLiteral("本周共学习 %1 个字").arg(total);
}

QVariantList LearningAnalysisController::distribution() const
{
    const QList<int> &counts = analysis_.masteryDistribution;
    // Shares are taken of the sum of the levels and not of totalLearned. If the server reports 5
    // learned and 8 mastered, level 5 is 8 of 8, a full bar with "8字 (100%)".
    const qint64 sum = std::accumulate(counts.cbegin(), counts.cend(), qint64(0));
    QVariantList rows;
    for (int level = 0; level < counts.size(); ++level) {
        const double ratio = shareOf(counts.at(level), sum);
        const MasteryLevel &shown = masteryLevels().at(level);
        rows.append(QVariantMap{{QStringLiteral("level"), level},
                                {QStringLiteral("label"), shown.label},
                                {QStringLiteral("colour"), shown.colour},
                                {QStringLiteral("ratio"), ratio},
                                {QStringLiteral("text"), QStringLiteral("%1字 (%2%)").arg(counts.at(level)).arg(percentOf(counts.at(level), sum))}});
    }
    return rows;
}

} // namespace mt

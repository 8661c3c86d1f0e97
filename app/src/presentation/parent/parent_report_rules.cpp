/*
 * Converts loosely typed JSON answers into plain values for the parent report and holds no state.
 * mergeParentOverview() joins three answers into one object, from which the figure readers pick by
 * key, giving 0 for anything that is not a number. The trend is read strictly and throws
 * FormatError on a wrong type, while unusable weak character entries are skipped.
 */
#include "presentation/parent/parent_report_rules.h"

#include "core/errors/errors.h"
#include "data/models/json_read.h"

#include <QJsonArray>
#include <cmath>

namespace mt {

QJsonObject mergeParentOverview(const QJsonObject &overview, const QJsonObject &gameStats,
                                const QJsonObject &achievements)
{
    // Starting from the game statistics lets the overview win on a shared key: totalGames of 4
    // here and 9 there gives 9.
    QJsonObject merged = gameStats;
    for (auto it = overview.begin(); it != overview.end(); ++it)
        merged.insert(it.key(), it.value());
    const QJsonValue total = achievements.value(QLatin1String("totalCount"));
    // Inserted last, so it replaces a value of the same name from either source.
    merged.insert(QStringLiteral("achievementTotal"), total.isUndefined() || total.isNull() ? QJsonValue(0) : total);
    return merged;
}

namespace {

QJsonArray listOrEmpty(const QJsonObject &trend, const QString &key)
{
    const QJsonValue value = trend.value(key);
    // Absent and null both count as an empty list; any other type throws.
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray())
        throw FormatError(QStringLiteral("每周趋势的 %1 不是列表").arg(key));
    return value.toArray();
}

} // namespace

QList<DailyStat> dailyStatsFromTrend(const QJsonObject &trend)
{
    const QJsonArray dates = listOrEmpty(trend, QStringLiteral("dates"));
    const QJsonArray counts = listOrEmpty(trend, QStringLiteral("counts"));
    QList<DailyStat> stats;
    for (qsizetype i = 0; i < dates.size(); ++i) {
        if (!dates.at(i).isString())
            throw FormatError(QStringLiteral("每周趋势的日期不是文本"));
        const QString date = dates.at(i).toString();
        int count = 0;
        // The dates decide the number of bars. Three dates with the counts 4 and 2 give 4, 2 and
        // 0, and surplus counts are ignored. A null inside the list is not a missing count and
        // throws.
        if (i < counts.size()) {
            if (!counts.at(i).isDouble())
                throw FormatError(QStringLiteral("每周趋势的数量不是数字"));
            count = json::truncateToInt(counts.at(i).toDouble());
        }
        // The last five characters turn 2030-01-09 into the label 01-09.
        stats.append(DailyStat{date.right(5), count});
    }
    return stats;
}

QList<WeakChar> weakCharsFrom(const QList<QJsonObject> &entries)
{
    QList<WeakChar> weak;
    for (const QJsonObject &entry : entries) {
        const QJsonValue ch = entry.value(QLatin1String("char"));
        const QString character = ch.isString() ? ch.toString() : QString();
        if (character.isEmpty())
            continue;
        const QJsonValue wrong = entry.value(QLatin1String("wrongCount"));
        const QJsonValue accuracy = entry.value(QLatin1String("accuracy"));
        weak.append(WeakChar{character, wrong.isDouble() ? json::truncateToInt(wrong.toDouble()) : 0,
                             accuracy.isDouble() ? accuracy.toDouble() : 0.0});
    }
    return weak;
}

int wholeFigure(const QJsonObject &figures, const QString &key)
{
    const QJsonValue value = figures.value(key);
    // A number sent as text, such as "12", is not converted and gives 0.
    return value.isDouble() ? json::truncateToInt(value.toDouble()) : 0;
}

int roundedFigure(const QJsonObject &figures, const QString &key)
{
    const QJsonValue value = figures.value(key);
    // Halves round away from zero, so 72.5 becomes 73.
    return value.isDouble() && std::isfinite(value.toDouble()) ? json::truncateToInt(std::round(value.toDouble())) : 0;
}

int minutesRoundedUp(const QJsonObject &figures, const QString &key)
{
    const QJsonValue value = figures.value(key);
    const double seconds = value.isDouble() ? value.toDouble() : 0.0;
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    // Each started minute counts: 1 and 60 seconds give 1, 61 gives 2.
    return json::truncateToInt(std::ceil(seconds / 60.0));
}

} // namespace mt

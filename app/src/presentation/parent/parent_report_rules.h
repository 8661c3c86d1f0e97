#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

namespace mt {

// One bar of the week's chart: the day as MM-DD and the characters learned that day.
struct DailyStat {
    QString label;
    int count = 0;
    friend bool operator==(const DailyStat &, const DailyStat &) = default;
};

// One of the child's weakest characters.
struct WeakChar {
    QString character;
    int wrongCount = 0;
    double accuracy = 0; // percent
    friend bool operator==(const WeakChar &, const WeakChar &) = default;
};

// The figures of the report: a copy of the game statistics with every member of the overview
// over it (the overview wins), and "achievementTotal" from the achievements' "totalCount" (0
// when absent).
QJsonObject mergeParentOverview(const QJsonObject &overview, const QJsonObject &gameStats,
                                const QJsonObject &achievements);

// The week's bars from the weekly trend: one per date in order, labelled with the date's last
// five characters, counting the number at the same position of "counts" (0 past its end). An
// absent list counts as empty; a list of another shape (not a list, a date that is not a text, a
// count that is not a number) is a format error.
QList<DailyStat> dailyStatsFromTrend(const QJsonObject &trend);

// The weak characters as listed, each "char" (empty when absent or not a text), "wrongCount" (an
// integer, 0 when absent) and "accuracy" (0 when absent); entries without a character are left out.
QList<WeakChar> weakCharsFrom(const QList<QJsonObject> &entries);

// A figure of the overview as a whole number (truncated), 0 when missing or not a number.
int wholeFigure(const QJsonObject &figures, const QString &key);
// A figure rounded to the nearest whole number, 0 when missing or not a number.
int roundedFigure(const QJsonObject &figures, const QString &key);
// A figure of seconds shown in minutes, rounded up from the figure as sent (61 seconds are 2
// minutes, and so are 60.5); 0 when missing, not a number or not above 0.
int minutesRoundedUp(const QJsonObject &figures, const QString &key);

} // namespace mt

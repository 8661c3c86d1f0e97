#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

// The daily plan the server issues per child and day, with the local overlay of progress made on
// this device that the server has not confirmed yet. The reads are strict and never repair data:
// every failure is a FormatError whose message is the text to show (a TypeError for a member of
// the wrong type where noted).
namespace mt {

// Strict readers shared with the daily-plan service.

// The integer of a JSON number that is finite and has no fractional part (3 and 3.0 give 3);
// none for texts such as "3", fractions, null, and numbers beyond the range of int.
std::optional<int> strictInt(const QJsonValue &value);
// The same for ids, which are 64-bit.
std::optional<qint64> strictId(const QJsonValue &value);
// A list of distinct character ids >= 1, in list order. Fails with `label` + " 必须是数组",
// `label` + " 含无效汉字ID" or `label` + " 含重复汉字ID".
QList<qint64> parseCharacterIds(const QJsonValue &value, const QString &label);
// Character id -> pending wrong answers. Absent or null gives an empty map; fails with
// "待同步错题计数必须是对象" or "待同步错题计数无效".
QMap<qint64, int> parsePendingWrongCounts(const QJsonValue &value);
// YYYY-MM-DD in ASCII digits, nothing before or after, naming a real calendar day.
bool isValidDateOnly(QStringView text);

struct DailyPlanTask {
    QString taskId;     // non-empty, trimmed
    QString type;       // "learn" or "review"
    QList<qint64> charIds; // distinct ids >= 1, in order

    static DailyPlanTask fromJson(const QJsonValue &json);
    QJsonObject toJson() const;
    friend bool operator==(const DailyPlanTask &, const DailyPlanTask &) = default;
};

// The day's lesson. order == (volume - 1) * 300 + (unit - 1) * 30 + (lesson - 1) * 3 + 1.
struct DailyCourse {
    int order = 1;  // 1 to 1500
    int volume = 1; // 1 to 5
    int unit = 1;   // 1 to 10
    int lesson = 1; // 1 to 10
    QString title;  // non-empty, trimmed

    static DailyCourse fromJson(const QJsonValue &json);
    QJsonObject toJson() const;
    friend bool operator==(const DailyCourse &, const DailyCourse &) = default;
};

struct DailyPlanCharacterProgress {
    qint64 charId = 0;
    int todayCorrectCount = 0;
    int todayWrongCount = 0;
    std::optional<QString> lastResult;
    std::optional<QString> nextReview;

    static DailyPlanCharacterProgress fromJson(const QJsonValue &json);
    QJsonObject toJson() const;
    friend bool operator==(const DailyPlanCharacterProgress &, const DailyPlanCharacterProgress &) = default;
};

struct DailyPlan {
    QString planId;
    qint64 childId = 0;
    QString date; // YYYY-MM-DD
    int version = 0;
    QString curriculumVersion;
    QString contentVersion;
    QList<DailyPlanTask> tasks; // unique task ids, exactly one "learn" task
    QStringList completedTaskIds;
    QList<qint64> completedNewCharIds;
    QList<qint64> localPendingCompletedIds;    // overlay: done here, not yet confirmed
    QMap<qint64, int> localPendingWrongCounts; // overlay: wrong answers here, not yet confirmed
    QList<qint64> completedReviewCharIds;
    DailyCourse course;
    QList<DailyPlanCharacterProgress> characterProgress;

    // The strict read of the server's plan and of the cached copy.
    static DailyPlan fromJson(const QJsonValue &json);
    // Every field under its own name; reads back equal with fromJson.
    QJsonObject toJson() const;
    friend bool operator==(const DailyPlan &, const DailyPlan &) = default;

    // A copy carrying the given overlay: the ids without repeats (first occurrence first) and a
    // copy of the counts. Ids and counts below 1 are left out, so the copy stays readable.
    DailyPlan withPendingOverlay(const QList<qint64> &pendingCompletedIds, const QMap<qint64, int> &pendingWrongCounts) const;
    // A copy with one more pending wrong answer for the character (ids below 1 are ignored).
    DailyPlan withPendingWrong(qint64 charId) const;
    // A copy with the characters added, without repeats and after the earlier entries, to
    // completedReviewCharIds for a "review" task and to localPendingCompletedIds otherwise.
    // Ids below 1 are ignored.
    DailyPlan completeLocally(const DailyPlanTask &task, const QList<qint64> &charIds) const;

    // "review": completedReviewCharIds; any other type: completedNewCharIds followed by the
    // pending ids not already in it.
    QList<qint64> completedFor(const QString &taskType) const;
    // The task's characters, in order, that completedFor(task.type) does not hold.
    QList<qint64> remainingFor(const DailyPlanTask &task) const;
    // A task with at least one character and nothing remaining.
    bool isTaskComplete(const DailyPlanTask &task) const;
    // The overlay count for the character, 0 when absent.
    int localPendingWrongCount(qint64 charId) const;
};

} // namespace mt

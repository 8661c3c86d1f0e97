// A child's learning state on the server: SM-2 progress per character, lesson states, and the daily plans.
#pragma once

#include "content.h"
#include "db.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <unordered_map>

namespace mingtu {

constexpr int64_t kDayMs = 86400000;

// ---- progress per (child, character)
struct Progress {
    double ef = 2.5;
    int repetitions = 0;
    int interval = 0;
    std::optional<int64_t> nextReview, firstLearned;
    int correct = 0, wrong = 0;
    QString lastResult;
    bool learned() const { return firstLearned.has_value(); }
    bool due(int64_t now) const { return learned() && nextReview && *nextReview <= now; }
};

using ProgressMap = std::unordered_map<int, Progress>;

ProgressMap loadProgress(int64_t child);
std::optional<Progress> loadOneProgress(int64_t child, int charId);
void saveProgress(int64_t child, int charId, const Progress &p);
// One answer in the SM-2 scheme: quality 0-5, 3 and above counts as recalled.
void applyAnswer(Progress &p, bool correct, int quality, int64_t at);

QString charState(const ProgressMap &m, int id, int64_t now);
bool isLearned(const ProgressMap &m, int id);
bool lessonCompleted(const ProgressMap &m, const LessonInfo &l);
// Index of the first lesson not completed, or -1 when the whole curriculum is done.
int firstOpenLesson(const ProgressMap &m);
QJsonObject lessonRef(const LessonInfo &l);
QJsonValue firstPending(const ProgressMap &m, const LessonInfo &l);

// ---- daily plans
struct Plan {
    QJsonObject json;
    int64_t childId = 0;
    QString day;
    int version() const { return json.value(QStringLiteral("version")).toInt(); }
    QString planId() const { return json.value(QStringLiteral("planId")).toString(); }
};

QList<int> intList(const QJsonValue &v);
QJsonArray toArray(const QList<int> &ids);

std::optional<Plan> loadPlanById(const QString &planId);
std::optional<Plan> loadPlanByDay(int64_t child, const QString &day);
// Stores the plan with its version raised by one.
void savePlanRaised(Plan &p);
QJsonObject findTask(const Plan &p, const QString &taskId);
// Marks tasks whose characters are all done as completed.
void refreshCompletedTasks(Plan &p);
// Today's plan of the child, created on first demand. The read needs no write lock.
Plan currentPlan(int64_t child);
// The ids of a task of the plan ("learn" or "review") not yet done, in task order.
QList<int> remainingOfTask(const Plan &plan, const QString &type);
// The review characters of the plan not yet reviewed.
int reviewLeftToday(const Plan &plan);

}  // namespace mingtu

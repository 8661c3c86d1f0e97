// The application's strict reading of a daily plan, applied to what the server sends.
#pragma once

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>

#include <cmath>

namespace harness {

inline bool strictInt(const QJsonValue &v, int min, int max) {
    if (!v.isDouble()) return false;
    const double d = v.toDouble();
    return std::floor(d) == d && d >= min && d <= max;
}

// Returns an empty string when the list passes, else the reason. An empty list passes; callers
// that need entries check the size themselves.
inline QString distinctIds(const QJsonValue &v) {
    if (!v.isArray()) return "not an array";
    QSet<int> seen;
    for (const auto &x : v.toArray()) {
        // The upper bound of 2^30 keeps ids well inside an int, so the conversions below lose
        // nothing.
        if (!strictInt(x, 1, 1 << 30)) return "invalid id";
        if (seen.contains(x.toInt())) return "repeated id";
        seen.insert(x.toInt());
    }
    return {};
}

// Empty when the plan passes, else the reason.
inline QString planProblem(const QJsonObject &p, int childId) {
    const QString planId = p.value("planId").toString();
    // A planId that is missing or not text reads as an empty string and fails here too. Spaces at
    // either end are refused instead of trimmed.
    if (planId.isEmpty() || planId.trimmed() != planId) return "planId";
    if (!strictInt(p.value("childId"), 1, 1 << 30) || p.value("childId").toInt() != childId) return "childId";
    const QString date = p.value("date").toString();
    // The size check insists on the padded ten-character form, and the parse then rejects days
    // that do not exist, such as 2026-02-31.
    if (date.size() != 10 || !QDate::fromString(date, "yyyy-MM-dd").isValid()) return "date";
    if (!strictInt(p.value("version"), 1, 1 << 30)) return "version";
    for (const char *k : {"curriculumVersion", "contentVersion"}) {
        const QString s = p.value(k).toString();
        if (s.isEmpty() || s.trimmed() != s) return k;
    }
    if (!p.value("tasks").isArray()) return "tasks";
    QSet<QString> taskIds;
    int learnTasks = 0;
    for (const auto &tv : p.value("tasks").toArray()) {
        if (!tv.isObject()) return "task object";
        const QJsonObject t = tv.toObject();
        const QString id = t.value("taskId").toString();
        // Task ids must be unique across the whole plan, since records name their task by this id.
        if (id.isEmpty() || taskIds.contains(id)) return "taskId";
        taskIds.insert(id);
        const QString type = t.value("type").toString();
        if (type != "learn" && type != "review") return "task type";
        if (const QString e = distinctIds(t.value("charIds")); !e.isEmpty()) return "charIds " + e;
        if (type == "learn") {
            ++learnTasks;
            // A learn task holds one to three characters. A review task has no size rule and may
            // be empty.
            const int n = static_cast<int>(t.value("charIds").toArray().size());
            if (n < 1 || n > 3) return "learn size";
        }
    }
    if (learnTasks != 1) return "learn task count";
    const QJsonObject c = p.value("course").toObject();
    // A missing course reads as an empty object and fails at the first check. The limit 1500 is 5
    // volumes x 10 units x 10 lessons x 3 characters.
    if (!strictInt(c.value("order"), 1, 1500) || !strictInt(c.value("volume"), 1, 5) || !strictInt(c.value("unit"), 1, 10) ||
        !strictInt(c.value("lesson"), 1, 10) || c.value("title").toString().isEmpty())
        return "course";
    // The order is the position of the lesson's first character: 300 per volume, 30 per unit, 3
    // per lesson. Volume 2, unit 3, lesson 4 gives 300 + 60 + 9 + 1 = 370, and the last lesson
    // gives 1498.
    const int order = (c.value("volume").toInt() - 1) * 300 + (c.value("unit").toInt() - 1) * 30 + (c.value("lesson").toInt() - 1) * 3 + 1;
    if (order != c.value("order").toInt()) return "course order";
    if (p.contains("completedTaskIds") && !p.value("completedTaskIds").isArray()) return "completedTaskIds";
    for (const char *k : {"completedNewCharIds", "completedReviewCharIds"})
        if (p.contains(k))
            if (const QString e = distinctIds(p.value(k)); !e.isEmpty()) return QString(k) + " " + e;
    // The loop above accepts a missing list, but this one is required; completedReviewCharIds
    // stays optional.
    if (!p.value("completedNewCharIds").isArray()) return "completedNewCharIds missing";
    if (p.contains("characterProgress")) {
        if (!p.value("characterProgress").isArray()) return "characterProgress";
        for (const auto &e : p.value("characterProgress").toArray())
            if (!e.isObject()) return "characterProgress element";
    }
    // A plan from the server must not contain these two members, whatever their value.
    if (p.contains("localPendingCompletedIds") || p.contains("localPendingWrongCounts")) return "overlay members";
    return {};
}

}  // namespace harness

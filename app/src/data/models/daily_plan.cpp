/*
 * Reads and checks one child's plan for a day, writes it back to JSON, and lays this device's
 * unconfirmed progress over it. DailyPlan::fromJson checks the header members first, then tasks,
 * course, completion lists and progress rows, and throws at the first failure. withPendingOverlay,
 * withPendingWrong and completeLocally leave their plan unchanged and return an altered copy,
 * which the caller must keep. The queries build on each other: isTaskComplete asks remainingFor,
 * which asks completedFor, where confirmed and pending new characters are merged.
 */
#include "data/models/daily_plan.h"

#include "core/errors/errors.h"
#include "data/models/json_read.h"

#include <QJsonArray>
#include <QSet>
#include <climits>

namespace mt {

namespace {

// The two task types a plan may hold. They are compared exactly and without trimming, so "Learn"
// or " learn" is rejected.
const QString kLearn = QStringLiteral("learn");
const QString kReview = QStringLiteral("review");

// Being noreturn, it lets callers use a value right after its check, such as *childId, without a
// return in between. The text must be zero-terminated, as u"..." literals are, because no length
// is passed.
[[noreturn]] void formatError(const char16_t *message)
{
    throw FormatError(QString::fromUtf16(message));
}

// Ids enter the array as 64-bit integers, not doubles, so large ones read back exactly through
// strictId.
QJsonArray idsToJson(const QList<qint64> &ids)
{
    QJsonArray array;
    for (qint64 id : ids)
        array.append(id);
    return array;
}

// Absent or null gives an empty list; anything else must be a valid id list.
QList<qint64> optionalCharacterIds(const QJsonObject &object, QStringView key, const QString &label)
{
    const QJsonValue value = object.value(key);
    if (json::isAbsent(value))
        return {};
    return parseCharacterIds(value, label);
}

// `ids` followed by those of `more` (>= 1) that are not yet in it, each once.
QList<qint64> appendDistinct(QList<qint64> ids, const QList<qint64> &more)
{
    // Only `more` is filtered; entries already in `ids` stay as they are. [5, 7] with [7, 0, 9, 9]
    // gives [5, 7, 9]: 7 is known, 0 is below 1, and the second 9 was put in the set by the first.
    QSet<qint64> seen(ids.cbegin(), ids.cend());
    for (qint64 id : more) {
        if (id >= 1 && !seen.contains(id)) {
            seen.insert(id);
            ids.append(id);
        }
    }
    return ids;
}

// QChar::isDigit would also accept digits of other scripts, which dates and count keys must not
// contain.
bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// `month` must be 1 to 12 because it indexes the table. isValidDateOnly tests that first and
// relies on && to skip this call otherwise.
int daysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian leap rule: February has 29 days in 2024 and 2000, but 28 in 1900.
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0))
        return 29;
    return days[month - 1];
}

} // namespace

std::optional<int> strictInt(const QJsonValue &value)
{
    return json::exactInt(value);
}

std::optional<qint64> strictId(const QJsonValue &value)
{
    return json::exactInt64(value);
}

QList<qint64> parseCharacterIds(const QJsonValue &value, const QString &label)
{
    // An absent member arrives as undefined and fails here too; callers that allow absence go
    // through optionalCharacterIds. An empty array passes.
    if (!value.isArray())
        throw FormatError(label + QStringLiteral(" 必须是数组"));
    const QJsonArray array = value.toArray();
    QList<qint64> ids;
    ids.reserve(array.size());
    QSet<qint64> seen;
    for (const QJsonValue &element : array) {
        const std::optional<qint64> id = strictId(element);
        // Fractions and texts such as "12" give none from strictId, so they share this message
        // with 0 and negative ids.
        if (!id || *id < 1)
            throw FormatError(label + QStringLiteral(" 含无效汉字ID"));
        if (seen.contains(*id))
            throw FormatError(label + QStringLiteral(" 含重复汉字ID"));
        seen.insert(*id);
        ids.append(*id);
    }
    return ids;
}

QMap<qint64, int> parsePendingWrongCounts(const QJsonValue &value)
{
    if (json::isAbsent(value))
        return {};
    if (!value.isObject())
        formatError(u"待同步错题计数必须是对象");
    const QJsonObject object = value.toObject();
    QMap<qint64, int> counts;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QString key = it.key();
        // A decimal integer: an optional sign and ASCII digits, nothing else.
        qsizetype start = (!key.isEmpty() && (key.front() == u'+' || key.front() == u'-')) ? 1 : 0;
        // An empty key or a lone sign has nothing after `start`, so this begins false and the
        // entry is rejected below.
        bool digitsOnly = start < key.size();
        for (qsizetype i = start; digitsOnly && i < key.size(); ++i)
            digitsOnly = isAsciiDigit(key.at(i));
        bool ok = false;
        // The digit test is needed because toLongLong ignores surrounding spaces. The ok flag is
        // needed as well: 99999999999999999999 is all digits but overflows. When the call is
        // skipped, ok stays false.
        const qint64 charId = digitsOnly ? key.toLongLong(&ok, 10) : 0;
        const std::optional<int> count = strictInt(it.value());
        // One bad entry rejects the whole map. "-5" parses but fails as an id below 1, so stored
        // ids and counts are at least 1.
        if (!ok || charId < 1 || !count || *count < 1)
            formatError(u"待同步错题计数无效");
        counts.insert(charId, *count);
    }
    return counts;
}

bool isValidDateOnly(QStringView text)
{
    // The size test must come first: at() needs a valid index, and || stops before it for a short
    // text.
    if (text.size() != 10 || text.at(4) != u'-' || text.at(7) != u'-')
        return false;
    // These are the positions around the two hyphens. They are checked one by one because toInt
    // alone would take "+1" as 1.
    for (qsizetype i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (!isAsciiDigit(text.at(i)))
            return false;
    }
    const int year = text.mid(0, 4).toInt();
    const int month = text.mid(5, 2).toInt();
    const int day = text.mid(8, 2).toInt();
    // The day is tested against its own month: 2023-02-29 fails because daysInMonth(2023, 2) is
    // 28.
    return month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month);
}

DailyPlanTask DailyPlanTask::fromJson(const QJsonValue &json)
{
    if (!json.isObject())
        formatError(u"今日任务格式无效");
    const QJsonObject o = json.toObject();
    DailyPlanTask task;
    // textFormOr accepts any JSON type, so a numeric id 7 becomes "7". Trimming before the test
    // makes an id of spaces count as empty.
    task.taskId = json::textFormOr(o, u"taskId").trimmed();
    if (task.taskId.isEmpty())
        formatError(u"今日任务ID不能为空");
    task.type = json::textFormOr(o, u"type");
    if (task.type != kLearn && task.type != kReview)
        formatError(u"今日任务类型无效");
    // An empty list is accepted at this point. How many characters the "learn" task may hold is
    // checked in DailyPlan::fromJson.
    task.charIds = parseCharacterIds(o.value(u"charIds"), QStringLiteral("今日任务字单"));
    return task;
}

QJsonObject DailyPlanTask::toJson() const
{
    return QJsonObject{
        {QStringLiteral("taskId"), taskId},
        {QStringLiteral("type"), type},
        {QStringLiteral("charIds"), idsToJson(charIds)},
    };
}

DailyCourse DailyCourse::fromJson(const QJsonValue &json)
{
    if (!json.isObject())
        formatError(u"今日课次缺失");
    const QJsonObject o = json.toObject();
    const std::optional<int> order = strictInt(o.value(u"order"));
    const std::optional<int> volume = strictInt(o.value(u"volume"));
    const std::optional<int> unit = strictInt(o.value(u"unit"));
    const std::optional<int> lesson = strictInt(o.value(u"lesson"));
    const QString title = json::textFormOr(o, u"title").trimmed();
    // None fails the range test, so an absent or fractional member ends in the error below and the
    // later dereferences have a value.
    const auto within = [](const std::optional<int> &v, int low, int high) { return v && *v >= low && *v <= high; };
    if (!within(order, 1, 1500) || !within(volume, 1, 5) || !within(unit, 1, 10) || !within(lesson, 1, 10)
        || title.isEmpty())
        formatError(u"今日课次无效");
    // A step in lesson adds 3, in unit 30 and in volume 300. Volume 2, unit 3, lesson 4 needs 300
    // + 60 + 9 + 1 = 370. The highest coordinate gives 1498, so 1499 and 1500 pass the range test
    // above but fail here.
    if (*order != (*volume - 1) * 300 + (*unit - 1) * 30 + (*lesson - 1) * 3 + 1)
        formatError(u"今日课次序号不一致");
    return {*order, *volume, *unit, *lesson, title};
}

QJsonObject DailyCourse::toJson() const
{
    return QJsonObject{
        {QStringLiteral("order"), order},
        {QStringLiteral("volume"), volume},
        {QStringLiteral("unit"), unit},
        {QStringLiteral("lesson"), lesson},
        {QStringLiteral("title"), title},
    };
}

DailyPlanCharacterProgress DailyPlanCharacterProgress::fromJson(const QJsonValue &json)
{
    const QJsonObject o = json::requireObject(json, u"今日字进度");
    DailyPlanCharacterProgress p;
    // Progress rows are read more loosely than the plan's header: a missing or null number becomes
    // 0 and a fraction is cut off. A member of another type, such as a text, still throws a
    // TypeError.
    p.charId = json::optionalNumber64(o, u"charId").value_or(0);
    p.todayCorrectCount = json::optionalNumber(o, u"todayCorrectCount").value_or(0);
    p.todayWrongCount = json::optionalNumber(o, u"todayWrongCount").value_or(0);
    // Any other JSON type is kept in its text form, so a number here is written back by toJson as
    // text. Absent or null stays none, which is distinct from an empty text.
    if (const QJsonValue v = o.value(u"lastResult"); !json::isAbsent(v))
        p.lastResult = jsonTextForm(v);
    if (const QJsonValue v = o.value(u"nextReview"); !json::isAbsent(v))
        p.nextReview = jsonTextForm(v);
    return p;
}

QJsonObject DailyPlanCharacterProgress::toJson() const
{
    return QJsonObject{
        {QStringLiteral("charId"), charId},
        {QStringLiteral("todayCorrectCount"), todayCorrectCount},
        {QStringLiteral("todayWrongCount"), todayWrongCount},
        {QStringLiteral("lastResult"), json::orNull(lastResult)},
        {QStringLiteral("nextReview"), json::orNull(nextReview)},
    };
}

DailyPlan DailyPlan::fromJson(const QJsonValue &json)
{
    const QJsonObject o = json::requireObject(json, u"今日计划");
    DailyPlan plan;
    // These reads do not throw; the values are judged afterwards in a fixed order. With several
    // bad members, the message shown is that of the first check below, starting with planId.
    plan.planId = json::textFormOr(o, u"planId").trimmed();
    const std::optional<qint64> childId = strictId(o.value(u"childId"));
    // The date is not trimmed, unlike the texts around it, so a surrounding space makes it
    // invalid.
    plan.date = json::textFormOr(o, u"date");
    const std::optional<int> version = strictInt(o.value(u"version"));
    plan.curriculumVersion = json::textFormOr(o, u"curriculumVersion").trimmed();
    plan.contentVersion = json::textFormOr(o, u"contentVersion").trimmed();

    if (plan.planId.isEmpty())
        formatError(u"今日计划ID不能为空");
    if (!childId || *childId < 1)
        formatError(u"今日计划孩子无效");
    plan.childId = *childId;
    if (!isValidDateOnly(plan.date))
        formatError(u"今日计划日期无效");
    if (!version || *version < 1)
        formatError(u"今日计划版本无效");
    plan.version = *version;
    if (plan.curriculumVersion.isEmpty() || plan.contentVersion.isEmpty())
        formatError(u"今日课程缺少服务端课程版本");

    const QJsonValue tasks = o.value(u"tasks");
    if (!tasks.isArray())
        formatError(u"今日任务列表缺失");
    for (const QJsonValue &element : tasks.toArray())
        plan.tasks.append(DailyPlanTask::fromJson(element));

    // The ids were trimmed by DailyPlanTask::fromJson, so "a" and "a " count as the same task.
    QSet<QString> taskIds;
    for (const DailyPlanTask &task : std::as_const(plan.tasks)) {
        if (taskIds.contains(task.taskId))
            formatError(u"今日任务ID重复");
        taskIds.insert(task.taskId);
    }
    // Points into plan.tasks, so the list must not grow or detach until the size check below has
    // used it.
    const DailyPlanTask *learnTask = nullptr;
    int learnTasks = 0;
    for (const DailyPlanTask &task : std::as_const(plan.tasks)) {
        if (task.type == kLearn) {
            ++learnTasks;
            learnTask = &task;
        }
    }
    // Must come before the next check: with no "learn" task the pointer is still null, and with
    // several it points at the last one.
    if (learnTasks != 1)
        formatError(u"今日计划必须且只能有一个首学任务");
    // parseCharacterIds has already refused repeats, so the size is enough here. "review" tasks
    // have no such limit and may be empty.
    if (learnTask->charIds.isEmpty() || learnTask->charIds.size() > 3)
        formatError(u"首学字单必须包含1至3个不重复汉字");

    plan.course = DailyCourse::fromJson(o.value(u"course"));

    // These ids are not matched against the tasks, and isTaskComplete does not consult them; it
    // works from the character lists.
    for (const QJsonValue &id : json::optionalList(o, u"completedTaskIds"))
        plan.completedTaskIds.append(jsonTextForm(id));
    // A list may be absent, but a present one must obey the same rules as a task's, and one
    // repeated id rejects the plan. The overlay methods drop repeats and ids below 1 so that a
    // plan saved with toJson passes here again.
    plan.completedNewCharIds = optionalCharacterIds(o, u"completedNewCharIds", QStringLiteral("首学完成集合"));
    plan.localPendingCompletedIds = optionalCharacterIds(o, u"localPendingCompletedIds", QStringLiteral("待同步完成集合"));
    plan.completedReviewCharIds = optionalCharacterIds(o, u"completedReviewCharIds", QStringLiteral("复习完成集合"));
    plan.localPendingWrongCounts = parsePendingWrongCounts(o.value(u"localPendingWrongCounts"));

    for (const QJsonValue &element : json::optionalList(o, u"characterProgress"))
        plan.characterProgress.append(DailyPlanCharacterProgress::fromJson(element));
    return plan;
}

QJsonObject DailyPlan::toJson() const
{
    QJsonArray taskArray;
    for (const DailyPlanTask &task : tasks)
        taskArray.append(task.toJson());
    // JSON keys are texts, so id 12 with count 3 is written as "12": 3; parsePendingWrongCounts
    // turns the key back into a number.
    QJsonObject wrongCounts;
    for (auto it = localPendingWrongCounts.cbegin(); it != localPendingWrongCounts.cend(); ++it)
        wrongCounts.insert(QString::number(it.key()), it.value());
    QJsonArray progress;
    for (const DailyPlanCharacterProgress &p : characterProgress)
        progress.append(p.toJson());
    return QJsonObject{
        {QStringLiteral("planId"), planId},
        {QStringLiteral("childId"), childId},
        {QStringLiteral("date"), date},
        {QStringLiteral("version"), version},
        {QStringLiteral("curriculumVersion"), curriculumVersion},
        {QStringLiteral("contentVersion"), contentVersion},
        {QStringLiteral("tasks"), taskArray},
        {QStringLiteral("completedTaskIds"), QJsonArray::fromStringList(completedTaskIds)},
        {QStringLiteral("completedNewCharIds"), idsToJson(completedNewCharIds)},
        {QStringLiteral("localPendingCompletedIds"), idsToJson(localPendingCompletedIds)},
        {QStringLiteral("localPendingWrongCounts"), wrongCounts},
        {QStringLiteral("completedReviewCharIds"), idsToJson(completedReviewCharIds)},
        {QStringLiteral("course"), course.toJson()},
        {QStringLiteral("characterProgress"), progress},
    };
}

DailyPlan DailyPlan::withPendingOverlay(const QList<qint64> &pendingCompletedIds,
                                        const QMap<qint64, int> &pendingWrongCounts) const
{
    DailyPlan copy = *this;
    // The overlay is replaced, not extended: pending ids and counts already in the plan are
    // dropped, so the caller must pass the full pending state.
    copy.localPendingCompletedIds = appendDistinct({}, pendingCompletedIds);
    copy.localPendingWrongCounts.clear();
    for (auto it = pendingWrongCounts.cbegin(); it != pendingWrongCounts.cend(); ++it) {
        if (it.key() >= 1 && it.value() >= 1)
            copy.localPendingWrongCounts.insert(it.key(), it.value());
    }
    return copy;
}

DailyPlan DailyPlan::withPendingWrong(qint64 charId) const
{
    DailyPlan copy = *this;
    if (charId >= 1) {
        // operator[] inserts 0 for a new id, so the first wrong answer gives 1. At INT_MAX the
        // count stays put, because signed overflow is undefined.
        int &count = copy.localPendingWrongCounts[charId];
        if (count < INT_MAX)
            ++count;
    }
    return copy;
}

DailyPlan DailyPlan::completeLocally(const DailyPlanTask &task, const QList<qint64> &charIds) const
{
    DailyPlan copy = *this;
    // Review progress has no pending list of its own. It joins completedReviewCharIds directly,
    // and a later withPendingOverlay leaves it in place.
    if (task.type == kReview)
        copy.completedReviewCharIds = appendDistinct(completedReviewCharIds, charIds);
    else
        copy.localPendingCompletedIds = appendDistinct(localPendingCompletedIds, charIds);
    return copy;
}

QList<qint64> DailyPlan::completedFor(const QString &taskType) const
{
    if (taskType == kReview)
        return completedReviewCharIds;
    // Confirmed [3, 8] with pending [8, 5] gives [3, 8, 5], so a character that is both confirmed
    // and still pending counts once.
    return appendDistinct(completedNewCharIds, localPendingCompletedIds);
}

QList<qint64> DailyPlan::remainingFor(const DailyPlanTask &task) const
{
    const QList<qint64> done = completedFor(task.type);
    // The set is for lookup only; walking task.charIds keeps the task's order. [4, 6, 9] with 6
    // done leaves [4, 9].
    const QSet<qint64> doneSet(done.cbegin(), done.cend());
    QList<qint64> remaining;
    for (qint64 id : task.charIds) {
        if (!doneSet.contains(id))
            remaining.append(id);
    }
    return remaining;
}

bool DailyPlan::isTaskComplete(const DailyPlanTask &task) const
{
    // Without the first test an empty "review" task would count as complete, since nothing remains
    // in it.
    return !task.charIds.isEmpty() && remainingFor(task).isEmpty();
}

int DailyPlan::localPendingWrongCount(qint64 charId) const
{
    return localPendingWrongCounts.value(charId, 0);
}

} // namespace mt

/*
 * Serves, updates and caches the current child's plan of the day. A read replays the sync queue,
 * fetches the plan and lays the records still queued over it; a completion is queued first, then
 * replayed, and its outcome folded into the plan. Plans that are fetched or updated go through
 * cacheNewest, and the caller gets what the store kept, which may differ from the plan handed in.
 * The work runs in static coroutines that hold their own copies of storage and arguments, but the
 * ApiClient is a bare pointer and must outlive them.
 */
#include "data/api/daily_plan_api.h"

#include "core/errors/errors.h"
#include "core/time/clock.h"
#include "data/api/api_client.h"
#include "data/local/pending_record.h"
#include "data/models/json_read.h"

#include <QJsonArray>
#include <QStringList>
#include <QUrlQuery>
#include <cmath>

namespace mt {

namespace {

const QString kSelectChild = QStringLiteral("请先选择孩子");

// A JSON number truncated toward zero; none for anything else (texts included).
std::optional<qint64> truncatedNumber(const QJsonValue &value)
{
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return std::nullopt;
    // Whole numbers are taken exactly first, because a double cannot hold every integer above
    // 2^53. A value such as 2.9 falls through to the truncation and gives 2.
    if (const std::optional<qint64> whole = json::exactInt64(value))
        return whole;
    return json::truncateToInt64(value.toDouble());
}

// A number truncated, or a text holding a decimal integer.
std::optional<qint64> numberOrDecimalText(const QJsonValue &value)
{
    if (value.isDouble())
        return truncatedNumber(value);
    if (value.isString()) {
        bool ok = false;
        // "12" gives 12, while "1.5" or a number beyond 64 bits leaves ok false and ends as none.
        const qint64 n = value.toString().toLongLong(&ok, 10);
        if (ok)
            return n;
    }
    return std::nullopt;
}

// The type is checked as well as the text, so a missing or numeric value never matches, whatever
// toString() makes of it.
bool isText(const QJsonValue &value, const QString &expected)
{
    return value.isString() && value.toString() == expected;
}

// The pointer leads into the plan's own task list: it is null for an unknown id and dangles once
// that plan is assigned anew.
const DailyPlanTask *taskById(const DailyPlan &plan, const QString &taskId)
{
    for (const DailyPlanTask &task : plan.tasks) {
        if (task.taskId == taskId)
            return &task;
    }
    return nullptr;
}

// Without an id the first learn task wins. With one, type and id must both match, so the id of
// another kind of task gives null. The pointer lives only as long as the plan's task list.
const DailyPlanTask *learnTask(const DailyPlan &plan, const std::optional<QString> &taskId = std::nullopt)
{
    for (const DailyPlanTask &task : plan.tasks) {
        if (task.type == QLatin1String("learn") && (!taskId || task.taskId == *taskId))
            return &task;
    }
    return nullptr;
}

// Whether the cached plan of the day no longer reads; `cached` receives the stored object when
// the store could read one.
bool isCacheBroken(const LocalStorageService &storage, qint64 userId, qint64 childId, const QString &date,
                   std::optional<QJsonObject> *cached)
{
    // When the store throws, the assignment never happens and cached stays as the caller set it,
    // so there is no old progress to carry over.
    try {
        *cached = storage.getDailyPlan(userId, childId, date);
    } catch (const std::exception &) {
        return true;
    }
    // The parsed plan is thrown away; only whether parsing throws matters. No entry at all counts
    // as not broken.
    try {
        if (*cached)
            (void)DailyPlan::fromJson(**cached);
    } catch (const std::exception &) {
        return true;
    }
    return false;
}

// In these two states the record is treated as not yet delivered, so callers show its effect on
// the plan locally.
bool waitsInQueue(SyncState state)
{
    return state == SyncState::pending || state == SyncState::authRequired;
}

} // namespace

// The flag sits behind a shared pointer, so copies of this handle see the same value and a running
// read can still set it after the handle is gone. Reads only ever raise it.
DailyPlanApi::DailyPlanApi(ApiClient *client, LocalStorageService storage)
    : client_(client), storage_(storage), fromDevice_(std::make_shared<bool>(false))
{
}

QCoro::Task<DailyPlan> DailyPlanApi::getCurrent(qint64 userId)
{
    return fetchCurrent(client_, storage_, userId, fromDevice_);
}

QCoro::Task<DailyPlanUpdate> DailyPlanApi::complete(QList<qint64> completedCharIds, DailyPlan plan, QString taskId,
                                                    qint64 userId)
{
    return completeTask(client_, storage_, std::move(completedCharIds), std::move(plan), std::move(taskId), userId);
}

QCoro::Task<DailyPlan> DailyPlanApi::applyLearningResult(qint64 charId, bool isCorrect, DailyPlan plan,
                                                         SyncResult syncResult, DailyPlanTask task, qint64 userId)
{
    return applyResult(client_, storage_, charId, isCorrect, std::move(plan), std::move(syncResult), std::move(task),
                       userId);
}

QCoro::Task<DailyPlan> DailyPlanApi::fetchCurrent(ApiClient *client, LocalStorageService storage, qint64 userId,
                                                  std::shared_ptr<bool> fromDevice)
{
    // The child is read once, before the first suspension, so a switch of child during the awaits
    // cannot mix two children's data in one read.
    const std::optional<qint64> child = client->childId();
    if (!child)
        throw StateError(kSelectChild);
    const qint64 childId = *child;

    co_await storage.init();
    // Records waiting in the queue reach the server before the plan is read.
    SyncService sync(storage, client);
    auto replay = sync.syncAll(userId, childId);
    // The replay's result is not looked at: records it could not deliver are still in the queue
    // and are laid over the plan below.
    co_await std::move(replay);

    QUrlQuery query;
    query.addQueryItem(QStringLiteral("childId"), QString::number(childId));
    auto request = client->get(QStringLiteral("/daily-plans/current"), query);
    const ApiResponse response = co_await std::move(request);

    if (response.isAccepted() && response.data.isObject()) {
        const QJsonObject data = response.data.toObject();
        // A missing or textual childId gives none, which is unequal to any id, so such an answer
        // is refused too.
        if (truncatedNumber(data.value(QLatin1String("childId"))) != childId)
            throw StateError(QStringLiteral("服务器返回了其他孩子的今日计划"));
        const DailyPlan plan = applyPendingProgress(storage, DailyPlan::fromJson(data), userId, childId);
        auto cached = cacheNewest(storage, userId, childId, plan);
        DailyPlan result = co_await std::move(cached);
        co_return result;
    }
    // Only an outage or a 5xx turns to the device copy. A 4xx, or an accepted answer that is not
    // an object, ends in the error below even when a copy exists.
    if (response.isNetworkError || response.statusCode.value_or(0) >= 500) {
        const std::optional<QJsonObject> cached = storage.getDailyPlan(userId, childId, todayLocalDate());
        if (cached) {
            DailyPlan plan = applyPendingProgress(storage, DailyPlan::fromJson(*cached), userId, childId);
            // applyResult passes null here, so its own refetch leaves the flag alone.
            if (fromDevice)
                *fromDevice = true;
            co_return plan;
        }
    }
    throw StateError(response.error.value_or(QStringLiteral("今日任务加载失败")));
}

DailyPlan DailyPlanApi::applyPendingProgress(const LocalStorageService &storage, DailyPlan plan, qint64 userId,
                                             qint64 childId)
{
    // Starts from an empty overlay, since progress already laid over the plan would otherwise be
    // counted again when the queue is walked.
    DailyPlan result = plan.withPendingOverlay({}, {});
    const QList<QJsonObject> queue = storage.getPendingSync(userId, childId);
    for (const QJsonObject &record : queue) {
        // A record without a readable state counts as pending.
        const QString state =
            pending::textOf(record.value(QLatin1String("syncState"))).value_or(pending::kPending);
        const QJsonValue dataValue = record.value(QLatin1String("data"));
        if (!dataValue.isObject())
            continue;
        const QJsonObject data = dataValue.toObject();
        const QString type = record.value(QLatin1String("type")).toString();

        if (type == pending::kDailyTaskRecords) {
            // Completions waiting for a new login still count here, because only failed and
            // conflicting ones are skipped. The learning records below are held to a stricter rule
            // and must be exactly pending.
            if (state == pending::kFailed || state == pending::kConflict)
                continue;
            if (!isText(data.value(QLatin1String("planId")), result.planId))
                continue;
            const auto taskId = pending::textOf(data.value(QLatin1String("taskId")));
            const DailyPlanTask *task = taskId ? taskById(result, *taskId) : nullptr;
            if (!task)
                continue;
            // Keeps only ids that belong to the task: with task characters 1, 2, 3 and a record of
            // 2, 9 and the text "3", just 2 remains.
            QList<qint64> ids;
            const QJsonArray completed = data.value(QLatin1String("completedCharIds")).toArray();
            for (const QJsonValue &v : completed) {
                const auto id = truncatedNumber(v);
                if (id && task->charIds.contains(*id))
                    ids.append(*id);
            }
            // task points into result, which the next line replaces, so the task is copied out
            // first.
            const DailyPlanTask taskCopy = *task;
            result = result.completeLocally(taskCopy, ids);
        } else if (type == pending::kLearningRecords) {
            if (state != pending::kPending)
                continue;
            // A learning record counts only for the very plan state it was made against: one that
            // expects version 4 adds nothing to a plan at version 5. isReview must be a real false
            // and isCorrect a real boolean; a missing field drops the record.
            if (truncatedNumber(data.value(QLatin1String("userId"))) != userId
                || truncatedNumber(data.value(QLatin1String("childId"))) != childId
                || !isText(data.value(QLatin1String("planId")), result.planId)
                || truncatedNumber(data.value(QLatin1String("expectedPlanVersion"))) != result.version
                || !isText(data.value(QLatin1String("curriculumVersion")), result.curriculumVersion)
                || !isText(data.value(QLatin1String("contentVersion")), result.contentVersion)
                || data.value(QLatin1String("isReview")) != QJsonValue(false)
                || !data.value(QLatin1String("isCorrect")).isBool())
                continue;
            const auto taskId = pending::textOf(data.value(QLatin1String("taskId")));
            const DailyPlanTask *task = taskId ? learnTask(result, *taskId) : nullptr;
            const std::optional<qint64> charId = strictId(data.value(QLatin1String("charId")));
            if (!task || !charId || !task->charIds.contains(*charId))
                continue;
            // A right answer completes the character in its learn task; a wrong one is only noted
            // as a pending wrong answer.
            if (data.value(QLatin1String("isCorrect")).toBool()) {
                const DailyPlanTask taskCopy = *task;
                result = result.completeLocally(taskCopy, {*charId});
            } else {
                result = result.withPendingWrong(*charId);
            }
        }
    }
    return result;
}

DailyPlan DailyPlanApi::preserveLegacyCachedProgress(const DailyPlan &plan, const std::optional<QJsonObject> &cached)
{
    if (!cached)
        return plan;
    // The old entry must be of the same plan, child and date, or its progress would land on
    // another day's tasks. The comparisons accept looser types than the strict reader, as the
    // entry may have failed there for just that reason.
    if (jsonTextForm(cached->value(QLatin1String("planId"))) != plan.planId)
        return plan;
    if (numberOrDecimalText(cached->value(QLatin1String("childId"))) != qint64(plan.childId))
        return plan;
    if (jsonTextForm(cached->value(QLatin1String("date"))) != plan.date)
        return plan;
    const DailyPlanTask *task = learnTask(plan);
    const QJsonValue legacy = cached->value(QLatin1String("completedNewCharIds"));
    if (!task || !legacy.isArray())
        return plan;

    // Adds to the pending ids already present. With 4 pending, task characters 4, 5, 6 and old
    // entries "5", 4, 0, 9, the result is 4, 5: 4 is a duplicate, 0 is below 1 and 9 is not in the
    // task.
    QList<qint64> ids = plan.localPendingCompletedIds;
    const QJsonArray entries = legacy.toArray();
    for (const QJsonValue &v : entries) {
        const auto id = numberOrDecimalText(v);
        if (!id || *id < 1 || !task->charIds.contains(*id) || ids.contains(*id))
            continue;
        ids.append(*id);
    }
    return plan.withPendingOverlay(ids, plan.localPendingWrongCounts);
}

// Tells a plan answer from other replay data by a few fields only. The version is not compared,
// and DailyPlan::fromJson may still reject what passes here.
bool DailyPlanApi::isMatchingPlanResponse(const QJsonValue &data, const DailyPlan &plan, qint64 childId)
{
    if (!data.isObject())
        return false;
    const QJsonObject o = data.toObject();
    return isText(o.value(QLatin1String("planId")), plan.planId)
        && truncatedNumber(o.value(QLatin1String("childId"))) == childId
        && isText(o.value(QLatin1String("date")), plan.date) && o.value(QLatin1String("tasks")).isArray();
}

QCoro::Task<DailyPlan> DailyPlanApi::cacheNewest(LocalStorageService storage, qint64 userId, qint64 childId,
                                                 DailyPlan plan, bool replaceSameVersion)
{
    co_await storage.init();
    std::optional<QJsonObject> cached;
    if (isCacheBroken(storage, userId, childId, plan.date, &cached)) {
        // The old progress must be taken over before the entry is cleared, and the entry cleared
        // before the save, so that the save does not meet an unreadable one.
        plan = preserveLegacyCachedProgress(plan, cached);
        auto cleared = storage.clearDailyPlan(userId, childId, plan.date);
        co_await std::move(cleared);
    }
    auto saved = storage.saveDailyPlan(userId, childId, plan.date, plan.toJson(), replaceSameVersion);
    // The store answers with the entry it holds after its replace rule ran, so a newer cached plan
    // can come back instead of the one given.
    const QJsonObject kept = co_await std::move(saved);
    co_return DailyPlan::fromJson(kept);
}

QJsonObject DailyPlanApi::dailyTaskRecord(const DailyPlan &plan, const QString &taskId,
                                          const QList<qint64> &completedCharIds, qint64 userId, qint64 childId)
{
    QStringList idTexts;
    QJsonArray ids;
    for (qint64 id : completedCharIds) {
        idTexts.append(QString::number(id));
        ids.append(id);
    }
    // For plan p, task t and characters 3 and 5 the event id is "p:t:3,5". The order of the
    // characters is part of it, the plan version is not.
    return QJsonObject{
        {QStringLiteral("eventId"), plan.planId + QLatin1Char(':') + taskId + QLatin1Char(':') + idTexts.join(u',')},
        {QStringLiteral("userId"), userId},
        {QStringLiteral("childId"), childId},
        {QStringLiteral("planId"), plan.planId},
        {QStringLiteral("taskId"), taskId},
        {QStringLiteral("version"), plan.version},
        {QStringLiteral("completedCharIds"), ids},
    };
}

QCoro::Task<DailyPlanUpdate> DailyPlanApi::completeTask(ApiClient *client, LocalStorageService storage,
                                                        QList<qint64> completedCharIds, DailyPlan plan, QString taskId,
                                                        qint64 userId)
{
    const std::optional<qint64> child = client->childId();
    if (!child)
        throw StateError(kSelectChild);
    const qint64 childId = *child;
    // With nothing to complete, no record is queued and neither the server nor the cache is
    // touched; the plan goes back as it came, reported as synced.
    if (completedCharIds.isEmpty()) {
        DailyPlanUpdate unchanged;
        unchanged.plan = plan;
        unchanged.syncResult.state = SyncState::synced;
        unchanged.syncResult.message = QStringLiteral("无需同步");
        unchanged.syncResult.targetAccepted = true;
        co_return unchanged;
    }

    co_await storage.init();
    // Queued before the replay runs: a failing replay leaves the record waiting, never loses it.
    auto queued = storage.addDailyTaskCompletion(dailyTaskRecord(plan, taskId, completedCharIds, userId, childId));
    co_await std::move(queued);
    SyncService sync(storage, client);
    auto replay = sync.syncAll(userId, childId);
    const SyncResult result = co_await std::move(replay);

    // A plan returned by the replay replaces the caller's, with the remaining queue laid over it.
    // If the record still waits, the completion is applied locally. With any other outcome the
    // caller's plan is cached as it is.
    if (isMatchingPlanResponse(result.data, plan, childId)) {
        plan = applyPendingProgress(storage, DailyPlan::fromJson(result.data), userId, childId);
    } else if (waitsInQueue(result.state)) {
        const DailyPlanTask *task = taskById(plan, taskId);
        if (!task)
            throw StateError(QStringLiteral("今日任务不存在：") + taskId);
        // Copied because task points into plan, which is assigned next.
        const DailyPlanTask taskCopy = *task;
        plan = plan.completeLocally(taskCopy, completedCharIds);
    }
    auto cached = cacheNewest(storage, userId, childId, plan);
    DailyPlan cachedPlan = co_await std::move(cached);
    DailyPlanUpdate update;
    update.plan = std::move(cachedPlan);
    update.syncResult = result;
    co_return update;
}

QCoro::Task<DailyPlan> DailyPlanApi::applyResult(ApiClient *client, LocalStorageService storage, qint64 charId,
                                                 bool isCorrect, DailyPlan plan, SyncResult syncResult,
                                                 DailyPlanTask task, qint64 userId)
{
    std::optional<DailyPlan> serverPlan;
    if (syncResult.targetAccepted && syncResult.data.isObject()) {
        const QJsonValue planJson = syncResult.data.toObject().value(QLatin1String("dailyPlan"));
        if (planJson.isObject()) {
            DailyPlan read = DailyPlan::fromJson(planJson);
            // The answer must describe the same plan and content and may not step back: against
            // version 4, a 3 is refused while 4 and 5 pass. The throw comes before anything is
            // cached.
            if (read.planId != plan.planId || read.childId != plan.childId || read.date != plan.date
                || read.curriculumVersion != plan.curriculumVersion || read.contentVersion != plan.contentVersion
                || read.version < plan.version)
                throw StateError(QStringLiteral("学习响应与当前课程计划不一致"));
            serverPlan = std::move(read);
        }
    }

    // Stays in force when the answer was neither accepted with a plan, nor waiting, nor synced.
    DailyPlan next = plan;
    bool replaceSameVersion = false;
    if (serverPlan) {
        // At an equal version the server's plan must still replace the cached one, as it holds the
        // outcome of this answer. A higher version needs no such flag.
        replaceSameVersion = serverPlan->version == plan.version;
        next = *serverPlan;
    } else if (waitsInQueue(syncResult.state)) {
        next = isCorrect ? plan.completeLocally(task, {charId}) : plan.withPendingWrong(charId);
    } else if (syncResult.state == SyncState::synced) {
        // Synced but without a plan in the answer, so the plan is read again, which also replays
        // the queue once more.
        auto fresh = fetchCurrent(client, storage, userId, nullptr);
        next = co_await std::move(fresh);
    }
    auto cached = cacheNewest(storage, userId, plan.childId, next, replaceSameVersion);
    DailyPlan result = co_await std::move(cached);
    co_return result;
}

} // namespace mt

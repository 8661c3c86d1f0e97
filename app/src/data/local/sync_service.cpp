/*
 * Replays one child's queued records to the server and turns the outcome into a single result. A
 * run waits its turn for the account and child, takes a snapshot of the queue and walks it in
 * order, sending what is due and writing rejections back to the queue. Accepted records are
 * gathered and removed in batches, while the run's overall state is raised as worse outcomes
 * appear. A permanent rejection holds back later records of the same plan; an expired login, a
 * changed session or a transient failure stops the walk. First-learning records are checked before
 * sending and again against the returned plan.
 */
#include "data/local/sync_service.h"

#include "core/async/single_flight.h"
#include "core/errors/errors.h"
#include "core/time/clock.h"
#include "data/api/api_client.h"
#include "data/local/pending_record.h"
#include "data/models/daily_plan.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QSet>
#include <cmath>
#include <memory>

namespace mt {

namespace {

using pending::intOf;
using pending::textOf;

// Runs per account and child, one at a time each.
SingleFlight &syncFlights()
{
    static SingleFlight flights;
    return flights;
}

// Keeps the greater of the two by numeric value, so the declaration order of SyncState acts as its
// severity order and must not be rearranged.
void raise(SyncState &current, SyncState next)
{
    if (int(next) > int(current))
        current = next;
}

bool isBlank(const QJsonValue &value)
{
    const auto text = textOf(value);
    return !text || text->trimmed().isEmpty();
}

// A learning record counts as first learning unless isReview is exactly JSON true; a missing
// member, 1 or "true" still falls under the stricter contract.
bool isFirstLearning(const QString &type, const QJsonObject &payload)
{
    return type == pending::kLearningRecords && payload.value(QLatin1String("isReview")) != QJsonValue(true);
}

// Gives the plan a record belongs to. Game and book records, and blank ids, give none, so they are
// neither filtered by a target plan nor held back by a blocked one.
std::optional<QString> coursePlanId(const QString &type, const QJsonObject &payload)
{
    if (type != pending::kLearningRecords && type != pending::kDailyTaskRecords)
        return std::nullopt;
    const QString id = textOf(payload.value(QLatin1String("planId"))).value_or(QString()).trimmed();
    if (id.isEmpty())
        return std::nullopt;
    return id;
}

bool listHoldsInt(const QJsonArray &list, qint64 n)
{
    // Text entries do not match: 5 is found in [5] but not in ["5"].
    for (const QJsonValue &v : list) {
        if (v.isDouble() && v.toDouble() == double(n))
            return true;
    }
    return false;
}

} // namespace

QString syncStateName(SyncState state)
{
    switch (state) {
    case SyncState::synced:
        return QStringLiteral("synced");
    case SyncState::pending:
        return QStringLiteral("pending");
    case SyncState::authRequired:
        return QStringLiteral("authRequired");
    case SyncState::failed:
        return QStringLiteral("failed");
    case SyncState::conflict:
        return QStringLiteral("conflict");
    }
    return {};
}

QString SyncResult::messageFor(SyncState state, const std::optional<QString> &firstError)
{
    switch (state) {
    case SyncState::synced:
        return QStringLiteral("同步成功");
    case SyncState::pending:
        return QStringLiteral("记录已保存，将在网络恢复后同步");
    case SyncState::authRequired:
        return QStringLiteral("登录已失效，记录已保存，重新登录后继续同步");
    case SyncState::failed:
        return QStringLiteral("记录同步失败：") + firstError.value_or(QStringLiteral("请检查记录内容"));
    case SyncState::conflict:
        return QStringLiteral("记录与服务器状态冲突：") + firstError.value_or(QStringLiteral("请重新打开页面确认"));
    }
    return {};
}

// Runs use the client through a plain pointer across their waits, so it must outlive them.
SyncService::SyncService(LocalStorageService storage, ApiClient *client) : storage_(storage), client_(client) {}

QCoro::Task<SyncResult> SyncService::syncAll(qint64 userId, qint64 childId, std::optional<QString> targetEventId,
                                             std::optional<QString> targetPlanId)
{
    // Copies of what the run needs: the run never touches this service after its first wait.
    LocalStorageService storage = storage_;
    ApiClient *client = client_;
    // The session the run is asked for: records are sent only while the client still holds it.
    std::optional<QString> token = client->token();
    // User 7 and child 12 give "7_12"; runs of other scopes are not held up by this one.
    const QString scope = QString::number(userId) + QLatin1Char('_') + QString::number(childId);
    // Released when this frame ends, whatever ends it: a failed run never blocks its scope.
    SingleFlight::Turn turn = syncFlights().enter(scope);
    co_await turn.ready();

    // Named tasks: g++ 12 mishandles temporaries with destructors inside a co_await expression.
    auto run = syncAllUnlocked(storage, client, std::move(token), userId, childId, std::move(targetEventId),
                               std::move(targetPlanId));
    SyncResult result = co_await std::move(run);
    co_return result;
}

// Stores a record through the given add method, then replays the queue of its scope. The replay
// covers the whole queue of that scope, so the result also reflects older records, not just this
// one.
QCoro::Task<SyncResult> SyncService::storeAndReplay(LocalStorageService storage, ApiClient *client, qint64 userId,
                                                    qint64 childId, AddRecord add, QJsonObject record)
{
    co_await storage.init();
    std::optional<QString> storeFailure;
    try {
        auto stored = (storage.*add)(std::move(record));
        co_await std::move(stored);
    } catch (const std::exception &e) {
        storeFailure = errorMessage(e);
    }
    // A record that could not be stored is not sent: the refusal carries the storage error in the
    // failed message.
    if (storeFailure)
        co_return SyncResult::refusal(SyncResult::messageFor(SyncState::failed, storeFailure));

    SyncService sync(storage, client);
    auto replay = sync.syncAll(userId, childId);
    SyncResult result = co_await std::move(replay);
    co_return result;
}

// Does the run itself. The caller must hold the scope's turn, since two runs at once could send
// the same records twice.
QCoro::Task<SyncResult> SyncService::syncAllUnlocked(LocalStorageService storage, ApiClient *client,
                                                     std::optional<QString> token, qint64 userId, qint64 childId,
                                                     std::optional<QString> targetEventId,
                                                     std::optional<QString> targetPlanId)
{
    SyncState state = SyncState::synced;
    std::optional<QString> firstError;
    int syncedCount = 0;
    // Counts records that were looked at and stay queued; those passed over by the filters or left
    // after a stop are not included.
    int remaining = 0;
    // Accepted records whose removal is not yet written; written every removalBatchInterval and
    // when the run ends, so that a run cut short does not send again what it delivered.
    QSet<QString> accepted;
    QElapsedTimer sinceRemoval;
    sinceRemoval.start();
    // Plans with a failed or conflicting record, and the state that blocked them. Later records of
    // such a plan are counted but not sent, so progress is not reported past a step that was
    // refused.
    QHash<QString, SyncState> blockedPlans;
    QJsonValue lastData(QJsonValue::Undefined);
    QJsonValue targetData(QJsonValue::Undefined);
    bool targetAccepted = false;
    bool unexpected = false;
    const auto keepFirst = [&firstError](const QString &error) {
        if (!firstError)
            firstError = error;
    };
    // Another sign-in (or a sign-out) since the run was asked for: the remaining records wait,
    // untouched, for a run of their own account.
    const auto sessionChanged = [client, &token] { return client->token() != token; };

    try {
        // A fixed list: records queued while the run waits on the network are left for a later
        // run.
        const QList<QJsonObject> snapshot = storage.getPendingSync(userId, childId);

        std::optional<QString> shadowType;
        QJsonObject shadow;
        // The target's payload is looked up in advance, because the run may stop at an earlier
        // record; the network-failure branch below needs it.
        if (targetEventId) {
            for (const QJsonObject &record : snapshot) {
                if (pending::recordKey(record) == targetEventId && record.value(QLatin1String("data")).isObject()) {
                    shadowType = record.value(QLatin1String("type")).toString();
                    shadow = record.value(QLatin1String("data")).toObject();
                    break;
                }
            }
        }

        for (const QJsonObject &record : snapshot) {
            // The waits of the previous record leave time for a sign-out or another login, and
            // sending then would put this account's records under a different session.
            if (sessionChanged()) {
                raise(state, SyncState::authRequired);
                break;
            }
            const auto key = pending::recordKey(record);
            // Queue updates and removals address a record by its key, so one without a key cannot
            // be tracked and is passed over.
            if (!key)
                continue;
            const bool isTarget = targetEventId && *targetEventId == *key;
            const QString type = textOf(record.value(QLatin1String("type"))).value_or(QString());
            const QJsonValue dataValue = record.value(QLatin1String("data"));
            // The throw lands in the catch after the loop, so it ends the whole run and not just
            // this record.
            if (!dataValue.isObject())
                throw TypeError(QStringLiteral("待同步记录的 data 必须是对象"));
            QJsonObject data = dataValue.toObject();
            const auto planId = coursePlanId(type, data);
            // With a target plan, records of other plans are passed over uncounted; records
            // without a plan still go.
            if (targetPlanId && planId && *planId != *targetPlanId)
                continue;

            // From here on the record counts as looked at.
            if (planId && blockedPlans.contains(*planId)) {
                raise(state, blockedPlans.value(*planId));
                ++remaining;
                continue;
            }
            const QString stored = textOf(record.value(QLatin1String("syncState"))).value_or(pending::kPending);
            // A run does not resend records in these states, but they still set the result, supply
            // the error text and block their plan.
            if (stored == pending::kFailed || stored == pending::kConflict) {
                const SyncState s = stored == pending::kFailed ? SyncState::failed : SyncState::conflict;
                if (planId)
                    blockedPlans.insert(*planId, s);
                raise(state, s);
                if (auto lastError = textOf(record.value(QLatin1String("lastError"))))
                    keepFirst(*lastError);
                ++remaining;
                continue;
            }
            // An incomplete first-learning record is failed locally with status 400, without a
            // request.
            if (const auto contract = firstLearningContractError(type, data)) {
                auto marked = storage.updatePendingSyncState(userId, childId, *key, pending::kFailed,
                                                             PendingUpdate{.error = *contract, .statusCode = 400});
                co_await std::move(marked);
                if (planId)
                    blockedPlans.insert(*planId, SyncState::failed);
                raise(state, SyncState::failed);
                keepFirst(*contract);
                ++remaining;
                continue;
            }
            const QDateTime nextRetryAt = parseIsoTime(textOf(record.value(QLatin1String("nextRetryAt"))).value_or(QString()));
            // An invalid time counts as due now. A record that is not yet due stays untouched in
            // the queue.
            if (nextRetryAt.isValid() && Clock::instance().nowUtc() < nextRetryAt) {
                raise(state, SyncState::pending);
                ++remaining;
                continue;
            }
            const int retries = int(intOf(record.value(QLatin1String("retryCount"))).value_or(0));
            // The mark comes from an earlier rejected login. It is reset before sending, with the
            // retry count carried over so that the backoff does not start again.
            if (stored == pending::kAuthRequired) {
                auto step = storage.updatePendingSyncState(userId, childId, *key, pending::kPending,
                                                           PendingUpdate{.retryCount = retries});
                co_await std::move(step);
            }
            // The reset above may wait, so the session is compared again right before the request.
            if (sessionChanged()) {
                raise(state, SyncState::authRequired);
                ++remaining;
                break;
            }

            auto sent = syncItem(client, type, data);
            ApiResponse answer = co_await std::move(sent);
            // An accepted answer whose plan does not confirm the record is replaced by an error.
            // Status 200 lies outside the retry ranges below, so the record becomes failed instead
            // of being scheduled again.
            if (answer.isAccepted() && !hasValidFirstLearningResponse(type, data, answer.data)) {
                answer = ApiResponse{};
                answer.error = QStringLiteral("首学响应缺少完整计划，进度未推进");
                answer.statusCode = 200;
            }
            // One recovery attempt: its answer replaces the conflict and is sorted by the same
            // code below, so a second 409 is stored as a conflict.
            if (type == pending::kDailyTaskRecords && answer.statusCode == 409
                && answer.code == QStringLiteral("DAILY_PLAN_VERSION_AHEAD")) {
                auto recovery = recoverDailyPlanVersion(storage, client, token, userId, childId, *key, retries, data,
                                                        answer);
                std::optional<ApiResponse> recovered = co_await std::move(recovery);
                if (!recovered) {
                    raise(state, SyncState::authRequired);
                    ++remaining;
                    break;
                }
                answer = *recovered;
            }

            if (answer.isAccepted()) {
                accepted.insert(*key);
                lastData = answer.data;
                if (isTarget) {
                    targetData = answer.data;
                    targetAccepted = true;
                }
                ++syncedCount;
                if (sinceRemoval.elapsed() >= removalBatchInterval.count()) {
                    auto removed = storage.removeSyncedData(userId, childId, accepted);
                    co_await std::move(removed);
                    // Cleared after the removal succeeded; if that throws, the set is still full
                    // and the removal after the loop tries again.
                    accepted.clear();
                    sinceRemoval.restart();
                }
                continue;
            }

            // A rejection or failure: decide the record's new state, then write it in one step.
            ++remaining;
            const std::optional<int> status = answer.statusCode;
            const QString error = answer.error.value_or(QStringLiteral("同步失败"));
            // The default covers refusals such as 400 or 422: the record is kept as failed and the
            // run goes on.
            QString recordState = pending::kFailed;
            SyncState runState = SyncState::failed;
            PendingUpdate update{.error = error, .retryCount = retries, .statusCode = status};
            bool stop = false;
            // An expired login would refuse the following records too, so the run stops; the retry
            // count stays as it was.
            if (status == 401) {
                recordState = pending::kAuthRequired;
                runState = SyncState::authRequired;
                stop = true;
            } else if (status == 409) {
                recordState = pending::kConflict;
                runState = SyncState::conflict;
            } else if (!status || *status < 200 || (*status >= 300 && *status <= 399) || *status >= 500) {
                // Transient: retry after 5 s doubling up to 320 s, and stop the run here.
                const int exponent = std::min(std::max(retries, 0), 6);
                recordState = pending::kPending;
                // The record stays pending either way, but a server error reports the run as
                // failed, while a network error reports it as pending.
                runState = answer.isNetworkError ? SyncState::pending : SyncState::failed;
                // With 3 earlier retries the wait is 5 << 3 = 40 s; from 6 on it stays at 5 << 6 =
                // 320 s.
                update.nextRetryAt = Clock::instance().nowUtc().addSecs(qint64(5) << exponent);
                update.retryCount = retries + 1;
                stop = true;
                // While offline, a target that is a complete learning record of this scope counts
                // as accepted, even when a different record hit the network error. Its data stays
                // undefined unless the server answered it earlier in the run.
                if (answer.isNetworkError && shadowType
                    && hasCompletePendingShadowScope(*shadowType, shadow, userId, childId))
                    targetAccepted = true;
            }
            auto marked = storage.updatePendingSyncState(userId, childId, *key, recordState, update);
            co_await std::move(marked);
            // A stopping failure ends the loop, so its plan needs no block.
            if (planId && (runState == SyncState::failed || runState == SyncState::conflict) && !stop)
                blockedPlans.insert(*planId, runState);
            raise(state, runState);
            keepFirst(error);
            if (stop)
                break;
        }
    } catch (...) {
        // Storage errors and the TypeError above end up here. C++ forbids co_await inside a
        // handler, so the flag leaves the remaining work to the code after it.
        unexpected = true;
    }

    // What the server accepted leaves the queue, also when the run ended unexpectedly.
    if (!accepted.isEmpty()) {
        try {
            auto removed = storage.removeSyncedData(userId, childId, accepted);
            co_await std::move(removed);
        } catch (...) {
            unexpected = true;
        }
    }

    if (unexpected) {
        SyncResult failed;
        failed.state = SyncState::failed;
        failed.message = QStringLiteral("记录同步失败：未确认为网络中断");
        failed.syncedCount = syncedCount;
        // The extra one keeps the count above zero, so the result cannot look like an emptied
        // queue.
        failed.remainingCount = remaining + 1;
        co_return failed;
    }

    SyncResult result;
    result.state = state;
    result.message = SyncResult::messageFor(state, firstError);
    result.syncedCount = syncedCount;
    result.remainingCount = remaining;
    // With a target, its own answer is returned, undefined when the server did not accept it;
    // otherwise the last accepted answer.
    result.data = targetEventId ? targetData : lastData;
    result.targetAccepted = targetEventId && targetAccepted;
    co_return result;
}

// Picks the endpoint by record type and posts the payload as it is. An unknown type is answered
// here with status 400, which the caller stores as failed, so it is not retried.
QCoro::Task<ApiResponse> SyncService::syncItem(ApiClient *client, QString type, QJsonObject data)
{
    QString path;
    if (type == pending::kLearningRecords)
        path = QStringLiteral("/characters/learn");
    else if (type == pending::kGameRecords)
        path = QStringLiteral("/games/record");
    else if (type == pending::kBookRecords)
        path = QStringLiteral("/books/read");
    else if (type == pending::kDailyTaskRecords)
        path = QStringLiteral("/daily-plans/complete");
    if (path.isEmpty()) {
        ApiResponse unknown;
        unknown.error = QStringLiteral("未知的离线记录类型");
        unknown.statusCode = 400;
        co_return unknown;
    }
    auto sent = client->post(path, QJsonValue(data));
    ApiResponse answer = co_await std::move(sent);
    co_return answer;
}

// Handles progress made against another version of the plan: fetches the current plan and, if the
// progress still fits, posts it again with that plan's version. Gives none when the session
// changed, the fetch's own answer when that failed, the original conflict when the progress does
// not fit, and otherwise the answer of the second post.
QCoro::Task<std::optional<ApiResponse>> SyncService::recoverDailyPlanVersion(LocalStorageService storage,
                                                                             ApiClient *client,
                                                                             std::optional<QString> token,
                                                                             qint64 userId, qint64 childId,
                                                                             QString key, int retries,
                                                                             QJsonObject payload,
                                                                             ApiResponse conflict)
{
    if (client->token() != token)
        co_return std::nullopt;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("childId"), QString::number(childId));
    auto fetched = client->get(QStringLiteral("/daily-plans/current"), query);
    const ApiResponse current = co_await std::move(fetched);
    // Passing on the failed fetch lets the caller sort it, so a network error is retried later and
    // not stored as a conflict.
    if (!current.isAccepted())
        co_return current;
    if (!current.data.isObject())
        co_return conflict;
    const QJsonObject plan = current.data.toObject();
    if (intOf(plan.value(QLatin1String("childId"))) != childId || !canReplayDailyProgress(payload, plan))
        co_return conflict;
    QJsonObject rebased = payload;
    // A payload with version 3 against a current plan at version 5 is sent again with 5.
    rebased.insert(QStringLiteral("version"), intOf(plan.value(QLatin1String("version"))).value_or(0));
    // The rebased payload is queued before it is posted, so a run cut short after this can
    // continue with the new version.
    auto marked = storage.updatePendingSyncState(userId, childId, key, pending::kPending,
                                                 PendingUpdate{.data = rebased, .retryCount = retries});
    co_await std::move(marked);
    if (client->token() != token)
        co_return std::nullopt;
    auto sent = client->post(QStringLiteral("/daily-plans/complete"), QJsonValue(rebased));
    ApiResponse answer = co_await std::move(sent);
    co_return answer;
}

// First learning must name its plan, its task, the curriculum and content versions and a positive
// expected plan version; a missing plan version reads as 0 and fails. Other records have no such
// contract and give none.
std::optional<QString> SyncService::firstLearningContractError(const QString &type, const QJsonObject &payload)
{
    if (!isFirstLearning(type, payload))
        return std::nullopt;
    const bool complete = !isBlank(payload.value(QLatin1String("planId")))
        && !isBlank(payload.value(QLatin1String("taskId")))
        && intOf(payload.value(QLatin1String("expectedPlanVersion"))).value_or(0) > 0
        && !isBlank(payload.value(QLatin1String("curriculumVersion")))
        && !isBlank(payload.value(QLatin1String("contentVersion")));
    if (complete)
        return std::nullopt;
    return QStringLiteral("历史首学事件缺少计划或版本，需手动恢复");
}

// Confirms that the returned plan is the one the record was made for and that it reflects the
// record. A mismatch gives false, which makes the caller turn the accepted answer into an error
// and keep the record.
bool SyncService::hasValidFirstLearningResponse(const QString &type, const QJsonObject &payload, const QJsonValue &data)
{
    if (!isFirstLearning(type, payload))
        return true;
    if (!data.isObject() || !data.toObject().value(QLatin1String("dailyPlan")).isObject())
        return false;
    const QJsonObject plan = data.toObject().value(QLatin1String("dailyPlan")).toObject();
    const auto member = [](const QJsonObject &o, const char *name) { return o.value(QLatin1String(name)); };

    // Two missing ids would compare equal, so the plan's id must also be present.
    if (textOf(member(plan, "planId")) != textOf(member(payload, "planId")) || !textOf(member(plan, "planId")))
        return false;
    const auto planChild = intOf(member(plan, "childId"));
    if (!planChild || planChild != intOf(member(payload, "childId")))
        return false;
    if (textOf(member(plan, "curriculumVersion")) != textOf(member(payload, "curriculumVersion"))
        || textOf(member(plan, "contentVersion")) != textOf(member(payload, "contentVersion")))
        return false;
    const auto planVersion = strictInt(member(plan, "version"));
    const auto expected = strictInt(member(payload, "expectedPlanVersion"));
    // The plan may have moved on but not back: for expected version 4, versions 4 and 6 pass and 3
    // does not.
    if (!planVersion || !expected || *planVersion < *expected)
        return false;
    if (!member(plan, "tasks").isArray() || !member(plan, "completedNewCharIds").isArray())
        return false;
    const auto charId = strictId(member(payload, "charId"));
    const QJsonValue taskId = member(payload, "taskId");
    if (!charId || !taskId.isString())
        return false;
    const QJsonArray tasks = member(plan, "tasks").toArray();
    for (const QJsonValue &t : tasks) {
        if (!t.isObject())
            continue;
        const QJsonObject task = t.toObject();
        if (textOf(member(task, "taskId")) != taskId.toString())
            continue;
        // The first task with the id decides: it must be a learn task that lists the character.
        if (member(task, "type").toString() != QLatin1String("learn") || !member(task, "charIds").isArray()
            || !listHoldsInt(member(task, "charIds").toArray(), *charId))
            return false;
        // The character must appear as completed when the answer was correct; otherwise its
        // absence is accepted.
        if (member(payload, "isCorrect") == QJsonValue(true)
            && !listHoldsInt(member(plan, "completedNewCharIds").toArray(), *charId))
            return false;
        return true;
    }
    return false;
}

bool SyncService::hasCompletePendingShadowScope(const QString &type, const QJsonObject &payload, qint64 userId,
                                                qint64 childId)
{
    // Compares the scope in the payload itself. Review records pass too, as they have no
    // first-learning contract.
    return intOf(payload.value(QLatin1String("userId"))) == userId
        && intOf(payload.value(QLatin1String("childId"))) == childId && type == pending::kLearningRecords
        && !firstLearningContractError(type, payload);
}

// Decides whether progress may move to the current version of the plan: the plan id is the same,
// the task still exists and the completed characters still belong to it. With task characters [5,
// 8], completed [5] can be replayed and [5, 9] cannot.
bool SyncService::canReplayDailyProgress(const QJsonObject &payload, const QJsonObject &plan)
{
    if (textOf(payload.value(QLatin1String("planId"))) != textOf(plan.value(QLatin1String("planId")))
        || !plan.value(QLatin1String("version")).isDouble())
        return false;
    const auto taskId = textOf(payload.value(QLatin1String("taskId")));
    if (!taskId)
        return false;
    QJsonArray charIds;
    bool found = false;
    for (const QJsonValue &t : plan.value(QLatin1String("tasks")).toArray()) {
        if (t.isObject() && textOf(t.toObject().value(QLatin1String("taskId"))) == taskId) {
            charIds = t.toObject().value(QLatin1String("charIds")).toArray();
            found = true;
            break;
        }
    }
    if (!found)
        return false;
    const QJsonArray completed = payload.value(QLatin1String("completedCharIds")).toArray();
    // An empty list holds no progress to check against the task, so it is not replayed.
    if (completed.isEmpty())
        return false;
    for (const QJsonValue &c : completed) {
        const auto id = intOf(c);
        // intOf alone would accept the text "5"; the number check keeps it out.
        if (!c.isDouble() || !id || !listHoldsInt(charIds, *id))
            return false;
    }
    return true;
}

} // namespace mt

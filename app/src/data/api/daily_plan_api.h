#pragma once

#include <memory>

#include "data/local/local_storage_service.h"
#include "data/local/sync_service.h"
#include "data/models/daily_plan.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

namespace mt {

class ApiClient;

// The result of recording a task completion: the plan now cached and the replay's outcome.
struct DailyPlanUpdate {
    DailyPlan plan;
    SyncResult syncResult;
};

// Today's plan of the current child as one consistent picture: the server's plan with the
// progress this device recorded but the server has not confirmed laid over it, a cached copy
// for offline use kept at the newest version, and the completion of a task's characters as a
// queued daily-task record.
class DailyPlanApi {
public:
    explicit DailyPlanApi(ApiClient *client, LocalStorageService storage = LocalStorageService());

    // Replays the queue, then fetches today's plan (the cached one for today's local date when
    // the server cannot be reached). Fails with a state error, or the plan's format errors.
    QCoro::Task<DailyPlan> getCurrent(qint64 userId);
    // Whether a plan read of this handle (or its copies) gave the device copy.
    bool answeredFromDevice() const { return *fromDevice_; }
    // Queues the completion of these characters of a task, replays the queue and caches the plan.
    QCoro::Task<DailyPlanUpdate> complete(QList<qint64> completedCharIds, DailyPlan plan, QString taskId, qint64 userId);
    // Folds the outcome of a learning record into the plan and caches it.
    QCoro::Task<DailyPlan> applyLearningResult(qint64 charId, bool isCorrect, DailyPlan plan, SyncResult syncResult,
                                               DailyPlanTask task, qint64 userId);

    // The overlay rebuilt from the queue alone (queued daily-task and first-learning records).
    static DailyPlan applyPendingProgress(const LocalStorageService &storage, DailyPlan plan, qint64 userId,
                                          qint64 childId);
    // Carries the first-learning progress of a cache entry that no longer reads strictly over.
    static DailyPlan preserveLegacyCachedProgress(const DailyPlan &plan, const std::optional<QJsonObject> &cached);
    static bool isMatchingPlanResponse(const QJsonValue &data, const DailyPlan &plan, qint64 childId);
    // Saves the plan under the cache's replace rule (a cache entry that no longer reads is
    // dropped after its legacy progress was carried over); completes with the plan now cached.
    static QCoro::Task<DailyPlan> cacheNewest(LocalStorageService storage, qint64 userId, qint64 childId,
                                              DailyPlan plan, bool replaceSameVersion = false);
    // The queued record of a completion; its event id is the same for the same completion.
    static QJsonObject dailyTaskRecord(const DailyPlan &plan, const QString &taskId, const QList<qint64> &completedCharIds,
                                       qint64 userId, qint64 childId);

private:
    static QCoro::Task<DailyPlan> fetchCurrent(ApiClient *client, LocalStorageService storage, qint64 userId,
                                               std::shared_ptr<bool> fromDevice);
    static QCoro::Task<DailyPlanUpdate> completeTask(ApiClient *client, LocalStorageService storage,
                                                     QList<qint64> completedCharIds, DailyPlan plan, QString taskId,
                                                     qint64 userId);
    static QCoro::Task<DailyPlan> applyResult(ApiClient *client, LocalStorageService storage, qint64 charId,
                                              bool isCorrect, DailyPlan plan, SyncResult syncResult,
                                              DailyPlanTask task, qint64 userId);

    ApiClient *client_;
    LocalStorageService storage_;
    std::shared_ptr<bool> fromDevice_;
};

} // namespace mt

#pragma once

#include "data/local/local_storage_service.h"

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QString>
#include <chrono>
#include <optional>

namespace mt {

class ApiClient;
struct ApiResponse;

// Outcome states of a replay, in order of importance.
enum class SyncState { synced, pending, authRequired, failed, conflict };

QString syncStateName(SyncState state);

// The summary of one replay, for the screen that asked for it.
struct SyncResult {
    SyncState state = SyncState::synced;
    QString message;
    int syncedCount = 0;
    int remainingCount = 0;
    QJsonValue data = QJsonValue(QJsonValue::Undefined);
    bool targetAccepted = false;

    // The user's text for a run state and the first error met.
    static QString messageFor(SyncState state, const std::optional<QString> &firstError);
    // A record that was never stored or sent: failed, with this message, nothing counted.
    static SyncResult refusal(QString message)
    {
        SyncResult r;
        r.state = SyncState::failed;
        r.message = std::move(message);
        return r;
    }
};

// Replays the pending-sync queue of one account and child to the backend: sends the records in
// queue order, removes what the server accepted, marks what it rejected, schedules retries with
// back-off for transient failures, and stops when the network or the session is gone.
class SyncService {
public:
    // The storage must be opened; the client must outlive every run.
    SyncService(LocalStorageService storage, ApiClient *client);

    // Runs of one account and child execute one after the other in call order; runs of
    // different scopes run side by side. A run sends only with the session it was asked for: once
    // the client's token changes (a sign-out, another sign-in), it stops and the records it has
    // not sent wait unchanged. Never fails: every failure becomes a result.
    QCoro::Task<SyncResult> syncAll(qint64 userId, qint64 childId, std::optional<QString> targetEventId = std::nullopt,
                                    std::optional<QString> targetPlanId = std::nullopt);

    // The offline-first recording of a game or reading: stores the record through `add` (which
    // queues it), then replays the child's queue and gives its result. A store that fails comes
    // back as a refusal; nothing is sent then.
    using AddRecord = QCoro::Task<void> (LocalStorageService::*)(QJsonObject);
    static QCoro::Task<SyncResult> storeAndReplay(LocalStorageService storage, ApiClient *client, qint64 userId,
                                                  qint64 childId, AddRecord add, QJsonObject record);

    // The server contracts on first-learning records, exposed for the services that build them.
    static std::optional<QString> firstLearningContractError(const QString &type, const QJsonObject &payload);
    static bool hasValidFirstLearningResponse(const QString &type, const QJsonObject &payload, const QJsonValue &data);
    static bool hasCompletePendingShadowScope(const QString &type, const QJsonObject &payload, qint64 userId,
                                              qint64 childId);
    static bool canReplayDailyProgress(const QJsonObject &payload, const QJsonObject &plan);

    // A run writes the removal of what the server accepted at least this often (and when it
    // ends): a run cut short sends again at most this much of its work, and a long queue
    // drains even under frequent interruptions. Each removal rewrites the queue (a few ms).
    static constexpr std::chrono::milliseconds removalBatchInterval{100};

private:
    static QCoro::Task<SyncResult> syncAllUnlocked(LocalStorageService storage, ApiClient *client,
                                                   std::optional<QString> token, qint64 userId, qint64 childId,
                                                   std::optional<QString> targetEventId,
                                                   std::optional<QString> targetPlanId);
    static QCoro::Task<ApiResponse> syncItem(ApiClient *client, QString type, QJsonObject data);
    // None when the session changed before a request could be sent.
    static QCoro::Task<std::optional<ApiResponse>> recoverDailyPlanVersion(LocalStorageService storage,
                                                                           ApiClient *client,
                                                                           std::optional<QString> token,
                                                                           qint64 userId, qint64 childId, QString key,
                                                                           int retries, QJsonObject payload,
                                                                           ApiResponse conflict);

    LocalStorageService storage_;
    ApiClient *client_;
};

} // namespace mt

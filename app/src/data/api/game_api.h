#pragma once

#include "data/local/local_storage_service.h"
#include "data/local/sync_service.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

namespace mt {

class ApiClient;

// One finished game, to be recorded.
struct GamePlay {
    int correct = 0;
    int durationSeconds = 1; // the game hub limits it to 1..60
    QString gameId;
    int score = 0;
    int total = 0;
    qint64 userId = 0;
};

// Game statistics, and finished games recorded offline-first: the record is stored and queued,
// then the queue is replayed.
class GameApi {
public:
    explicit GameApi(ApiClient *client, LocalStorageService storage = LocalStorageService());

    // Raises a state error with the server's message, or "游戏统计加载失败".
    QCoro::Task<QJsonObject> getGameStats(qint64 userId);
    // Never fails: a refusal (no child) and the replay's outcome come back as the result.
    QCoro::Task<SyncResult> recordGame(GamePlay play);

    // The game record of a play, with a fresh event id and the current UTC time.
    static QJsonObject gameRecord(const GamePlay &play, qint64 childId);

private:
    ApiClient *client_;
    LocalStorageService storage_;
};

} // namespace mt

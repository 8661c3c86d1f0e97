/*
 * Reads a user's game statistics from the server and records finished games through the sync
 * queue. Statistics need the server and fail with an exception, whereas a recorded game is first
 * stored on the device and then replayed, its outcome returned as a SyncResult.
 */
#include "data/api/game_api.h"

#include "core/errors/errors.h"
#include "core/time/clock.h"
#include "data/api/api_client.h"

#include <QUrlQuery>
#include <QUuid>

namespace mt {

GameApi::GameApi(ApiClient *client, LocalStorageService storage) : client_(client), storage_(std::move(storage)) {}

QCoro::Task<QJsonObject> GameApi::getGameStats(qint64 userId)
{
    auto request = client_->get(QStringLiteral("/games/stats"), userIdQuery(userId));
    const ApiResponse response = co_await std::move(request);
    if (const std::optional<QJsonObject> data = response.acceptedObject())
        co_return *data;
    throw StateError(response.errorOr(QStringLiteral("游戏统计加载失败")));
}

// Each call draws a new random event id and the current time, so two equal scores remain two
// games. Build the record once per play; a second call would describe another event.
QJsonObject GameApi::gameRecord(const GamePlay &play, qint64 childId)
{
    return QJsonObject{
        {QStringLiteral("eventId"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
        {QStringLiteral("occurredAt"), utcIsoText(Clock::instance().nowUtc())},
        {QStringLiteral("userId"), play.userId},
        {QStringLiteral("childId"), childId},
        {QStringLiteral("gameId"), play.gameId},
        {QStringLiteral("score"), play.score},
        {QStringLiteral("correct"), play.correct},
        {QStringLiteral("total"), play.total},
        {QStringLiteral("duration"), play.durationSeconds},
    };
}

QCoro::Task<SyncResult> GameApi::recordGame(GamePlay play)
{
    // Members are copied before the first suspension, so nothing after it touches this object.
    ApiClient *client = client_;
    LocalStorageService storage = storage_;
    const std::optional<qint64> child = client->childId();
    // A missing child is reported as a refusal in the result, not thrown, and nothing is stored.
    if (!child)
        co_return SyncResult::refusal(QStringLiteral("请先选择孩子"));
    auto recording = SyncService::storeAndReplay(storage, client, play.userId, *child, &LocalStorageService::addGameRecord,
                                                 gameRecord(play, *child));
    SyncResult result = co_await std::move(recording);
    co_return result;
}

} // namespace mt

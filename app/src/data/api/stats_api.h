#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>

namespace mt {

class ApiClient;

// The child's learning statistics as the server computes them. Each read gives the server's
// "data" as it stands; a failed read raises a state error whose message is the server's own
// error, or the read's fixed message.
class StatsApi {
public:
    explicit StatsApi(ApiClient *client) : client_(client) {}

    QCoro::Task<QJsonObject> getOverview(qint64 userId);
    QCoro::Task<QJsonObject> getDailyStats(qint64 userId);
    QCoro::Task<QJsonObject> getWeeklyTrend(qint64 userId);
    // The weakest characters, at most limit of them.
    QCoro::Task<QList<QJsonObject>> getWeakChars(int limit, qint64 userId);

private:
    ApiClient *client_;
};

} // namespace mt

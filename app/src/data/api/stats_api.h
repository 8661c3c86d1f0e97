#pragma once

#include "data/local/local_storage_service.h"

#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>

namespace mt {

class ApiClient;

// The child's learning statistics as the server computes them. Each read gives the server's
// "data" as it stands; a failed read raises a state error whose message is the server's own
// error, or the read's fixed message.
//
// Given a device store, the overview and the daily figures of the current child are kept there,
// and a read the server cannot answer gives the last good figures instead; answeredFromDevice
// tells afterwards whether any read of this handle (or its copies) did.
class StatsApi {
public:
    explicit StatsApi(ApiClient *client) : client_(client) {}
    StatsApi(ApiClient *client, LocalStorageService storage)
        : client_(client), storage_(storage), fromDevice_(std::make_shared<bool>(false))
    {
    }
    bool answeredFromDevice() const { return fromDevice_ && *fromDevice_; }

    QCoro::Task<QJsonObject> getOverview(qint64 userId);
    QCoro::Task<QJsonObject> getDailyStats(qint64 userId);
    QCoro::Task<QJsonObject> getWeeklyTrend(qint64 userId);
    // The weakest characters, at most limit of them.
    QCoro::Task<QList<QJsonObject>> getWeakChars(int limit, qint64 userId);

private:
    // The device key of a kept read for the current child; empty when nothing is kept.
    QString keptKey(const QString &prefix, qint64 userId) const;

    ApiClient *client_;
    std::optional<LocalStorageService> storage_;
    std::shared_ptr<bool> fromDevice_;
};

} // namespace mt

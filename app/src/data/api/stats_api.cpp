/*
 * Turns each statistics call into one GET-style read through getKept and hands back the checked
 * JSON. The public methods are plain functions: they build a device key and a query, then return
 * the task of readObject or readWeak. Those coroutines take everything by value, including the
 * shared device flag, so a read in progress does not depend on the StatsApi that started it.
 * Failures surface as StateError when the task is awaited.
 */
#include "data/api/stats_api.h"

#include "core/errors/errors.h"
#include "data/api/api_client.h"
#include "data/api/kept_read.h"

#include <QJsonArray>
#include <QUrlQuery>

namespace mt {

namespace {

// The accepted answer's "data" object; a state error with the server's message (or fallback)
// otherwise, an answer without data or with data of another shape included.
QCoro::Task<QJsonObject> readObject(ApiClient *client, LocalStorageService storage, QString key,
                                    std::shared_ptr<bool> fromDevice, QString path, QUrlQuery query, QString fallback)
{
    auto request = getKept(client, storage, std::move(key), std::move(path), std::move(query));
    const KeptResponse kept = co_await std::move(request);
    if (const std::optional<QJsonObject> data = kept.response.acceptedObject()) {
        // The pointer is null for a handle built without a store. The flag is set and not cleared
        // here, so one answer from the device marks the handle and its copies from then on.
        if (kept.fromDevice && fromDevice)
            *fromDevice = true;
        co_return *data;
    }
    throw StateError(kept.response.errorOr(fallback));
}

QCoro::Task<QList<QJsonObject>> readWeak(ApiClient *client, LocalStorageService storage, QString key,
                                         std::shared_ptr<bool> fromDevice, QUrlQuery query)
{
    auto request = getKept(client, storage, std::move(key), QStringLiteral("/stats/weak-chars"), std::move(query));
    const KeptResponse kept = co_await std::move(request);
    const ApiResponse &response = kept.response;
    if (!response.isAccepted() || !response.hasData())
        throw StateError(response.errorOr(QStringLiteral("薄弱字分析加载失败")));
    const QString malformed = QStringLiteral("薄弱字分析数据格式错误");
    if (!response.data.isArray())
        throw StateError(malformed);
    QList<QJsonObject> weak;
    const QJsonArray list = response.data.toArray();
    for (const QJsonValue &entry : list) {
        // One entry of another type fails the whole read rather than being skipped, and the device
        // flag is not set in that case.
        if (!entry.isObject())
            throw StateError(malformed);
        weak.append(entry.toObject());
    }
    if (kept.fromDevice && fromDevice)
        *fromDevice = true;
    co_return weak;
}

} // namespace

QString StatsApi::keptKey(const QString &prefix, qint64 userId) const
{
    // Without a child id the key would hold the account alone, so nothing is kept until a child is
    // known.
    if (!storage_ || !client_->childId())
        return QString();
    return LocalStorageService::answerKey(prefix, userId, client_->childId());
}

QCoro::Task<QJsonObject> StatsApi::getOverview(qint64 userId)
{
    // When storage_ is empty, keptKey returns an empty key, so the default-built service passed in
    // its place is never paired with a real key.
    return readObject(client_, storage_.value_or(LocalStorageService()), keptKey(QStringLiteral("stats_overview"), userId),
                      fromDevice_, QStringLiteral("/stats/overview"), userIdQuery(userId),
                      QStringLiteral("学习总览加载失败"));
}

QCoro::Task<QJsonObject> StatsApi::getDailyStats(qint64 userId)
{
    return readObject(client_, storage_.value_or(LocalStorageService()), keptKey(QStringLiteral("stats_daily"), userId),
                      fromDevice_, QStringLiteral("/stats/daily"), userIdQuery(userId),
                      QStringLiteral("每日统计加载失败"));
}

QCoro::Task<QJsonObject> StatsApi::getWeeklyTrend(qint64 userId)
{
    return readObject(client_, storage_.value_or(LocalStorageService()),
                      keptKey(QStringLiteral("stats_weekly_trend"), userId), fromDevice_,
                      QStringLiteral("/stats/weekly-trend"), userIdQuery(userId), QStringLiteral("趋势加载失败"));
}

QCoro::Task<QList<QJsonObject>> StatsApi::getWeakChars(int limit, qint64 userId)
{
    QUrlQuery query = userIdQuery(userId);
    query.addQueryItem(QStringLiteral("limit"), QString::number(limit));
    QString key = keptKey(QStringLiteral("stats_weak_chars"), userId);
    // Scoping an empty key would give "_20" for a limit of 20, which no longer reads as "not
    // kept". A real key becomes "stats_weak_chars_7_12_20", so lists of different lengths do not
    // replace each other.
    if (!key.isEmpty())
        key = LocalStorageService::scopedKey(key, {QString::number(limit)});
    return readWeak(client_, storage_.value_or(LocalStorageService()), key, fromDevice_, query);
}

} // namespace mt

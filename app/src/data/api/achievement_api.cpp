/*
 * Fetches a user's achievements; the hasData() check comes before the type check, so that a
 * response without data gives an empty object rather than a TypeError.
 */
#include "data/api/achievement_api.h"

#include "core/errors/errors.h"
#include "data/api/api_client.h"

#include <QUrlQuery>

namespace mt {

QCoro::Task<QJsonObject> AchievementApi::getUserAchievements(qint64 userId)
{
    auto request = client_->get(QStringLiteral("/achievements/user"), userIdQuery(userId));
    const ApiResponse response = co_await std::move(request);
    if (!response.hasData())
        co_return QJsonObject();
    if (!response.data.isObject())
        throw TypeError(QStringLiteral("成就数据必须是对象"));
    co_return response.data.toObject();
}

} // namespace mt

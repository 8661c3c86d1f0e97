#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>

namespace mt {

class ApiClient;

// The child's achievements: the server's "data" whatever the answer (an empty map when it has
// none), so that a failed read shows an empty shelf instead of an error.
class AchievementApi {
public:
    explicit AchievementApi(ApiClient *client) : client_(client) {}

    // Fails only when "data" is present and not an object.
    QCoro::Task<QJsonObject> getUserAchievements(qint64 userId);

private:
    ApiClient *client_;
};

} // namespace mt

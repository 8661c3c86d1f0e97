/*
 * Turns a decoded body into an ApiResponse and sorts the result for callers: a 200 with success
 * can be accepted, a 503 is worth another try, and a 404 is neither.
 */
#include "data/api/api_response.h"

#include "core/errors/errors.h"

namespace mt {

namespace {

std::optional<QString> optionalText(const QJsonObject &json, const char *key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        throw TypeError(QStringLiteral("响应成员 %1 必须是文本").arg(QLatin1String(key)));
    return v.toString();
}

} // namespace

ApiResponse ApiResponse::fromJson(const QJsonObject &json, std::optional<int> statusCode, bool isNetworkError)
{
    ApiResponse r;
    const QJsonValue success = json.value(QLatin1String("success"));
    if (!success.isUndefined() && !success.isNull() && !success.isBool())
        throw TypeError(QStringLiteral("响应成员 success 必须是布尔值"));
    // A missing or null success counts as false, so an answer without it is never accepted.
    r.success = success.toBool(false);
    r.code = optionalText(json, "code");
    r.error = optionalText(json, "error");
    // Taken over without a type check; a missing key gives undefined, which hasData treats as no
    // data.
    r.data = json.value(QLatin1String("data"));
    r.statusCode = statusCode;
    r.isNetworkError = isNetworkError;
    return r;
}

bool ApiResponse::isAccepted() const
{
    return success && !isNetworkError && (!statusCode || (*statusCode >= 200 && *statusCode <= 299));
}

bool ApiResponse::isRetryable() const
{
    return isNetworkError || (statusCode && *statusCode >= 500 && *statusCode <= 599);
}

} // namespace mt

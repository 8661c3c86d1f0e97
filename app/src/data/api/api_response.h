#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace mt {

// One answer of the backend, good or bad, as the callers see it: the body's envelope members,
// the status when an answer arrived, and whether the server was unreachable or unreadable.
struct ApiResponse {
    bool success = false;
    std::optional<QString> code;
    std::optional<QString> error;
    QJsonValue data = QJsonValue(QJsonValue::Undefined); // undefined or null: no data
    std::optional<int> statusCode;
    bool isNetworkError = false;

    // Reads the envelope members of a decoded body; a member of the wrong type throws TypeError.
    static ApiResponse fromJson(const QJsonObject &json, std::optional<int> statusCode,
                                bool isNetworkError = false);

    bool hasData() const { return !data.isUndefined() && !data.isNull(); }
    // Success, not a network error, and no status or a status from 200 to 299.
    bool isAccepted() const;
    // A network error or a status from 500 to 599: worth a retry or a cache fallback.
    bool isRetryable() const;
    // The answer's own error, or fallback when it has none.
    QString errorOr(const QString &fallback) const { return error.value_or(fallback); }
    // The accepted answer's "data" when it is an object; none otherwise.
    std::optional<QJsonObject> acceptedObject() const
    {
        if (isAccepted() && data.isObject())
            return data.toObject();
        return std::nullopt;
    }

    friend bool operator==(const ApiResponse &, const ApiResponse &) = default;
};

// The two messages of the client itself.
inline const QString kNetworkErrorMessage = QStringLiteral("网络错误，请稍后重试");
inline const QString kRequestFailedMessage = QStringLiteral("请求失败，请稍后重试");

} // namespace mt

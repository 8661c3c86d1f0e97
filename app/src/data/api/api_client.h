#pragma once

#include "data/api/api_response.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QUrl>
#include <QUrlQuery>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace mt {

// How the one client reaches its backend.
struct ApiClientSettings {
    QUrl baseUrl;                            // secure origin of the API host followed by /api/v1
    QList<QSslCertificate> extraCaCertificates; // trusted besides the system's authorities
    int connectTimeoutMs = 15000;

    // The compiled-in deployment: its base address and, when set, its private authority.
    static ApiClientSettings fromDeployment();
};

// The single client of the backend. It adds the account's bearer token and the current child to
// each request and turns every answer or failure into an ApiResponse; it never throws.
class ApiClient : public QObject {
    Q_OBJECT
public:
    using UnauthorizedAction = std::function<QCoro::Task<void>()>;

    explicit ApiClient(ApiClientSettings settings, QObject *parent = nullptr);
    ~ApiClient() override;

    // The process-wide instance, made on first use from the deployment settings.
    static ApiClient &instance();

    QCoro::Task<ApiResponse> get(QString path, QUrlQuery query = {});
    QCoro::Task<ApiResponse> post(QString path, std::optional<QJsonValue> data = std::nullopt);

    const std::optional<QString> &token() const { return token_; }
    void setToken(std::optional<QString> token) { token_ = std::move(token); }
    std::optional<int> childId() const { return childId_; }
    void setChildId(std::optional<int> childId) { childId_ = childId; }
    // Run (and awaited) after a 401 answer has cleared the token.
    void setOnUnauthorized(UnauthorizedAction action) { onUnauthorized_ = std::move(action); }

    const ApiClientSettings &settings() const { return settings_; }

    // The paths that never carry the current child.
    static bool isChildExemptPath(const QString &path);

private:
    QCoro::Task<ApiResponse> send(QByteArray method, QString path, QUrlQuery query,
                                  std::optional<QJsonValue> body);

    ApiClientSettings settings_;
    QNetworkAccessManager *network_;
    std::optional<QString> token_;
    std::optional<int> childId_;
    UnauthorizedAction onUnauthorized_;
};

} // namespace mt

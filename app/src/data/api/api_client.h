#pragma once

#include "data/api/api_response.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QUrl>
#include <QUrlQuery>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace mt {

// The query of the reads that name the signed-in account ("userId").
inline QUrlQuery userIdQuery(qint64 userId)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("userId"), QString::number(userId));
    return query;
}

class AsyncEvent;

// How the one client reaches its backend.
struct ApiClientSettings {
    QUrl baseUrl;                            // secure origin of the API host followed by /api/v1
    QList<QSslCertificate> extraCaCertificates; // trusted besides the system's authorities
    // Opening a connection (TCP and TLS) may take this long; a request that waits for a free
    // connection is not timed.
    int connectTimeoutMs = 15000;
    // Once a request is on its way, the answer may go this long without a single byte before the
    // connection counts as hung (a receive timeout).
    int idleTimeoutMs = 30000;
    // Requests handed to the transport at once: Qt keeps six connections per host, so a request
    // handed over always finds one and its connect time is its own. Later requests wait here,
    // untimed, in call order.
    int maxRequestsInFlight = 6;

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
    QCoro::Task<ApiResponse> put(QString path, QJsonValue data);
    QCoro::Task<ApiResponse> del(QString path, QUrlQuery query = {});

    const std::optional<QString> &token() const { return token_; }
    void setToken(std::optional<QString> token) { token_ = std::move(token); }
    std::optional<qint64> childId() const { return childId_; }
    void setChildId(std::optional<qint64> childId) { childId_ = childId; }
    // Run (and awaited) after a 401 answer has cleared the token; its failure is swallowed here.
    void setOnUnauthorized(UnauthorizedAction action) { onUnauthorized_ = std::move(action); }

    const ApiClientSettings &settings() const { return settings_; }

    // The paths that never carry the current child.
    static bool isChildExemptPath(const QString &path);

private:
    class Slot;
    // Completes when the request may be handed to the transport; the slot is freed by Slot.
    QCoro::Task<void> acquireSlot();
    void releaseSlot();

    QCoro::Task<ApiResponse> send(QByteArray method, QString path, QUrlQuery query,
                                  std::optional<QJsonValue> body);

    ApiClientSettings settings_;
    QNetworkAccessManager *network_;
    std::optional<QString> token_;
    std::optional<qint64> childId_;
    UnauthorizedAction onUnauthorized_;
    int inFlight_ = 0;
    std::deque<std::shared_ptr<AsyncEvent>> waitingForSlot_;
};

} // namespace mt

#include "data/api/api_client.h"

#include "core/time/clock.h"

#include "core/async/async_event.h"
#include "core/config/deployment.h"

#include <QCoro/QCoroNetworkReply>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace mt {

namespace {

// How a request that did not end in an accepted answer failed.
enum class FailureKind {
    connectionTimeout,
    receiveTimeout,
    connectionError,
    badResponse,
    cancelled,
    badCertificate,
    unknown
};

bool isNetworkFailure(FailureKind kind)
{
    switch (kind) {
    case FailureKind::connectionTimeout:
    case FailureKind::receiveTimeout:
    case FailureKind::connectionError:
    case FailureKind::unknown:
        return true;
    case FailureKind::badResponse:
    case FailureKind::cancelled:
    case FailureKind::badCertificate:
        return false;
    }
    return true;
}

FailureKind classify(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::OperationCanceledError:
        return FailureKind::cancelled;
    case QNetworkReply::SslHandshakeFailedError:
        return FailureKind::badCertificate;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return FailureKind::connectionError;
    default:
        return FailureKind::unknown;
    }
}

struct DeleteLater {
    void operator()(QObject *o) const { o->deleteLater(); }
};

// The failure envelope when no JSON object body can be used.
ApiResponse failureEnvelope(bool network, std::optional<int> status)
{
    ApiResponse r;
    r.success = false;
    r.error = network ? kNetworkErrorMessage : kRequestFailedMessage;
    r.statusCode = status;
    r.isNetworkError = network;
    return r;
}

ApiResponse unreadableEnvelope()
{
    ApiResponse r;
    r.error = kNetworkErrorMessage;
    r.isNetworkError = true;
    return r;
}

} // namespace

ApiClientSettings ApiClientSettings::fromDeployment()
{
    ApiClientSettings s;
    s.baseUrl = deployment::apiBaseUrl();
    s.extraCaCertificates = deployment::trustedAuthorities();
    return s;
}

ApiClient::ApiClient(ApiClientSettings settings, QObject *parent)
    : QObject(parent), settings_(std::move(settings)), network_(new QNetworkAccessManager(this))
{
    network_->setAutoDeleteReplies(false);
}

ApiClient::~ApiClient() = default;

ApiClient &ApiClient::instance()
{
    static ApiClient *client = new ApiClient(ApiClientSettings::fromDeployment());
    return *client;
}

bool ApiClient::isChildExemptPath(const QString &path)
{
    return path == QLatin1String("/users/login") || path == QLatin1String("/users/email/send-code")
        || path == QLatin1String("/users/email/register");
}

QCoro::Task<ApiResponse> ApiClient::get(QString path, QUrlQuery query)
{
    return send(QByteArrayLiteral("GET"), std::move(path), std::move(query), std::nullopt);
}

QCoro::Task<ApiResponse> ApiClient::post(QString path, std::optional<QJsonValue> data)
{
    return send(QByteArrayLiteral("POST"), std::move(path), QUrlQuery(), std::move(data));
}

QCoro::Task<ApiResponse> ApiClient::put(QString path, QJsonValue data)
{
    return send(QByteArrayLiteral("PUT"), std::move(path), QUrlQuery(), std::move(data));
}

QCoro::Task<ApiResponse> ApiClient::del(QString path, QUrlQuery query)
{
    return send(QByteArrayLiteral("DELETE"), std::move(path), std::move(query), std::nullopt);
}

// Frees the request's place in flight however its coroutine ends.
class ApiClient::Slot {
public:
    explicit Slot(ApiClient *client) : client_(client) {}
    Slot(const Slot &) = delete;
    Slot &operator=(const Slot &) = delete;
    ~Slot()
    {
        if (client_)
            client_->releaseSlot();
    }

private:
    QPointer<ApiClient> client_;
};

QCoro::Task<void> ApiClient::acquireSlot()
{
    if (inFlight_ < std::max(1, settings_.maxRequestsInFlight)) {
        ++inFlight_;
        co_return;
    }
    auto turn = std::make_shared<AsyncEvent>();
    waitingForSlot_.push_back(turn);
    co_await turn->wait(); // a finished request handed its place over
}

void ApiClient::releaseSlot()
{
    if (waitingForSlot_.empty()) {
        --inFlight_;
        return;
    }
    const std::shared_ptr<AsyncEvent> next = waitingForSlot_.front();
    waitingForSlot_.pop_front();
    next->set();
}

QCoro::Task<ApiResponse> ApiClient::send(QByteArray method, QString path, QUrlQuery query,
                                         std::optional<QJsonValue> body)
{
    // Request interception: the account's token and the current child.
    const bool withChild = childId_.has_value() && !isChildExemptPath(path);
    if (withChild && method == "GET") {
        if (!query.hasQueryItem(QStringLiteral("childId")))
            query.addQueryItem(QStringLiteral("childId"), QString::number(*childId_));
    } else if (withChild && body && body->isObject()) {
        QJsonObject object = body->toObject();
        if (!object.contains(QLatin1String("childId"))) {
            object.insert(QLatin1String("childId"), *childId_);
            body = object;
        }
    }

    QUrl url(settings_.baseUrl.toString(QUrl::FullyEncoded) + path, QUrl::TolerantMode);
    if (!query.isEmpty())
        url.setQuery(query);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("Accept", "application/json");
    // The family server counts this family's days (plans, figures, the week's bars) in the device's zone.
    request.setRawHeader("X-Time-Zone", localZoneId(Clock::instance().nowUtc()));
    // The session this request speaks for; a 401 ends that session only.
    const std::optional<QString> sentToken = token_;
    if (token_)
        request.setRawHeader("Authorization", "Bearer " + token_->toUtf8());
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (!settings_.extraCaCertificates.isEmpty()) {
        auto cas = tls.caCertificates();
        cas += settings_.extraCaCertificates;
        tls.setCaCertificates(cas);
    }
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(tls);
    // Every 3xx answer reaches the error mapping as a bad response: a followed redirect could
    // re-send a record elsewhere (or as a GET) and have it taken as delivered.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    QByteArray payload;
    if (body) {
        if (body->isObject())
            payload = QJsonDocument(body->toObject()).toJson(QJsonDocument::Compact);
        else if (body->isArray())
            payload = QJsonDocument(body->toArray()).toJson(QJsonDocument::Compact);
    }

    QPointer<ApiClient> self(this);
    auto turn = acquireSlot();
    co_await std::move(turn);
    if (!self)
        co_return unreadableEnvelope();
    std::optional<Slot> slot;
    slot.emplace(this);

    std::unique_ptr<QNetworkReply, DeleteLater> reply(
        method == "GET" ? network_->get(request) : network_->sendCustomRequest(request, method, payload));

    // The connect timeout covers opening the connection and the TLS handshake only. A request is
    // handed over only when one of the host's connections is free for it (the slot above), and
    // the timer starts again whenever a socket starts connecting for it. Once the request is on
    // its way, the idle timeout ends a connection that goes quiet (no byte of the answer).
    bool connectTimedOut = false;
    bool receiveTimedOut = false;
    bool certificateRejected = false;
    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    connectTimer.setInterval(settings_.connectTimeoutMs);
    QTimer idleTimer;
    idleTimer.setSingleShot(true);
    idleTimer.setInterval(settings_.idleTimeoutMs);
    QNetworkReply *r = reply.get();
    QObject::connect(&connectTimer, &QTimer::timeout, r, [&connectTimedOut, r] {
        connectTimedOut = true;
        r->abort();
    });
    QObject::connect(&idleTimer, &QTimer::timeout, r, [&receiveTimedOut, r] {
        receiveTimedOut = true;
        r->abort();
    });
    QObject::connect(r, &QNetworkReply::socketStartedConnecting, &connectTimer, [&connectTimer, &idleTimer] {
        idleTimer.stop();
        connectTimer.start();
    });
    // Progress on the connection: it is open, and the answer is not stuck.
    auto active = [&connectTimer, &idleTimer] {
        connectTimer.stop();
        idleTimer.start();
    };
    QObject::connect(r, &QNetworkReply::encrypted, &idleTimer, active);
    QObject::connect(r, &QNetworkReply::requestSent, &idleTimer, active);
    QObject::connect(r, &QNetworkReply::uploadProgress, &idleTimer, active);
    QObject::connect(r, &QNetworkReply::metaDataChanged, &idleTimer, active);
    QObject::connect(r, &QNetworkReply::downloadProgress, &idleTimer, active);
    QObject::connect(r, &QNetworkReply::readyRead, &idleTimer, active);
    QObject::connect(r, &QNetworkReply::sslErrors, &connectTimer,
                     [&certificateRejected](const QList<QSslError> &errors) {
                         if (!errors.isEmpty())
                             certificateRejected = true;
                     });
    connectTimer.start();

    // Named locals: g++ 12 mishandles temporaries with destructors inside a co_await expression.
    auto watched = qCoro(reply.get());
    auto finished = watched.waitForFinished(std::chrono::milliseconds(-1));
    co_await std::move(finished);
    connectTimer.stop();
    idleTimer.stop();
    slot.reset(); // the connection is free for the next request; the sign-out below needs none

    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    std::optional<int> status;
    if (statusAttr.isValid())
        status = statusAttr.toInt();
    const QByteArray bytes = reply->isOpen() ? reply->readAll() : QByteArray();

    if (status && *status >= 200 && *status <= 299 && reply->error() == QNetworkReply::NoError) {
        const QJsonDocument doc = QJsonDocument::fromJson(bytes);
        if (!doc.isObject())
            co_return unreadableEnvelope();
        try {
            co_return ApiResponse::fromJson(doc.object(), status);
        } catch (const std::exception &) {
            co_return unreadableEnvelope();
        }
    }

    // A connection lost in the middle of an answer is a connection failure even when the
    // status line had already arrived.
    const FailureKind transport = classify(reply->error());
    FailureKind kind;
    if (connectTimedOut)
        kind = FailureKind::connectionTimeout;
    else if (receiveTimedOut)
        kind = FailureKind::receiveTimeout;
    else if (certificateRejected)
        kind = FailureKind::badCertificate;
    else if (transport == FailureKind::connectionError)
        kind = FailureKind::connectionError;
    else if (status)
        kind = FailureKind::badResponse;
    else
        kind = transport;
    const bool network = isNetworkFailure(kind);
    if (kind == FailureKind::connectionError || kind == FailureKind::receiveTimeout)
        status.reset(); // a connection lost or stalled mid-answer delivered no answer to read

    // Error interception: a 401 signs the account out before the caller sees the answer, unless
    // another sign-in replaced the session the request was sent for while it was on its way.
    if (status && *status == 401 && self && token_ == sentToken) {
        token_.reset();
        if (onUnauthorized_) {
            // The caller gets its envelope even when signing out fails: get and post never throw.
            UnauthorizedAction action = onUnauthorized_;
            try {
                auto signedOut = action();
                co_await std::move(signedOut);
            } catch (...) {
            }
        }
    }

    if (status) {
        const QJsonDocument doc = QJsonDocument::fromJson(bytes);
        if (doc.isObject()) {
            try {
                co_return ApiResponse::fromJson(doc.object(), status, network);
            } catch (const std::exception &) {
                // A body of the wrong shape: the plain failure envelope below.
            }
        }
    }
    co_return failureEnvelope(network, status);
}

} // namespace mt

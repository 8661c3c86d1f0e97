#include "data/api/api_client.h"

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
#include <memory>

namespace mt {

namespace {

// How a request that did not end in an accepted answer failed.
enum class FailureKind { connectionTimeout, connectionError, badResponse, cancelled, badCertificate, unknown };

bool isNetworkFailure(FailureKind kind)
{
    switch (kind) {
    case FailureKind::connectionTimeout:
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
    const QString caFile = deployment::tlsCaFile();
    if (!caFile.isEmpty())
        s.extraCaCertificates = QSslCertificate::fromPath(caFile, QSsl::Pem);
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

    QByteArray payload;
    if (body) {
        if (body->isObject())
            payload = QJsonDocument(body->toObject()).toJson(QJsonDocument::Compact);
        else if (body->isArray())
            payload = QJsonDocument(body->toArray()).toJson(QJsonDocument::Compact);
    }

    std::unique_ptr<QNetworkReply, DeleteLater> reply(
        method == "GET" ? network_->get(request) : network_->sendCustomRequest(request, method, payload));

    // The connect timeout covers opening the connection and the TLS handshake; once the request
    // is on its way the client waits as long as the connection lives.
    bool connectTimedOut = false;
    bool certificateRejected = false;
    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    QObject::connect(&connectTimer, &QTimer::timeout, reply.get(), [&connectTimedOut, r = reply.get()] {
        connectTimedOut = true;
        r->abort();
    });
    auto connected = [&connectTimer] { connectTimer.stop(); };
    QObject::connect(reply.get(), &QNetworkReply::encrypted, &connectTimer, connected);
    QObject::connect(reply.get(), &QNetworkReply::requestSent, &connectTimer, connected);
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &connectTimer, connected);
    QObject::connect(reply.get(), &QNetworkReply::sslErrors, &connectTimer,
                     [&certificateRejected](const QList<QSslError> &errors) {
                         if (!errors.isEmpty())
                             certificateRejected = true;
                     });
    connectTimer.start(settings_.connectTimeoutMs);

    QPointer<ApiClient> self(this);
    // Named locals: g++ 12 mishandles temporaries with destructors inside a co_await expression.
    auto watched = qCoro(reply.get());
    auto finished = watched.waitForFinished(std::chrono::milliseconds(-1));
    co_await std::move(finished);
    connectTimer.stop();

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
    else if (certificateRejected)
        kind = FailureKind::badCertificate;
    else if (transport == FailureKind::connectionError)
        kind = FailureKind::connectionError;
    else if (status)
        kind = FailureKind::badResponse;
    else
        kind = transport;
    const bool network = isNetworkFailure(kind);
    if (kind == FailureKind::connectionError)
        status.reset(); // a connection lost mid-answer delivered no answer to read

    // Error interception: a 401 signs the account out before the caller sees the answer.
    if (status && *status == 401 && self) {
        token_.reset();
        if (onUnauthorized_) {
            UnauthorizedAction action = onUnauthorized_;
            auto signedOut = action();
            co_await std::move(signedOut);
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

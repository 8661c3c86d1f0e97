#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

namespace mt {

namespace {

constexpr QByteArrayView activateRequest = "activate\n";
// How long a later launch waits for the running copy before it exits anyway.
constexpr int handOverTimeoutMs = 3000;

} // namespace

SingleInstance::SingleInstance(QString dataDir, QObject *parent)
    : QObject(parent), dataDir_(std::move(dataDir)), lock_(dataDir_ + QStringLiteral("/mingtu.lock"))
{
    // A lock is stale only when the process that wrote it is gone, never because of its age: a
    // family keeps the window open for hours.
    lock_.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverName(const QString &dataDir)
{
    const QByteArray digest =
        QCryptographicHash::hash(QDir(dataDir).absolutePath().toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    const QString name = QStringLiteral("mingtu-") + QString::fromLatin1(digest);
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? name : runtime + QLatin1Char('/') + name;
}

bool SingleInstance::claim()
{
    QDir().mkpath(dataDir_);
    if (!lock_.tryLock(0))
        return false;
    listen();
    return true;
}

void SingleInstance::listen()
{
    const QString name = serverName(dataDir_);
    // We hold the lock, so a socket left under this name belongs to a copy that died.
    QLocalServer::removeServer(name);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
            readRequest(socket);
        }
    });
    // Without the socket the lock still keeps a second copy out; it only cannot raise this window.
    server_->listen(name);
}

void SingleInstance::readRequest(QLocalSocket *socket)
{
    while (socket->canReadLine()) {
        if (socket->readLine(64) == activateRequest)
            emit activationRequested();
    }
    // Nothing but short requests travels here.
    if (socket->bytesAvailable() > 64)
        socket->abort();
}

void SingleInstance::activateRunning()
{
    auto *socket = new QLocalSocket(this);
    connect(socket, &QLocalSocket::connected, socket, [socket] {
        socket->write(activateRequest.data(), activateRequest.size());
        socket->disconnectFromServer(); // writes what is buffered first
    });
    connect(socket, &QLocalSocket::disconnected, this, &SingleInstance::finishHandOver);
    connect(socket, &QLocalSocket::errorOccurred, this, &SingleInstance::finishHandOver);
    QTimer::singleShot(handOverTimeoutMs, this, &SingleInstance::finishHandOver);
    socket->connectToServer(serverName(dataDir_));
}

void SingleInstance::finishHandOver()
{
    if (handedOver_)
        return;
    handedOver_ = true;
    emit handedOver();
}

} // namespace mt

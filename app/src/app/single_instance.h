#pragma once

#include <QLockFile>
#include <QObject>
#include <QPointer>

class QLocalServer;
class QLocalSocket;

namespace mt {

// One running copy of the application per user. Two copies over one preferences store would each
// write their own queue back over the other's and lose answers, so the first copy holds a lock file
// beside the store and listens on a private local socket; a later launch finds the lock, asks the
// running copy to bring its window to the front and exits without opening the store.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // dataDir is the folder of the preferences store.
    explicit SingleInstance(QString dataDir, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the first running copy: it now holds the lock (a lock left by a
    // copy that died is taken over) and answers later launches. False when another copy runs.
    bool claim();

    // For a later launch: asks the running copy to show its window, then emits handedOver (also
    // when the running copy does not answer within a few seconds).
    void activateRunning();

    // The local socket's name for a data folder: a path in the user's runtime folder when there
    // is one, so that no other user can reach it.
    static QString serverName(const QString &dataDir);

signals:
    // A later launch asked this copy to bring its window to the front.
    void activationRequested();
    // activateRunning is done; the later launch may exit.
    void handedOver();

private:
    void listen();
    void readRequest(QLocalSocket *socket);
    void finishHandOver();

    QString dataDir_;
    QLockFile lock_;
    QPointer<QLocalServer> server_;
    bool handedOver_ = false;
};

} // namespace mt

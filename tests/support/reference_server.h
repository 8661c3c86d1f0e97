#pragma once

// The reference server binary as a child process on 127.0.0.1 with its own data folder, for the
// end-to-end tests. Tests that use it define MINGTU_SERVER_BINARY (the built server's path).

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSslCertificate>
#include <QStringList>
#include <memory>

namespace mt::test {

class ReferenceServer {
public:
    explicit ReferenceServer(QString dataDir) : dataDir_(std::move(dataDir)) {}
    ~ReferenceServer() { stop(); }

    // Starts on the given port (0: a free one) and returns the bound port, or 0. The day boundary
    // is this machine's; `extraArguments` are passed on (a clock shift, say).
    int start(int port, const QStringList &extraArguments = {})
    {
        process_ = std::make_unique<QProcess>();
        process_->setStandardErrorFile(dataDir_ + ".log", QIODevice::Append);
        const int offsetMinutes = QDateTime::currentDateTime().offsetFromUtc() / 60;
        process_->start(QStringLiteral(MINGTU_SERVER_BINARY),
                        QStringList{"--port", QString::number(port), "--data-dir", dataDir_, "--password-iterations",
                                    "100000", "--utc-offset-minutes", QString::number(offsetMinutes)}
                            + extraArguments);
        if (!process_->waitForStarted(10000))
            return 0;
        while (!process_->canReadLine()) {
            if (!process_->waitForReadyRead(60000))
                return 0;
        }
        port_ = process_->readLine().trimmed().toInt();
        return port_;
    }

    void stop()
    {
        if (!process_)
            return;
        process_->terminate();
        if (!process_->waitForFinished(10000))
            process_->kill();
        process_->waitForFinished(5000);
        process_.reset();
    }

    int port() const { return port_; }
    QString apiBase() const { return QStringLiteral("https://127.0.0.1:%1/api/v1").arg(port_); }
    QString caFile() const { return dataDir_ + "/tls/ca.pem"; }
    QList<QSslCertificate> caCertificates() const { return QSslCertificate::fromPath(caFile()); }

    // The newest code the local mailer sent to the address; empty when none.
    QString lastCode(const QString &email) const
    {
        QFile f(dataDir_ + "/outbox.jsonl");
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QString code;
        for (const QByteArray &line : f.readAll().split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.value("to").toString() == email)
                code = o.value("code").toString();
        }
        return code;
    }

private:
    QString dataDir_;
    std::unique_ptr<QProcess> process_;
    int port_ = 0;
};

} // namespace mt::test

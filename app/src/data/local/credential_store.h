#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <optional>

namespace mt {

// Secrets of the signed-in account in the platform's protected credential store (the secret
// service through QtKeychain, service "mingtu"). When no protected store answers, a secret is
// kept in memory for the running session only: it is never written in the clear.
class CredentialStore {
public:
    explicit CredentialStore(QString service = QStringLiteral("mingtu"));

    // The process-wide store.
    static CredentialStore &instance();
    // The service the process-wide store keeps its secrets under; set before its first use (the
    // secrets of another family server are kept apart from the default one's).
    static void setProcessService(const QString &service);

    QCoro::Task<std::optional<QString>> read(QString name);
    QCoro::Task<void> write(QString name, QString value);
    QCoro::Task<void> remove(QString name);

    // False once the protected store failed to answer and secrets are held in memory only.
    bool isProtected() const { return protected_; }

private:
    QString service_;
    bool protected_ = true;
    QHash<QString, QString> memory_;
};

} // namespace mt

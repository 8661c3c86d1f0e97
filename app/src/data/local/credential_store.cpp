/*
 * Keeps named secrets in the platform keychain through QtKeychain jobs, with a map in memory as
 * the fallback. Each operation starts a job and suspends until its finished signal arrives. The
 * first error other than "not found" clears protected_, and nothing here sets it again, so from
 * then on the object works from memory_ alone.
 */
#include "data/local/credential_store.h"

#include <QCoro/QCoroSignal>
#include <memory>
#include <qt6keychain/keychain.h>

namespace mt {

namespace {

struct DeleteLater {
    void operator()(QObject *o) const { o->deleteLater(); }
};

template<typename JobT>
std::unique_ptr<JobT, DeleteLater> makeJob(const QString &service, const QString &name)
{
    std::unique_ptr<JobT, DeleteLater> job(new JobT(service));
    // The coroutine still reads error() and textData() after finished, so the job must not delete
    // itself; the unique_ptr releases it through deleteLater.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(name);
    return job;
}

// The store answered (found, stored, removed or definitely not there).
bool answered(QKeychain::Error error)
{
    return error == QKeychain::NoError || error == QKeychain::EntryNotFound;
}

} // namespace

CredentialStore::CredentialStore(QString service) : service_(std::move(service)) {}

namespace {

QString &processService()
{
    static QString service = QStringLiteral("mingtu");
    return service;
}

} // namespace

CredentialStore &CredentialStore::instance()
{
    // The service name is read once, when this static is built, so a later setProcessService does
    // not reach the store.
    static CredentialStore store(processService());
    return store;
}

void CredentialStore::setProcessService(const QString &service)
{
    processService() = service;
}

QCoro::Task<std::optional<QString>> CredentialStore::read(QString name)
{
    if (protected_) {
        auto job = makeJob<QKeychain::ReadPasswordJob>(service_, name);
        job->start();
        auto finished = qCoro(job.get(), &QKeychain::Job::finished);
        co_await finished;
        if (job->error() == QKeychain::NoError)
            co_return job->textData();
        if (job->error() == QKeychain::EntryNotFound)
            co_return std::nullopt;
        // Falls through, so this same call is already answered from memory_.
        protected_ = false;
    }
    const auto it = memory_.constFind(name);
    if (it == memory_.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<void> CredentialStore::write(QString name, QString value)
{
    if (protected_) {
        auto job = makeJob<QKeychain::WritePasswordJob>(service_, name);
        job->setTextData(value);
        job->start();
        auto finished = qCoro(job.get(), &QKeychain::Job::finished);
        co_await finished;
        if (answered(job->error())) {
            // The keychain now holds the current value; an older one in memory_ must not surface
            // after a later failure.
            memory_.remove(name);
            co_return;
        }
        protected_ = false;
    }
    memory_.insert(name, value);
}

QCoro::Task<void> CredentialStore::remove(QString name)
{
    memory_.remove(name);
    if (protected_) {
        auto job = makeJob<QKeychain::DeletePasswordJob>(service_, name);
        job->start();
        auto finished = qCoro(job.get(), &QKeychain::Job::finished);
        co_await finished;
        if (!answered(job->error()))
            protected_ = false;
    }
}

} // namespace mt

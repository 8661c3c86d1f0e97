#include "data/local/preferences_store.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <sqlite3.h>
#include <vector>

namespace mt {

namespace {

QString &processPath()
{
    static QString path;
    return path;
}

std::unique_ptr<PreferencesStore> &processStore()
{
    static std::unique_ptr<PreferencesStore> store;
    return store;
}

// Stores the process used before it was pointed elsewhere.
std::vector<std::unique_ptr<PreferencesStore>> &retiredStores()
{
    static std::vector<std::unique_ptr<PreferencesStore>> stores;
    return stores;
}

PreferencesStore::WriteObserver &beforeWrite()
{
    static PreferencesStore::WriteObserver observer;
    return observer;
}

void observeWrite(const QString &key)
{
    if (const auto &observer = beforeWrite())
        observer(key);
}

// Finalizes its statement when the scope ends, also when fail() throws; finalizing a null
// statement does nothing.
struct Statement {
    sqlite3_stmt *stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

} // namespace

PreferencesStore::PreferencesStore(QString path, sqlite3 *db) : path_(std::move(path)), db_(db) {}

PreferencesStore::~PreferencesStore()
{
    // The statements go first: sqlite3_close refuses a connection that still has unfinalized
    // statements. Null handles are accepted, so a store that failed part way through open() is
    // released here too.
    sqlite3_finalize(upsert_);
    sqlite3_finalize(delete_);
    sqlite3_close(db_);
}

std::unique_ptr<PreferencesStore> PreferencesStore::open(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    // The handle is wrapped before the result is checked, because SQLite usually hands back a
    // connection even when opening fails; it supplies the error text and must still be closed.
    std::unique_ptr<PreferencesStore> store(new PreferencesStore(path, db));
    if (rc != SQLITE_OK)
        store->fail("open");
    // Waits up to 5000 ms for a lock held by another connection before a call reports busy.
    sqlite3_busy_timeout(db, 5000);
    store->exec("PRAGMA journal_mode=WAL");
    store->exec("PRAGMA synchronous=FULL");
    store->migrate();
    if (sqlite3_prepare_v2(db, "INSERT INTO prefs(key, value) VALUES(?1, ?2) "
                               "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                           -1, &store->upsert_, nullptr) != SQLITE_OK
        || sqlite3_prepare_v2(db, "DELETE FROM prefs WHERE key = ?1", -1, &store->delete_, nullptr) != SQLITE_OK)
        store->fail("prepare");
    store->load();
    return store;
}

PreferencesStore &PreferencesStore::instance()
{
    auto &store = processStore();
    // If open() throws, the pointer stays empty and the next call tries again.
    if (!store)
        store = open(processPath().isEmpty() ? defaultPath() : processPath());
    return *store;
}

void PreferencesStore::setProcessPath(const QString &path)
{
    processPath() = path;
    // Work under way may still hold the store it started with (a continuation queued behind a
    // request that finished): that store stays open, no longer the process's, until the end.
    if (processStore())
        retiredStores().push_back(std::move(processStore()));
}

QString PreferencesStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/prefs.sqlite");
}

void PreferencesStore::setBeforeWriteObserver(WriteObserver observer)
{
    beforeWrite() = std::move(observer);
}

void PreferencesStore::exec(const char *sql)
{
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(sql);
}

void PreferencesStore::fail(const char *what) const
{
    throw StorageError(QStringLiteral("本地存储出错（%1）：%2")
                           .arg(QString::fromUtf8(what), QString::fromUtf8(db_ ? sqlite3_errmsg(db_) : "")));
}

void PreferencesStore::migrate()
{
    // Schema steps by user_version, one transaction each.
    static const char *const steps[] = {
        "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID",
    };
    Statement version;
    if (sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &version.stmt, nullptr) != SQLITE_OK
        || sqlite3_step(version.stmt) != SQLITE_ROW)
        fail("user_version");
    int current = sqlite3_column_int(version.stmt, 0);
    const int target = int(std::size(steps));
    // The stored version is the number of steps already done: a new file starts at 0, runs
    // steps[0] and is marked 1, which equals the target. New steps go at the end of the array,
    // because the index ties a step to its version.
    for (; current < target; ++current) {
        exec("BEGIN IMMEDIATE");
        try {
            exec(steps[current]);
            // The version changes in the same transaction as the step, so a failure rolls back
            // both and the step runs again at the next open.
            exec(QStringLiteral("PRAGMA user_version=%1").arg(current + 1).toUtf8().constData());
            exec("COMMIT");
        } catch (...) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }
}

void PreferencesStore::load()
{
    Statement all;
    if (sqlite3_prepare_v2(db_, "SELECT key, value FROM prefs", -1, &all.stmt, nullptr) != SQLITE_OK)
        fail("load");
    int rc;
    while ((rc = sqlite3_step(all.stmt)) == SQLITE_ROW) {
        const QString key = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(all.stmt, 0)),
                                              sqlite3_column_bytes(all.stmt, 0));
        switch (sqlite3_column_type(all.stmt, 1)) {
        case SQLITE_INTEGER:
            values_.insert(key, QVariant::fromValue<qint64>(sqlite3_column_int64(all.stmt, 1)));
            break;
        // A null value is left out of the map, so its key reads as absent.
        case SQLITE_NULL:
            break;
        // Reals and blobs also land here and are kept as text.
        default: {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(all.stmt, 1));
            values_.insert(key, QString::fromUtf8(text, sqlite3_column_bytes(all.stmt, 1)));
        }
        }
    }
    // The loop also ends on an error; without this check a partly read table would pass for the
    // whole one.
    if (rc != SQLITE_DONE)
        fail("load");
}

std::optional<QString> PreferencesStore::getString(const QString &key) const
{
    const auto it = values_.constFind(key);
    if (it == values_.constEnd())
        return std::nullopt;
    if (it->typeId() != QMetaType::QString)
        throw TypeError(QStringLiteral("存储项 %1 不是文本").arg(key));
    return it->toString();
}

std::optional<qint64> PreferencesStore::getInt(const QString &key) const
{
    const auto it = values_.constFind(key);
    if (it == values_.constEnd())
        return std::nullopt;
    if (it->typeId() != QMetaType::LongLong)
        throw TypeError(QStringLiteral("存储项 %1 不是整数").arg(key));
    return it->toLongLong();
}

void PreferencesStore::setString(const QString &key, const QString &value)
{
    observeWrite(key);
    const QByteArray k = key.toUtf8();
    const QByteArray v = value.toUtf8();
    sqlite3_reset(upsert_);
    // SQLITE_STATIC makes SQLite use the buffers without copying them, so k and v must live until
    // the step is done and the bindings are cleared.
    sqlite3_bind_text(upsert_, 1, k.constData(), int(k.size()), SQLITE_STATIC);
    sqlite3_bind_text(upsert_, 2, v.constData(), int(v.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(upsert_);
    sqlite3_reset(upsert_);
    sqlite3_clear_bindings(upsert_);
    if (rc != SQLITE_DONE)
        fail("write");
    // Reached after a successful write; a failed one leaves the old value readable.
    values_.insert(key, value);
}

void PreferencesStore::setInt(const QString &key, qint64 value)
{
    observeWrite(key);
    const QByteArray k = key.toUtf8();
    sqlite3_reset(upsert_);
    sqlite3_bind_text(upsert_, 1, k.constData(), int(k.size()), SQLITE_STATIC);
    sqlite3_bind_int64(upsert_, 2, value);
    const int rc = sqlite3_step(upsert_);
    sqlite3_reset(upsert_);
    sqlite3_clear_bindings(upsert_);
    if (rc != SQLITE_DONE)
        fail("write");
    // Kept as qint64, as load() does, because getInt accepts no other integer type.
    values_.insert(key, QVariant::fromValue<qint64>(value));
}

void PreferencesStore::remove(const QString &key)
{
    // An absent key causes no write and no observer call.
    if (!values_.contains(key))
        return;
    observeWrite(key);
    const QByteArray k = key.toUtf8();
    sqlite3_reset(delete_);
    sqlite3_bind_text(delete_, 1, k.constData(), int(k.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(delete_);
    sqlite3_reset(delete_);
    sqlite3_clear_bindings(delete_);
    if (rc != SQLITE_DONE)
        fail("remove");
    values_.remove(key);
}

} // namespace mt

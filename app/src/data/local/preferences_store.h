#pragma once

#include "core/errors/errors.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace mt {

// A write the device store could not make durable.
class StorageError : public Error {
public:
    using Error::Error;
};

// The device's persistent preferences: a flat map from text keys to texts or integers in one
// SQLite file (WAL, synchronous=FULL). Everything is loaded into memory when the store opens;
// reads answer from memory and every change is written through before the call returns, so a
// change survives a crash as soon as it is made.
class PreferencesStore {
public:
    ~PreferencesStore();
    PreferencesStore(const PreferencesStore &) = delete;
    PreferencesStore &operator=(const PreferencesStore &) = delete;

    // Opens (creating when needed) the store at path; throws StorageError when it cannot.
    static std::unique_ptr<PreferencesStore> open(const QString &path);

    // The process-wide store, opened on first use at the default location of the user profile.
    static PreferencesStore &instance();
    // Points the process-wide store at another file (tests); the next instance() opens it.
    static void setProcessPath(const QString &path);
    // The default file: prefs.sqlite in the application's data location.
    static QString defaultPath();

    bool contains(const QString &key) const { return values_.contains(key); }
    // The stored text; none when absent; TypeError when the key holds an integer.
    std::optional<QString> getString(const QString &key) const;
    // The stored integer; none when absent; TypeError when the key holds a text.
    std::optional<qint64> getInt(const QString &key) const;
    QStringList keys() const { return values_.keys(); }

    void setString(const QString &key, const QString &value);
    void setInt(const QString &key, qint64 value);
    void remove(const QString &key);

    const QString &path() const { return path_; }

    // Called just before each change of a key is made durable, in every store of the process.
    // A test seam: crash tests stop the process at a chosen write. The application sets none.
    using WriteObserver = std::function<void(const QString &key)>;
    static void setBeforeWriteObserver(WriteObserver observer);

private:
    PreferencesStore(QString path, sqlite3 *db);
    void load();
    void migrate();
    void exec(const char *sql);
    [[noreturn]] void fail(const char *what) const;

    QString path_;
    sqlite3 *db_;
    sqlite3_stmt *upsert_ = nullptr;
    sqlite3_stmt *delete_ = nullptr;
    QHash<QString, QVariant> values_;
};

} // namespace mt

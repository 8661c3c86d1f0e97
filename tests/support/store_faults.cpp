/*
 * Makes chosen keys of the prefs table unwritable, and writable again, by adding and dropping
 * SQLite triggers. Each statement runs on its own short-lived connection beside the store's. The
 * two public functions share only the trigger name prefix: one creates names with it, the other
 * finds them by it.
 */
#include "support/store_faults.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>
#include <sqlite3.h>

namespace mt::test {

namespace {

void run(const QString &path, const QByteArray &sql)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
        qFatal("cannot open %s", qPrintable(path));
    // Waits up to 5 seconds for a lock another connection holds, instead of failing at once as
    // busy.
    sqlite3_busy_timeout(db, 5000);
    char *error = nullptr;
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error) != SQLITE_OK)
        qFatal("%s: %s", sql.constData(), error);
    sqlite3_close(db);
}

QByteArray quoted(const QString &key)
{
    QByteArray text = key.toUtf8();
    // Doubling the quote keeps it inside the SQL literal: it's becomes 'it''s'.
    text.replace('\'', "''");
    return '\'' + text + '\'';
}

} // namespace

void failWritesOf(const QString &path, const QString &key)
{
    // The number keeps names unique, so several keys, or one key twice, can fail together.
    static int serial = 0;
    const QByteArray name = "mingtu_test_fail_" + QByteArray::number(++serial);
    const QByteArray k = quoted(key);
    // An insert has no OLD row, so it is matched by NEW.key; update and delete match the stored
    // key.
    run(path, "CREATE TRIGGER " + name + "_i BEFORE INSERT ON prefs WHEN NEW.key = " + k
                  + " BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;"
              "CREATE TRIGGER " + name + "_u BEFORE UPDATE ON prefs WHEN OLD.key = " + k
                  + " BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;"
              "CREATE TRIGGER " + name + "_d BEFORE DELETE ON prefs WHEN OLD.key = " + k
                  + " BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;");
}

void healWrites(const QString &path)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
        qFatal("cannot open %s", qPrintable(path));
    sqlite3_stmt *stmt = nullptr;
    QList<QByteArray> names;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'mingtu_test_fail_%'",
                       -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        names.append(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    // The names are copied and this reader closed before any trigger is dropped, so its open query
    // cannot block the drops.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    for (const QByteArray &name : names)
        run(path, "DROP TRIGGER " + name);
}

} // namespace mt::test

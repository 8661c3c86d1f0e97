#include "db_copy.h"

#include "db.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdlib>

#include <QString>

#include <vector>

namespace mingtu {

namespace {

int64_t countRows(Db &d, const std::string &table) {
    const std::string sql = "SELECT COUNT(*) FROM " + table;
    if (d.engine() == Engine::Sqlite) {
        sqlite3_stmt *s = nullptr;
        int64_t n = -1;
        if (sqlite3_prepare_v2(d.sqliteHandle(), sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            n = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
        return n;
    }
    PGresult *r = PQexec(d.pgHandle(), sql.c_str());
    const int64_t n = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 ? std::strtoll(PQgetvalue(r, 0, 0), nullptr, 10) : -1;
    PQclear(r);
    return n;
}

// One table's rows, value by value in the type SQLite holds them in.
void copyTable(sqlite3 *from, Db &to, const std::string &table, std::vector<std::string> &texts) {
    sqlite3_stmt *rows = nullptr;
    const std::string select = "SELECT * FROM " + table;
    if (sqlite3_prepare_v2(from, select.c_str(), -1, &rows, nullptr) != SQLITE_OK)
        throw DbError(false, "cannot read " + table + ": " + sqlite3_errmsg(from));
    const int columns = sqlite3_column_count(rows);
    std::string names, marks;
    for (int c = 0; c < columns; ++c) {
        names += (c ? ", " : "") + std::string(sqlite3_column_name(rows, c));
        marks += c ? ", ?" : "?";
    }
    texts.push_back("INSERT INTO " + table + "(" + names + ") VALUES(" + marks + ")");
    const char *insert = texts.back().c_str();
    int rc;
    while ((rc = sqlite3_step(rows)) == SQLITE_ROW) {
        Stmt s = to.prepare(insert);
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(rows, c)) {
            case SQLITE_INTEGER: s.bind(c + 1, static_cast<int64_t>(sqlite3_column_int64(rows, c))); break;
            case SQLITE_FLOAT: s.bind(c + 1, sqlite3_column_double(rows, c)); break;
            case SQLITE_TEXT:
                s.bind(c + 1, QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(rows, c)), sqlite3_column_bytes(rows, c)));
                break;
            case SQLITE_BLOB:
                s.bind(c + 1, std::string_view(static_cast<const char *>(sqlite3_column_blob(rows, c)),
                                               static_cast<size_t>(sqlite3_column_bytes(rows, c))));
                break;
            default: s.bindNull(c + 1);
            }
        }
        s.run();
    }
    sqlite3_finalize(rows);
    if (rc != SQLITE_DONE) throw DbError(false, "cannot read " + table + ": " + sqlite3_errmsg(from));
    // Rows made later get ids after the copied ones.
    if (names.rfind("id,", 0) == 0 || names == "id") {
        texts.push_back("SELECT setval(pg_get_serial_sequence('" + table + "', 'id'), (SELECT COALESCE(MAX(id), 0) + 1 FROM " + table +
                        "), false)");
        to.exec(texts.back().c_str());
    }
}

}  // namespace

bool copySqliteToPostgres(const std::string &sqlitePath, const std::string &url, std::ostream &report) {
    Db from(sqlitePath);
    migrate(from);
    Db to(url);
    migrate(to);
    std::vector<std::string> texts;  // the statement cache keys on the text's address: kept until the end
    texts.reserve(dataTables().size() * 2);
    for (size_t i = 0; i < dataTables().size(); ++i) {
        if (countRows(to, dataTables()[i]) != 0) {
            report << "the target database already holds " << dataTables()[i] << "; copy only into an empty database\n";
            return false;
        }
    }
    {
        Transaction tx(to);
        for (const char *t : dataTables()) copyTable(from.sqliteHandle(), to, t, texts);
        tx.commit();
    }
    to.exec("ANALYZE");  // the planner learns the tables' sizes before the first request
    bool same = true;
    for (const char *t : dataTables()) {
        const int64_t a = countRows(from, t), b = countRows(to, t);
        report << t << ": " << a << " rows in SQLite, " << b << " in PostgreSQL" << (a == b ? "" : "  MISMATCH") << '\n';
        same = same && a == b;
    }
    return same;
}

}  // namespace mingtu

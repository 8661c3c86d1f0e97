/*
 * Reads table rows from SQLite through raw statements and streams them to PostgreSQL with COPY ...
 * FROM STDIN. copySqliteToPostgres migrates both sides first, so the column names taken from
 * SQLite also exist in the target, then requires empty target tables, copies them within one
 * transaction and counts again after the commit. The tables go in dataTables() order, because a
 * row's references must already be there. The SQL built here goes to the raw handles or Db::exec
 * and not through Db::prepare, whose caches are keyed by the text's pointer and so need text that
 * stays in place.
 */
#include "db_copy.h"

#include "db.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

#include <QString>

#include <vector>

namespace mingtu {

namespace {

// Gives -1 when the count fails; for the target that is also "not 0", so an unreadable table stops
// the copy before it starts. A table name cannot be a bound parameter, so it is joined into the
// text; the names passed here come from dataTables().
int64_t countRows(Db &d, const std::string &table) {
    const std::string sql = "SELECT COUNT(*) FROM " + table;
    if (d.engine() == Engine::Sqlite) {
        sqlite3_stmt *s = nullptr;
        int64_t n = -1;
        if (sqlite3_prepare_v2(d.sqliteHandle(), sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            n = sqlite3_column_int64(s, 0);
        // Finalizing is harmless when the prepare failed, since the statement is then still null.
        sqlite3_finalize(s);
        return n;
    }
    PGresult *r = PQexec(d.pgHandle(), sql.c_str());
    const int64_t n = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 ? std::strtoll(PQgetvalue(r, 0, 0), nullptr, 10) : -1;
    PQclear(r);
    return n;
}

// A value as COPY's text format takes it: backslash, tab, newline and carriage return escaped.
void appendCopyText(std::string &out, const char *p, size_t n) {
    // Working byte by byte is fine for UTF-8: bytes of a multi-byte character are all above 127
    // and match none of these cases. An unescaped tab or newline would be read as the end of a
    // column or a row.
    for (size_t i = 0; i < n; ++i) {
        switch (p[i]) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += p[i];
        }
    }
}

// Leaves the buffer empty for the next batch. An empty buffer sends nothing, so the last call of a
// table needs no check of its own.
void sendCopyData(Db &to, std::string &buffer) {
    if (!buffer.empty() && PQputCopyData(to.pgHandle(), buffer.data(), static_cast<int>(buffer.size())) != 1)
        throw DbError(false, std::string("copy failed: ") + PQerrorMessage(to.pgHandle()));
    buffer.clear();
}

// One table's rows through COPY, value by value in the type SQLite holds them in.
void copyTable(sqlite3 *from, Db &to, const std::string &table) {
    sqlite3_stmt *rows = nullptr;
    const std::string select = "SELECT * FROM " + table;
    if (sqlite3_prepare_v2(from, select.c_str(), -1, &rows, nullptr) != SQLITE_OK)
        throw DbError(false, "cannot read " + table + ": " + sqlite3_errmsg(from));
    const int columns = sqlite3_column_count(rows);
    std::string names;
    // The columns are named in the COPY, so the values match by name even if the two schemas hold
    // them in a different order.
    for (int c = 0; c < columns; ++c) names += (c ? ", " : "") + std::string(sqlite3_column_name(rows, c));
    const std::string copy = "COPY " + table + "(" + names + ") FROM STDIN";
    PGresult *started = PQexec(to.pgHandle(), copy.c_str());
    if (PQresultStatus(started) != PGRES_COPY_IN) {
        // failPg does not return, so the SQLite statement has to be finalized before it.
        sqlite3_finalize(rows);
        to.failPg(started);
    }
    PQclear(started);
    std::string buffer;
    int rc;
    while ((rc = sqlite3_step(rows)) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            if (c) buffer += '\t';
            switch (sqlite3_column_type(rows, c)) {
            case SQLITE_INTEGER: buffer += std::to_string(sqlite3_column_int64(rows, c)); break;
            case SQLITE_FLOAT: {
                char number[32];
                // 17 significant digits bring back the same double: 0.1 is sent as
                // 0.10000000000000001. The longest such text has 24 characters and fits the array.
                std::snprintf(number, sizeof number, "%.17g", sqlite3_column_double(rows, c));
                buffer += number;
                break;
            }
            case SQLITE_TEXT:
                appendCopyText(buffer, reinterpret_cast<const char *>(sqlite3_column_text(rows, c)),
                               static_cast<size_t>(sqlite3_column_bytes(rows, c)));
                break;
            case SQLITE_BLOB: {
                // bytea's hex form, its backslash escaped for COPY
                static const char hex[] = "0123456789abcdef";
                const auto *b = static_cast<const unsigned char *>(sqlite3_column_blob(rows, c));
                buffer += "\\\\x";
                for (int i = 0; i < sqlite3_column_bytes(rows, c); ++i) {
                    // High half first: byte 0x4f gives "4f". An empty blob runs no turn of the
                    // loop and arrives as an empty bytea, not as NULL.
                    buffer += hex[b[i] >> 4];
                    buffer += hex[b[i] & 15];
                }
                break;
            }
            // SQLite's remaining type is NULL. A text that really holds \N has its backslash
            // doubled by appendCopyText, so the two cannot be confused.
            default: buffer += "\\N";
            }
        }
        buffer += '\n';
        // Checked after whole rows, so a batch holds 1 MiB plus at most the row that passed it;
        // memory does not grow with the table.
        if (buffer.size() > (1 << 20)) sendCopyData(to, buffer);
    }
    sqlite3_finalize(rows);
    if (rc != SQLITE_DONE) {
        // An error text makes the server fail the COPY instead of keeping the rows sent so far.
        // The results are then read to the end, as libpq takes no further command, the rollback
        // included, before that.
        PQputCopyEnd(to.pgHandle(), "the source could not be read");
        while (PGresult *r = PQgetResult(to.pgHandle())) PQclear(r);
        throw DbError(false, "cannot read " + table + ": " + sqlite3_errmsg(from));
    }
    sendCopyData(to, buffer);
    if (PQputCopyEnd(to.pgHandle(), nullptr) != 1) throw DbError(false, std::string("copy failed: ") + PQerrorMessage(to.pgHandle()));
    // Rows are only queued while sending; a value the server rejects shows up in this result.
    PGresult *done = PQgetResult(to.pgHandle());
    if (PQresultStatus(done) != PGRES_COMMAND_OK) {
        while (PGresult *r = PQgetResult(to.pgHandle())) PQclear(r);
        // Thrown only after the remaining results are drained, so the rollback that follows can
        // use the connection.
        to.failPg(done);
    }
    PQclear(done);
    while (PGresult *r = PQgetResult(to.pgHandle())) PQclear(r);
    // Rows made later get ids after the copied ones.
    if (names.rfind("id,", 0) == 0 || names == "id") {
        // With false as the last argument the sequence hands out exactly this value next: a
        // highest id of 41 gives 42, an empty table gives 1. Without it the first insert could
        // collide with a copied id. The test above expects id to be the first column.
        const std::string next = "SELECT setval(pg_get_serial_sequence('" + table + "', 'id'), (SELECT COALESCE(MAX(id), 0) + 1 FROM " +
                                 table + "), false)";
        to.exec(next.c_str());
    }
}

}  // namespace

bool copySqliteToPostgres(const std::string &sqlitePath, const std::string &url, std::ostream &report) {
    Db from(sqlitePath);
    // This works on the source file itself, so an older SQLite database is upgraded by the copy.
    migrate(from);
    Db to(url);
    migrate(to);
    for (size_t i = 0; i < dataTables().size(); ++i) {
        if (countRows(to, dataTables()[i]) != 0) {
            report << "the target database already holds " << dataTables()[i] << "; copy only into an empty database\n";
            return false;
        }
    }
    {
        // Without a scope this takes the exclusive lock over everything. An exception from
        // copyTable leaves through the destructor, which rolls back every table copied so far.
        Transaction tx(to);
        for (const char *t : dataTables()) copyTable(from.sqliteHandle(), to, t);
        tx.commit();
    }
    to.exec("ANALYZE");  // the planner learns the tables' sizes before the first request
    // A mismatch does not end the loop, so the report lists each table. The rows are already
    // committed by now; false does not undo them.
    bool same = true;
    for (const char *t : dataTables()) {
        const int64_t a = countRows(from, t), b = countRows(to, t);
        report << t << ": " << a << " rows in SQLite, " << b << " in PostgreSQL" << (a == b ? "" : "  MISMATCH") << '\n';
        same = same && a == b;
    }
    return same;
}

}  // namespace mingtu

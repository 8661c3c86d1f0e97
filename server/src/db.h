// SQLite access: one connection per thread, cached prepared statements, bound parameters only.
#pragma once

#include <sqlite3.h>

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace mingtu {

class Stmt {
public:
    explicit Stmt(sqlite3_stmt *s) : s_(s) {}
    ~Stmt() {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    Stmt(const Stmt &) = delete;
    Stmt &operator=(const Stmt &) = delete;

    Stmt &bind(int i, int64_t v);
    Stmt &bind(int i, int v) { return bind(i, static_cast<int64_t>(v)); }
    Stmt &bind(int i, double v);
    Stmt &bind(int i, const QString &v);
    Stmt &bind(int i, std::string_view v);
    Stmt &bindNull(int i);
    // True while a row is available.
    bool step();
    void run() { while (step()) {} }
    int64_t i64(int c) const { return sqlite3_column_int64(s_, c); }
    double f64(int c) const { return sqlite3_column_double(s_, c); }
    bool isNull(int c) const { return sqlite3_column_type(s_, c) == SQLITE_NULL; }
    QString text(int c) const;
    std::string bytes(int c) const;

private:
    sqlite3_stmt *s_;
};

class Db {
public:
    explicit Db(const std::string &path);
    ~Db();
    Db(const Db &) = delete;
    Db &operator=(const Db &) = delete;

    // The statement for this SQL text, prepared once per connection.
    Stmt prepare(const char *sql);
    void exec(const char *sql);
    int64_t lastInsertId() const { return sqlite3_last_insert_rowid(db_); }
    int changes() const { return sqlite3_changes(db_); }
    sqlite3 *handle() const { return db_; }

private:
    sqlite3 *db_ = nullptr;
    std::unordered_map<const char *, sqlite3_stmt *> cache_;
};

// Writes take the database's write lock at once, so read-modify-write sequences never interleave.
class Transaction {
public:
    explicit Transaction(Db &db) : db_(db) { db_.exec("BEGIN IMMEDIATE"); }
    ~Transaction() {
        if (!done_) sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit() {
        db_.exec("COMMIT");
        done_ = true;
    }

private:
    Db &db_;
    bool done_ = false;
};

// Raised on a busy database (mapped to 503) or any other SQLite failure (500).
struct DbError : std::runtime_error {
    int rc;
    DbError(int r, const std::string &m) : std::runtime_error(m), rc(r) {}
};

void setDatabasePath(const std::string &path);
Db &db();  // the calling thread's connection
// Creates or upgrades the schema; each step in its own transaction.
void migrate(Db &d);

}  // namespace mingtu

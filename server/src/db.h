// Database access behind one seam: SQLite (a file in the data folder) or PostgreSQL (a libpq URL).
// One connection per thread, statements prepared once per connection, bound parameters only.
// SQL is written once with `?` placeholders in the subset both engines accept; for PostgreSQL the
// placeholders become $1..$n and SQLite's json_object becomes json_build_object.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct pg_conn;
struct pg_result;

namespace mingtu {

enum class Engine { Sqlite, Postgres };

// A PostgreSQL statement: its prepared name and the values bound for the next run.
struct PgStatement {
    std::string name;
    int params = 0;
};

class Db;

class Stmt {
public:
    Stmt(Db &db, sqlite3_stmt *s) : db_(db), s_(s) {}
    Stmt(Db &db, const PgStatement *p);
    ~Stmt();
    Stmt(const Stmt &) = delete;
    Stmt &operator=(const Stmt &) = delete;

    Stmt &bind(int i, int64_t v);
    Stmt &bind(int i, int v) { return bind(i, static_cast<int64_t>(v)); }
    Stmt &bind(int i, double v);
    Stmt &bind(int i, const QString &v);
    Stmt &bind(int i, std::string_view v);  // bytes
    Stmt &bindNull(int i);
    // True while a row is available.
    bool step();
    void run() { while (step()) {} }
    int64_t i64(int c) const;
    double f64(int c) const;
    bool isNull(int c) const;
    QString text(int c) const;
    std::string bytes(int c) const;

private:
    struct Param {
        std::string value;
        bool null = true;
        bool binary = false;
    };
    Db &db_;
    sqlite3_stmt *s_ = nullptr;
    const PgStatement *pg_ = nullptr;
    std::vector<Param> params_;
    pg_result *res_ = nullptr;
    int row_ = -1;
    bool ran_ = false;
    void pgRun();
    const char *pgValue(int c) const;
};

class Db {
public:
    // A file path opens SQLite; a postgresql:// or postgres:// URL connects to PostgreSQL.
    explicit Db(const std::string &target);
    ~Db();
    Db(const Db &) = delete;
    Db &operator=(const Db &) = delete;

    Engine engine() const { return pg_ ? Engine::Postgres : Engine::Sqlite; }
    // The statement for this SQL text, prepared once per connection.
    Stmt prepare(const char *sql);
    void exec(const char *sql);
    // Opens a writing transaction. SQLite takes its one write lock at once; PostgreSQL takes an advisory
    // lock: exclusive over everything without a scope (start-up and maintenance, waiting without a limit),
    // or shared with an exclusive one for the scope (a child's or an account's rows), so writers of one
    // family never interleave and others run alongside.
    void begin(const std::string &scope);
    void rollback() noexcept;

    sqlite3 *sqliteHandle() const { return db_; }
    pg_conn *pgHandle() const { return pg_; }
    [[noreturn]] void failPg(pg_result *r);
    // Counts a dropped connection for every worker (see startRequest).
    void noteDropped();

private:
    sqlite3 *db_ = nullptr;
    pg_conn *pg_ = nullptr;
    std::unordered_map<const char *, sqlite3_stmt *> cache_;
    std::unordered_map<const char *, std::unique_ptr<PgStatement>> pgCache_;
};

// Writes take the lock at once, so read-modify-write sequences never interleave.
class Transaction {
public:
    explicit Transaction(Db &db, const std::string &scope = {}) : db_(db) { db_.begin(scope); }
    ~Transaction() {
        if (!done_) db_.rollback();
    }
    void commit() {
        db_.exec("COMMIT");
        done_ = true;
    }

private:
    Db &db_;
    bool done_ = false;
};
// The lock scopes of a child's and an account's rows.
std::string childScope(int64_t child);
std::string accountScope(int64_t account);

// Raised on a busy database (mapped to 503) or any other failure (500). `dropped`: the connection
// itself was lost, so nothing of the request's transaction took effect.
struct DbError : std::runtime_error {
    bool busy;
    bool dropped = false;
    DbError(bool b, const std::string &m, bool d = false) : std::runtime_error(m), busy(b), dropped(d) {}
};

bool isPostgresUrl(const std::string &target);
// Process-wide SQLite settings; before any other SQLite call.
void initSqlite();
void setDatabasePath(const std::string &target);
Db &db();  // the calling thread's connection
// Called by the router before each request: a PostgreSQL connection found dropped, here or by
// another worker since this one connected, is made again (never in the middle of a request).
void startRequest();
// Creates or upgrades the schema; each step in its own transaction.
void migrate(Db &d);
// The schema step a database is at, and the number of steps this build knows.
int schemaVersion(Db &d);
int schemaSteps();

// Makes the per-day learning figures again from the records, after records were moved or removed.
void refillLearningDays(Db &d);

// The tables every copy carries, in an order that satisfies their references.
const std::vector<const char *> &dataTables();

}  // namespace mingtu

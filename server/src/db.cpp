/*
 * Runs the same SQL over SQLite or PostgreSQL, chosen by the form of the target string, and
 * upgrades the schema step by step. Each thread works on its own connection, which db() opens on
 * first use and startRequest() discards between requests once it is known to be broken. A
 * statement is prepared once per connection and cached; a Stmt borrows it, binds parameters
 * counted from 1, steps, and reads columns counted from 0. Failures surface as DbError with a flag
 * for those that may pass on a retry. A dropped PostgreSQL connection raises a counter shared by
 * all threads, which makes the others reconnect too.
 */
#include "db.h"

#include <atomic>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QRegularExpression>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <sched.h>

namespace mingtu {

namespace {
// Read without a lock whenever a thread opens its connection, so it has to be set before the first
// db() call. A later change does not reach connections already open.
std::string g_target;

// learning_days made again from the learning records.
#define MINGTU_FILL_LEARNING_DAYS                                                                                   \
    "INSERT INTO learning_days(child_id, day, stars, answers, correct, seconds, reviews) "                        \
    "SELECT child_id, day, SUM(earned_stars), COUNT(*), SUM(is_correct), SUM(duration_seconds), SUM(is_review) " \
    "FROM learning_records GROUP BY child_id, day;"

// Schema steps; step i brings the schema from version i to i+1. Never edit a released step, add a new one
// at the end. Written for SQLite; postgresDdl() gives PostgreSQL the same tables.
const char *const kMigrations[] = {
    R"SQL(
CREATE TABLE accounts(
  id INTEGER PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  nickname TEXT NOT NULL,
  pw_salt BLOB NOT NULL,
  pw_hash BLOB NOT NULL,
  pw_iterations INTEGER NOT NULL,
  created_at INTEGER NOT NULL);
CREATE TABLE tokens(
  hash BLOB PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL) WITHOUT ROWID;
CREATE TABLE email_codes(
  email TEXT PRIMARY KEY,
  code_hash BLOB NOT NULL,
  sent_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0) WITHOUT ROWID;
CREATE TABLE children(
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  name TEXT NOT NULL,
  created_at INTEGER NOT NULL);
CREATE INDEX children_account ON children(account_id);
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;
CREATE TABLE content(
  id INTEGER PRIMARY KEY CHECK(id = 1),
  curriculum_version TEXT NOT NULL,
  content_version TEXT NOT NULL,
  document TEXT NOT NULL);
CREATE TABLE progress(
  child_id INTEGER NOT NULL,
  char_id INTEGER NOT NULL,
  ef REAL NOT NULL DEFAULT 2.5,
  repetitions INTEGER NOT NULL DEFAULT 0,
  interval_days INTEGER NOT NULL DEFAULT 0,
  next_review INTEGER,
  first_learned_at INTEGER,
  correct_count INTEGER NOT NULL DEFAULT 0,
  wrong_count INTEGER NOT NULL DEFAULT 0,
  last_result TEXT,
  PRIMARY KEY(child_id, char_id)) WITHOUT ROWID;
CREATE TABLE plans(
  plan_id TEXT PRIMARY KEY,
  child_id INTEGER NOT NULL,
  day TEXT NOT NULL,
  version INTEGER NOT NULL,
  json TEXT NOT NULL,
  UNIQUE(child_id, day)) WITHOUT ROWID;
CREATE TABLE applied_events(
  endpoint TEXT NOT NULL,
  child_id INTEGER NOT NULL,
  event_id TEXT NOT NULL,
  result TEXT NOT NULL,
  applied_at INTEGER NOT NULL,
  PRIMARY KEY(endpoint, child_id, event_id)) WITHOUT ROWID;
CREATE TABLE learning_records(
  id INTEGER PRIMARY KEY,
  child_id INTEGER NOT NULL,
  char_id INTEGER NOT NULL,
  event_id TEXT NOT NULL,
  occurred_at INTEGER NOT NULL,
  day TEXT NOT NULL,
  duration_seconds INTEGER NOT NULL,
  is_review INTEGER NOT NULL,
  is_correct INTEGER NOT NULL,
  quality INTEGER NOT NULL,
  plan_id TEXT,
  earned_stars INTEGER NOT NULL);
CREATE INDEX learning_child_day ON learning_records(child_id, day);
CREATE TABLE game_records(
  id INTEGER PRIMARY KEY,
  child_id INTEGER NOT NULL,
  event_id TEXT NOT NULL,
  occurred_at INTEGER NOT NULL,
  day TEXT NOT NULL,
  game_id TEXT NOT NULL,
  score INTEGER NOT NULL,
  correct INTEGER NOT NULL,
  total INTEGER NOT NULL,
  duration INTEGER NOT NULL);
CREATE INDEX game_child_day ON game_records(child_id, day);
CREATE TABLE book_records(
  id INTEGER PRIMARY KEY,
  child_id INTEGER NOT NULL,
  event_id TEXT NOT NULL,
  occurred_at INTEGER NOT NULL,
  day TEXT NOT NULL,
  book_id TEXT NOT NULL,
  completed INTEGER NOT NULL);
CREATE INDEX book_child ON book_records(child_id);
)SQL",
    // Placement test results: the latest one gives the child's level.
    R"SQL(
CREATE TABLE placement_results(
  id INTEGER PRIMARY KEY,
  child_id INTEGER NOT NULL,
  taken_at INTEGER NOT NULL,
  day TEXT NOT NULL,
  correct_count INTEGER NOT NULL,
  total_questions INTEGER NOT NULL,
  skipped INTEGER NOT NULL,
  score INTEGER NOT NULL,
  result_level TEXT NOT NULL);
CREATE INDEX placement_child ON placement_results(child_id, id);
)SQL",
    // The statistics read a child's learning records by day from the index alone.
    R"SQL(
DROP INDEX learning_child_day;
CREATE INDEX learning_child_figures ON learning_records(child_id, day, earned_stars, is_correct, duration_seconds, is_review);
)SQL",
    // The family's zone (an IANA id or UTC+hh:mm) as its application last sent it; NULL keeps the server's day.
    R"SQL(
ALTER TABLE accounts ADD COLUMN time_zone TEXT;
)SQL",
    // A child's learning figures per day, kept as records arrive, so the statistics read one row a day.
    R"SQL(
CREATE TABLE learning_days(
  child_id INTEGER NOT NULL,
  day TEXT NOT NULL,
  stars INTEGER NOT NULL,
  answers INTEGER NOT NULL,
  correct INTEGER NOT NULL,
  seconds INTEGER NOT NULL,
  reviews INTEGER NOT NULL,
  PRIMARY KEY(child_id, day)) WITHOUT ROWID;
)SQL" MINGTU_FILL_LEARNING_DAYS,
    // Failed sign-ins of the last window, shared by every server over the database.
    R"SQL(
CREATE TABLE login_failures(
  id INTEGER PRIMARY KEY,
  username TEXT NOT NULL,
  failed_at INTEGER NOT NULL);
CREATE INDEX login_failures_user ON login_failures(username, failed_at);
CREATE INDEX login_failures_time ON login_failures(failed_at);
)SQL",
};

// The same tables in PostgreSQL's types: 64-bit integers, identity keys, bytea, double precision.
std::string postgresDdl(const char *sql) {
    QString s = QString::fromUtf8(sql);
    // Has to run before the whole-word INTEGER replacement, which would otherwise break up this
    // phrase and leave the key without generated ids. BY DEFAULT still accepts an id given
    // explicitly.
    s.replace(QStringLiteral("INTEGER PRIMARY KEY"), QStringLiteral("BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"));
    // Word boundaries keep the type names from matching inside longer words. The last pattern also
    // takes in the closing bracket, which its replacement puts back: "DEFAULT 0) WITHOUT ROWID;"
    // becomes "DEFAULT 0);".
    static const QRegularExpression integer(QStringLiteral("\\bINTEGER\\b")), blob(QStringLiteral("\\bBLOB\\b")),
        real(QStringLiteral("\\bREAL\\b")), rowid(QStringLiteral("\\)\\s*WITHOUT ROWID"));
    s.replace(integer, QStringLiteral("BIGINT"));
    s.replace(blob, QStringLiteral("BYTEA"));
    s.replace(real, QStringLiteral("DOUBLE PRECISION"));
    s.replace(rowid, QStringLiteral(")"));
    return s.toStdString();
}

// `?` outside quotes become $1..$n; json_object becomes json_build_object.
std::string postgresQuery(const char *sql, int *params) {
    // Copies character by character and remembers the open quote: "a = ? AND b = '?'" becomes "a =
    // $1 AND b = '?'" with one parameter. A doubled quote inside a literal closes and reopens it,
    // so the state stays right.
    std::string out;
    int n = 0;
    char quote = 0;
    for (const char *p = sql; *p; ++p) {
        const char c = *p;
        if (quote) {
            if (c == quote) quote = 0;
            out += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            out += c;
        } else if (c == '?') {
            out += '$' + std::to_string(++n);
        } else {
            out += c;
        }
    }
    *params = n;
    static const std::string from = "json_object(", to = "json_build_object(";
    for (size_t at = out.find(from); at != std::string::npos; at = out.find(from, at + to.size())) out.replace(at, from.size(), to);
    return out;
}

// Busy and locked are marked as passing conditions. Without a connection handle the text comes
// from the result code alone.
[[noreturn]] void failSqlite(sqlite3 *db, int rc) {
    throw DbError(rc == SQLITE_BUSY || rc == SQLITE_LOCKED, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
}

// A writer waiting for the lock retries at once a few times, then in steps of at most a millisecond:
// SQLite's own busy timeout sleeps up to 100 ms a turn, which is what a record's wait came to.
int busyRetry(void *, int count) {
    using clock = std::chrono::steady_clock;
    // Each waiting thread times its own wait. SQLite passes count 0 on the first call for a lock,
    // which restarts the clock.
    thread_local clock::time_point started;
    if (count == 0) started = clock::now();
    // Returning 0 makes SQLite give up with SQLITE_BUSY, which failSqlite() and exec() turn into a
    // busy DbError.
    if (clock::now() - started > std::chrono::seconds(4)) return 0;
    // Counts 0 to 7 only yield the processor. Count 8 sleeps 160 microseconds, and from count 50
    // on the sleep stays at 1000.
    if (count < 8) sched_yield();
    else std::this_thread::sleep_for(std::chrono::microseconds(std::min(20 * count, 1000)));
    return 1;
}

// Tells failures that may pass on a retry from real errors in a statement: serialization
// conflicts, deadlocks, lock timeouts, cancelled queries, and connection or shutdown states, the
// last two matched by prefix.
bool pgBusyState(const char *state) {
    if (!state) return true;  // no answer at all: the connection broke
    const std::string s = state;
    return s == "40001" || s == "40P01" || s == "55P03" || s == "57014" || s.rfind("08", 0) == 0 || s.rfind("57P", 0) == 0;
}

// Replaces libpq's default processor, which prints notices to stderr.
void ignoreNotice(void *, const char *) {}
}  // namespace

// ---------------------------------------------------------------- statements

Stmt::Stmt(Db &db, const PgStatement *p) : db_(db), pg_(p), params_(static_cast<size_t>(p->params)) {}

// The SQLite statement belongs to the connection's cache, so it is only reset and its values
// cleared for the next user, while a PostgreSQL result is owned here and freed. A Stmt must
// therefore not outlive its Db.
Stmt::~Stmt() {
    if (s_) {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    if (res_) PQclear(res_);
}

Stmt &Stmt::bind(int i, int64_t v) {
    // Parameters count from 1 as in SQLite, the vector from 0. An index outside the statement's
    // parameters throws here.
    if (pg_) params_.at(static_cast<size_t>(i - 1)) = {std::to_string(v), false, false};
    else sqlite3_bind_int64(s_, i, v);
    return *this;
}
Stmt &Stmt::bind(int i, double v) {
    if (pg_) {
        char buf[32];
        // 17 significant digits bring every finite double back exactly, and the longest such text
        // fits the buffer.
        std::snprintf(buf, sizeof buf, "%.17g", v);
        params_.at(static_cast<size_t>(i - 1)) = {buf, false, false};
    } else {
        sqlite3_bind_double(s_, i, v);
    }
    return *this;
}
Stmt &Stmt::bind(int i, const QString &v) {
    const QByteArray b = v.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because b is gone when this
    // method returns.
    if (pg_) params_.at(static_cast<size_t>(i - 1)) = {b.toStdString(), false, false};
    else sqlite3_bind_text(s_, i, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
    return *this;
}
Stmt &Stmt::bind(int i, std::string_view v) {
    // Sent in binary format with its length, since a blob may hold zero bytes and a text parameter
    // would end at the first one.
    if (pg_) params_.at(static_cast<size_t>(i - 1)) = {std::string(v), false, true};
    else sqlite3_bind_blob(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
}
Stmt &Stmt::bindNull(int i) {
    if (pg_) params_.at(static_cast<size_t>(i - 1)) = {};
    else sqlite3_bind_null(s_, i);
    return *this;
}

void Stmt::pgRun() {
    std::vector<const char *> values;
    std::vector<int> lengths, formats;
    for (const Param &p : params_) {
        // The pointers lead into params_, which must stay unchanged until the call returns. A null
        // pointer is how libpq is told NULL; the lengths count only for binary values.
        values.push_back(p.null ? nullptr : p.value.data());
        lengths.push_back(static_cast<int>(p.value.size()));
        formats.push_back(p.binary ? 1 : 0);
    }
    res_ = PQexecPrepared(db_.pgHandle(), pg_->name.c_str(), static_cast<int>(values.size()), values.data(), lengths.data(),
                          formats.data(), 0);
    const ExecStatusType st = res_ ? PQresultStatus(res_) : PGRES_FATAL_ERROR;
    if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) {
        pg_result *r = res_;
        // failPg() frees the result and throws, so the member is cleared first; otherwise the
        // destructor would free it a second time.
        res_ = nullptr;
        db_.failPg(r);
    }
}

// On PostgreSQL the first call runs the statement and fetches all its rows, and later calls only
// move on: two rows give true, true, false. SQLite computes a row per call. In both, a write takes
// effect only once it is stepped.
bool Stmt::step() {
    if (pg_) {
        if (!ran_) {
            pgRun();
            ran_ = true;
            row_ = 0;
        } else {
            ++row_;
        }
        return row_ < PQntuples(res_);
    }
    const int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    failSqlite(sqlite3_db_handle(s_), rc);
}

// libpq returns an empty string for NULL, so the null test is what keeps the two apart. The
// pointer is valid only as long as the result.
const char *Stmt::pgValue(int c) const { return PQgetisnull(res_, row_, c) ? nullptr : PQgetvalue(res_, row_, c); }

int64_t Stmt::i64(int c) const {
    if (!pg_) return sqlite3_column_int64(s_, c);
    const char *v = pgValue(c);
    // NULL reads as 0, as SQLite does it; a caller that must tell them apart asks isNull() first.
    if (!v) return 0;
    if (*v == 't') return 1;  // a boolean
    if (*v == 'f') return 0;
    return std::strtoll(v, nullptr, 10);
}
double Stmt::f64(int c) const {
    if (!pg_) return sqlite3_column_double(s_, c);
    const char *v = pgValue(c);
    return v ? std::strtod(v, nullptr) : 0.0;
}
bool Stmt::isNull(int c) const { return pg_ ? PQgetisnull(res_, row_, c) != 0 : sqlite3_column_type(s_, c) == SQLITE_NULL; }

QString Stmt::text(int c) const {
    if (pg_) {
        const char *v = pgValue(c);
        return v ? QString::fromUtf8(v, PQgetlength(res_, row_, c)) : QString();
    }
    // Fetching the text can convert the stored value, so it comes before the byte count, which
    // then fits the UTF-8 form.
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(s_, c));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(s_, c)) : QString();
}

std::string Stmt::bytes(int c) const {
    if (pg_) {
        const char *v = pgValue(c);
        if (!v) return {};
        if (PQftype(res_, c) != 17) return std::string(v, static_cast<size_t>(PQgetlength(res_, row_, c)));  // not bytea
        size_t n = 0;
        // Results arrive in text format, where bytea is escaped. The decoded bytes lie in a buffer
        // of libpq's, to be freed with PQfreemem after the copy.
        unsigned char *raw = PQunescapeBytea(reinterpret_cast<const unsigned char *>(v), &n);
        std::string out(reinterpret_cast<const char *>(raw), n);
        PQfreemem(raw);
        return out;
    }
    const auto *p = static_cast<const char *>(sqlite3_column_blob(s_, c));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(s_, c))) : std::string();
}

// ---------------------------------------------------------------- connections

bool isPostgresUrl(const std::string &target) {
    // Searching backwards from position 0 tests the prefix only. Any other target is opened as an
    // SQLite file.
    return target.rfind("postgresql://", 0) == 0 || target.rfind("postgres://", 0) == 0;
}

Db::Db(const std::string &target) {
    if (isPostgresUrl(target)) {
        pg_ = PQconnectdb(target.c_str());
        if (PQstatus(pg_) != CONNECTION_OK) {
            // The message lives in the connection object, so it is copied before PQfinish, which
            // is required even after a failed connect.
            const std::string msg = PQerrorMessage(pg_);
            PQfinish(pg_);
            pg_ = nullptr;
            throw DbError(true, "cannot connect to PostgreSQL: " + msg);
        }
        PQsetNoticeProcessor(pg_, ignoreNotice, nullptr);
        exec("SET client_min_messages = warning");
        exec("SET lock_timeout = 4000");  // as long as SQLite waits for its lock, then 503
        return;
    }
    // NOMUTEX leaves out the connection's own lock, so only one thread may use it at a time; db()
    // keeps to this with a connection per thread.
    const int rc = sqlite3_open_v2(target.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = db_ ? sqlite3_errmsg(db_) : "open failed";
        // SQLite usually hands out a handle even when opening fails. A constructor that throws
        // gets no destructor call, so it is closed here, after the message is copied.
        sqlite3_close(db_);
        db_ = nullptr;
        throw DbError(false, msg);
    }
    sqlite3_busy_handler(db_, busyRetry, nullptr);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    // SQLite keeps this setting per connection and not in the file, so each new connection has to
    // switch it on.
    exec("PRAGMA foreign_keys=ON");
}

Db::~Db() {
    // Statements go first: sqlite3_close refuses to close a connection that still has some.
    // PostgreSQL's prepared statements end with their session.
    for (auto &[k, s] : cache_) sqlite3_finalize(s);
    if (db_) sqlite3_close(db_);
    if (pg_) PQfinish(pg_);
}

// Takes over r, which may be null, and always throws. The state points into r, so it is evaluated
// before PQclear.
void Db::failPg(pg_result *r) {
    const char *state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    std::string msg = r ? PQresultErrorMessage(r) : "";
    if (msg.empty()) msg = PQerrorMessage(pg_);
    const bool dropped = PQstatus(pg_) != CONNECTION_OK;
    const bool busy = pgBusyState(state) || dropped;
    noteDropped();
    if (r) PQclear(r);
    throw DbError(busy, msg, dropped);
}

Stmt Db::prepare(const char *sql) {
    if (pg_) {
        auto it = pgCache_.find(sql);
        if (it == pgCache_.end()) {
            auto st = std::make_unique<PgStatement>();
            // Names run s0, s1 and so on, and stay unique on the connection because entries are
            // only added to the cache.
            st->name = "s" + std::to_string(pgCache_.size());
            const std::string text = postgresQuery(sql, &st->params);
            pg_result *r = PQprepare(pg_, st->name.c_str(), text.c_str(), 0, nullptr);
            if (!r || PQresultStatus(r) != PGRES_COMMAND_OK) failPg(r);
            PQclear(r);
            // Reached only after a successful prepare, so a failed statement is tried afresh next
            // time. The entry is held by pointer, so its address stays valid while the cache
            // grows.
            it = pgCache_.emplace(sql, std::move(st)).first;
        }
        return Stmt(*this, it->second.get());
    }
    // The same SQL yields the same sqlite3_stmt, so two Stmt objects for it must not be in use at
    // once: each would reset the other's rows and values.
    auto it = cache_.find(sql);
    if (it == cache_.end()) {
        sqlite3_stmt *s = nullptr;
        const int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
        if (rc != SQLITE_OK) failSqlite(db_, rc);
        it = cache_.emplace(sql, s).first;
    }
    return Stmt(*this, it->second);
}

// Takes several statements separated by semicolons, which the migrations rely on, but no
// parameters.
void Db::exec(const char *sql) {
    if (pg_) {
        pg_result *r = PQexec(pg_, sql);
        const ExecStatusType st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) failPg(r);
        PQclear(r);
        return;
    }
    char *err = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        throw DbError(rc == SQLITE_BUSY || rc == SQLITE_LOCKED, msg);
    }
}

void Db::begin(const std::string &scope) {
    if (!pg_) {
        // Takes the write lock at once. A transaction that began by reading could fail when it
        // first writes, with no wait to help it. The scope plays no part, as SQLite has one writer
        // anyway.
        exec("BEGIN IMMEDIATE");
        return;
    }
    exec("BEGIN");
    if (scope.empty()) {
        // Only start-up and maintenance write without a scope: they wait as long as another server's upgrade takes.
        exec("SET LOCAL lock_timeout = 0");
        // The exclusive form of the lock that scoped transactions share: it waits for those under
        // way and holds back new ones until this transaction ends.
        exec("SELECT pg_advisory_xact_lock(7001, 0)");
        return;
    }
    // Transactions for "child:5" and "child:7" run side by side, two for "child:5" one after the
    // other. Two scopes with equal hashes would merely wait for each other. Both locks end with
    // the transaction.
    Stmt s = prepare("SELECT pg_advisory_xact_lock_shared(7001, 0), pg_advisory_xact_lock(hashtextextended(?, 0))");
    s.bind(1, QString::fromStdString(scope)).run();
}

// Errors are ignored because a rollback often follows one, and the engine may have ended the
// transaction already.
void Db::rollback() noexcept {
    if (pg_) {
        if (pg_result *r = PQexec(pg_, "ROLLBACK")) PQclear(r);
    } else {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

// The old rows must go first, or the insert would clash with the key (child_id, day). Run it
// inside a transaction, so that readers do not see the table empty in between.
void refillLearningDays(Db &d) {
    d.exec("DELETE FROM learning_days");
    d.exec(MINGTU_FILL_LEARNING_DAYS);
}

// The prefixes keep child 5 and account 5 from sharing a lock.
std::string childScope(int64_t child) { return "child:" + std::to_string(child); }
std::string accountScope(int64_t account) { return "account:" + std::to_string(account); }

void initSqlite() {
    // Without the memory statistics every allocation skips one process-wide mutex.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    // The configuration call above is accepted only before SQLite is initialized, so this function
    // has to run before any SQLite connection is opened.
    sqlite3_initialize();
}

void setDatabasePath(const std::string &target) { g_target = target; }

namespace {

thread_local std::unique_ptr<Db> t_conn;
// Raised whenever a worker finds its PostgreSQL connection dropped. A restart or a failover drops
// them all at once, and the workers that have not met it yet still believe theirs alive: each one
// that sees a newer count starts its next request on a new connection.
std::atomic<uint64_t> g_dropped{0};
thread_local uint64_t t_droppedSeen = 0;

}  // namespace

// An ordinary SQL error leaves the connection intact and does not raise the count.
void Db::noteDropped() {
    if (pg_ && PQstatus(pg_) != CONNECTION_OK) ++g_dropped;
}

void startRequest() {
    if (!t_conn || t_conn->engine() != Engine::Postgres) return;
    // Only between requests: a request's transaction holds on to its connection. Reading what the
    // server sent meanwhile (without waiting) finds a connection it has closed.
    pg_conn *h = t_conn->pgHandle();
    // Say this thread connected at count 4 and another has since raised it to 5: the numbers
    // differ, the connection is dropped, and the next db() call opens a new one and remembers 5.
    if (PQconsumeInput(h) == 0 || PQstatus(h) != CONNECTION_OK || t_droppedSeen != g_dropped.load()) t_conn.reset();
}

Db &db() {
    if (!t_conn) {
        // The count is read before connecting: a drop noted meanwhile then looks newer and costs
        // at most one more reconnect, where the other order could miss it.
        t_droppedSeen = g_dropped.load();
        t_conn = std::make_unique<Db>(g_target);
    }
    return *t_conn;
}

// ---------------------------------------------------------------- schema

int schemaSteps() { return static_cast<int>(std::size(kMigrations)); }

// A new database gives 0 in both engines, from the default of user_version or from the still empty
// table.
int schemaVersion(Db &d) {
    if (d.engine() == Engine::Sqlite) {
        Stmt s = d.prepare("PRAGMA user_version");
        return s.step() ? static_cast<int>(s.i64(0)) : 0;
    }
    d.exec("CREATE TABLE IF NOT EXISTS schema_version(version BIGINT NOT NULL)");
    Stmt s = d.prepare("SELECT version FROM schema_version");
    return s.step() ? static_cast<int>(s.i64(0)) : 0;
}

// Each step commits together with its version number, so an interruption leaves the schema at a
// whole version. The version is read again under the lock each round, as another server may have
// done the step: from version 4, steps 4 and 5 run, then the loop ends at 6.
void migrate(Db &d) {
    const int target = schemaSteps();
    for (;;) {
        // Several servers may start together over one PostgreSQL: the global lock lets one of them upgrade.
        Transaction tx(d);
        const int version = schemaVersion(d);
        if (version >= target) return;
        if (d.engine() == Engine::Sqlite) {
            d.exec(kMigrations[version]);
            const std::string set = "PRAGMA user_version=" + std::to_string(version + 1);
            d.exec(set.c_str());
        } else {
            d.exec(postgresDdl(kMigrations[version]).c_str());
            // Delete and insert keep the table at one row, which schemaVersion() relies on.
            d.exec("DELETE FROM schema_version");
            const std::string set = "INSERT INTO schema_version(version) VALUES(" + std::to_string(version + 1) + ")";
            d.exec(set.c_str());
        }
        tx.commit();
    }
}

// accounts stands before tokens and children, which refer to it, so rows inserted in this order
// meet their foreign keys. A table added by a new schema step needs an entry here as well.
const std::vector<const char *> &dataTables() {
    static const std::vector<const char *> tables{"accounts",       "tokens",          "email_codes",  "children",
                                                  "meta",           "content",         "progress",     "plans",
                                                  "applied_events", "learning_records", "game_records", "book_records",
                                                  "placement_results", "learning_days", "login_failures"};
    return tables;
}

}  // namespace mingtu

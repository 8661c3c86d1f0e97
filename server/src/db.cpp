#include "db.h"

#include <memory>

namespace mingtu {

namespace {
std::string g_path;

[[noreturn]] void fail(sqlite3 *db, int rc) { throw DbError(rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)); }

// Schema steps; step i brings user_version from i to i+1. Never edit a released step, add a new one.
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
};
}  // namespace

Stmt &Stmt::bind(int i, int64_t v) {
    sqlite3_bind_int64(s_, i, v);
    return *this;
}
Stmt &Stmt::bind(int i, double v) {
    sqlite3_bind_double(s_, i, v);
    return *this;
}
Stmt &Stmt::bind(int i, const QString &v) {
    const QByteArray b = v.toUtf8();
    sqlite3_bind_text(s_, i, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
    return *this;
}
Stmt &Stmt::bind(int i, std::string_view v) {
    sqlite3_bind_blob(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
}
Stmt &Stmt::bindNull(int i) {
    sqlite3_bind_null(s_, i);
    return *this;
}

bool Stmt::step() {
    const int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(sqlite3_db_handle(s_), rc);
}

QString Stmt::text(int c) const {
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(s_, c));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(s_, c)) : QString();
}

std::string Stmt::bytes(int c) const {
    const auto *p = static_cast<const char *>(sqlite3_column_blob(s_, c));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(s_, c))) : std::string();
}

Db::Db(const std::string &path) {
    const int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = db_ ? sqlite3_errmsg(db_) : "open failed";
        sqlite3_close(db_);
        db_ = nullptr;
        throw DbError(rc, msg);
    }
    sqlite3_busy_timeout(db_, 4000);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    exec("PRAGMA foreign_keys=ON");
}

Db::~Db() {
    for (auto &[k, s] : cache_) sqlite3_finalize(s);
    sqlite3_close(db_);
}

Stmt Db::prepare(const char *sql) {
    auto it = cache_.find(sql);
    if (it == cache_.end()) {
        sqlite3_stmt *s = nullptr;
        const int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
        if (rc != SQLITE_OK) fail(db_, rc);
        it = cache_.emplace(sql, s).first;
    }
    return Stmt(it->second);
}

void Db::exec(const char *sql) {
    char *err = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        throw DbError(rc, msg);
    }
}

void setDatabasePath(const std::string &path) { g_path = path; }

Db &db() {
    thread_local std::unique_ptr<Db> conn;
    if (!conn) conn = std::make_unique<Db>(g_path);
    return *conn;
}

void migrate(Db &d) {
    const int target = static_cast<int>(std::size(kMigrations));
    for (;;) {
        Transaction tx(d);
        int version = 0;
        {
            Stmt s = d.prepare("PRAGMA user_version");
            if (s.step()) version = static_cast<int>(s.i64(0));
        }
        if (version >= target) return;
        d.exec(kMigrations[version]);
        const std::string set = "PRAGMA user_version=" + std::to_string(version + 1);
        d.exec(set.c_str());
        tx.commit();
    }
}

}  // namespace mingtu

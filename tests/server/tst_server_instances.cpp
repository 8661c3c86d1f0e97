// Several servers over one PostgreSQL database answer one family as one server would, and a family
// server's SQLite data moves into PostgreSQL with every row.
#include "harness.h"

#include <QProcess>

#include <atomic>
#include <thread>
#include <vector>

using namespace harness;

namespace {

// Two servers over one data folder (certificates, voices, outbox) and one database.
struct Pair {
    QTemporaryDir tmp;
    QString dir = tmp.path() + "/data";
    Server a{dir};
    Server b{dir};
};

QJsonObject planOf(Server &s, const QString &token, int child) {
    return s.get("/daily-plans/current?childId=" + std::to_string(child), token).obj();
}

QJsonObject gameRecord(int user, int child, const QString &eventId) {
    return {{"eventId", eventId}, {"occurredAt", "2026-01-05T08:00:00.000Z"}, {"userId", user}, {"childId", child},
            {"gameId", "find_char"}, {"score", 7}, {"correct", 7}, {"total", 10}, {"duration", 45}};
}

// A name with the characters a copy must escape.
const QString kOddName = QStringLiteral("豆\\豆\t2");

// The first column of the first row, read from a SQLite file.
std::string sqliteText(const QString &file, const char *sql) {
    sqlite3 *db = nullptr;
    sqlite3_stmt *s = nullptr;
    std::string out;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        out.assign(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)), static_cast<size_t>(sqlite3_column_bytes(s, 0)));
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
}

// Every child-scoped read a parent's device makes, as one object per path.
QJsonObject readsOf(Server &s, const QString &token, int child) {
    QJsonObject out;
    const std::string q = "?childId=" + std::to_string(child);
    for (const std::string path : {"/stats/overview", "/stats/daily", "/stats/weak-chars", "/games/stats", "/achievements/user",
                                   "/characters/learned/list", "/daily-plans/current"})
        out.insert(QString::fromStdString(path), s.get(path + q, token).data());
    return out;
}

}  // namespace

class ServerInstances : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(onPostgres(), "runs on PostgreSQL only (scripts/with-postgres, MINGTU_TEST_ENGINE=postgresql)"); }

    // Sign up on one, learn on the other, replay the same records through both: each applied once.
    void oneFamilyAcrossTwoServers() {
        Pair p;
        const QString email = "two@example.com";
        QVERIFY(p.a.post("/users/email/send-code", {{"email", email}}).accepted());
        // The code was sent by the first server; the second one checks it.
        const Reply reg = p.b.post("/users/email/register",
                                   {{"email", email}, {"code", p.a.lastCode(email)}, {"password", "secret-pass-1"}, {"nickname", "家长"}});
        QVERIFY2(reg.accepted(), reg.raw.c_str());
        const Server::Account acc{reg.obj().value("token").toString(), reg.obj().value("userId").toInt(), email};
        const int child = p.a.createChild(acc);  // a token of the second server on the first
        QCOMPARE(p.b.get("/users/children", acc.token).data().toArray().size(), 1);

        const QJsonObject plan = planOf(p.b, acc.token, child);
        QCOMPARE(planOf(p.a, acc.token, child), plan);  // one plan for the day, whichever server made it
        const QList<int> ids = ints(task(plan, "learn").value("charIds"));
        QVERIFY(ids.size() >= 2);
        QList<QJsonObject> records;
        int version = plan.value("version").toInt();
        for (int i = 0; i < 2; ++i) {
            QJsonObject r = firstLearning(plan, acc.userId, ids[i], i == 0, version);
            Server &on = i == 0 ? p.a : p.b;
            const Reply sent = on.post("/characters/learn", r, acc.token);
            QVERIFY2(sent.accepted(), sent.raw.c_str());
            version = sent.obj().value("dailyPlan").toObject().value("version").toInt(version);
            records << r;
        }
        const QJsonObject game = gameRecord(acc.userId, child, uuid());
        QVERIFY(p.b.post("/games/record", game, acc.token).accepted());
        const QJsonObject before = readsOf(p.a, acc.token, child);

        // The offline queue sends everything again, to both servers behind a balancer.
        for (Server *s : {&p.b, &p.a}) {
            for (const QJsonObject &r : records) QVERIFY(s->post("/characters/learn", r, acc.token).accepted());
            QVERIFY(s->post("/games/record", game, acc.token).accepted());
        }
        QCOMPARE(p.a.count("SELECT COUNT(*) FROM learning_records WHERE child_id = ?", child), 2);
        QCOMPARE(p.a.count("SELECT COUNT(*) FROM game_records WHERE child_id = ?", child), 1);
        QCOMPARE(p.a.count("SELECT answers FROM learning_days WHERE child_id = ?", child), 2);
        const QJsonObject afterA = readsOf(p.a, acc.token, child), afterB = readsOf(p.b, acc.token, child);
        QCOMPARE(afterA, before);
        QCOMPARE(afterB, afterA);
        QCOMPARE(afterA.value("/stats/overview").toObject().value("totalStars").toInt(), 1);
    }

    // The same records sent at once through both servers from many connections are applied once each.
    void sameEventsAtOnceApplyOnce() {
        Pair p;
        const Server::Account acc = p.a.registerAccount("race@example.com");
        const int child = p.b.createChild(acc);
        const QJsonObject plan = planOf(p.a, acc.token, child);
        const QList<int> ids = ints(task(plan, "learn").value("charIds"));
        QVERIFY(!ids.isEmpty());
        std::vector<QJsonObject> games;
        for (int i = 0; i < 12; ++i) games.push_back(gameRecord(acc.userId, child, uuid()));
        const QJsonObject learn = firstLearning(plan, acc.userId, ids[0], true);
        const std::string auth = "Bearer " + acc.token.toStdString();
        std::atomic<int> failures{0};
        std::vector<std::thread> senders;
        for (int t = 0; t < 8; ++t) {
            const Server &to = t % 2 ? p.a : p.b;
            senders.emplace_back([&, port = to.port(), ca = to.caPath().toStdString()] {
                httplib::SSLClient c("127.0.0.1", port);
                c.set_ca_cert_path(ca.c_str());
                c.enable_server_certificate_verification(true);
                c.set_read_timeout(30, 0);
                const httplib::Headers h{{"Authorization", auth}};
                auto send = [&](const char *path, const QJsonObject &body) {
                    const auto r = c.Post(path, h, QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), "application/json");
                    if (!r || r->status != 200) ++failures;
                };
                send("/api/v1/characters/learn", learn);
                for (const QJsonObject &g : games) send("/api/v1/games/record", g);
            });
        }
        for (auto &t : senders) t.join();
        QCOMPARE(failures.load(), 0);
        QCOMPARE(p.a.count("SELECT COUNT(*) FROM game_records WHERE child_id = ?", child), 12);
        QCOMPARE(p.a.count("SELECT COUNT(*) FROM learning_records WHERE child_id = ?", child), 1);
        QCOMPARE(p.a.count("SELECT correct_count FROM progress WHERE child_id = ?", child), 1);
        QCOMPARE(p.b.get("/games/stats?childId=" + std::to_string(child), acc.token).obj().value("totalGames").toInt(), 12);
    }

    // Failed sign-ins counted on one server lock the name on the other too.
    void signInLimitIsShared() {
        Pair p;
        const Server::Account acc = p.a.registerAccount("guess@example.com");
        for (int i = 0; i < 5; ++i) {
            Server &s = i % 2 ? p.a : p.b;
            QCOMPARE(s.post("/users/login", {{"username", acc.email}, {"password", "wrong-password"}}).status, 400);
        }
        QCOMPARE(p.a.post("/users/login", {{"username", acc.email}, {"password", "secret-pass-1"}}).status, 429);
        QCOMPARE(p.b.post("/users/login", {{"username", acc.email}, {"password", "secret-pass-1"}}).status, 429);
    }

    // A database connection that PostgreSQL drops (a restart, a failover) costs at most the request that met
    // it, answered 503 in the envelope; the next request gets a new connection.
    void droppedConnectionsAreMadeAgain() {
        Server s;
        const Server::Account acc = s.registerAccount("dropped@example.com");
        const int child = s.createChild(acc);
        QVERIFY(s.get("/users/children", acc.token).accepted());
        const auto dropped = pgQuery(s.database(), "SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity "
                                                   "WHERE datname = current_database() AND pid <> pg_backend_pid()");
        QVERIFY(dropped && std::stoi(*dropped) >= 1);
        const Reply first = s.get("/users/children", acc.token);
        QVERIFY2(first.accepted() || (first.status == 503 && first.isEnvelope()), first.raw.c_str());
        for (int i = 0; i < 3; ++i) {
            QVERIFY(s.get("/users/children", acc.token).accepted());
            const Reply recorded = s.post("/games/record", gameRecord(acc.userId, child, uuid()), acc.token);
            QVERIFY2(recorded.accepted(), recorded.raw.c_str());
        }
    }

    // copy-to moves a family server's SQLite data into PostgreSQL, every table with its count, and the
    // server on PostgreSQL answers as the one on SQLite did.
    void sqliteDataCopiesWithCounts() {
        QTemporaryDir tmp;
        const QString dir = tmp.path() + "/data";
        QJsonObject before;
        Server::Account acc;
        int child = 0;
        {
            // A server on SQLite: the harness gives a database only to a folder that does not exist yet.
            qputenv("MINGTU_TEST_ENGINE", "sqlite");
            Server s(dir);
            qputenv("MINGTU_TEST_ENGINE", "postgresql");
            QVERIFY(s.database().isEmpty());
            acc = s.registerAccount("moving@example.com");
            child = s.createChild(acc);
            s.createChild(acc, kOddName);
            const QJsonObject plan = planOf(s, acc.token, child);
            const QList<int> ids = ints(task(plan, "learn").value("charIds"));
            QVERIFY(s.post("/characters/learn", firstLearning(plan, acc.userId, ids[0], true), acc.token).accepted());
            QVERIFY(s.post("/games/record", gameRecord(acc.userId, child, uuid()), acc.token).accepted());
            QVERIFY(s.post("/books/read", {{"eventId", uuid()}, {"occurredAt", "2026-01-05T08:00:00.000Z"}, {"userId", acc.userId},
                                           {"childId", child}, {"bookId", "little-cat"}, {"completed", true}}, acc.token).accepted());
            QVERIFY(s.post("/ai/placement-test/complete", {{"childId", child}, {"correctCount", 9}, {"totalQuestions", 10}}, acc.token).accepted());
            QCOMPARE(s.post("/users/login", {{"username", "nobody@example.com"}, {"password", "wrong-password"}}).status, 400);
            before = readsOf(s, acc.token, child);
        }
        const QString database = "copy_" + uuid().left(8);
        QVERIFY(pgQuery("postgres", "CREATE DATABASE " + database.toStdString()));
        const QString url = qEnvironmentVariable("MINGTU_TEST_POSTGRES") + "/" + database;
        auto copy = [&](QString *out) {
            QProcess p;
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(QStringLiteral(MINGTU_SERVER_BINARY), {"copy-to", url, "--data-dir", dir});
            p.waitForFinished(120000);
            *out = QString::fromUtf8(p.readAll());
            return p.exitCode();
        };
        QString report;
        QCOMPARE(copy(&report), 0);
        struct Expect {
            const char *table;
            int rows;
        };
        for (const Expect &e : {Expect{"accounts", 1}, {"tokens", 1}, {"children", 2}, {"progress", 1}, {"plans", 1},
                                {"applied_events", 3}, {"learning_records", 1}, {"game_records", 1}, {"book_records", 1},
                                {"placement_results", 1}, {"learning_days", 1}, {"login_failures", 1}, {"content", 1}}) {
            const QString line = QStringLiteral("%1: %2 rows in SQLite, %2 in PostgreSQL\n").arg(e.table).arg(e.rows);
            QVERIFY2(report.contains(line), qPrintable(line + report));
        }
        QVERIFY(!report.contains("MISMATCH"));
        // The curriculum document (lines, quotes) came over character for character.
        const std::string document = sqliteText(dir + "/mingtu.sqlite3", "SELECT document FROM content");
        QVERIFY(document.size() > 1000 && document.find('\n') != std::string::npos);
        QVERIFY(pgQuery(database, "SELECT document FROM content") == document);
        // A second copy would mix two families' data: refused.
        QCOMPARE(copy(&report), 1);
        QVERIFY2(report.contains("already holds"), qPrintable(report));

        qputenv("MINGTU_TEST_ENGINE", "sqlite");  // the database is given here, not made by the harness
        Server s(dir, {"--database", url});
        qputenv("MINGTU_TEST_ENGINE", "postgresql");
        QCOMPARE(readsOf(s, acc.token, child), before);  // the old token works, the figures are the same
        const QJsonArray children = s.get("/users/children", acc.token).data().toArray();
        QCOMPARE(children.size(), 2);
        QCOMPARE(children[1].toObject().value("name").toString(), kOddName);
        const Reply login = s.post("/users/login", {{"username", acc.email}, {"password", "secret-pass-1"}});
        QVERIFY2(login.accepted(), login.raw.c_str());  // salt and hash came over byte for byte
        // New rows take ids after the copied ones.
        QCOMPARE(s.createChild(acc, "老二"), child + 2);
        QVERIFY(s.post("/games/record", gameRecord(acc.userId, child, uuid()), acc.token).accepted());
        QCOMPARE(s.get("/games/stats?childId=" + std::to_string(child), acc.token).obj().value("totalGames").toInt(), 2);
    }
};

QTEST_GUILESS_MAIN(ServerInstances)
#include "tst_server_instances.moc"

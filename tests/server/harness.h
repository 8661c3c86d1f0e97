// Starts the real mingtu-server on a free port with a temporary data folder and talks HTTPS to it.
// Under MINGTU_TEST_ENGINE=postgresql (scripts/with-postgres gives the cluster in MINGTU_TEST_POSTGRES)
// each data folder gets a PostgreSQL database of its own, and a folder that holds a SQLite file is
// first copied into it with the server's copy-to command.
#pragma once

#include <httplib.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <QCryptographicHash>
#include <QFileInfo>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace harness {

// One answer as the tests see it. A request that got no HTTP answer has status -1 and an empty
// body, so accepted() and isEnvelope() are both false for it.
struct Reply {
    int status = 0;
    QJsonObject body;    // the parsed envelope (empty when the body is not a JSON object)
    std::string raw;
    bool isEnvelope() const {
        // A missing member reads as undefined, which is neither null nor a string, so "code" and
        // "error" must be present even when they are null. "data" may hold anything but has to
        // exist.
        return body.value("success").isBool() && (body.value("code").isString() || body.value("code").isNull()) &&
               (body.value("error").isString() || body.value("error").isNull()) && body.contains("data");
    }
    bool accepted() const { return status >= 200 && status < 300 && body.value("success").toBool(); }
    QJsonValue data() const { return body.value("data"); }
    // Gives an empty object when data is null or a list. Tests that expect a list read data()
    // instead.
    QJsonObject obj() const { return data().toObject(); }
    QString code() const { return body.value("code").toString(); }
};

inline QString uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// True when the servers of this run keep their data in PostgreSQL.
inline bool onPostgres() {
    if (qEnvironmentVariable("MINGTU_TEST_ENGINE") != QLatin1String("postgresql")) return false;
    if (qEnvironmentVariable("MINGTU_TEST_POSTGRES").isEmpty()) qFatal("MINGTU_TEST_ENGINE=postgresql without a cluster: run under scripts/with-postgres");
    return true;
}

// One statement on a database of the test cluster; the first column of the first row, or nullopt
// when the statement failed. `?` is the one parameter.
inline std::optional<std::string> pgQuery(const QString &database, std::string sql, const std::string &param = {}) {
    const std::string url = (qEnvironmentVariable("MINGTU_TEST_POSTGRES") + "/" + database).toStdString();
    PGconn *c = PQconnectdb(url.c_str());
    std::optional<std::string> out;
    if (PQstatus(c) == CONNECTION_OK) {
        int params = 0;
        for (size_t at = sql.find('?'); at != std::string::npos; at = sql.find('?', at)) {
            sql.replace(at, 1, "$1");
            params = 1;
        }
        const char *values[] = {param.c_str()};
        PGresult *r = PQexecParams(c, sql.c_str(), params, nullptr, values, nullptr, nullptr, 0);
        const ExecStatusType st = PQresultStatus(r);
        if (st == PGRES_TUPLES_OK && PQntuples(r) > 0) out = std::string(PQgetvalue(r, 0, 0));
        else if (st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK) out = std::string();
        PQclear(r);
    }
    PQfinish(c);
    return out;
}

class Server {
public:
    // A new data folder, or an existing one to restart on.
    explicit Server(QString dataDir = {}, QStringList extraArgs = {}) {
        if (dataDir.isEmpty()) {
            tmp_ = std::make_unique<QTemporaryDir>();
            dataDir = tmp_->path() + "/data";
        }
        dataDir_ = dataDir;
        if (onPostgres()) prepareDatabase();
        start(extraArgs);
    }
    ~Server() { stop(); }

    void start(const QStringList &extraArgs = {}) {
        proc_ = std::make_unique<QProcess>();
        proc_->setProcessChannelMode(QProcess::SeparateChannels);
        proc_->setStandardErrorFile(dataDir_ + ".log", QIODevice::Append);
        QStringList args{"--port", "0", "--data-dir", dataDir_, "--password-iterations", "100000"};
        if (!database_.isEmpty()) args << "--database" << databaseUrl();
        args << extraArgs;
        proc_->start(QStringLiteral(MINGTU_SERVER_BINARY), args);
        if (!proc_->waitForStarted(10000)) qFatal("server did not start");
        // The first line of standard output is the bound port.
        while (!proc_->canReadLine())
            if (!proc_->waitForReadyRead(30000)) qFatal("server printed no port");
        port_ = proc_->readLine().trimmed().toInt();
        if (port_ <= 0) qFatal("bad port line");
        client_ = std::make_unique<httplib::SSLClient>("127.0.0.1", port_);
        client_->set_ca_cert_path(caPath().toStdString().c_str());
        client_->enable_server_certificate_verification(true);
        client_->set_read_timeout(30, 0);
        client_->set_keep_alive(true);
        client_->set_tcp_nodelay(true);
    }
    void stop() {
        if (!proc_) return;
        client_.reset();
        proc_->terminate();
        if (!proc_->waitForFinished(10000)) proc_->kill();
        proc_->waitForFinished(5000);
        proc_.reset();
    }
    void killHard() {
        client_.reset();
        proc_->kill();  // SIGKILL
        proc_->waitForFinished(5000);
        proc_.reset();
    }
    void restart(const QStringList &extraArgs = {}) {
        stop();
        start(extraArgs);
    }

    int port() const { return port_; }
    qint64 pid() const { return proc_ ? proc_->processId() : 0; }
    // The PostgreSQL database of this data folder (empty on SQLite) and its URL.
    QString database() const { return database_; }
    QString databaseUrl() const { return qEnvironmentVariable("MINGTU_TEST_POSTGRES") + "/" + database_; }
    QString dataDir() const { return dataDir_; }
    QString caPath() const { return dataDir_ + "/tls/ca.pem"; }

    Reply request(const std::string &method, const std::string &path, const std::optional<QJsonObject> &body = std::nullopt,
                  const QString &token = {}, const std::string &rawBody = {}) {
        // Like the application: both headers on every request, GET included.
        httplib::Headers headers{{"Accept", "application/json"}, {"Content-Type", "application/json"}};
        if (!token.isEmpty()) headers.emplace("Authorization", "Bearer " + token.toStdString());
        for (const auto &[name, value] : extraHeaders_) headers.emplace(name, value);
        const std::string payload = body ? QJsonDocument(*body).toJson(QJsonDocument::Compact).toStdString() : rawBody;
        httplib::Result r = method == "GET" ? client_->Get(path, headers)
                            : method == "POST" ? client_->Post(path, headers, payload, "application/json")
                            : method == "PUT" ? client_->Put(path, headers, payload, "application/json")
                            : method == "DELETE" ? client_->Delete(path, headers)
                            : method == "PATCH" ? client_->Patch(path, headers, payload, "application/json")
                                                : sendOther(method, path, headers);
        Reply out;
        if (!r) {
            out.status = -1;
            return out;
        }
        out.status = r->status;
        out.raw = r->body;
        out.body = QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).object();
        return out;
    }
    httplib::Result sendOther(const std::string &method, const std::string &path, const httplib::Headers &headers) {
        httplib::Request req;
        req.method = method;
        req.path = path;
        req.headers = headers;
        // On a connection of its own, so an odd method never shares the kept-alive one.
        httplib::SSLClient once("127.0.0.1", port_);
        once.set_ca_cert_path(caPath().toStdString().c_str());
        once.enable_server_certificate_verification(true);
        return once.send(req);
    }
    // A header sent with every later request (an empty value stops it).
    void setHeader(const std::string &name, const std::string &value) {
        if (value.empty()) extraHeaders_.erase(name);
        else extraHeaders_[name] = value;
    }
    Reply get(const std::string &path, const QString &token = {}) { return request("GET", "/api/v1" + path, std::nullopt, token); }
    Reply post(const std::string &path, const QJsonObject &body, const QString &token = {}) { return request("POST", "/api/v1" + path, body, token); }
    std::string fetchRaw(const std::string &path, int *status) {
        auto r = client_->Get(path);
        *status = r ? r->status : -1;
        return r ? r->body : std::string();
    }

    // The last code the local mailer wrote for this address.
    QString lastCode(const QString &email) const {
        QFile f(dataDir_ + "/outbox.jsonl");
        if (!f.open(QIODevice::ReadOnly)) return {};
        QString code;
        // Reads one JSON object per line and keeps going after a match, so the newest code wins.
        // The empty piece after the last line break parses to an empty object and matches no real
        // address.
        for (const QByteArray &line : f.readAll().split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.value("to").toString() == email) code = o.value("code").toString();
        }
        return code;
    }

    struct Account {
        QString token;
        int userId = 0;
        QString email;
    };
    // Goes through the real sign-up: request a code, read it from the outbox, register with it.
    // Use a new address for each call, since a taken address or a second code within the minute
    // ends the run.
    Account registerAccount(const QString &email, const QString &password = "secret-pass-1") {
        const Reply sent = post("/users/email/send-code", {{"email", email}});
        if (!sent.accepted()) qFatal("send-code failed: %s", sent.raw.c_str());
        const Reply reg = post("/users/email/register",
                               {{"email", email}, {"code", lastCode(email)}, {"password", password}, {"nickname", "家长"}});
        if (!reg.accepted()) qFatal("register failed: %s", reg.raw.c_str());
        return {reg.obj().value("token").toString(), reg.obj().value("userId").toInt(), email};
    }
    // Returns the new child's id. The account's token and userId have to belong together, as the
    // server refuses a child for another account.
    int createChild(const Account &a, const QString &name = "小明") {
        const Reply r = post("/users/children", {{"userId", a.userId}, {"name", name}}, a.token);
        if (!r.accepted()) qFatal("create child failed: %s", r.raw.c_str());
        return r.obj().value("id").toInt();
    }

    // The schema step the database is at.
    int64_t schemaVersion() const {
        return database_.isEmpty() ? count("PRAGMA user_version", 0) : count("SELECT version FROM schema_version", 0);
    }

    // A count straight from the database (for effects the API does not expose yet); `?` is the child.
    int64_t count(const char *sql, int64_t child) const {
        if (!database_.isEmpty()) {
            const auto v = pgQuery(database_, sql, std::to_string(child));
            return v && !v->empty() ? std::stoll(*v) : -1;
        }
        sqlite3 *db = nullptr;
        sqlite3_open_v2((dataDir_ + "/mingtu.sqlite3").toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *s = nullptr;
        int64_t n = -1;
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK) {
            sqlite3_bind_int64(s, 1, child);
            if (sqlite3_step(s) == SQLITE_ROW) n = sqlite3_column_int64(s, 0);
        }
        sqlite3_finalize(s);
        sqlite3_close(db);
        return n;
    }

private:
    // A database named after the data folder, so that a restart or a second server over the folder
    // finds the same one.
    void prepareDatabase() {
        const QByteArray path = QFileInfo(dataDir_).absoluteFilePath().toUtf8();
        database_ = "t_" + QCryptographicHash::hash(path, QCryptographicHash::Sha1).toHex().left(24);
        if (pgQuery("postgres", "SELECT 1 FROM pg_database WHERE datname = '" + database_.toStdString() + "'").value_or("") == "1") return;
        if (!pgQuery("postgres", "CREATE DATABASE " + database_.toStdString())) qFatal("cannot create the test database");
        if (!QFile::exists(dataDir_ + "/mingtu.sqlite3")) return;
        QProcess copy;
        copy.setProcessChannelMode(QProcess::MergedChannels);
        copy.start(QStringLiteral(MINGTU_SERVER_BINARY), {"copy-to", databaseUrl(), "--data-dir", dataDir_});
        if (!copy.waitForFinished(120000) || copy.exitCode() != 0) qFatal("copy-to failed: %s", copy.readAll().constData());
    }

    std::unique_ptr<QTemporaryDir> tmp_;
    QString database_;
    QString dataDir_;
    std::unique_ptr<QProcess> proc_;
    std::unique_ptr<httplib::SSLClient> client_;
    std::map<std::string, std::string> extraHeaders_;
    int port_ = 0;
};

// A first-learning record for a plan, as the application sends it.
inline QJsonObject firstLearning(const QJsonObject &plan, int userId, int charId, bool correct, int expectedVersion = 0,
                                 const QString &eventId = uuid(), const QString &occurredAt = {}) {
    // Child, plan id and versions are copied from the given plan, so an older plan object yields a
    // record as an offline device would send it. expectedVersion 0 means the plan's own version.
    // The default eventId is made anew per call; pass one to repeat an event.
    return {{"eventId", eventId},
            {"occurredAt", occurredAt.isEmpty() ? QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) : occurredAt},
            {"durationSeconds", 12},
            {"isReview", false},
            {"userId", userId},
            {"childId", plan.value("childId").toInt()},
            {"charId", charId},
            {"isCorrect", correct},
            {"quality", correct ? 4 : 1},
            {"planId", plan.value("planId").toString()},
            {"taskId", "learn"},
            {"expectedPlanVersion", expectedVersion ? expectedVersion : plan.value("version").toInt()},
            {"curriculumVersion", plan.value("curriculumVersion").toString()},
            {"contentVersion", plan.value("contentVersion").toString()}};
}

// A value that is not a list gives an empty result, and an element that is not a number becomes 0.
inline QList<int> ints(const QJsonValue &v) {
    QList<int> out;
    for (const auto &x : v.toArray()) out << x.toInt();
    return out;
}

// Returns the first task of the type, or an empty object when there is none, so isEmpty() tells
// whether the plan has such a task.
inline QJsonObject task(const QJsonObject &plan, const QString &type) {
    for (const auto &t : plan.value("tasks").toArray())
        if (t.toObject().value("type").toString() == type) return t.toObject();
    return {};
}

}  // namespace harness

/*
 * Turns HTTP requests into JSON answers of one shape, and holds the checks that handlers share.
 * Resource objects record install functions during static initialisation; installRoutes sorts and
 * runs them to fill the route table. After that, handle filters the method, dispatch picks the
 * first route matching path and method, and whatever the handler throws becomes an error envelope.
 * Handlers use the helpers to identify the caller, read parameters, check that a child belongs to
 * the account and remember applied events. Options and routes are read without a lock, so
 * installRoutes must finish before the first request.
 */
#include "api_core.h"

#include "crypto.h"

#include <algorithm>
#include <set>
#include <vector>

namespace mingtu {

namespace api {

namespace {

// Assigned in installRoutes; options() hands out a reference to this object, not a copy.
ApiOptions g_opt;

constexpr int64_t kDayMs = 86400000;

// ---------------------------------------------------------------- envelope

void writeEnvelope(Response &res, int status, const QJsonValue &data, const char *code, const QString &error) {
    // All four keys are present in every answer. A null code pointer or a null QString becomes
    // JSON null, whereas an empty but non-null string would be sent as "".
    QJsonObject o;
    o.insert(QStringLiteral("success"), status >= 200 && status < 300);
    o.insert(QStringLiteral("code"), code ? QJsonValue(QString::fromLatin1(code)) : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("error"), error.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(error));
    o.insert(QStringLiteral("data"), data);
    res.status = status;
    res.set_content(compactJson(o).toStdString(), "application/json; charset=utf-8");
}

QString messageForStatus(int status) {
    switch (status) {
    case 400: return QStringLiteral("请求格式不正确");
    case 401: return QStringLiteral("登录已失效，请重新登录");
    case 403: return QStringLiteral("无权访问");
    case 404: return QStringLiteral("请求的内容不存在");
    case 405: return QStringLiteral("不支持该请求方法");
    case 413: return QStringLiteral("请求内容过大");
    case 414: return QStringLiteral("请求地址过长");
    case 416: return QStringLiteral("请求的范围无效");
    case 431: return QStringLiteral("请求头过大");
    case 429: return QStringLiteral("请求过于频繁，请稍后再试");
    case 503: return QStringLiteral("服务器繁忙，请稍后重试");
    default: return status >= 500 ? QStringLiteral("服务器内部错误，请稍后重试") : QStringLiteral("请求失败");
    }
}

// Coarser than the texts above: 400, 413 and 416, for example, all give VALIDATION_FAILED, and 503
// gives INTERNAL_ERROR just as a busy database does in dispatch.
std::string codeForStatus(int status) {
    switch (status) {
    case 401: return "UNAUTHORIZED";
    case 403: return "FORBIDDEN";
    case 404: return "NOT_FOUND";
    case 405: return "METHOD_NOT_ALLOWED";
    case 429: return "RATE_LIMITED";
    default: return status >= 500 ? "INTERNAL_ERROR" : "VALIDATION_FAILED";
    }
}

struct Route {
    std::string method;
    std::regex pattern;
    WithMatch handler;
};

std::vector<Route> &routes() {
    static std::vector<Route> r;
    return r;
}

// A function-local static, since Resource constructors in other source files run during static
// initialisation in no fixed order. A plain global might not be constructed yet when the first of
// them adds its entry.
std::vector<std::pair<std::string, void (*)()>> &resources() {
    static std::vector<std::pair<std::string, void (*)()>> r;
    return r;
}

// Runs the handler on this worker's connection. A PostgreSQL connection that turns out to have been
// dropped (a restart, a failover) took nothing of the request with it: the request runs once more
// on a new connection, so a drop costs no answer.
void runHandler(const Route &r, const Request &req, Response &res, const std::smatch &m) {
    try {
        startRequest();
        r.handler(req, res, m);
    } catch (const DbError &e) {
        // Other database errors go straight to dispatch. So does a second drop, because the rerun
        // below lies outside the try.
        if (!e.dropped) throw;
        logLine(std::string("database connection lost on ") + req.method + " " + req.path + ", running it again");
        // Throws away whatever the first run had put into the answer, such as headers.
        res = Response();
        startRequest();
        r.handler(req, res, m);
    }
}

void dispatch(const Request &req, Response &res) {
    // HEAD is looked up as GET, so a route registered for HEAD itself would never be found.
    const std::string method = req.method == "HEAD" ? "GET" : req.method;
    bool pathKnown = false;
    for (const Route &r : routes()) {
        std::smatch m;
        if (!std::regex_match(req.path, m, r.pattern)) continue;
        if (r.method != method) {
            // The search goes on, since the same path may be listed again for another method, as
            // the children path is for GET and POST. Only when the whole table is used up does
            // this flag turn the 404 into a 405.
            pathKnown = true;
            continue;
        }
        // A zone is the request's own: the one of the previous request on this thread never carries over.
        setRequestZone({});
        try {
            runHandler(r, req, res, m);
        } catch (const ApiError &e) {
            // The clauses run from narrow to wide, so that a refusal thrown by a handler keeps its
            // own status, code and text.
            fail(res, e.status, e.code, e.message);
        } catch (const DbError &e) {
            // A busy database answers 503 with a text asking to retry, other failures 500. The
            // database's own message goes to the log and not to the client.
            const bool busy = e.busy;
            logLine(std::string("database error on ") + req.method + " " + req.path + ": " + e.what());
            fail(res, busy ? 503 : 500, "INTERNAL_ERROR", messageForStatus(busy ? 503 : 500));
        } catch (const std::exception &e) {
            logLine(std::string("error on ") + req.method + " " + req.path + ": " + e.what());
            fail(res, 500, "INTERNAL_ERROR", messageForStatus(500));
        } catch (...) {
            logLine("unhandled error on " + req.method + " " + req.path);
            fail(res, 500, "INTERNAL_ERROR", messageForStatus(500));
        }
        return;
    }
    if (pathKnown) {
        fail(res, 405, "METHOD_NOT_ALLOWED", messageForStatus(405));
        return;
    }
    fail(res, 404, "NOT_FOUND", messageForStatus(404));
}

}  // namespace

const ApiOptions &options() { return g_opt; }

void ok(Response &res, const QJsonValue &data) { writeEnvelope(res, 200, data, nullptr, QString()); }

// The code always reaches the envelope as a string, since c_str() is never null; only ok()
// produces a null code.
void fail(Response &res, int status, const std::string &code, const QString &message) {
    writeEnvelope(res, status, QJsonValue(QJsonValue::Null), code.c_str(), message);
}

// ---------------------------------------------------------------- request helpers

Caller authenticate(const Request &req) {
    const std::string header = req.get_header_value("Authorization");
    static const std::string prefix = "Bearer ";
    // Refuses a header with nothing after "Bearer " and one over 200 characters before any hashing
    // or database work.
    if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0 || header.size() > 200)
        throw ApiError(401, "UNAUTHORIZED", QStringLiteral("请先登录"));
    const std::string hash = sha256(header.substr(prefix.size()));
    Db &d = db();
    int64_t account = 0, expires = 0;
    QByteArray storedZone;
    {
        Stmt s = d.prepare(
            "SELECT t.account_id, t.expires_at, a.time_zone FROM tokens t JOIN accounts a ON a.id = t.account_id WHERE t.hash = ?");
        s.bind(1, std::string_view(hash));
        if (s.step()) {
            account = s.i64(0);
            expires = s.i64(1);
            if (!s.isNull(2)) storedZone = s.text(2).toUtf8();
        }
    }
    const int64_t now = nowMs();
    // Account 0 means that no row matched. Unknown and expired tokens get the same answer, and a
    // token is already invalid at the very millisecond it expires.
    if (account == 0 || expires <= now) throw ApiError(401, "UNAUTHORIZED", QStringLiteral("登录已失效，请重新登录"));
    // The family's day: the zone its application sends is kept for the account; a request without one (an older
    // application) uses the one kept, and an account that never sent one the server's own day.
    if (const auto sent = zoneIdOf(req.get_header_value("X-Time-Zone")); sent && *sent != storedZone) {
        // Written only when the zone sent differs from the one kept, so ordinary requests cost no
        // update.
        Stmt s = d.prepare("UPDATE accounts SET time_zone = ? WHERE id = ?");
        s.bind(1, QString::fromUtf8(*sent)).bind(2, account).run();
        storedZone = *sent;
    }
    // The kept text is checked again before use. One that zoneIdOf does not accept is dropped,
    // leaving the empty zone that dispatch had set.
    if (!zoneIdOf(storedZone.toStdString())) storedZone.clear();
    setRequestZone(storedZone);
    // Sliding lifetime: a token in use keeps working; refreshed at most about once a day.
    if (expires - now < kTokenLifetimeMs - kDayMs) {
        // A token renewed an hour ago still has more than its lifetime less one day, so nothing is
        // written; one renewed 25 hours ago has less and gets the full lifetime again.
        Stmt s = d.prepare("UPDATE tokens SET expires_at = ? WHERE hash = ?");
        s.bind(1, now + kTokenLifetimeMs).bind(2, std::string_view(hash)).run();
    }
    return {account};
}

// A missing parameter gives nullopt, but one that is present and not an integer is refused, so a
// typing error is never taken for an absent value.
std::optional<int64_t> queryInt(const Request &req, const char *key) {
    if (!req.has_param(key)) return std::nullopt;
    const auto v = parseDecimal(req.get_param_value(key));
    if (!v) badRequest(QStringLiteral("参数 %1 必须是整数").arg(QLatin1String(key)));
    return v;
}

// An absent userId passes, because the caller's identity comes from the token. The parameter can
// only contradict it, not choose another account.
void checkUser(const Caller &c, std::optional<int64_t> userId) {
    if (userId && *userId != c.accountId) forbidden();
}

void requireOwnChild(const Caller &c, int64_t childId) {
    Stmt s = db().prepare("SELECT account_id FROM children WHERE id = ?");
    s.bind(1, childId);
    // A child that does not exist and a child of another account get the same refusal, so the
    // answer does not show which ids are in use.
    if (!s.step() || s.i64(0) != c.accountId) forbidden();
}

// The child of a child-scoped read: the query "childId", which must be the caller's.
int64_t childFromQuery(const Request &req, const Caller &c) {
    const auto child = queryInt(req, "childId");
    if (!child) badRequest(QStringLiteral("请先选择孩子"));
    requireOwnChild(c, *child);
    return *child;
}

QString eventIdOf(const Body &b) {
    const QString id = b.requireText("eventId");
    // Trimming serves only the test for blank ids. The id is returned as sent, so ids that differ
    // in outer spaces are different events.
    if (id.trimmed().isEmpty() || id.size() > 200) unprocessable(QStringLiteral("事件ID无效"));
    return id;
}

int64_t occurredAtOf(const Body &b) {
    const auto t = parseIsoUtc(b.requireText("occurredAt"));
    if (!t) unprocessable(QStringLiteral("occurredAt 不是有效的时间"));
    return std::min(*t, nowMs());  // a clock ahead of the server counts as now
}

// Authentication comes first, as the later checks need the account and it also sets the request's
// time zone.
int64_t childOfRead(const Request &req) {
    const Caller c = authenticate(req);
    checkUser(c, queryInt(req, "userId"));
    return childFromQuery(req, c);
}

int limitOf(const Request &req, int def, int cap) {
    const auto l = queryInt(req, "limit");
    if (!l) return def;
    // Out-of-range values are pulled in: with a cap of 100, 500 becomes 100 and -3 becomes 0.
    // Clamping before the cast keeps a huge number from wrapping. The default is returned as it
    // is, without the cap.
    return static_cast<int>(std::clamp<int64_t>(*l, 0, cap));
}

int strictLimitOf(const Request &req, int def, int max) {
    const auto l = queryInt(req, "limit");
    if (!l) return def;
    // Unlike limitOf, this refuses 0, negative numbers and values above max instead of adjusting
    // them.
    if (*l < 1 || *l > max) unprocessable(QStringLiteral("参数 limit 需在1到%1之间").arg(max));
    return static_cast<int>(*l);
}

// ---------------------------------------------------------------- record endpoints

// The stored outcome of an applied record, or nullopt when (endpoint, child, eventId) is new.
std::optional<QJsonObject> appliedEvent(const char *endpoint, int64_t child, const QString &eventId) {
    Stmt s = db().prepare("SELECT result FROM applied_events WHERE endpoint = ? AND child_id = ? AND event_id = ?");
    s.bind(1, QString::fromLatin1(endpoint)).bind(2, child).bind(3, eventId);
    if (!s.step()) return std::nullopt;
    // Stored text that does not parse as a JSON object comes back as an empty object, which still
    // counts as applied.
    return QJsonDocument::fromJson(s.text(0).toUtf8()).object();
}

// The first outcome stays: a second insert for the same endpoint, child and event does nothing, so
// repeats keep getting the original result from appliedEvent.
void registerEvent(const char *endpoint, int64_t child, const QString &eventId, const QJsonObject &result) {
    Stmt s = db().prepare("INSERT INTO applied_events(endpoint, child_id, event_id, result, applied_at) VALUES(?, ?, ?, ?, ?) "
                          "ON CONFLICT(endpoint, child_id, event_id) DO NOTHING");
    s.bind(1, QString::fromLatin1(endpoint)).bind(2, child).bind(3, eventId).bind(4, QString::fromUtf8(compactJson(result))).bind(5, nowMs()).run();
}

// The token is checked before the fields are read here. Unlike the read endpoints, a record must
// name its userId, and the child is checked against the token's account before the head is
// returned.
RecordHead recordHead(const Request &req, const Body &b) {
    RecordHead h;
    h.caller = authenticate(req);
    h.eventId = eventIdOf(b);
    const int64_t user = b.requireInt("userId", 0, INT64_MAX);
    h.child = b.requireInt("childId", 0, INT64_MAX);
    checkUser(h.caller, user);
    requireOwnChild(h.caller, h.child);
    return h;
}

// ---------------------------------------------------------------- routing

void route(const char *method, const char *pattern, WithMatch h) { routes().push_back({method, std::regex(pattern), std::move(h)}); }
void route(const char *method, const char *pattern, Plain h) {
    // Wraps the handler so that the table holds one kind of function. The explicit WithMatch
    // selects the other overload; without it the lambda's target would be left to overload
    // resolution.
    route(method, pattern, WithMatch([h = std::move(h)](const Request &q, Response &s, const std::smatch &) { h(q, s); }));
}

// Runs during static initialisation, so it only stores the pair and calls nothing; the options are
// not set yet.
Resource::Resource(const char *name, void (*install)()) { resources().emplace_back(name, install); }

}  // namespace api

// The options are set first so that install functions can already read them. Routes are appended,
// so a second call would add the whole table again.
void installRoutes(const ApiOptions &options) {
    using namespace api;
    g_opt = options;
    // Resource files register in link order; installing them by name keeps the table the same from build to build.
    auto list = resources();
    // Pairs compare by name and then by function address, so names must be distinct for the order
    // to be repeatable. The order matters because dispatch takes the first match.
    std::sort(list.begin(), list.end());
    for (const auto &[name, install] : list) install();
}

namespace api {

void handle(const Request &req, Response &res) {
    static const std::set<std::string> known{"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"};
    // Answers 405 whatever the path is. OPTIONS passes this check and, where no route lists it,
    // gets 405 on a known path and 404 elsewhere.
    if (!known.count(req.method)) return refuse(res, 405);  // a method no route can have
    dispatch(req, res);
}

// Builds the whole answer from the status alone, for refusals where no handler has supplied a code
// or text.
void refuse(Response &res, int status) { fail(res, status, codeForStatus(status), messageForStatus(status)); }

}  // namespace api

}  // namespace mingtu

// The family's own management: renaming and removing a child, and signing a device out.
#include "api_core.h"

#include "crypto.h"

namespace mingtu {

namespace {

using namespace api;

// Every table that holds rows of a child, the child's own row last.
const char *const kChildRows[] = {
    "DELETE FROM progress WHERE child_id = ?",
    "DELETE FROM plans WHERE child_id = ?",
    "DELETE FROM applied_events WHERE child_id = ?",
    "DELETE FROM learning_records WHERE child_id = ?",
    "DELETE FROM game_records WHERE child_id = ?",
    "DELETE FROM book_records WHERE child_id = ?",
    "DELETE FROM placement_results WHERE child_id = ?",
    "DELETE FROM learning_days WHERE child_id = ?",
    "DELETE FROM children WHERE id = ?",
};

int64_t childOfPath(const std::smatch &m) {
    const auto id = parseDecimal(m[1].str());
    if (!id) notFound();
    return *id;
}

void renameChild(const Request &req, Response &res, const std::smatch &m) {
    const Caller c = authenticate(req);
    const Body b(req.body);
    checkUser(c, b.optionalInt("userId", 0, INT64_MAX));
    const int64_t child = childOfPath(m);
    requireOwnChild(c, child);
    const QString name = b.requireText("name").trimmed();
    if (name.isEmpty() || name.size() > 20) unprocessable(QStringLiteral("孩子名字需为1到20个字"));
    Stmt s = db().prepare("UPDATE children SET name = ? WHERE id = ? AND account_id = ?");
    s.bind(1, name).bind(2, child).bind(3, c.accountId).run();
    ok(res, QJsonObject{{QStringLiteral("id"), static_cast<double>(child)}, {QStringLiteral("name"), name}});
}

void removeChild(const Request &req, Response &res, const std::smatch &m) {
    const Caller c = authenticate(req);
    checkUser(c, queryInt(req, "userId"));
    const int64_t child = childOfPath(m);
    Db &d = db();
    // The child's own writers wait for the removal (on PostgreSQL an advisory lock of the child).
    Transaction tx(d, childScope(child));
    requireOwnChild(c, child);
    for (const char *sql : kChildRows) {
        Stmt s = d.prepare(sql);
        s.bind(1, child).run();
    }
    tx.commit();
    logLine("account " + std::to_string(c.accountId) + " removed child " + std::to_string(child));
    ok(res, QJsonObject{{QStringLiteral("id"), static_cast<double>(child)}, {QStringLiteral("removed"), true}});
}

// Ends the session of the token the request carries; the account's other devices stay signed in.
void logout(const Request &req, Response &res) {
    authenticate(req);
    const std::string header = req.get_header_value("Authorization");
    Stmt s = db().prepare("DELETE FROM tokens WHERE hash = ?");
    s.bind(1, std::string_view(sha256(header.substr(std::string("Bearer ").size())))).run();
    ok(res, QJsonValue(QJsonValue::Null));
}

const Resource kRoutes("children", [] {
    route("PUT", "/api/v1/users/children/([0-9]{1,15})", renameChild);
    route("DELETE", "/api/v1/users/children/([0-9]{1,15})", removeChild);
    route("POST", "/api/v1/users/logout", logout);
});

}  // namespace

}  // namespace mingtu

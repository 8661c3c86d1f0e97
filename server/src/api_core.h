// The small core under the endpoint handlers: the envelope, the caller and ownership checks, query and record
// helpers, and the route table each resource file adds its routes to.
//
// A resource file (accounts_api.cpp, stats_api.cpp, ...) keeps its handlers in an anonymous namespace and ends with
//     const api::Resource kRoutes("books", [] { api::route("GET", "/api/v1/books", listBooks); });
// which registers them when the server installs its routes; the file only has to be listed in server/CMakeLists.txt.
// Patterns of different resources must not match the same path for the same method: the order in which resource
// files register is not fixed.
#pragma once

#include "api.h"
#include "db.h"
#include "util.h"

#include <functional>
#include <optional>
#include <regex>

namespace mingtu::api {

// A token stays valid this long after its last refresh.
constexpr int64_t kTokenLifetimeMs = 30 * 86400000LL;

// The options the server was started with (mailer, voices, password cost).
const ApiOptions &options();

// ---- envelope
void ok(Response &res, const QJsonValue &data);
void fail(Response &res, int status, const std::string &code, const QString &message);

// ---- the caller
struct Caller {
    int64_t accountId = 0;
};

// The account of the bearer token; 401 when it is missing, unknown or expired.
Caller authenticate(const Request &req);
// 403 unless a given "userId" is the caller's account.
void checkUser(const Caller &c, std::optional<int64_t> userId);
// 403 unless the child belongs to the caller's account.
void requireOwnChild(const Caller &c, int64_t childId);
// The child of a child-scoped read: the query "childId", which must be the caller's (400 without it).
int64_t childFromQuery(const Request &req, const Caller &c);
// Token, "userId" and "childId" of a child-scoped read in one step.
int64_t childOfRead(const Request &req);

// ---- query values
// A decimal query parameter; 400 when it is present and not digits only.
std::optional<int64_t> queryInt(const Request &req, const char *key);
// "limit": absent gives def, values are clamped into 0..cap.
int limitOf(const Request &req, int def, int cap);
// "limit" of the newer reads: absent gives def; present it must be 1..max (422 otherwise).
int strictLimitOf(const Request &req, int def, int max);

// ---- records (the four idempotent endpoints)
QString eventIdOf(const Body &b);
int64_t occurredAtOf(const Body &b);  // a time ahead of the server counts as now

struct RecordHead {
    Caller caller;
    int64_t child = 0;
    QString eventId;
};
// Common head of a record: token, "eventId", "userId" and "childId" of the caller.
RecordHead recordHead(const Request &req, const Body &b);

// The stored outcome of an applied record, or nullopt when (endpoint, child, eventId) is new.
std::optional<QJsonObject> appliedEvent(const char *endpoint, int64_t child, const QString &eventId);
void registerEvent(const char *endpoint, int64_t child, const QString &eventId, const QJsonObject &result);

// ---- routes
using Plain = std::function<void(const Request &, Response &)>;
using WithMatch = std::function<void(const Request &, Response &, const std::smatch &)>;

// Adds a route: method and a regular expression matched against the whole path.
void route(const char *method, const char *pattern, WithMatch h);
void route(const char *method, const char *pattern, Plain h);

// One resource file's routes, installed with the others at start-up.
struct Resource {
    Resource(const char *name, void (*install)());
};

}  // namespace mingtu::api

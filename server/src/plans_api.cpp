// Daily plans: today's plan of a child, made on first demand.
#include "api_core.h"

#include "learning.h"

namespace mingtu {

namespace {

using namespace api;

void getCurrentPlan(const Request &req, Response &res) {
    const Caller c = authenticate(req);
    checkUser(c, queryInt(req, "userId"));
    const int64_t child = childFromQuery(req, c);
    ok(res, currentPlan(child).json);
}

const Resource kRoutes("plans", [] { route("GET", "/api/v1/daily-plans/current", getCurrentPlan); });

}  // namespace

}  // namespace mingtu

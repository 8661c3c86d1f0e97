// The HTTP surface: routes, envelope, authorization and the endpoint handlers.
#pragma once

#include "http.h"
#include "services.h"

namespace mingtu {

struct ApiOptions {
    Mailer *mailer = nullptr;
    Voices *voices = nullptr;
    int passwordIterations = 600000;
};

// Fills the route table from the resource files; call once before serving.
void installRoutes(const ApiOptions &options);

namespace api {
// Routes one request to its handler and answers with the envelope whatever happens (run on a worker thread).
void handle(const Request &req, Response &res);
// The envelope of an answer the connection layer makes itself (a body too large, a malformed request).
void refuse(Response &res, int status);
}  // namespace api

}  // namespace mingtu

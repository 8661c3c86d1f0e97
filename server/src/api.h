// The HTTP surface: routes, envelope, authorization and the endpoint handlers.
#pragma once

#include "services.h"

#include <httplib.h>

namespace mingtu {

struct ApiOptions {
    Mailer *mailer = nullptr;
    Voices *voices = nullptr;
    int passwordIterations = 600000;
};

void installRoutes(httplib::Server &server, const ApiOptions &options);

}  // namespace mingtu

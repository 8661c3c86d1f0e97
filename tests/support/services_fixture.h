// Shared pieces of the service tests: curriculum, character and plan bodies as the server sends
// them, a route table for the scriptable HTTPS server, and clients for it (and for a port where
// nothing listens, to be offline).
#pragma once

#include "core/errors/errors.h"
#include "data/api/api_client.h"
#include "support/store_fixture.h"
#include "support/test_server.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <memory>
#include <mutex>

namespace mt::test {

// Character ids of the fixed curriculum: lesson (v, u, l) holds order..order+2 where order is
// (v-1)*300 + (u-1)*30 + (l-1)*3 + 1; an id equals its curriculum order.
int firstCharId(int volume, int unit, int lesson);
// A volume of 10 units of 10 lessons of 3 characters, every lesson unlocked and not completed.
QJsonObject volumeJson(int childId, int volume = 1);
// Writes a changed lesson back (QJsonObject members are values).
void setLesson(QJsonObject &volume, int unit, int lesson, const QJsonObject &changes);
QJsonObject characterJson(int id, const QString &pinyin = QStringLiteral("pin"));
// A plan of volume 1, unit 1, lesson 1 with the learn task "learn" (1, 2, 3) and the review
// task "review" (31, 32).
QJsonObject planJson(int childId, const QString &date, int version = 1, const QString &planId = QStringLiteral("plan-1"));

// Answers by "METHOD path" (path below /api/v1); unknown routes answer 404 with the envelope.
class Routes {
public:
    void set(const QString &method, const QString &path, ScriptedReply reply);
    void clear();
    ScriptedReply answer(const ReceivedRequest &request) const;
    // What is set for the route (the 404 envelope when nothing is).
    ScriptedReply replyFor(const QString &method, const QString &path) const;

private:
    mutable std::mutex mutex_;
    QHash<QString, ScriptedReply> replies_;
};

// One certificate authority and server certificate for the whole test program.
const TestTls &sharedTls();

// One scriptable server, a device store and clients, per test function.
struct ServicesEnv {
    TestTls tls = sharedTls();
    TestServer server{tls};
    std::shared_ptr<Routes> routes = std::make_shared<Routes>();
    StoreFixture store;
    std::unique_ptr<ApiClient> client;  // the server, child 7 selected
    std::unique_ptr<ApiClient> offline; // nothing listens, child 7 selected

    static constexpr qint64 userId = 3;
    static constexpr int childId = 7;

    ServicesEnv();
    std::unique_ptr<ApiClient> makeClient(const QString &base, int connectTimeoutMs = 15000,
                                          int idleTimeoutMs = 30000) const;
    LocalStorageService storage() const { return store.service(); }
};

} // namespace mt::test

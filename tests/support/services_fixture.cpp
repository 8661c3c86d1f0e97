/*
 * Builds the JSON bodies and the scripted network surroundings that service tests run against. The
 * body builders return plain JSON values, which a test can alter and then register in a route
 * table under a method and path. The environment's constructor connects that table to an HTTPS
 * server and makes one client for it and another for a closed port. Since the server looks up the
 * table at each request, routes can be set or cleared at any time, and a mutex guards them between
 * the test and the server's threads.
 */
#include "support/services_fixture.h"

namespace mt::test {

const TestTls &sharedTls()
{
    // The folder must exist before the certificates are written into it, and it is static too
    // because TestTls holds only file paths into it.
    static const std::unique_ptr<QTemporaryDir> dir = makeTempDir();
    static const TestTls tls = TestTls::create(dir->path());
    return tls;
}

// All three numbers count from 1 and are not range-checked. Unit 2, lesson 1 of volume 1 gives 0 +
// 30 + 0 + 1 = 31, and volume 2 starts at 301, right after the last character, 300, of volume 1.
int firstCharId(int volume, int unit, int lesson)
{
    return (volume - 1) * 300 + (unit - 1) * 30 + (lesson - 1) * 3 + 1;
}

QJsonObject volumeJson(int childId, int volume)
{
    QJsonArray units;
    for (int u = 1; u <= 10; ++u) {
        QJsonArray lessons;
        for (int l = 1; l <= 10; ++l) {
            QJsonArray chars;
            for (int k = 0; k < 3; ++k) {
                // The id also picks the code point, so id 1 becomes U+4E01 and different ids show
                // different characters.
                const int id = firstCharId(volume, u, l) + k;
                chars.append(QJsonObject{{"id", id},
                                         {"char", QString(QChar(0x4E00 + id))},
                                         {"pinyin", "pin"},
                                         {"curriculumOrder", id},
                                         {"state", "pending"}});
            }
            lessons.append(QJsonObject{{"volume", volume},
                                       {"unit", u},
                                       {"lesson", l},
                                       {"chars", chars},
                                       {"completed", false},
                                       {"learnedCount", 0},
                                       {"reviewDueCount", 0},
                                       {"locked", false},
                                       {"nextCharId", QJsonValue::Null}});
        }
        units.append(QJsonObject{{"unit", u}, {"lessons", lessons}});
    }
    return QJsonObject{{"childId", childId},
                       {"volume", volume},
                       {"curriculumVersion", "cur-1"},
                       {"contentVersion", "content-1"},
                       {"units", units},
                       {"globalNextLesson", QJsonValue::Null},
                       {"globalNextCharId", QJsonValue::Null},
                       {"volumeNextLesson", QJsonValue::Null}};
}

// Unit and lesson count from 1 and must exist in the volume. Keys in the changes replace or extend
// the lesson's members; the others stay as they were.
void setLesson(QJsonObject &volume, int unit, int lesson, const QJsonObject &changes)
{
    QJsonArray units = volume.value("units").toArray();
    QJsonObject u = units.at(unit - 1).toObject();
    QJsonArray lessons = u.value("lessons").toArray();
    QJsonObject l = lessons.at(lesson - 1).toObject();
    for (auto it = changes.begin(); it != changes.end(); ++it)
        l.insert(it.key(), it.value());
    // Every level above was taken out as a copy, so the change is stored back from the innermost
    // outwards; leaving out one step would lose it.
    lessons.replace(lesson - 1, l);
    u.insert("lessons", lessons);
    units.replace(unit - 1, u);
    volume.insert("units", units);
}

// Uses the same code point rule as volumeJson, so both bodies show the same character for an id.
QJsonObject characterJson(int id, const QString &pinyin)
{
    return QJsonObject{{"id", id},
                       {"char", QString(QChar(0x4E00 + id))},
                       {"pinyin", pinyin},
                       {"ziLi", "提示"},
                       {"words", QJsonArray{"词一", "词二"}},
                       {"audioChar", QStringLiteral("/audio/char/%1.mp3").arg(id)}};
}

// The ids agree with firstCharId: 1 to 3 fill unit 1, lesson 1, while 31 and 32 are the first two
// of unit 2, lesson 1.
QJsonObject planJson(int childId, const QString &date, int version, const QString &planId)
{
    return QJsonObject{
        {"planId", planId},
        {"childId", childId},
        {"date", date},
        {"version", version},
        {"curriculumVersion", "cur-1"},
        {"contentVersion", "content-1"},
        {"tasks", QJsonArray{QJsonObject{{"taskId", "learn"}, {"type", "learn"}, {"charIds", QJsonArray{1, 2, 3}}},
                             QJsonObject{{"taskId", "review"}, {"type", "review"}, {"charIds", QJsonArray{31, 32}}}}},
        {"completedTaskIds", QJsonArray{}},
        {"completedNewCharIds", QJsonArray{}},
        {"completedReviewCharIds", QJsonArray{}},
        {"course", QJsonObject{{"order", 1}, {"volume", 1}, {"unit", 1}, {"lesson", 1}, {"title", "第一课"}}},
        {"characterProgress", QJsonArray{}}};
}

// A second call for the same method and path replaces the first reply. Give the path without
// /api/v1, because lookups strip that prefix.
void Routes::set(const QString &method, const QString &path, ScriptedReply reply)
{
    std::lock_guard lock(mutex_);
    replies_.insert(method + QLatin1Char(' ') + path, std::move(reply));
}

void Routes::clear()
{
    std::lock_guard lock(mutex_);
    replies_.clear();
}

// Only method and path choose the reply; query, headers and body play no part.
ScriptedReply Routes::answer(const ReceivedRequest &request) const
{
    QString path = request.path;
    // The prefix is 7 characters long, so "/api/v1/plans" is looked up as "/plans"; a path without
    // it is used unchanged.
    if (path.startsWith(QLatin1String("/api/v1")))
        path.remove(0, 7);
    // Held until the reply has been copied out, since a concurrent set or clear could invalidate
    // the iterator.
    std::lock_guard lock(mutex_);
    const auto it = replies_.constFind(request.method + QLatin1Char(' ') + path);
    if (it != replies_.constEnd())
        return *it;
    return ScriptedReply::envelope(404, false, QJsonValue::Null, QStringLiteral("NOT_FOUND"), QStringLiteral("接口不存在"));
}

ScriptedReply Routes::replyFor(const QString &method, const QString &path) const
{
    ReceivedRequest request;
    request.method = method;
    request.path = path;
    return answer(request);
}

ServicesEnv::ServicesEnv()
{
    // The handler shares ownership of the table instead of capturing this: routes is declared
    // after server and so destroyed before it, while requests may still arrive.
    std::shared_ptr<Routes> table = routes;
    server.setHandler([table](const ReceivedRequest &request) { return table->answer(request); });
    client = makeClient(server.apiBase());
    offline = makeClient(QStringLiteral("https://127.0.0.1:%1/api/v1").arg(closedPort()));
}

std::unique_ptr<ApiClient> ServicesEnv::makeClient(const QString &base, int connectTimeoutMs, int idleTimeoutMs) const
{
    ApiClientSettings settings;
    settings.baseUrl = QUrl(base);
    settings.extraCaCertificates = tls.caCertificates();
    settings.connectTimeoutMs = connectTimeoutMs;
    settings.idleTimeoutMs = idleTimeoutMs;
    auto c = std::make_unique<ApiClient>(settings);
    c->setToken(QStringLiteral("tok"));
    c->setChildId(childId);
    return c;
}

} // namespace mt::test

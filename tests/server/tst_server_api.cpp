// Black-box tests of the API against the real server: envelope, statuses, authorization,
// accounts, curriculum, daily plans, the record endpoints and voices.
#include "harness.h"
#include "plan_check.h"

#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

using namespace harness;

// Sends requests to one running server and checks the status, envelope and data of its replies,
// with SQL counts and a look into the data directory where the replies alone prove too little. The
// first slot starts the server and registers two fixed accounts, and the last one shuts it down.
// Slots that change learning state mostly work on a throwaway account, so they don't disturb each
// other through the shared one. Table-driven tests get their rows from the slot of the same name
// ending in _data, and placeholders in those rows become real ids just before the request.
class ServerApi : public QObject {
    Q_OBJECT

    std::unique_ptr<Server> s;
    // Set once and then shared by the slots. Logging out, renaming and removing are tried for real
    // on accounts made inside those tests, because ending this token or losing its child would
    // break the tests that run afterwards.
    Server::Account parent, other;
    // The first belongs to parent and the second to other, which is the pairing the authorization
    // rows rely on.
    int child = 0, otherChild = 0;

    // A fresh account with one child, for tests that change learning state.
    std::pair<Server::Account, int> family() {
        // The random prefix keeps addresses apart: the server persists for the whole run, and
        // registering a taken address is answered with 409.
        const Server::Account a = s->registerAccount(uuid().left(8) + "@family.test");
        return {a, s->createChild(a)};
    }
    // Reads the current plan as the server holds it now. Callers use it both for a snapshot to
    // build records from and to see what a record changed. A failed read is only logged, since
    // QVERIFY returns without a value and can't be used in a function that has a result.
    QJsonObject plan(const Server::Account &a, int c) {
        const Reply r = s->get("/daily-plans/current?childId=" + std::to_string(c), a.token);
        if (!r.accepted()) qWarning("plan read failed: %s", r.raw.c_str());
        return r.obj();
    }

private Q_SLOTS:
    // Qt Test calls this before the other slots. The order matters: the server has to exist before
    // an account can be registered, and a child is created under its account's token.
    void initTestCase() {
        s = std::make_unique<Server>();
        parent = s->registerAccount("parent@example.com");
        other = s->registerAccount("other@example.com");
        child = s->createChild(parent);
        otherChild = s->createChild(other, "小红");
    }

    // Paths are written in full here, with the /api/v1 prefix where it applies, because some rows
    // aim outside the API. The code column stays empty for a row that expects 200.
    void envelopeAndStatus_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::newRow("unknown api path") << "GET" << "/api/v1/nothing/here" << "" << true << 404 << "NOT_FOUND";
        // Even a path outside the API gets the JSON envelope, not a plain HTML error page.
        QTest::newRow("unknown root path") << "GET" << "/index.html" << "" << false << 404 << "NOT_FOUND";
        // No token is sent, yet the answer is 405 and not 401, so a wrong method is reported as
        // such to a signed-out caller. The next row expects the same for a method the server has
        // never heard of.
        QTest::newRow("wrong method on a known path") << "DELETE" << "/api/v1/users/login" << "" << false << 405 << "METHOD_NOT_ALLOWED";
        QTest::newRow("unknown method") << "BREW" << "/api/v1/users/login" << "" << false << 405 << "METHOD_NOT_ALLOWED";
        QTest::newRow("GET on a record endpoint") << "GET" << "/api/v1/characters/learn" << "" << true << 405 << "METHOD_NOT_ALLOWED";
        QTest::newRow("no token") << "GET" << "/api/v1/users/children" << "" << false << 401 << "UNAUTHORIZED";
        QTest::newRow("malformed JSON") << "POST" << "/api/v1/users/login" << "{\"username\":" << false << 400 << "VALIDATION_FAILED";
        QTest::newRow("JSON list body") << "POST" << "/api/v1/users/children" << "[1,2]" << true << 400 << "VALIDATION_FAILED";
        QTest::newRow("empty body") << "POST" << "/api/v1/games/record" << "" << true << 400 << "VALIDATION_FAILED";
        // Valid JSON with a member of the wrong type is 400. A value of the right type that breaks
        // a rule, such as a blank name, is 422 in the tests further down.
        QTest::newRow("wrong member type") << "POST" << "/api/v1/users/children" << "{\"name\":7}" << true << 400 << "VALIDATION_FAILED";
        QTest::newRow("child-scoped read without child") << "GET" << "/api/v1/daily-plans/current" << "" << true << 400 << "VALIDATION_FAILED";
        // A missing or unreadable childId is a malformed request and gives 400, while a
        // well-formed id that isn't the account's own gives 403 in the authorization rows.
        QTest::newRow("childId not a number") << "GET" << "/api/v1/daily-plans/current?childId=abc" << "" << true << 400 << "VALIDATION_FAILED";
        QTest::newRow("unknown character id") << "GET" << "/api/v1/characters/99999" << "" << true << 404 << "NOT_FOUND";
        QTest::newRow("unknown character text") << "GET" << "/api/v1/characters/char/%E9%BE%98" << "" << true << 404 << "NOT_FOUND";
        // The child is the account's own, so ownership can't be what refuses this request, only
        // the volume number.
        QTest::newRow("volume out of range") << "GET" << "/api/v1/curriculum/lessons?childId=CHILD&volume=6" << "" << true << 404 << "NOT_FOUND";
        // Sent without a token and still 404, not 401: the voice path does not ask for a sign-in
        // before looking.
        QTest::newRow("unknown voice") << "GET" << "/audio/char/99999.mp3" << "" << false << 404 << "NOT_FOUND";
        QTest::newRow("GET with a JSON content type") << "GET" << "/api/v1/characters/1" << "" << true << 200 << "";
    }
    void envelopeAndStatus() {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(bool, signedIn);
        QFETCH(int, status);
        QFETCH(QString, code);
        // The match is case-sensitive, so lower-case "children" in other paths is left alone.
        path.replace("CHILD", QString::number(child));
        // The JSON argument is left out and the body goes in as raw text, which lets truncated or
        // empty bodies reach the server exactly as written in the row.
        const Reply r = s->request(method.toStdString(), path.toStdString(), std::nullopt, signedIn ? parent.token : QString(), body.toStdString());
        QCOMPARE(r.status, status);
        QVERIFY2(r.isEnvelope(), r.raw.c_str());
        QCOMPARE(r.body.value("success").toBool(), status == 200);
        if (status == 200) {
            // Qt gives Undefined, not Null, for an absent key, so these two checks demand that
            // both members are present and hold JSON null.
            QVERIFY(r.body.value("code").isNull());
            QVERIFY(r.body.value("error").isNull());
        } else {
            QCOMPARE(r.code(), code);
            // Errors are short Chinese texts for the user.
            QVERIFY(r.body.value("error").toString().contains(QRegularExpression("[\\x{4e00}-\\x{9fff}]")));
        }
    }

    // Paths leave out /api/v1, which the test adds. Placeholders inside the bodies stand without
    // quotes, so that after replacement they are JSON numbers; quoted, they would be refused for
    // their type before ownership mattered.
    void authorization_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");
        // OWN = the parent's child, THEIRS = another account's child, ME/YOU = account ids.
        QTest::newRow("plan of another account's child") << "GET" << "/daily-plans/current?childId=THEIRS" << "" << 403;
        QTest::newRow("curriculum of another account's child") << "GET" << "/curriculum/lessons?childId=THEIRS&volume=1" << "" << 403;
        QTest::newRow("learned list of another account's child") << "GET" << "/characters/learned/list?childId=THEIRS&limit=1500" << "" << 403;
        QTest::newRow("review list of another account's child") << "GET" << "/characters/review/list?userId=ME&childId=THEIRS&limit=2" << "" << 403;
        QTest::newRow("children of another account") << "GET" << "/users/children?userId=YOU" << "" << 403;
        QTest::newRow("child for another account") << "POST" << "/users/children" << R"({"userId":YOU,"name":"x"})" << 403;
        // The rest of the record is complete, and the userId is the caller's own. The foreign
        // childId is what has to bring the 403.
        QTest::newRow("game record for another account's child") << "POST" << "/games/record"
            << R"({"eventId":"g-x","occurredAt":"2026-01-01T00:00:00.000Z","userId":ME,"childId":THEIRS,"gameId":"find_char","score":1,"correct":1,"total":10,"duration":30})" << 403;
        // The reverse case: the child is the caller's own and only the userId is foreign. Either
        // mismatch alone is enough for a refusal.
        QTest::newRow("record with another userId") << "POST" << "/books/read"
            << R"({"eventId":"b-x","occurredAt":"2026-01-01T00:00:00.000Z","userId":YOU,"childId":OWN,"bookId":"b1","completed":true})" << 403;
        QTest::newRow("review record for another account's child") << "POST" << "/characters/learn"
            << R"({"eventId":"l-x","occurredAt":"2026-01-01T00:00:00.000Z","durationSeconds":3,"isReview":true,"userId":ME,"childId":THEIRS,"charId":1,"isCorrect":true,"quality":4})" << 403;
        QTest::newRow("rename another account's child") << "PUT" << "/users/children/THEIRS" << R"({"userId":ME,"name":"x"})" << 403;
        QTest::newRow("rename for another account") << "PUT" << "/users/children/OWN" << R"({"userId":YOU,"name":"x"})" << 403;
        QTest::newRow("remove another account's child") << "DELETE" << "/users/children/THEIRS?userId=ME" << "" << 403;
        // Were this accepted, the shared child would be deleted and later tests that use it would
        // fail too.
        QTest::newRow("remove for another account") << "DELETE" << "/users/children/OWN?userId=YOU" << "" << 403;
        // An id that belongs to nobody gets the same 403 as another account's child, so the reply
        // doesn't tell the two apart.
        QTest::newRow("remove an unknown child") << "DELETE" << "/users/children/987654" << "" << 403;
        QTest::newRow("unknown child") << "GET" << "/daily-plans/current?childId=987654" << "" << 403;
        // This read is scoped to the account, not to a child, so a foreign childId in the query is
        // ignored instead of refused. The next row expects the same for character data.
        QTest::newRow("children list ignores a stale childId") << "GET" << "/users/children?userId=ME&childId=THEIRS" << "" << 200;
        QTest::newRow("character read ignores childId") << "GET" << "/characters/2?childId=THEIRS" << "" << 200;
    }
    void authorization() {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(int, status);
        // No placeholder is part of another and each one turns into digits, so the order of
        // replacement doesn't matter. Matching is case-sensitive, which keeps "ME" from hitting
        // the member "name".
        for (QString *t : {&path, &body}) {
            t->replace("THEIRS", QString::number(otherChild)).replace("OWN", QString::number(child));
            t->replace("ME", QString::number(parent.userId)).replace("YOU", QString::number(other.userId));
        }
        const Reply r = s->request(method.toStdString(), "/api/v1" + path.toStdString(), std::nullopt, parent.token, body.toStdString());
        QCOMPARE(r.status, status);
        QVERIFY(r.isEnvelope());
        // The expected code is fixed for refusals, so the table needs no code column; the 200 rows
        // are checked for status and envelope only.
        if (status == 403) QCOMPARE(r.code(), QString("FORBIDDEN"));
    }

    void badTokensAreTheOnly401() {
        for (const QString &token : {QString("not-a-token"), QString(parent.token).replace(0, 1, "Z"), QString(" ")}) {
            // The userId is the real one of the account, so the token is the only thing wrong with
            // the request.
            const Reply r = s->get("/users/children?userId=" + std::to_string(parent.userId), token);
            QCOMPARE(r.status, 401);
            QCOMPARE(r.code(), QString("UNAUTHORIZED"));
        }
        // A wrong password is not 401: that would sign the device out.
        const Reply wrong = s->post("/users/login", {{"username", "parent@example.com"}, {"password", "wrong-password"}});
        QCOMPARE(wrong.status, 400);
        QVERIFY(!wrong.body.value("error").toString().isEmpty());
    }

    // The steps form one story and depend on their order: the same code is tried with a wrong
    // value, then with a bad password, then used, then used again. The failed tries come first to
    // show that they don't spend the code.
    void accounts() {
        const QString email = "new.parent@example.com";
        QVERIFY(s->post("/users/email/send-code", {{"email", email}}).accepted());
        const QString code = s->lastCode(email);
        QCOMPARE(code.size(), 6);
        // One code per address and minute.
        const Reply again = s->post("/users/email/send-code", {{"email", email}});
        QCOMPARE(again.status, 429);
        QCOMPARE(again.code(), QString("RATE_LIMITED"));
        // A malformed address is 422. It differs from the address above, so the limit per address
        // can't answer in its place.
        QCOMPARE(s->post("/users/email/send-code", {{"email", "not-an-address"}}).status, 422);

        // Guarantees a code that differs from the real one: for "482913" it is "000000", and only
        // if the real code is "000000" does it become "111111".
        const QString wrongCode = code == "000000" ? "111111" : "000000";
        const Reply bad = s->post("/users/email/register", {{"email", email}, {"code", wrongCode}, {"password", "long-enough"}, {"nickname", "爸爸"}});
        QCOMPARE(bad.status, 400);
        // Right code, but a password of five characters. The next request succeeds with that same
        // code, so this rejection must not use it up.
        const Reply shortPw = s->post("/users/email/register", {{"email", email}, {"code", code}, {"password", "short"}, {"nickname", "爸爸"}});
        QCOMPARE(shortPw.status, 422);
        const Reply ok = s->post("/users/email/register", {{"email", email}, {"code", code}, {"password", "long-enough"}, {"nickname", "爸爸"}});
        QVERIFY2(ok.accepted(), ok.raw.c_str());
        QVERIFY(ok.obj().value("userId").toInt() >= 1);
        // 32 bytes in base64 without padding take 43 characters: 256 / 6 = 42.67, rounded up.
        QCOMPARE(ok.obj().value("token").toString().size(), 43);  // 256 random bits
        // The code is used up, and the address is taken.
        const Reply reuse = s->post("/users/email/register", {{"email", email}, {"code", code}, {"password", "long-enough"}, {"nickname", "爸爸"}});
        // Both the spent code and the taken address would justify a refusal. 409 instead of the
        // 400 for a wrong code means the taken address is what gets reported.
        QCOMPARE(reuse.status, 409);

        const Reply login = s->post("/users/login", {{"username", " NEW.parent@example.com "}, {"password", "long-enough"}});
        QVERIFY2(login.accepted(), login.raw.c_str());
        QCOMPARE(login.obj().value("userId").toInt(), ok.obj().value("userId").toInt());
        // Each sign-in makes its own token and leaves earlier ones valid, so a second device
        // doesn't sign out the first.
        QVERIFY(login.obj().value("token").toString() != ok.obj().value("token").toString());
        // Both tokens work.
        QVERIFY(s->get("/users/children", login.obj().value("token").toString()).accepted());
        QVERIFY(s->get("/users/children", ok.obj().value("token").toString()).accepted());
    }

    // Uses an account of its own, because the lock would otherwise hit the shared parent account.
    void signInIsRateLimited() {
        const Server::Account a = s->registerAccount("limited@example.com");
        int limited = 0;
        for (int i = 0; i < 7; ++i) {
            const Reply r = s->post("/users/login", {{"username", a.email}, {"password", "wrong-password"}});
            // The exact try at which the lock starts is left open. Five times 400 and then twice
            // 429 passes with limited at 2; seven times 400 does not.
            QVERIFY(r.status == 400 || r.status == 429);
            limited += r.status == 429;
        }
        QVERIFY(limited >= 1);
        // Even the right password waits out the lock.
        QCOMPARE(s->post("/users/login", {{"username", a.email}, {"password", "secret-pass-1"}}).status, 429);
    }

    void children() {
        const auto [a, c] = family();
        // The existing child's id is sent along on purpose. It must be ignored: the reply has to
        // describe a new child with a higher id, not the old one renamed.
        const Reply second = s->post("/users/children", {{"userId", a.userId}, {"name", "  小红  "}, {"childId", c}}, a.token);
        QVERIFY(second.accepted());
        QCOMPARE(second.obj().value("name").toString(), QString("小红"));
        QVERIFY(second.obj().value("id").toInt() > c);
        const Reply list = s->get("/users/children?userId=" + std::to_string(a.userId) + "&childId=" + std::to_string(c), a.token);
        QVERIFY(list.data().isArray());
        QCOMPARE(list.data().toArray().size(), 2);
        // Blank names count as empty because names are trimmed first, as the padded name above
        // shows. The last entry is 21 characters long, over the limit; that is a limit in
        // characters, since 21 of these already make 63 bytes in UTF-8.
        for (const QString &name : {QString(""), QString("   "), QString(21, QChar(0x5b57))})
            QCOMPARE(s->post("/users/children", {{"userId", a.userId}, {"name", name}}, a.token).status, 422);
    }

    // Renaming and removing a child: the name is checked like a new one's, and a removed child leaves no row
    // behind, while the account's other child keeps everything.
    void renameAndRemoveChildren() {
        const auto [a, c] = family();
        const int kept = s->createChild(a, "小红");
        // The prefix is spelled out because request() takes the full path, unlike get() and
        // post(), which are called without it.
        const std::string path = "/api/v1/users/children/" + std::to_string(c);
        const Reply renamed = s->request("PUT", path, QJsonObject{{"userId", a.userId}, {"name", "  小刚 "}}, a.token);
        QVERIFY2(renamed.accepted(), renamed.raw.c_str());
        QCOMPARE(renamed.obj().value("name").toString(), QString("小刚"));
        for (const QString &name : {QString(""), QString("  "), QString(21, QChar(0x5b57))})
            QCOMPARE(s->request("PUT", path, QJsonObject{{"name", name}}, a.token).status, 422);
        // A number instead of a text is 400, while the texts above that break the naming rule are
        // 422, the same split as when a child is created.
        QCOMPARE(s->request("PUT", path, QJsonObject{{"name", 7}}, a.token).status, 400);
        // Asks the server anew on each call, so one helper shows the list before and after the
        // removal. The comparisons include the order: a renamed child keeps its place ahead of the
        // younger one.
        auto names = [&] {
            QStringList out;
            for (const auto &x : s->get("/users/children?userId=" + std::to_string(a.userId), a.token).data().toArray())
                out << x.toObject().value("name").toString();
            return out;
        };
        QCOMPARE(names(), (QStringList{"小刚", "小红"}));

        // Records of both children, then the first one goes.
        for (int child : {c, kept}) {
            // The loop variable hides the member of the same name; inside this loop it is one of
            // the two children of the fresh account. Both get a learning answer, a game and a
            // placement result, so the tables counted below hold rows for each of them.
            const QJsonObject p = plan(a, child);
            const int id = ints(task(p, "learn").value("charIds")).first();
            QVERIFY(s->post("/characters/learn", firstLearning(p, a.userId, id, true), a.token).accepted());
            QVERIFY(s->post("/games/record", {{"eventId", uuid()}, {"occurredAt", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
                                              {"userId", a.userId}, {"childId", child}, {"gameId", "find_char"}, {"score", 1},
                                              {"correct", 1}, {"total", 10}, {"duration", 30}}, a.token).accepted());
            QVERIFY(s->post("/ai/placement-test/complete", {{"userId", a.userId}, {"childId", child}, {"correctCount", 3},
                                                            {"totalQuestions", 20}, {"skipped", false}}, a.token).accepted());
        }
        const Reply removed = s->request("DELETE", path + "?userId=" + std::to_string(a.userId), std::nullopt, a.token);
        QVERIFY2(removed.accepted(), removed.raw.c_str());
        QCOMPARE(names(), QStringList{"小红"});
        // Each statement takes one child id as its parameter, so the same list serves the removed
        // child and the kept one.
        const char *const tables[] = {"SELECT COUNT(*) FROM progress WHERE child_id = ?", "SELECT COUNT(*) FROM plans WHERE child_id = ?",
                                      "SELECT COUNT(*) FROM applied_events WHERE child_id = ?",
                                      "SELECT COUNT(*) FROM learning_records WHERE child_id = ?",
                                      "SELECT COUNT(*) FROM game_records WHERE child_id = ?",
                                      "SELECT COUNT(*) FROM placement_results WHERE child_id = ?",
                                      "SELECT COUNT(*) FROM children WHERE id = ?"};
        for (const char *sql : tables) {
            QVERIFY2(s->count(sql, c) == 0, sql);
            // The counterpart that gives the zero its meaning: at least one row for the kept child
            // proves that the table was really filled and that the removal didn't reach too far.
            QVERIFY2(s->count(sql, kept) >= 1, sql);
        }
        // The removed child is gone for every read, and removing it again is refused like any stranger's child.
        QCOMPARE(s->get("/daily-plans/current?childId=" + std::to_string(c), a.token).status, 403);
        // 403 and not 404: once removed, the id is treated like one that never belonged to the
        // account.
        QCOMPARE(s->request("DELETE", path, std::nullopt, a.token).status, 403);
        QCOMPARE(s->request("PUT", path, QJsonObject{{"name", "又来"}}, a.token).status, 403);
    }

    // Signing out ends the token it carries, and only that one.
    void logoutEndsOneSession() {
        // A separate account, as signing out the shared parent would leave every later request
        // with its token at 401.
        const Server::Account a = s->registerAccount(uuid().left(8) + "@logout.test");
        const Reply second = s->post("/users/login", {{"username", a.email}, {"password", "secret-pass-1"}});
        QVERIFY(second.accepted());
        // Hides the member account of the same name; here it is the token of the second session,
        // which has to survive the sign-out of the first.
        const QString other = second.obj().value("token").toString();
        const Reply out = s->post("/users/logout", {}, a.token);
        QVERIFY2(out.accepted(), out.raw.c_str());
        QCOMPARE(s->get("/users/children", a.token).status, 401);
        // A second sign-out with the ended token is refused like any other request with it, so
        // signing out is not a repeatable call that quietly succeeds.
        QCOMPARE(s->post("/users/logout", {}, a.token).status, 401);
        QVERIFY(s->get("/users/children", other).accepted());
        QCOMPARE(s->post("/users/logout", {}).status, 401);
    }

    void planInvariants() {
        const auto [a, c] = family();
        const QJsonObject p = plan(a, c);
        // planProblem returns an empty text for a sound plan and otherwise the reason, which is
        // printed when the check fails.
        QVERIFY2(planProblem(p, c).isEmpty(), qPrintable(planProblem(p, c)));
        QCOMPARE(p.value("version").toInt(), 1);
        const QJsonObject course = p.value("course").toObject();
        QCOMPARE(course.value("order").toInt(), 1);
        // A child who has learned nothing starts at the first lesson, with characters 1, 2 and 3
        // in this order.
        QCOMPARE(ints(task(p, "learn").value("charIds")), (QList<int>{1, 2, 3}));
        QVERIFY(task(p, "review").isEmpty());  // nothing learned yet

        // Same plan on every read of the day; the learn task equals the course lesson of the curriculum.
        const QJsonObject again = plan(a, c);
        QCOMPARE(again.value("planId"), p.value("planId"));
        QCOMPARE(again.value("tasks"), p.value("tasks"));
        const Reply vol = s->get("/curriculum/lessons?childId=" + std::to_string(c) + "&volume=1", a.token);
        // First unit, first lesson of volume 1: the course position of a new child. The ids are
        // compared as a list, so their order has to match the plan as well.
        const QJsonObject lesson = vol.obj().value("units").toArray()[0].toObject().value("lessons").toArray()[0].toObject();
        QList<int> lessonIds;
        for (const auto &ch : lesson.value("chars").toArray()) lessonIds << ch.toObject().value("id").toInt();
        QCOMPARE(lessonIds, ints(task(p, "learn").value("charIds")));
        QCOMPARE(lesson.value("locked").toBool(), false);
        QCOMPARE(vol.obj().value("curriculumVersion"), p.value("curriculumVersion"));
        QCOMPARE(vol.obj().value("contentVersion"), p.value("contentVersion"));

        // Versions only grow, and the tasks never change.
        int version = p.value("version").toInt();
        // Character 1 is answered wrongly and character 2 correctly, so both kinds of answer have
        // to raise the version. The plan is read again for each record, which means neither is
        // built on an outdated one.
        for (int id : {1, 2}) {
            const Reply r = s->post("/characters/learn", firstLearning(plan(a, c), a.userId, id, id == 2), a.token);
            QVERIFY(r.accepted());
            const QJsonObject now = plan(a, c);
            QVERIFY(now.value("version").toInt() > version);
            version = now.value("version").toInt();
            // Progress is reported in other members, such as completedNewCharIds, while the list
            // of tasks stays as it was handed out that day.
            QCOMPARE(now.value("tasks"), p.value("tasks"));
            QCOMPARE(now.value("planId"), p.value("planId"));
            QVERIFY(planProblem(now, c).isEmpty());
        }
    }

    void curriculumStatesAndLocks() {
        const auto [a, c] = family();
        const QJsonObject p = plan(a, c);
        // All three records come from the first snapshot and expect version 1, although each
        // accepted answer raises the version. An expectation that lags behind must not block a
        // first learning.
        for (int id : {1, 2, 3}) QVERIFY(s->post("/characters/learn", firstLearning(p, a.userId, id, true, 1), a.token).accepted());
        const Reply vol = s->get("/curriculum/lessons?childId=" + std::to_string(c) + "&volume=1", a.token);
        QVERIFY(vol.accepted());
        const QJsonObject v = vol.obj();
        QCOMPARE(v.value("childId").toInt(), c);
        QCOMPARE(v.value("volume").toInt(), 1);
        const QJsonArray units = v.value("units").toArray();
        QCOMPARE(units.size(), 10);
        const QJsonArray lessons = units[0].toObject().value("lessons").toArray();
        const QJsonObject l1 = lessons[0].toObject(), l2 = lessons[1].toObject(), l3 = lessons[2].toObject();
        QCOMPARE(l1.value("completed").toBool(), true);
        QCOMPARE(l1.value("learnedCount").toInt(), 3);
        // A finished lesson reports null, present in the reply, instead of an id.
        QVERIFY(l1.value("nextCharId").isNull());
        for (const auto &ch : l1.value("chars").toArray()) QCOMPARE(ch.toObject().value("state").toString(), QString("learned"));
        QCOMPARE(l2.value("locked").toBool(), false);
        // With 1 to 3 learned, lesson 2 is open and starts at 4. Lesson 3 stays locked as long as
        // lesson 2 is unfinished, and a locked lesson offers no next character.
        QCOMPARE(l2.value("nextCharId").toInt(), 4);
        QCOMPARE(l3.value("locked").toBool(), true);
        QVERIFY(l3.value("nextCharId").isNull());
        QCOMPARE(v.value("globalNextLesson").toObject(), (QJsonObject{{"volume", 1}, {"unit", 1}, {"lesson", 2}}));
        QCOMPARE(v.value("globalNextCharId").toInt(), 4);
        // Another volume: everything locked, the same global pointer, its own next lesson.
        const QJsonObject v2 = s->get("/curriculum/lessons?childId=" + std::to_string(c) + "&volume=2", a.token).obj();
        QCOMPARE(v2.value("globalNextLesson"), v.value("globalNextLesson"));
        // Volume 2 points at its own first lesson even though that lesson is still locked; only
        // the global pointer says where the child really continues.
        QCOMPARE(v2.value("volumeNextLesson").toObject(), (QJsonObject{{"volume", 2}, {"unit", 1}, {"lesson", 1}}));
        QCOMPARE(v2.value("units").toArray()[0].toObject().value("lessons").toArray()[0].toObject().value("locked").toBool(), true);
        // Today's plan keeps its lesson (done), and shows it complete.
        const QJsonObject after = plan(a, c);
        // The curriculum has moved on to lesson 2, but the plan of the day stays with lesson 1 and
        // merely marks its learn task as completed.
        QCOMPARE(after.value("course").toObject().value("lesson").toInt(), 1);
        QVERIFY(after.value("completedTaskIds").toArray().contains("learn"));
    }

    void firstLearningAnswer_data() {
        QTest::addColumn<bool>("correct");
        QTest::addColumn<bool>("staleExpectedVersion");
        QTest::newRow("correct") << true << false;
        QTest::newRow("wrong") << false << false;
        QTest::newRow("correct with an older expected version") << true << true;
    }
    void firstLearningAnswer() {
        QFETCH(bool, correct);
        QFETCH(bool, staleExpectedVersion);
        const auto [a, c] = family();
        QJsonObject p = plan(a, c);
        if (staleExpectedVersion) {  // an earlier answer (made offline against version 1) arrives first
            // This answer raises the version on the server while p keeps the old one, so the
            // record built next carries an expectation that is out of date.
            QVERIFY(s->post("/characters/learn", firstLearning(p, a.userId, 1, false, 1), a.token).accepted());
        }
        const int held = p.value("version").toInt();
        const QJsonObject record = firstLearning(p, a.userId, 2, correct, held);
        const Reply r = s->post("/characters/learn", record, a.token);
        QVERIFY2(r.accepted(), r.raw.c_str());
        const QJsonObject dp = r.obj().value("dailyPlan").toObject();
        QVERIFY2(planProblem(dp, c).isEmpty(), qPrintable(planProblem(dp, c)));
        QCOMPARE(dp.value("planId"), p.value("planId"));
        QCOMPARE(dp.value("date"), p.value("date"));
        QCOMPARE(dp.value("curriculumVersion"), record.value("curriculumVersion"));
        // Compared with the version the client held and not with an exact number, because the
        // stale row has one more answer behind it.
        QVERIFY(dp.value("version").toInt() > held);
        QVERIFY(ints(task(dp, "learn").value("charIds")).contains(2));
        // A wrong answer keeps the character in the learn task but does not complete it, so it
        // remains to be learned that day.
        QCOMPARE(ints(dp.value("completedNewCharIds")).contains(2), correct);
        QCOMPARE(r.obj().value("earnedStars").toInt(), correct ? 1 : 0);
        const QDateTime next = QDateTime::fromString(r.obj().value("nextReview").toString(), Qt::ISODateWithMs);
        QVERIFY(next.isValid());
        // A text without a zone would be parsed as local time, so this check insists that the
        // server marks the time as UTC.
        QCOMPARE(next.timeSpec(), Qt::UTC);
        for (const auto &e : dp.value("characterProgress").toArray()) {
            const QJsonObject o = e.toObject();
            // In the stale row the other answer has left progress for character 1 as well, and its
            // counts would not match.
            if (o.value("charId").toInt() != 2) continue;
            QCOMPARE(o.value("todayWrongCount").toInt(), correct ? 0 : 1);
            QCOMPARE(o.value("todayCorrectCount").toInt(), correct ? 1 : 0);
            QCOMPARE(o.value("lastResult").toString(), QString(correct ? "correct" : "wrong"));
        }
        // The plan read afterwards is the same state.
        QCOMPARE(plan(a, c), dp);
    }

    // Each row spoils one member of an otherwise valid record. A missing member or wrong type
    // gives 400, a well-typed value that is unacceptable gives 422, and a different curriculum
    // version is a conflict, 409.
    void invalidFirstLearnings_data() {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::newRow("unknown plan") << "planId" << QJsonValue("plan-none") << 422 << "VALIDATION_FAILED";
        QTest::newRow("unknown task") << "taskId" << QJsonValue("nope") << 422 << "VALIDATION_FAILED";
        QTest::newRow("character outside the plan") << "charId" << QJsonValue(40) << 422 << "VALIDATION_FAILED";
        QTest::newRow("unknown character") << "charId" << QJsonValue(5000) << 422 << "VALIDATION_FAILED";
        QTest::newRow("expected version ahead of the plan") << "expectedPlanVersion" << QJsonValue(99) << 422 << "VALIDATION_FAILED";
        QTest::newRow("other curriculum version") << "curriculumVersion" << QJsonValue("cur-0") << 409 << "CURRICULUM_VERSION_MISMATCH";
        QTest::newRow("charId as text") << "charId" << QJsonValue("1") << 400 << "VALIDATION_FAILED";
        QTest::newRow("fractional charId") << "charId" << QJsonValue(1.5) << 400 << "VALIDATION_FAILED";
        QTest::newRow("isCorrect as number") << "isCorrect" << QJsonValue(1) << 400 << "VALIDATION_FAILED";
        QTest::newRow("bad occurredAt") << "occurredAt" << QJsonValue("yesterday") << 422 << "VALIDATION_FAILED";
        // Has the right format but names a day that doesn't exist, so checking the pattern alone
        // is not enough.
        QTest::newRow("31 February") << "occurredAt" << QJsonValue("2026-02-31T10:00:00.000Z") << 422 << "VALIDATION_FAILED";
        // Undefined can't be stored in JSON; the test takes it as the sign to remove the member.
        QTest::newRow("missing plan member") << "planId" << QJsonValue(QJsonValue::Undefined) << 400 << "VALIDATION_FAILED";
        QTest::newRow("quality out of range") << "quality" << QJsonValue(9) << 422 << "VALIDATION_FAILED";
        // A legal JSON number that fits no integer id. It has to be refused as malformed before
        // any ownership check, which would answer 403.
        QTest::newRow("huge childId") << "childId" << QJsonValue(1e300) << 400 << "VALIDATION_FAILED";
    }
    // Runs on the shared child, and every row ends with one accepted wrong answer. The plan's
    // version therefore climbs from row to row, but the table is far too short to reach the 99
    // used as a version ahead of the plan.
    void invalidFirstLearnings() {
        QFETCH(QString, member);
        QFETCH(QJsonValue, value);
        QFETCH(int, status);
        QFETCH(QString, code);
        const QJsonObject p = plan(parent, child);
        QJsonObject record = firstLearning(p, parent.userId, 1, true);
        if (value.isUndefined()) record.remove(member);
        else record.insert(member, value);
        const Reply r = s->post("/characters/learn", record, parent.token);
        QCOMPARE(r.status, status);
        QCOMPARE(r.code(), code);
        // Each applied answer raises the version, so an equal version shows that the rejected
        // record left no trace.
        QCOMPARE(plan(parent, child).value("version"), p.value("version"));  // nothing applied
        // A rejected record is processed afresh when sent again.
        const QJsonObject fixed = firstLearning(plan(parent, child), parent.userId, 1, false, 0, record.value("eventId").toString());
        // The corrected record reuses the rejected eventId. If the server remembered ids of
        // rejected records, a client could never get its repaired record through.
        QVERIFY(s->post("/characters/learn", fixed, parent.token).accepted());
    }

    void recordsAreIdempotent() {
        const auto [a, c] = family();
        const QJsonObject p = plan(a, c);
        const QJsonObject learn = firstLearning(p, a.userId, 1, true);
        const Reply first = s->post("/characters/learn", learn, a.token);
        const Reply repeat = s->post("/characters/learn", learn, a.token);
        QVERIFY(first.accepted() && repeat.accepted());
        QCOMPARE(repeat.obj(), first.obj());  // same stars, same review date, same plan version
        // A review carries no plan members, unlike a first learning, and accordingly its reply has
        // no dailyPlan.
        const QJsonObject review{{"eventId", uuid()}, {"occurredAt", "2026-01-05T08:00:00.000Z"}, {"durationSeconds", 4}, {"isReview", true},
                                 {"userId", a.userId}, {"childId", c}, {"charId", 1}, {"isCorrect", true}, {"quality", 4}};
        const Reply rv1 = s->post("/characters/learn", review, a.token);
        const Reply rv2 = s->post("/characters/learn", review, a.token);
        QVERIFY(rv1.accepted() && rv2.accepted());
        QCOMPARE(rv2.obj(), rv1.obj());
        QVERIFY(!rv1.obj().contains("dailyPlan"));
        // Two details are deliberately at the edge: the time has six fractional digits instead of
        // three, and 12 correct out of a total of 10 is accepted for this game.
        const QJsonObject game{{"eventId", uuid()}, {"occurredAt", "2026-01-05T08:00:00.000000Z"}, {"userId", a.userId}, {"childId", c},
                               {"gameId", "sort_game"}, {"score", 12}, {"correct", 12}, {"total", 10}, {"duration", 60}};
        const QJsonObject book{{"eventId", uuid()}, {"occurredAt", "2026-01-05T08:00:00.000Z"}, {"userId", a.userId}, {"childId", c},
                               {"bookId", "book-1"}, {"completed", true}};
        for (int i = 0; i < 3; ++i) {
            const Reply g = s->post("/games/record", game, a.token);
            const Reply b = s->post("/books/read", book, a.token);
            QVERIFY(g.accepted() && b.accepted());
            QVERIFY(g.data().isNull());
        }
        // One row for the first learning and one for the review; the second sending of each adds
        // nothing.
        QCOMPARE(s->count("SELECT COUNT(*) FROM learning_records WHERE child_id = ?", c), 2);
        QCOMPARE(s->count("SELECT COUNT(*) FROM game_records WHERE child_id = ?", c), 1);
        QCOMPARE(s->count("SELECT COUNT(*) FROM book_records WHERE child_id = ?", c), 1);
        // The repeats must not count here either: one correct learning and one correct review make
        // 2, where counting every request would give 4.
        QCOMPARE(s->count("SELECT correct_count FROM progress WHERE child_id = ? AND char_id = 1", c), 2);
        // The same eventId of another child is another record.
        const int second = s->createChild(a, "老二");
        QJsonObject game2 = game;
        // Only the child changes and the eventId stays, so repeats are recognised per child and
        // not across the whole server.
        game2.insert("childId", second);
        QVERIFY(s->post("/games/record", game2, a.token).accepted());
        QCOMPARE(s->count("SELECT COUNT(*) FROM game_records WHERE child_id = ?", second), 1);
        // Whack-a-mole with no taps is a valid game.
        QJsonObject empty = game;
        // Needs a new eventId, as the old one would make this a repeat of the first game and the
        // zeros would prove nothing.
        empty.insert("eventId", uuid());
        empty.insert("gameId", "whack_a_mole");
        empty.insert("correct", 0);
        empty.insert("score", 0);
        empty.insert("total", 0);
        QVERIFY(s->post("/games/record", empty, a.token).accepted());
    }

    // Four threads send ten answers each against the same plan. If the server read and wrote the
    // plan without excluding other requests in between, some of the 40 changes would overwrite
    // each other and the final numbers would fall short.
    void concurrentRecordsOfOnePlanAreAllApplied() {
        const auto [a, c] = family();
        const QJsonObject p = plan(a, c);
        constexpr int kThreads = 4, kPerThread = 10;
        // Written by all threads, hence atomic. The Qt checks wait until after the join, because a
        // failing one merely returns from the function it stands in, which here would be the
        // thread's lambda.
        std::atomic<int> accepted{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                // One client per thread, so the requests really overlap on separate connections.
                // It trusts the test server's own CA, since certificate checking is switched on.
                httplib::SSLClient cli("127.0.0.1", s->port());
                cli.set_ca_cert_path(s->caPath().toStdString().c_str());
                cli.enable_server_certificate_verification(true);
                const httplib::Headers h{{"Authorization", "Bearer " + a.token.toStdString()}};
                // The ids rotate with a different start in each thread: thread 0 sends 1, 2, 3, 1
                // and thread 1 sends 2, 3, 1, 2. The threads thus touch different characters and
                // the same one at varying times.
                for (int i = 0; i < kPerThread; ++i) {
                    // Wrong answers: each one changes the plan, none completes it.
                    const QJsonObject r = firstLearning(p, a.userId, 1 + (t + i) % 3, false, 1);
                    auto res = cli.Post("/api/v1/characters/learn", h, QJsonDocument(r).toJson().toStdString(), "application/json");
                    // A connection failure leaves res empty and adds nothing, so it shows up in
                    // the total just like a refused record.
                    accepted += res && res->status == 200;
                }
            });
        for (auto &th : threads) th.join();
        QCOMPARE(accepted.load(), kThreads * kPerThread);
        const QJsonObject after = plan(a, c);
        // The plan starts at 1 and gains exactly one per answer: 1 + 4 x 10 = 41.
        QCOMPARE(after.value("version").toInt(), 1 + kThreads * kPerThread);  // no lost update
        int wrong = 0;
        for (const auto &e : after.value("characterProgress").toArray()) wrong += e.toObject().value("todayWrongCount").toInt();
        QCOMPARE(wrong, kThreads * kPerThread);
    }

    void completionVersionAheadAndReplay() {
        const auto [a, c] = family();
        const QJsonObject p = plan(a, c);
        // Moves the plan past version 1, so that the completion below, still carrying 1, is out of
        // date.
        QVERIFY(s->post("/characters/learn", firstLearning(p, a.userId, 1, true), a.token).accepted());
        // Built from plan, task and character and not at random, so the same completion always
        // yields the same id.
        const QString eventId = p.value("planId").toString() + ":learn:2";
        QJsonObject record{{"eventId", eventId}, {"userId", a.userId}, {"childId", c}, {"planId", p.value("planId")},
                           {"taskId", "learn"}, {"version", 1}, {"completedCharIds", QJsonArray{2}}};
        const Reply ahead = s->post("/daily-plans/complete", record, a.token);
        // An outdated version is a conflict the client can resolve, and its separate code tells it
        // to read the plan again. Since the same eventId succeeds afterwards, the refusal must not
        // mark it as used.
        QCOMPARE(ahead.status, 409);
        QCOMPARE(ahead.code(), QString("DAILY_PLAN_VERSION_AHEAD"));
        // The application's recovery: read the current plan, rewrite the version, send the same eventId.
        const QJsonObject current = plan(a, c);
        QCOMPARE(current.value("planId"), p.value("planId"));
        record.insert("version", current.value("version"));
        const Reply replay = s->post("/daily-plans/complete", record, a.token);
        QVERIFY2(replay.accepted(), replay.raw.c_str());
        const QJsonObject dp = replay.obj();
        QVERIFY(planProblem(dp, c).isEmpty());
        QCOMPARE(dp.value("planId"), p.value("planId"));
        QVERIFY(ints(dp.value("completedNewCharIds")).contains(2));
        QVERIFY(dp.value("version").toInt() > current.value("version").toInt());
        // A repeat (even with the old version) is accepted and changes nothing.
        record.insert("version", 1);
        // The version is outdated again, yet there is no 409: a known eventId is recognised before
        // the version is compared. Otherwise a client whose first reply got lost would be told of
        // a conflict for work already done.
        const Reply repeat = s->post("/daily-plans/complete", record, a.token);
        QVERIFY(repeat.accepted());
        QCOMPARE(repeat.obj().value("version"), dp.value("version"));
        // Ids outside the task and a version above the plan's are permanent errors, not conflicts.
        QJsonObject outside = record;
        outside.insert("eventId", uuid());
        // Current version and new eventId, so the foreign character is the only fault left to
        // report.
        outside.insert("version", dp.value("version"));
        outside.insert("completedCharIds", QJsonArray{50});
        QCOMPARE(s->post("/daily-plans/complete", outside, a.token).status, 422);
        QJsonObject future = record;
        future.insert("eventId", uuid());
        // Behind the plan is 409, ahead of it 422: no re-read explains a version the server never
        // gave out.
        future.insert("version", 999);
        QCOMPARE(s->post("/daily-plans/complete", future, a.token).status, 422);
        QJsonObject empty = record;
        empty.insert("eventId", uuid());
        empty.insert("completedCharIds", QJsonArray{});
        // This record still carries version 1, so 422 also shows that an empty list is refused
        // before the outdated version could turn it into a conflict.
        QCOMPARE(s->post("/daily-plans/complete", empty, a.token).status, 422);
    }

    // Follows one character through its review dates. The times are fixed in the records, and each
    // next date is counted from the time the answer was given, not from when it arrived, so late
    // delivery doesn't shift the schedule.
    void reviewScheduling() {
        const auto [a, c] = family();
        const QJsonObject p = plan(a, c);
        const Reply first = s->post("/characters/learn", firstLearning(p, a.userId, 3, true, 0, uuid(), "2026-03-01T09:00:00.000Z"), a.token);
        QCOMPARE(first.obj().value("nextReview").toString(), QString("2026-03-02T09:00:00.000Z"));  // 1 day
        // Sends one review of character 3 at the given time with a new eventId, so that none is
        // taken for a repeat. Right answers go in with quality 4, wrong ones with 1.
        auto review = [&](bool correct, const char *at) {
            const QJsonObject r{{"eventId", uuid()}, {"occurredAt", at}, {"durationSeconds", 5}, {"isReview", true}, {"userId", a.userId},
                                {"childId", c}, {"charId", 3}, {"isCorrect", correct}, {"quality", correct ? 4 : 1}};
            return s->post("/characters/learn", r, a.token);
        };
        const Reply second = review(true, "2026-03-02T09:00:00.000Z");
        QCOMPARE(second.obj().value("nextReview").toString(), QString("2026-03-08T09:00:00.000Z"));  // 6 days
        QCOMPARE(second.obj().value("earnedStars").toInt(), 1);
        const Reply third = review(true, "2026-03-08T09:00:00.000Z");
        // 6 x 2.5 = 15 days, from 8 to 23 March. The intervals match the SM-2 method, in which an
        // answer of quality 4 leaves the factor of 2.5 unchanged.
        QCOMPARE(third.obj().value("nextReview").toString(), QString("2026-03-23T09:00:00.000Z"));  // 6 x 2.5
        const Reply wrong = review(false, "2026-03-23T09:00:00.000Z");
        QCOMPARE(wrong.obj().value("nextReview").toString(), QString("2026-03-24T09:00:00.000Z"));  // back to 1 day
        QCOMPARE(wrong.obj().value("earnedStars").toInt(), 0);
        // The character is due (its review date has passed): review list, curriculum state.
        const Reply due = s->get("/characters/review/list?userId=" + std::to_string(a.userId) + "&childId=" + std::to_string(c) + "&limit=2", a.token);
        QVERIFY(due.data().isArray());
        QCOMPARE(due.data().toArray().size(), 1);
        QCOMPARE(due.data().toArray()[0].toObject().value("id").toInt(), 3);
        const Reply learned = s->get("/characters/learned/list?childId=" + std::to_string(c) + "&limit=1500", a.token);
        const QJsonArray list = learned.obj().value("list").toArray();
        QCOMPARE(list.size(), 1);
        // The first learning and two reviews were right. The wrong review resets the interval but
        // takes nothing away from this count.
        QCOMPARE(list[0].toObject().value("correctCount").toInt(), 3);
    }

    void characterRecords() {
        // The same character by id and by its text, which is percent-encoded UTF-8 in the path.
        // Both ways must deliver the same record.
        for (const std::string path : {"/characters/1", "/characters/char/%E6%97%A5"}) {
            const Reply r = s->get(path, parent.token);
            QVERIFY(r.accepted());
            const QJsonObject c = r.obj();
            QCOMPARE(c.value("id").toInt(), 1);
            QCOMPARE(c.value("char").toString(), QString("日"));
            QCOMPARE(c.value("pinyin").toString(), QString("rì"));
            QVERIFY(c.value("words").toArray().size() >= 2);
            QVERIFY(!c.value("ziLi").toString().isEmpty() && !c.value("sentence").toString().isEmpty());
            // Voice paths come without a leading slash, relative to the server root. Word voices
            // are numbered from 0.
            QCOMPARE(c.value("audioChar").toString(), QString("audio/char/1.mp3"));
            QCOMPARE(c.value("audioWord0").toString(), QString("audio/word/1_0.mp3"));
            // strictInt takes the lowest and highest allowed value, so a stage has to be a whole
            // number from 1 to 5.
            QVERIFY(strictInt(c.value("stage"), 1, 5) && strictInt(c.value("strokes"), 1, 40));
        }
    }

    void voicesAreMp3() {
        const QJsonObject c = s->get("/characters/7", parent.token).obj();
        for (const char *key : {"audioChar", "audioWord0", "audioWord1", "audioZili", "audioSentence"}) {
            int status = 0;
            // The path is taken from the character record and only gets its slash here, so this
            // also proves that the paths handed out lead to a recording.
            const std::string body = s->fetchRaw("/" + c.value(key).toString().toStdString(), &status);
            QCOMPARE(status, 200);
            // Also makes sure that the two bytes read below exist.
            QVERIFY2(body.size() > 1000, key);
            // An MP3 starts with an ID3 tag or an MPEG audio frame header.
            const auto *b = reinterpret_cast<const unsigned char *>(body.data());
            // A frame header begins with eleven set bits: 0xFF, then the top three bits of the
            // next byte. 0xFB, for example, passes because 0xFB & 0xE0 is 0xE0.
            QVERIFY2(body.compare(0, 3, "ID3") == 0 || (b[0] == 0xFF && (b[1] & 0xE0) == 0xE0), key);
        }
        int status = 0;
        const std::string cached = s->fetchRaw("/audio/char/7.mp3", &status);
        QCOMPARE(status, 200);
        // The voice cache is kept under the content version the server serves, which is the committed
        // curriculum's: a new content version never plays a recording of the old texts.
        QFile file(QStringLiteral(MINGTU_CONTENT_FILE));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Read from the content file itself, so the expected version follows the curriculum and
        // needs no edit here when the content changes.
        const QString version = QJsonDocument::fromJson(file.readAll()).object().value("contentVersion").toString();
        QVERIFY(!version.isEmpty());
        const Reply vol = s->get("/curriculum/lessons?childId=" + std::to_string(child) + "&volume=1", parent.token);
        QCOMPARE(vol.obj().value("contentVersion").toString(), version);
        // Depends on the requests above, which had the server fetch or make the voice of character
        // 7; the version is a directory level in the cache path.
        QVERIFY(QFile::exists(s->dataDir() + "/audio/" + version + "/char/7.mp3"));
        QCOMPARE(s->fetchRaw("/audio/word/7_2.mp3", &status).empty(), false);
        // Character 7 has no voice for word index 2. The 404 still comes with a body, as the line
        // before checks.
        QCOMPARE(status, 404);
    }

    // Ends the server while Qt Test is still running, not only when the test object is destroyed.
    void cleanupTestCase() { s.reset(); }
};

// Starts with a QCoreApplication and needs no display. The moc include after it is required
// because the class with Q_OBJECT is defined in a .cpp file, so its generated code has to be
// compiled in here.
QTEST_GUILESS_MAIN(ServerApi)
#include "tst_server_api.moc"

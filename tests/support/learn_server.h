#pragma once

// The server side of a learn session for the tests: characters with everything the steps need,
// and today's plan that answers move on as the reference server does.

#include "support/services_fixture.h"

#include <QDate>
#include <QJsonArray>
#include <QMap>
#include <future>
#include <memory>
#include <mutex>

namespace mt::test {

inline QString learnToday() { return QDate::currentDate().toString(Qt::ISODate); }

inline const QString kLearnNextReview = QStringLiteral("2026-05-02T04:00:00.000Z");

// A character with everything the steps need.
inline QJsonObject fullCharacter(int id)
{
    QJsonObject c = characterJson(id);
    c.insert("words", QJsonArray{QStringLiteral("词%1甲").arg(id), QStringLiteral("词%1乙").arg(id)});
    c.insert("sentence", QStringLiteral("一句话。"));
    c.insert("audioWord0", QStringLiteral("/audio/word/%1.mp3").arg(id));
    c.insert("audioSentence", QStringLiteral("/audio/sentence/%1.mp3").arg(id));
    return c;
}

// The server's side of today's plan: answers move it on as the reference server does.
struct PlanServer {
    std::mutex mutex;
    int version = 1;
    QJsonArray completed;
    QJsonArray completedReview;
    QMap<int, int> wrong;
    QList<int> learnPosts;

    QJsonObject plan()
    {
        QJsonObject p = planJson(ServicesEnv::childId, learnToday(), version);
        p.insert("completedNewCharIds", completed);
        p.insert("completedReviewCharIds", completedReview);
        QJsonArray progress;
        for (auto it = wrong.begin(); it != wrong.end(); ++it)
            progress.append(QJsonObject{{"charId", it.key()}, {"todayCorrectCount", 0}, {"todayWrongCount", it.value()}});
        p.insert("characterProgress", progress);
        return p;
    }

    ScriptedReply answerLearning(const QJsonObject &record)
    {
        std::lock_guard lock(mutex);
        const int charId = record.value("charId").toInt();
        const bool correct = record.value("isCorrect").toBool();
        learnPosts.append(charId);
        if (record.value("isReview").toBool())
            return ScriptedReply::ok(QJsonObject{{"earnedStars", correct ? 1 : 0}, {"nextReview", kLearnNextReview}});
        ++version;
        if (correct && !completed.contains(charId))
            completed.append(charId);
        if (!correct)
            wrong[charId] += 1;
        return ScriptedReply::ok(
            QJsonObject{{"dailyPlan", plan()}, {"earnedStars", correct ? 1 : 0}, {"nextReview", kLearnNextReview}});
    }
};

// Serves the characters 1 to 9, 31 and 32, the curriculum and today's plan from `plans`; the
// route table answers first where it has an entry. Requests to /characters/learn wait while
// `learnGate` holds a future, until it is ready.
inline void serveLearnSession(ServicesEnv &env, std::shared_ptr<PlanServer> plans,
                              std::shared_ptr<std::shared_future<void>> learnGate)
{
    for (int id = 1; id <= 9; ++id)
        env.routes->set("GET", QStringLiteral("/characters/%1").arg(id), ScriptedReply::ok(fullCharacter(id)));
    for (int id : {31, 32})
        env.routes->set("GET", QStringLiteral("/characters/%1").arg(id), ScriptedReply::ok(fullCharacter(id)));
    env.routes->set("GET", "/curriculum/lessons", ScriptedReply::ok(volumeJson(ServicesEnv::childId)));
    std::shared_ptr<Routes> table = env.routes;
    env.server.setHandler([table, plans, learnGate](const ReceivedRequest &request) {
        const QString key = routeKey(request);
        if (key == QLatin1String("POST /characters/learn")) {
            if (std::shared_future<void> wait = *learnGate; wait.valid())
                wait.wait();
            const ScriptedReply scripted = table->answer(request);
            if (scripted.status != 404)
                return scripted;
            return plans->answerLearning(request.jsonBody());
        }
        if (key == QLatin1String("POST /daily-plans/complete")) {
            std::lock_guard lock(plans->mutex);
            for (const QJsonValue id : request.jsonBody().value("completedCharIds").toArray())
                plans->completedReview.append(id);
            ++plans->version;
            return ScriptedReply::ok(plans->plan());
        }
        if (key == QLatin1String("GET /daily-plans/current")) {
            const ScriptedReply scripted = table->answer(request);
            if (scripted.status != 404)
                return scripted;
            std::lock_guard lock(plans->mutex);
            return ScriptedReply::ok(plans->plan());
        }
        return table->answer(request);
    });
}

} // namespace mt::test

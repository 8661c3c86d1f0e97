#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace mt {

class ApiClient;

// How much a child is asked to learn: the server's plan, with defaults for what it leaves out.
struct StudyPlan {
    int dailyNewChars = 3;
    int dailyReviewChars = 2;
    int estimatedDays = 0;
    QString currentLevel = QStringLiteral("L1");
    int weeklyGoal = 35;

    // Absent members keep their defaults; present ones must have their type (TypeError).
    static StudyPlan fromJson(const QJsonObject &json);
    bool operator==(const StudyPlan &) const = default;
};

// Today's recommendation: characters to learn, review and strengthen, books and games, a plan,
// and how sure the server is and why.
struct RecommendResult {
    QStringList newChars;
    QStringList reviewChars;
    QStringList weakChars;
    QStringList books;
    QStringList games;
    StudyPlan studyPlan;
    double confidence = 0.5;
    QString reason;

    // Each list's items may be texts or objects (read under "char", "title" or "gameId"); empty
    // texts are dropped. A member of the wrong type raises a TypeError.
    static RecommendResult fromJson(const QJsonValue &json);
};

// One placement-test question: a character and the readings to choose from.
struct TestQuestion {
    QString character;
    QStringList options;
    int correctIndex = 0;

    // Needs "char", "pinyin" (a text, not kept), "options" (texts) and a numeric "correctIndex"
    // (truncated); anything missing or mistyped raises a TypeError.
    static TestQuestion fromJson(const QJsonValue &json);
    bool operator==(const TestQuestion &) const = default;
};

// The daily recommendation and the learning analysis. Failures raise a plain error whose message
// is the server's own error, or the read's fixed message.
class AIRecommendService {
public:
    explicit AIRecommendService(ApiClient *client) : client_(client) {}

    QCoro::Task<RecommendResult> getDailyRecommend(qint64 userId);
    QCoro::Task<QJsonObject> getAnalysis(qint64 userId);

private:
    ApiClient *client_;
};

} // namespace mt

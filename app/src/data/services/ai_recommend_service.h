#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>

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
    // A question a child can answer: a character, at least two options, none of them empty, and
    // the right answer among them.
    bool isAnswerable() const;
    bool operator==(const TestQuestion &) const = default;
};

// What the server made of a finished (or skipped) placement test.
struct PlacementResult {
    int correctCount = 0;
    int score = 0;
    QString resultLevel;

    // Needs the numbers "correctCount" and "score" (truncated) and the text "resultLevel".
    static PlacementResult fromJson(const QJsonValue &json);
    bool operator==(const PlacementResult &) const = default;
};

// The daily recommendation and the learning analysis. Failures raise a plain error whose message
// is the server's own error, or the read's fixed message.
class AIRecommendService {
public:
    explicit AIRecommendService(ApiClient *client) : client_(client) {}

    QCoro::Task<RecommendResult> getDailyRecommend(qint64 userId);
    QCoro::Task<QJsonObject> getAnalysis(qint64 userId);

    // The number of questions of a full placement test.
    static constexpr int kPlacementQuestions = 20;
    // The server's placement questions for a level, whatever the envelope says: a full set of
    // answerable questions, or none (a short, long or unreadable set, or no answer at all).
    // Never fails.
    QCoro::Task<std::optional<QList<TestQuestion>>> getPlacementTest(qint64 userId, QString level);
    // Reports a finished or skipped test. Fails with "测评结果保存失败，请重试" unless the answer
    // is accepted and its data reads.
    QCoro::Task<PlacementResult> completePlacementTest(qint64 userId, int correctCount, int totalQuestions,
                                                       bool skipped);

private:
    ApiClient *client_;
};

} // namespace mt

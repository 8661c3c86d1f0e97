/*
 * Sends the requests for the daily recommendation, the learning analysis and the placement test as
 * coroutines, and turns their JSON answers into records. Each call awaits its response and then
 * passes the data to a reader. The record readers throw on a missing or mistyped member; the daily
 * call lets that reach its awaiter, while the placement calls go through helpers that catch it and
 * answer none. getPlacementTest hands that none on, and completePlacementTest turns it into one
 * fixed error.
 */
#include "data/services/ai_recommend_service.h"

#include "core/errors/errors.h"
#include "data/api/api_client.h"
#include "data/models/json_read.h"

#include <QUrlQuery>

#include <algorithm>

namespace mt {

namespace {

// A list item as text: an object's member under key (its text form, "" when absent), or the
// item's own text form.
QString itemText(const QJsonValue &item, QStringView key)
{
    // With the key "char", both "水" and {"char": "水"} give "水".
    if (item.isObject())
        return json::textFormOr(item.toObject(), key, QString());
    return jsonTextForm(item);
}

QStringList itemTexts(const QJsonObject &json, QStringView list, QStringView key)
{
    QStringList texts;
    const QJsonArray items = json::optionalList(json, list);
    for (const QJsonValue &item : items) {
        QString text = itemText(item, key);
        // An object without the key yields an empty text and is dropped here, so ["水", {"char":
        // "火"}, {}] read under "char" gives two entries.
        if (!text.isEmpty())
            texts.append(std::move(text));
    }
    return texts;
}

// The full set of answerable questions in a placement answer's data, or none. Reads outside the
// coroutine, so that a failed read is caught where it happens.
std::optional<QList<TestQuestion>> placementQuestions(const QJsonValue &data)
{
    if (!data.isObject())
        return std::nullopt;
    const QJsonValue list = data.toObject().value(QLatin1String("questions"));
    // The size is tested before any question is read, so a set of 19 or 21 is turned down at once.
    if (!list.isArray() || list.toArray().size() != AIRecommendService::kPlacementQuestions)
        return std::nullopt;
    QList<TestQuestion> questions;
    try {
        for (const QJsonValue &element : list.toArray()) {
            TestQuestion question = TestQuestion::fromJson(element);
            // One question that can't be answered discards the whole set, as the test is either
            // complete or not given.
            if (!question.isAnswerable())
                return std::nullopt;
            questions.append(std::move(question));
        }
    } catch (const std::exception &) {
        // A question that fails to read counts the same as one that can't be answered.
        return std::nullopt;
    }
    return questions;
}

// Folds a refused answer, an answer without data and unreadable data into the same none, so the
// caller has a single failure to handle.
std::optional<PlacementResult> readPlacementResult(const ApiResponse &response)
{
    if (!response.isAccepted() || !response.hasData())
        return std::nullopt;
    try {
        return PlacementResult::fromJson(response.data);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace

StudyPlan StudyPlan::fromJson(const QJsonObject &json)
{
    StudyPlan plan;
    // Falling back to the plan's own fields keeps the defaults in the struct alone: without
    // dailyNewChars the 3 set there stays. These are whole-number reads, so 2.5 throws instead of
    // becoming 2.
    plan.dailyNewChars = json::optionalInteger(json, u"dailyNewChars").value_or(plan.dailyNewChars);
    plan.dailyReviewChars = json::optionalInteger(json, u"dailyReviewChars").value_or(plan.dailyReviewChars);
    plan.estimatedDays = json::optionalInteger(json, u"estimatedDays").value_or(plan.estimatedDays);
    plan.currentLevel = json::optionalText(json, u"currentLevel").value_or(plan.currentLevel);
    plan.weeklyGoal = json::optionalInteger(json, u"weeklyGoal").value_or(plan.weeklyGoal);
    return plan;
}

RecommendResult RecommendResult::fromJson(const QJsonValue &value)
{
    const QJsonObject json = json::requireObject(value, u"今日推荐");
    RecommendResult result;
    result.newChars = itemTexts(json, u"newChars", u"char");
    result.reviewChars = itemTexts(json, u"reviewChars", u"char");
    result.weakChars = itemTexts(json, u"weakChars", u"char");
    result.books = itemTexts(json, u"books", u"title");
    result.games = itemTexts(json, u"games", u"gameId");
    const QJsonValue plan = json.value(QLatin1String("studyPlan"));
    // A missing or null plan leaves the default StudyPlan in place; anything else that is not an
    // object throws.
    if (!json::isAbsent(plan))
        result.studyPlan = StudyPlan::fromJson(json::requireObject(plan, u"studyPlan"));
    const QJsonValue confidence = json.value(QLatin1String("confidence"));
    if (!json::isAbsent(confidence)) {
        // isDouble holds for whole JSON numbers too, so 1 is accepted as well as 0.8. The range is
        // not checked, and a missing value keeps 0.5.
        if (!confidence.isDouble())
            throw TypeError(QStringLiteral("confidence 必须是数字"));
        result.confidence = confidence.toDouble();
    }
    result.reason = json::optionalText(json, u"reason").value_or(QString());
    return result;
}

TestQuestion TestQuestion::fromJson(const QJsonValue &value)
{
    const QJsonObject json = json::requireObject(value, u"测试题");
    TestQuestion question;
    question.character = json::requiredText(json, u"char");
    // Read for its check alone: a question without a pinyin text throws, though the text is not
    // stored.
    json::requiredText(json, u"pinyin");
    const QJsonArray options = json::requiredList(json, u"options");
    for (const QJsonValue &option : options) {
        if (!option.isString())
            throw TypeError(QStringLiteral("options 的元素必须是文本"));
        question.options.append(option.toString());
    }
    // A fraction is cut off, so 1.9 reads as 1. Whether the index points at an option is left to
    // isAnswerable.
    question.correctIndex = json::requiredNumber(json, u"correctIndex");
    return question;
}

bool TestQuestion::isAnswerable() const
{
    // With four options the index must be 0 to 3, so an answerable question can use it on options
    // directly. Text made of spaces alone counts as empty, for the character as for the options.
    if (character.trimmed().isEmpty() || options.size() < 2 || correctIndex < 0 || correctIndex >= options.size())
        return false;
    return std::none_of(options.cbegin(), options.cend(), [](const QString &o) { return o.trimmed().isEmpty(); });
}

PlacementResult PlacementResult::fromJson(const QJsonValue &value)
{
    const QJsonObject json = json::requireObject(value, u"测评结果");
    PlacementResult result;
    // All three members are required and have no fallback, so a result is either complete or not
    // produced.
    result.correctCount = json::requiredNumber(json, u"correctCount");
    result.score = json::requiredNumber(json, u"score");
    result.resultLevel = json::requiredText(json, u"resultLevel");
    return result;
}

QCoro::Task<RecommendResult> AIRecommendService::getDailyRecommend(qint64 userId)
{
    auto request = client_->get(QStringLiteral("/ai/recommend"), userIdQuery(userId));
    const ApiResponse response = co_await std::move(request);
    // An accepted answer that carries no data is treated as a failure too.
    if (!response.isAccepted() || !response.hasData())
        throw Error(response.errorOr(QStringLiteral("今日推荐加载失败")));
    // Reading happens outside any try, so a mistyped member reaches the awaiter as the reader's
    // TypeError and not as the loading error above.
    co_return RecommendResult::fromJson(response.data);
}

QCoro::Task<QJsonObject> AIRecommendService::getAnalysis(qint64 userId)
{
    auto request = client_->get(QStringLiteral("/ai/analysis"), userIdQuery(userId));
    const ApiResponse response = co_await std::move(request);
    // The analysis is passed on as the raw object; its members are not checked here.
    if (const std::optional<QJsonObject> data = response.acceptedObject())
        co_return *data;
    throw Error(response.errorOr(QStringLiteral("学习分析加载失败")));
}

QCoro::Task<std::optional<QList<TestQuestion>>> AIRecommendService::getPlacementTest(qint64 userId, QString level)
{
    QUrlQuery query = userIdQuery(userId);
    query.addQueryItem(QStringLiteral("level"), level);
    auto request = client_->get(QStringLiteral("/ai/placement-test"), query);
    const ApiResponse response = co_await std::move(request);
    // Only the data decides: the accepted flag is not consulted, so a full set of questions is
    // used even when the envelope reports a refusal.
    co_return placementQuestions(response.data);
}

QCoro::Task<PlacementResult> AIRecommendService::completePlacementTest(qint64 userId, int correctCount,
                                                                       int totalQuestions, bool skipped)
{
    const QJsonObject body{{QStringLiteral("userId"), userId},
                           {QStringLiteral("correctCount"), correctCount},
                           {QStringLiteral("totalQuestions"), totalQuestions},
                           {QStringLiteral("skipped"), skipped}};
    auto request = client_->post(QStringLiteral("/ai/placement-test/complete"), QJsonValue(body));
    const ApiResponse response = co_await std::move(request);
    // Unlike the daily call, the server's own error text is not shown; whatever made the read give
    // none, the message below is the same.
    if (const std::optional<PlacementResult> result = readPlacementResult(response))
        co_return *result;
    throw Error(QStringLiteral("测评结果保存失败，请重试"));
}

} // namespace mt

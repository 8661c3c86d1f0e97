/*
 * Reads characters from the backend and records learning answers on the device before replaying
 * them. The public methods mostly pass the client and a copy of the storage to helpers that work
 * on their parameters alone, so a running coroutine does not need the CharacterApi object. Single
 * characters all come through fetchCharacter, which turns a bad answer into none; the list loaders
 * build on it and leave out or replace what is missing. An answer is saved first and replayed
 * second, and its outcome counts only while the same child is still selected.
 */
#include "data/api/character_api.h"

#include "core/errors/errors.h"
#include "core/time/clock.h"
#include "data/api/api_client.h"
#include "data/api/kept_read.h"
#include "data/models/json_read.h"

#include <QHash>
#include <algorithm>
#include <QJsonArray>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>
#include <cmath>
#include <vector>

namespace mt {

namespace {

// The device copy of the learned list. A copy that no longer reads counts as empty: it is
// replaced by the next good list instead of blocking every later refresh.
QList<Character> readLearnedCopy(const LocalStorageService &storage, qint64 userId, qint64 childId)
{
    try {
        return storage.getLearnedCharacters(userId, childId);
    } catch (const std::exception &) {
        return {};
    }
}

// A character record, or none when the data does not read as one.
std::optional<Character> readCharacter(const QJsonValue &data)
{
    // A record that does not read is handled like a failed fetch, so one bad record cannot fail a
    // whole list; loadLearned then falls back to the device copy of that character.
    try {
        return Character::fromJson(data);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// How many detail fetches of the learned list are in flight at once: fewer than the client's
// connections, so a recorded answer does not wait behind the list.
constexpr qsizetype kLearnedFetchesInFlight = 4;

// Absent, empty and whitespace-only text are all blank, so a planId of two spaces is refused just
// like a missing one.
bool isBlank(const std::optional<QString> &text)
{
    return !text || text->trimmed().isEmpty();
}

} // namespace

CharacterApi::CharacterApi(ApiClient *client, LocalStorageService storage) : client_(client), storage_(storage) {}

QCoro::Task<std::optional<Character>> CharacterApi::getCharacter(qint64 id)
{
    return fetchById(client_, storage_, id);
}

QCoro::Task<QList<std::optional<Character>>> CharacterApi::getCharacters(QList<qint64> ids)
{
    // Every request is under way before the first is awaited.
    std::vector<QCoro::Task<std::optional<Character>>> requests;
    // A QCoro task starts running when it is called, so this loop launches the requests and the
    // next one only collects them. The result has one entry per id, in the order of ids, with none
    // where a fetch failed; a repeated id is fetched again.
    requests.reserve(size_t(ids.size()));
    for (const qint64 id : ids)
        requests.push_back(getCharacter(id));
    QList<std::optional<Character>> fetched;
    for (auto &request : requests) {
        std::optional<Character> character = co_await std::move(request);
        fetched.append(std::move(character));
    }
    co_return fetched;
}

QCoro::Task<std::optional<Character>> CharacterApi::getCharacterByChar(QString character)
{
    // Percent-encoded UTF-8, reserved characters included, so the text stays one path segment.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(character));
    return fetchCharacter(client_, storage_, QStringLiteral("/characters/char/") + encoded, QString());
}

QCoro::Task<QList<Character>> CharacterApi::getLearnedCharacters(qint64 userId)
{
    return loadLearned(client_, storage_, userId);
}

QCoro::Task<QList<Character>> CharacterApi::getReviewList(qint64 userId)
{
    return loadReviewList(client_, storage_, userId);
}

QCoro::Task<SyncResult> CharacterApi::recordLearning(LearningAnswer answer)
{
    return record(client_, storage_, std::move(answer));
}

QCoro::Task<void> CharacterApi::flushPendingLearning(qint64 userId)
{
    return flush(client_, storage_, userId);
}

QCoro::Task<std::optional<Character>> CharacterApi::fetchById(ApiClient *client, LocalStorageService storage,
                                                              qint64 id)
{
    // A character's record is the curriculum's, the same for every account: kept by its id.
    const QString number = QString::number(id);
    auto fetching = fetchCharacter(client, storage, QStringLiteral("/characters/") + number,
                                   LocalStorageService::scopedKey(QStringLiteral("character"), {number}));
    co_return co_await std::move(fetching);
}

QCoro::Task<std::optional<Character>> CharacterApi::fetchCharacter(ApiClient *client, LocalStorageService storage,
                                                                   QString path, QString key)
{
    // With an accepted answer but null data the result is none too. Callers cannot tell an
    // unreachable server from an unknown character.
    auto request = getKept(client, storage, key, path);
    const ApiResponse response = (co_await std::move(request)).response;
    if (!response.isAccepted() || !response.hasData())
        co_return std::nullopt;
    co_return readCharacter(response.data);
}

QCoro::Task<QList<Character>> CharacterApi::loadLearned(ApiClient *client, LocalStorageService storage,
                                                        qint64 userId)
{
    // The child is read once and used for the copy, the query and the final save, so a switch
    // during the fetches cannot file this list under another child.
    const std::optional<qint64> child = client->childId();
    if (!child)
        co_return QList<Character>();
    const qint64 childId = *child;
    co_await storage.init();
    const QList<Character> copy = readLearnedCopy(storage, userId, childId);

    QUrlQuery query;
    query.addQueryItem(QStringLiteral("childId"), QString::number(childId));
    query.addQueryItem(QStringLiteral("limit"), QStringLiteral("1500"));
    auto request = client->get(QStringLiteral("/characters/learned/list"), query);
    const ApiResponse response = co_await std::move(request);
    // Only an unusable answer leads back to the copy. A valid empty list goes on, yields no
    // characters and replaces the stored list with an empty one.
    if (!response.isAccepted() || !response.data.isObject()
        || !response.data.toObject().value(QLatin1String("list")).isArray())
        co_return copy;

    QList<qint64> ids;
    QSet<qint64> seen;
    const QJsonArray list = response.data.toObject().value(QLatin1String("list")).toArray();
    for (const QJsonValue &entry : list) {
        if (!entry.isObject())
            continue;
        const QJsonObject o = entry.toObject();
        const QJsonValue correct = o.value(QLatin1String("correctCount"));
        // Anything but a finite number counts as 0, and fractions are cut off: 1.7 becomes 1 and
        // the entry stays, 0.9 becomes 0 and the entry is skipped below.
        const double correctCount = correct.isDouble() && std::isfinite(correct.toDouble()) ? std::trunc(correct.toDouble()) : 0;
        const QJsonValue idValue = o.value(QLatin1String("id"));
        if (correctCount <= 0 || !idValue.isDouble() || !std::isfinite(idValue.toDouble()))
            continue;
        // The finite check above has to come first, since truncating infinity or NaN to an integer
        // has no meaningful result. Where no exact integer can be read, the fraction is dropped.
        const qint64 id = json::exactInt64(idValue).value_or(json::truncateToInt64(idValue.toDouble()));
        // The first appearance of an id fixes its place; later duplicates would cost another fetch
        // and show the character twice.
        if (seen.contains(id))
            continue;
        seen.insert(id);
        ids.append(id);
    }

    // A few fetches at a time: the list may hold 1,500 ids, and the other requests of the
    // application must not queue behind all of them.
    auto results = std::make_shared<FetchResults>(ids);
    std::vector<QCoro::Task<void>> workers;
    // Ten ids give four workers, two ids give two, and an empty list gives none, so both loops
    // below are skipped.
    const qsizetype workerCount = std::min<qsizetype>(kLearnedFetchesInFlight, ids.size());
    workers.reserve(workerCount);
    for (qsizetype i = 0; i < workerCount; ++i)
        workers.push_back(fetchWorker(client, results));
    for (auto &worker : workers)
        co_await std::move(worker);

    // Fetched records and ids are matched by position, the copy by id. If 5, 8 and 9 are listed, 8
    // and 9 fail, and the copy holds 7 and 8, the result is 5 and 8: 9 has no record to show, and
    // 7 is no longer listed.
    QHash<qint64, Character> copyById;
    for (const Character &c : copy) {
        if (!copyById.contains(c.id))
            copyById.insert(c.id, c);
    }
    QList<Character> learned;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const std::optional<Character> &fetched = results->characters.at(i);
        if (fetched)
            learned.append(*fetched);
        else if (copyById.contains(ids.at(i)))
            learned.append(copyById.value(ids.at(i)));
    }
    // The merged list becomes the next call's copy, so a character that had to come from the old
    // copy stays available for another failure.
    auto saved = storage.saveLearnedCharacters(userId, childId, learned);
    co_await std::move(saved);
    co_return learned;
}

QCoro::Task<void> CharacterApi::fetchWorker(ApiClient *client, std::shared_ptr<FetchResults> results)
{
    while (results->next < results->ids.size()) {
        // The index is claimed before the co_await. While this worker is suspended, another one
        // sees the advanced counter and takes the next id, so no id is fetched twice. Writing to
        // the claimed index keeps the list's order whichever fetch ends first.
        const qsizetype i = results->next++;
        // The learned list is kept whole on the device; its records are not kept one by one.
        auto fetch = fetchCharacter(client, LocalStorageService(),
                                    QStringLiteral("/characters/") + QString::number(results->ids.at(i)), QString());
        std::optional<Character> fetched = co_await std::move(fetch);
        results->characters[i] = std::move(fetched);
    }
}

QCoro::Task<QList<Character>> CharacterApi::loadReviewList(ApiClient *client, LocalStorageService storage,
                                                           qint64 userId)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("userId"), QString::number(userId));
    query.addQueryItem(QStringLiteral("limit"), QStringLiteral("2"));
    auto request = client->get(QStringLiteral("/characters/review/list"), query);
    const ApiResponse response = co_await std::move(request);
    if (!response.isAccepted() || !response.hasData())
        co_return QList<Character>();
    // Malformed data throws here, unlike in loadLearned, which has a device copy to return
    // instead. A failed or empty answer is simply an empty review list.
    if (!response.data.isArray())
        throw TypeError(QStringLiteral("复习列表必须是数组"));
    QList<qint64> ids;
    const QJsonArray list = response.data.toArray();
    for (const QJsonValue &entry : list) {
        if (!entry.isObject())
            throw TypeError(QStringLiteral("复习列表的元素必须是对象"));
        // Only the id is used, but the entire entry has to read as a character, or the call fails.
        // The records returned are fetched anew by id.
        ids.append(Character::fromJson(entry).id);
    }
    // All fetches start at once without workers, since the request asks for no more than two
    // entries. Awaiting them in turn keeps the server's order, and a failed one is left out.
    std::vector<QCoro::Task<std::optional<Character>>> fetches;
    fetches.reserve(ids.size());
    for (qint64 id : ids)
        fetches.push_back(fetchById(client, storage, id));
    QList<Character> due;
    for (auto &fetch : fetches) {
        const std::optional<Character> fetched = co_await std::move(fetch);
        if (fetched)
            due.append(*fetched);
    }
    co_return due;
}

QJsonObject CharacterApi::learningRecord(const LearningAnswer &answer, qint64 childId)
{
    // The id and time are made here, so the record must be built once per answer; building it
    // again would describe another event.
    QJsonObject record{
        {QStringLiteral("eventId"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
        {QStringLiteral("occurredAt"), utcIsoText(Clock::instance().nowUtc())},
        {QStringLiteral("durationSeconds"), answer.durationSeconds},
        {QStringLiteral("isReview"), answer.isReview},
        {QStringLiteral("userId"), answer.userId},
        {QStringLiteral("childId"), childId},
        {QStringLiteral("charId"), answer.charId},
        {QStringLiteral("isCorrect"), answer.isCorrect},
        {QStringLiteral("quality"), answer.quality},
    };
    // An absent optional leaves its key out of the record instead of writing null.
    if (answer.planId)
        record.insert(QStringLiteral("planId"), *answer.planId);
    if (answer.taskId)
        record.insert(QStringLiteral("taskId"), *answer.taskId);
    if (answer.expectedPlanVersion)
        record.insert(QStringLiteral("expectedPlanVersion"), *answer.expectedPlanVersion);
    if (answer.curriculumVersion)
        record.insert(QStringLiteral("curriculumVersion"), *answer.curriculumVersion);
    if (answer.contentVersion)
        record.insert(QStringLiteral("contentVersion"), *answer.contentVersion);
    return record;
}

QCoro::Task<SyncResult> CharacterApi::record(ApiClient *client, LocalStorageService storage, LearningAnswer answer)
{
    const std::optional<qint64> child = client->childId();
    if (!child)
        co_return SyncResult::refusal(QStringLiteral("请先选择孩子"));
    const qint64 childId = *child;
    // A new lesson must name its plan, task and versions; a review may lack them all. A missing
    // expectedPlanVersion counts as 0 and is refused like an explicit 0, while 1 passes.
    if (!answer.isReview
        && (isBlank(answer.planId) || isBlank(answer.taskId) || answer.expectedPlanVersion.value_or(0) < 1
            || isBlank(answer.curriculumVersion) || isBlank(answer.contentVersion)))
        co_return SyncResult::refusal(QStringLiteral("当前课程计划或版本缺失，记录未保存"));

    const QJsonObject record = learningRecord(answer, childId);
    const QString eventId = record.value(QLatin1String("eventId")).toString();
    std::optional<QString> storeFailure;
    co_await storage.init();
    // The answer is stored before any replay, so it is already on the device when the server
    // cannot be reached. If storing throws, the failure comes back as a refusal, with no replay
    // and no callback.
    try {
        auto stored = storage.addLearningRecord(record);
        co_await std::move(stored);
    } catch (const std::exception &e) {
        storeFailure = errorMessage(e);
    }
    if (storeFailure)
        co_return SyncResult::refusal(SyncResult::messageFor(SyncState::failed, storeFailure));

    SyncService sync(storage, client);
    // The event id and plan id single out this answer among whatever else is queued;
    // targetAccepted in the result then decides whether the callback runs.
    auto replay = sync.syncAll(answer.userId, childId, eventId, answer.planId);
    SyncResult result = co_await std::move(replay);

    // An empty childId compares unequal, so deselecting the child counts as a switch too. The
    // callback runs before the caller resumes with the result.
    if (client->childId() == childId) {
        if (result.targetAccepted && answer.onTargetAccepted)
            answer.onTargetAccepted();
        co_return result;
    }
    // The child was switched while the replay ran: the outcome must not touch the new child's
    // progress.
    result.state = SyncState::failed;
    result.message = QStringLiteral("已切换孩子，本次结果不用于当前进度");
    result.targetAccepted = false;
    co_return result;
}

QCoro::Task<void> CharacterApi::flush(ApiClient *client, LocalStorageService storage, qint64 userId)
{
    const std::optional<qint64> child = client->childId();
    if (!child)
        co_return;
    co_await storage.init();
    SyncService sync(storage, client);
    // No event is singled out and the result is dropped, so a caller learns that the replay has
    // ended but not how it went.
    auto replay = sync.syncAll(userId, *child);
    co_await std::move(replay);
}

} // namespace mt

#pragma once

#include "data/local/local_storage_service.h"
#include "data/local/sync_service.h"
#include "data/models/character.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace mt {

class ApiClient;

// One answer of the learn session's test step, to be recorded. A first learning (not a review)
// must carry all five plan members.
struct LearningAnswer {
    qint64 charId = 0;
    std::optional<QString> contentVersion;
    std::optional<QString> curriculumVersion;
    int durationSeconds = 1; // the caller limits it to 1..600
    std::optional<int> expectedPlanVersion;
    bool isCorrect = false;
    bool isReview = false;
    std::function<void()> onTargetAccepted; // run once when this very record counts as accepted
    std::optional<QString> planId;
    int quality = 1; // 4 when correct, 1 when wrong
    std::optional<QString> taskId;
    qint64 userId = 0;
};

// Fetches character records (by id, by the character, the learned list and the review list) and
// records test answers offline-first: each record is stored and queued before the queue is
// replayed.
class CharacterApi {
public:
    explicit CharacterApi(ApiClient *client, LocalStorageService storage = LocalStorageService());

    // None on any failure. A record read by id is kept on the device: a server that cannot be
    // reached gives the kept copy.
    QCoro::Task<std::optional<Character>> getCharacter(qint64 id);
    QCoro::Task<std::optional<Character>> getCharacterByChar(QString character);
    // The records of these ids, fetched side by side, in the order of the ids (none for each
    // that could not be fetched).
    QCoro::Task<QList<std::optional<Character>>> getCharacters(QList<qint64> ids);
    // The child's learned characters; the device copy when the server cannot give the list.
    QCoro::Task<QList<Character>> getLearnedCharacters(qint64 userId);
    // Characters due for review; empty on server trouble; fails on a malformed list.
    QCoro::Task<QList<Character>> getReviewList(qint64 userId);
    // Never fails: refusals and replay outcomes come back as the result.
    QCoro::Task<SyncResult> recordLearning(LearningAnswer answer);
    // Replays the current child's queue once.
    QCoro::Task<void> flushPendingLearning(qint64 userId);

    // The learning record of an answer, with a fresh event id and the current UTC time.
    static QJsonObject learningRecord(const LearningAnswer &answer, qint64 childId);

private:
    // The detail fetches of one learned list, shared by its workers: each takes the next id.
    struct FetchResults {
        explicit FetchResults(QList<qint64> wanted) : ids(std::move(wanted)), characters(ids.size()) {}
        QList<qint64> ids;
        QList<std::optional<Character>> characters; // by index of ids
        qsizetype next = 0;
    };
    static QCoro::Task<void> fetchWorker(ApiClient *client, std::shared_ptr<FetchResults> results);

    // key: where the record is kept on the device for offline reads (empty: not kept).
    static QCoro::Task<std::optional<Character>> fetchCharacter(ApiClient *client, LocalStorageService storage,
                                                                QString path, QString key);
    static QCoro::Task<std::optional<Character>> fetchById(ApiClient *client, LocalStorageService storage, qint64 id);
    static QCoro::Task<QList<Character>> loadLearned(ApiClient *client, LocalStorageService storage, qint64 userId);
    static QCoro::Task<QList<Character>> loadReviewList(ApiClient *client, LocalStorageService storage, qint64 userId);
    static QCoro::Task<SyncResult> record(ApiClient *client, LocalStorageService storage, LearningAnswer answer);
    static QCoro::Task<void> flush(ApiClient *client, LocalStorageService storage, qint64 userId);

    ApiClient *client_;
    LocalStorageService storage_;
};

} // namespace mt

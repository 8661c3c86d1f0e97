#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

namespace mt {

struct Character;
class PreferencesStore;
class CredentialStore;

// Outcome of the latest attempt to send a queued record; members left empty are removed.
struct PendingUpdate {
    std::optional<QJsonObject> data;
    std::optional<QString> error;
    std::optional<QDateTime> nextRetryAt;
    int retryCount = 0;
    std::optional<int> statusCode;
};

// The application's typed view of the device store: caches of server data, capped histories,
// the pending-sync queue, the eye-care settings and timers and the parent PIN of an account,
// and the access token in its safe place. Many instances share the one store; the queue and
// the daily-plan cache are changed through process-wide write chains shared by all of them.
class LocalStorageService {
public:
    // Uses the process-wide preferences and credential stores unless given others.
    explicit LocalStorageService(PreferencesStore *prefs = nullptr, CredentialStore *credentials = nullptr);

    // Opens the instance; every other operation needs a completed init.
    QCoro::Task<void> init();
    // The same as init, for a caller that cannot wait (opening never waits on anything).
    void openNow();
    bool isOpened() const { return prefs_ != nullptr; }

    // Scoped key: the prefix, then each scope value preceded by "_".
    static QString scopedKey(const QString &prefix, std::initializer_list<QString> scope);

    // --- Eye care (per parent account) ---
    static QJsonObject defaultEyeCareSettings();
    QJsonObject getEyeCareSettings(qint64 userId) const;
    QCoro::Task<void> saveEyeCareSettings(qint64 userId, QJsonObject settings);
    int getEyeCareUsageSeconds(qint64 userId) const;
    QCoro::Task<void> addEyeCareUsageSeconds(qint64 userId, int seconds);
    QCoro::Task<QDateTime> startEyeCareRest(qint64 userId, QDateTime now);
    std::optional<QDateTime> getActiveEyeCareRestUntil(qint64 userId, const QDateTime &now) const;
    QCoro::Task<void> clearEyeCareRest(qint64 userId);
    QCoro::Task<void> allowEyeCareOverride(qint64 userId);
    bool hasActiveEyeCareOverride(qint64 userId) const;

    // --- Tracing check of the write step (per parent account) ---
    // Whether tracing follows the strokes; true unless a parent chose the basic rule.
    bool getStrokeAwareTracing(qint64 userId) const;
    QCoro::Task<void> saveStrokeAwareTracing(qint64 userId, bool on);

    // --- Parent PIN (per parent account) ---
    std::optional<QString> getParentPin(qint64 userId) const;
    QCoro::Task<void> saveParentPin(qint64 userId, QString pin);
    // Checks an entry against the stored PIN; a plain PIN of an earlier install that matches is
    // replaced by its safe form.
    QCoro::Task<bool> verifyParentPin(qint64 userId, QString entry);

    // --- Access token (protected credential store) ---
    QCoro::Task<std::optional<QString>> readAccessToken();
    QCoro::Task<void> saveAccessToken(QString token);
    QCoro::Task<void> clearAccessToken();

    // --- Curriculum caches (per account and child) ---
    std::optional<QJsonObject> getCurriculumVolume(qint64 userId, qint64 childId, int volume) const;
    QCoro::Task<void> saveCurriculumVolume(qint64 userId, qint64 childId, int volume, QJsonObject object);
    QJsonArray getCurriculumLessonCharacterObjects(qint64 userId, qint64 childId, int volume, int unit, int lesson,
                                                   const QString &curriculumVersion,
                                                   const QString &contentVersion) const;
    QCoro::Task<void> saveCurriculumLessonCharacterObjects(qint64 userId, qint64 childId, int volume, int unit,
                                                           int lesson, QString curriculumVersion,
                                                           QString contentVersion, QJsonArray characters);
    // The lesson's characters in stored order (empty when absent); a stored entry that does not
    // read as a character fails the read.
    QList<Character> getCurriculumLessonCharacters(qint64 userId, qint64 childId, int volume, int unit, int lesson,
                                                   const QString &curriculumVersion,
                                                   const QString &contentVersion) const;
    QCoro::Task<void> saveCurriculumLessonCharacters(qint64 userId, qint64 childId, int volume, int unit, int lesson,
                                                     QString curriculumVersion, QString contentVersion,
                                                     QList<Character> characters);
    QList<Character> getLearnedCharacters(qint64 userId, qint64 childId) const;
    QCoro::Task<void> saveLearnedCharacters(qint64 userId, qint64 childId, QList<Character> characters);
    QJsonArray getLearnedCharacterObjects(qint64 userId, qint64 childId) const;
    QCoro::Task<void> saveLearnedCharacterObjects(qint64 userId, qint64 childId, QJsonArray characters);
    std::optional<qint64> getCurriculumCursor(qint64 userId, qint64 childId, int volume, int unit, int lesson) const;
    QCoro::Task<void> saveCurriculumCursor(qint64 userId, qint64 childId, int volume, int unit, int lesson,
                                           std::optional<qint64> charId);

    // --- Last good answers of the server's reads ---
    // A read that the server cannot answer shows its last good answer instead, marked as such.
    // The key is a scoped key (answerKey); a stored text that no longer reads counts as absent.
    static QString answerKey(const QString &prefix, qint64 userId, std::optional<qint64> childId,
                             std::initializer_list<QString> more = {});
    std::optional<QJsonValue> getKeptAnswer(const QString &key) const;
    void saveKeptAnswer(const QString &key, const QJsonValue &data);

    // --- Daily plan cache (per account, child and date) ---
    std::optional<QJsonObject> getDailyPlan(qint64 userId, qint64 childId, const QString &date) const;
    // Completes with the plan cached after the call: the given one, or the cached one when it
    // records more (same plan, newer version, or same version with more progress).
    QCoro::Task<QJsonObject> saveDailyPlan(qint64 userId, qint64 childId, QString date, QJsonObject plan,
                                           bool replaceSameVersion);
    QCoro::Task<void> clearDailyPlan(qint64 userId, qint64 childId, QString date);
    static int completionRank(const QJsonObject &plan);

    // --- Records ---
    // Each recording operation enqueues the record before anything else is written, so that a
    // record that reached any local list is also queued for the server.
    QCoro::Task<void> addLearningRecord(QJsonObject record);
    QCoro::Task<void> addGameRecord(QJsonObject record);
    QCoro::Task<void> addBookReadingRecord(QJsonObject record);
    QCoro::Task<void> addDailyTaskCompletion(QJsonObject record);
    QJsonArray getLearningRecords() const;
    QJsonArray getGameRecords() const;

    // --- Pending-sync queue ---
    QList<QJsonObject> getPendingSync(qint64 userId, qint64 childId) const;
    QCoro::Task<void> updatePendingSyncState(qint64 userId, qint64 childId, QString id, QString syncState,
                                             PendingUpdate update = {});
    QCoro::Task<void> removeSyncedData(qint64 userId, qint64 childId, QSet<QString> ids);
    QList<QJsonObject> getAllPendingSync() const;
    QCoro::Task<void> addToPendingSync(QString type, QJsonObject payload);
    // Runs a change on the whole queue inside the queue write chain and writes the result back.
    QCoro::Task<void> mutatePending(std::function<void(QList<QJsonObject> &)> change);

    // --- A removed child ---
    // Keeps nothing of the child of this account on the device: its queued records first, then
    // every key scoped by the account and the child (curriculum and lesson caches, resume points,
    // learned characters, daily plans, and any later cache that follows the scoped-key rule), and
    // its entries in the learning and game histories. The account's own keys and its other
    // children stay.
    QCoro::Task<void> removeChildData(qint64 userId, qint64 childId);
    // Whether a key is scoped by this account and then this child.
    static bool isChildScopedKey(const QString &key, qint64 userId, qint64 childId);

private:
    PreferencesStore &prefs() const;
    std::optional<QJsonObject> readObject(const QString &key) const;
    QJsonArray readObjectArray(const QString &key) const;
    std::optional<QString> curriculumCursorKey(qint64 userId, qint64 childId, int volume, int unit,
                                               int lesson) const;
    void appendCapped(const QString &key, const QJsonObject &record, int cap);
    // The keys and history entries of a removed child (after its queued records).
    void removeChildKeys(qint64 userId, qint64 childId);
    // appendCapped whose failure is swallowed: for the histories written after the enqueue.
    void appendToHistory(const QString &key, const QJsonObject &record, int cap);

    PreferencesStore *prefs_ = nullptr;
    PreferencesStore *givenPrefs_;
    CredentialStore *credentials_;
};

} // namespace mt

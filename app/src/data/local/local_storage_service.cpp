/*
 * Keeps device-side state in a PreferencesStore, mostly as compact JSON text under keys made of a
 * prefix and scope values such as account and child. Every access goes through prefs(), which
 * throws until openNow or init has chosen the store. JSON reads share a process-wide cache of
 * decoded documents. Queue changes and daily plan saves run as steps on two process-wide write
 * chains, each step holding its own read, decision and write. The access token lives in the
 * CredentialStore instead, and the preferences are consulted only for a leftover plain copy.
 */
#include "data/local/local_storage_service.h"

#include "core/async/write_chain.h"
#include "core/errors/errors.h"
#include "core/time/clock.h"
#include "data/local/credential_store.h"
#include "data/local/parent_pin.h"
#include "data/local/pending_record.h"
#include "data/local/preferences_store.h"
#include "data/models/character.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <cmath>

namespace mt {

namespace {

const QString kAccessToken = QStringLiteral("access_token");
const QString kPendingSync = QStringLiteral("pending_sync");
const QString kLearningRecordsKey = QStringLiteral("learning_records");
const QString kGameRecordsKey = QStringLiteral("game_records");
// When a history passes its cap the oldest records are dropped; the pending queue has no such cap.
constexpr int kLearningRecordsCap = 1000;
constexpr int kGameRecordsCap = 500;
// 300,000 ms, a rest of five minutes; the override below is 1,800,000 ms, half an hour.
constexpr qint64 kRestMs = 300 * 1000;
constexpr qint64 kOverrideMs = 1800 * 1000;

// The two process-wide write chains, shared by every instance.
WriteChain &pendingWrites()
{
    // Built on the first call and shared from then on, so services created separately still queue
    // their changes on the same chain.
    static WriteChain chain;
    return chain;
}

WriteChain &dailyPlanWrites()
{
    static WriteChain chain;
    return chain;
}

// Checks only that the text is JSON. Whether it must be an object or an array is left to the
// caller, which throws TypeError for the wrong shape.
QJsonDocument decode(const QString &key, const QString &text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw FormatError(QStringLiteral("存储项 %1 不是有效的 JSON：%2").arg(key, error.errorString()));
    return doc;
}

QString encode(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString encode(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QString num(qint64 n)
{
    return QString::number(n);
}

// Decoded JSON of stored texts, so that reading an unchanged value (the queue, a cached plan, a
// volume, the eye-care settings checked every few seconds) does not parse it again. An entry is
// valid while the store still holds the very text it was decoded from.
struct DecodedValue {
    // Holding the text keeps its buffer alive and shared. The buffer therefore cannot be freed and
    // reused for other text while the entry exists, which is what makes the comparison in
    // decodeCached reliable.
    QString text;
    QJsonDocument document;
};

QHash<QString, DecodedValue> &decodedValues()
{
    static QHash<QString, DecodedValue> cache;
    return cache;
}

QJsonDocument decodeCached(const QString &key, const QString &text)
{
    auto &cache = decodedValues();
    auto it = cache.find(key);
    // Compares the buffers, not the characters, so the test costs the same for a long queue as for
    // a short one. Equal text in another buffer counts as a miss and is only parsed once more.
    if (it != cache.end() && it->text.isSharedWith(text))
        return it->document;
    // decode throws before the insert, so damaged text never enters the cache and fails again on
    // each read.
    QJsonDocument doc = decode(key, text);
    cache.insert(key, DecodedValue{text, doc});
    return doc;
}

// Records what was just written, so the next read of that text needs no parse.
void rememberDecoded(const QString &key, const QString &text, const QJsonDocument &document)
{
    // This pays off only if the store hands back the same shared string; otherwise the entry
    // simply misses and the text is parsed.
    decodedValues().insert(key, DecodedValue{text, document});
}

// The queue as a list of objects; throws on a text that is not a JSON array of objects.
QList<QJsonObject> decodeQueue(const QString &text)
{
    const QJsonDocument doc = decodeCached(kPendingSync, text);
    if (!doc.isArray())
        throw TypeError(QStringLiteral("待同步队列必须是数组"));
    QList<QJsonObject> list;
    const QJsonArray array = doc.array();
    list.reserve(array.size());
    for (const QJsonValue &v : array) {
        // Skipping a bad entry would be worse than failing: mutatePending writes back the list it
        // read, so the skipped record would vanish from the store at the next change.
        if (!v.isObject())
            throw TypeError(QStringLiteral("待同步队列的记录必须是对象"));
        list.append(v.toObject());
    }
    return list;
}

QList<QJsonObject> readQueue(const PreferencesStore &store)
{
    const auto text = store.getString(kPendingSync);
    // An absent key is the normal form of an empty queue, since mutatePending removes the key when
    // the last record goes.
    if (!text)
        return {};
    return decodeQueue(*text);
}

qint64 planVersion(const QJsonObject &plan)
{
    const QJsonValue v = plan.value(QLatin1String("version"));
    // A missing, non-numeric or infinite version counts as 0, so it loses to any positive version
    // of the same plan. Fractions are cut toward zero: 3.9 gives 3.
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        return 0;
    return qint64(std::trunc(v.toDouble()));
}

} // namespace

// The given store is only remembered here; prefs_ stays null until openNow. The credential store,
// in contrast, is settled at once, with the process-wide one standing in for null.
LocalStorageService::LocalStorageService(PreferencesStore *prefs, CredentialStore *credentials)
    : givenPrefs_(prefs), credentials_(credentials ? credentials : &CredentialStore::instance())
{
}

QCoro::Task<void> LocalStorageService::init()
{
    // Nothing is awaited, and a QCoro task starts running when called, so the store is already
    // open when init returns its task.
    openNow();
    co_return;
}

void LocalStorageService::openNow()
{
    // Calling this again changes nothing: the store chosen first stays in use.
    if (!prefs_)
        prefs_ = givenPrefs_ ? givenPrefs_ : &PreferencesStore::instance();
}

PreferencesStore &LocalStorageService::prefs() const
{
    // Use before opening ends in this error instead of a null dereference. In a coroutine the
    // error reaches the caller when the task is awaited.
    if (!prefs_)
        throw StateError(QStringLiteral("LocalStorageService 尚未初始化"));
    return *prefs_;
}

QString LocalStorageService::scopedKey(const QString &prefix, std::initializer_list<QString> scope)
{
    // Joins the parts with underscores and does not escape them: prefix "curriculum_volume" with
    // 7, 12 and 3 gives "curriculum_volume_7_12_3". Order matters, because isChildScopedKey
    // expects the account first and the child right after it.
    QString key = prefix;
    for (const QString &part : scope) {
        key += QLatin1Char('_');
        key += part;
    }
    return key;
}

QString LocalStorageService::answerKey(const QString &prefix, qint64 userId, std::optional<qint64> childId,
                                      std::initializer_list<QString> more)
{
    // For account 7 and child 12, "stats_daily" becomes "stats_daily_7_12", a form that
    // removeChildKeys recognises. Without a child no placeholder is put in, so further parts
    // follow the account directly.
    QString key = scopedKey(prefix, {QString::number(userId)});
    if (childId)
        key = scopedKey(key, {QString::number(*childId)});
    for (const QString &part : more)
        key = scopedKey(key, {part});
    return key;
}

std::optional<QJsonValue> LocalStorageService::getKeptAnswer(const QString &key) const
{
    const auto text = prefs().getString(key);
    if (!text)
        return std::nullopt;
    // Kept wrapped in an object, so that an answer of any JSON type reads back as it came.
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    // Damaged text gives a null document and so reads as absent, unlike readObject, which throws.
    // The test for the member keeps a stored JSON null apart from no stored answer.
    if (!doc.isObject() || !doc.object().contains(QLatin1String("data")))
        return std::nullopt;
    return doc.object().value(QLatin1String("data"));
}

void LocalStorageService::saveKeptAnswer(const QString &key, const QJsonValue &data)
{
    prefs().setString(key, encode(QJsonObject{{QStringLiteral("data"), data}}));
}

// An absent key gives nullopt, while damaged text throws FormatError and another JSON type throws
// TypeError. Callers that prefer a default over an error have to catch both.
std::optional<QJsonObject> LocalStorageService::readObject(const QString &key) const
{
    const auto text = prefs().getString(key);
    if (!text)
        return std::nullopt;
    const QJsonDocument doc = decodeCached(key, *text);
    if (!doc.isObject())
        throw TypeError(QStringLiteral("存储项 %1 必须是对象").arg(key));
    return doc.object();
}

// An absent key and a stored empty array both give an empty array. The elements are checked before
// anything is returned, so callers may use toObject on them without a further test.
QJsonArray LocalStorageService::readObjectArray(const QString &key) const
{
    const auto text = prefs().getString(key);
    if (!text)
        return {};
    const QJsonDocument doc = decodeCached(key, *text);
    if (!doc.isArray())
        throw TypeError(QStringLiteral("存储项 %1 必须是数组").arg(key));
    const QJsonArray array = doc.array();
    for (const QJsonValue &v : array) {
        if (!v.isObject())
            throw TypeError(QStringLiteral("存储项 %1 的元素必须是对象").arg(key));
    }
    return array;
}

// --- Eye care ---

QJsonObject LocalStorageService::defaultEyeCareSettings()
{
    // These values stand in for settings that are absent or damaged: 30 minutes a day, 15 a
    // session, between 08:00 and 21:00.
    return QJsonObject{
        {QStringLiteral("daily_limit_min"), 30},
        {QStringLiteral("session_limit_min"), 15},
        {QStringLiteral("allowed_start"), QStringLiteral("08:00")},
        {QStringLiteral("allowed_end"), QStringLiteral("21:00")},
        {QStringLiteral("rest_reminder"), true},
    };
}

// A damaged eye-care value (not JSON, not an object) reads as absent, as a member of the wrong
// type does: the limits then fail closed to their defaults instead of failing every check, and
// the next write replaces the damaged value.
QJsonObject LocalStorageService::getEyeCareSettings(qint64 userId) const
{
    try {
        // The defaults replace the object as a whole. A stored object that lacks a member is
        // returned without it, not filled up from the defaults.
        return readObject(scopedKey(QStringLiteral("eye_care_settings"), {num(userId)})).value_or(defaultEyeCareSettings());
    } catch (const FormatError &) {
        return defaultEyeCareSettings();
    } catch (const TypeError &) {
        return defaultEyeCareSettings();
    }
}

QCoro::Task<void> LocalStorageService::saveEyeCareSettings(qint64 userId, QJsonObject settings)
{
    prefs().setString(scopedKey(QStringLiteral("eye_care_settings"), {num(userId)}), encode(settings));
    co_return;
}

int LocalStorageService::getEyeCareUsageSeconds(qint64 userId) const
{
    std::optional<QJsonObject> usage;
    try {
        usage = readObject(scopedKey(QStringLiteral("eye_care_usage"), {num(userId)}));
    } catch (const FormatError &) {
        // Damaged: read as absent (see getEyeCareSettings).
    } catch (const TypeError &) {
    }
    // The count belongs to one local day, so no reset at midnight is needed: 600 seconds stored
    // under yesterday's date read as 0 today. A damaged value leaves usage empty and also gives 0.
    if (!usage || usage->value(QLatin1String("date")).toString() != todayLocalDate())
        return 0;
    return int(pending::intOf(usage->value(QLatin1String("seconds"))).value_or(0));
}

QCoro::Task<void> LocalStorageService::addEyeCareUsageSeconds(qint64 userId, int seconds)
{
    // The getter already discards another day's count. With 600 seconds from yesterday, adding 20
    // stores 20 under today's date; with 600 from today it stores 620.
    const int total = seconds + getEyeCareUsageSeconds(userId);
    prefs().setString(scopedKey(QStringLiteral("eye_care_usage"), {num(userId)}),
                      encode(QJsonObject{{QStringLiteral("date"), todayLocalDate()}, {QStringLiteral("seconds"), total}}));
    co_return;
}

QCoro::Task<QDateTime> LocalStorageService::startEyeCareRest(qint64 userId, QDateTime now)
{
    // A rest started at 10:00:00 ends at 10:05:00. Starting again overwrites the stored end, so
    // the rest then runs from the latest start. The end is kept as epoch milliseconds, which do
    // not shift with the time zone.
    const QDateTime until = now.addMSecs(kRestMs);
    prefs().setInt(scopedKey(QStringLiteral("eye_care_rest_until"), {num(userId)}), until.toMSecsSinceEpoch());
    co_return until;
}

std::optional<QDateTime> LocalStorageService::getActiveEyeCareRestUntil(qint64 userId, const QDateTime &now) const
{
    const auto until = prefs().getInt(scopedKey(QStringLiteral("eye_care_rest_until"), {num(userId)}));
    if (!until)
        return std::nullopt;
    const QDateTime end = QDateTime::fromMSecsSinceEpoch(*until).toLocalTime();
    // The end moment itself already counts as over. An expired value is ignored, not removed,
    // since this is a const read; the next rest overwrites it.
    if (end <= now)
        return std::nullopt;
    return end;
}

QCoro::Task<void> LocalStorageService::clearEyeCareRest(qint64 userId)
{
    prefs().remove(scopedKey(QStringLiteral("eye_care_rest_until"), {num(userId)}));
    co_return;
}

QCoro::Task<void> LocalStorageService::allowEyeCareOverride(qint64 userId)
{
    // The clock gives microseconds, while the stored end is in milliseconds. A clock of 5,000,000
    // gives 5,000, and the override then ends at 1,805,000.
    const qint64 nowMs = Clock::instance().nowMicros() / 1000;
    prefs().setInt(scopedKey(QStringLiteral("eye_care_override_until"), {num(userId)}), nowMs + kOverrideMs);
    co_return;
}

bool LocalStorageService::hasActiveEyeCareOverride(qint64 userId) const
{
    const auto until = prefs().getInt(scopedKey(QStringLiteral("eye_care_override_until"), {num(userId)}));
    // With no stored end there is no override, and at the exact end millisecond it has already
    // lapsed. Reading the same clock as allowEyeCareOverride keeps both sides comparable.
    return until && Clock::instance().nowMicros() / 1000 < *until;
}

// --- Tracing check ---

bool LocalStorageService::getStrokeAwareTracing(qint64 userId) const
{
    // A setting never saved counts as on. Of the stored values only 1 means on.
    return prefs().getInt(scopedKey(QStringLiteral("stroke_aware_tracing"), {num(userId)})).value_or(1) == 1;
}

QCoro::Task<void> LocalStorageService::saveStrokeAwareTracing(qint64 userId, bool on)
{
    prefs().setInt(scopedKey(QStringLiteral("stroke_aware_tracing"), {num(userId)}), on ? 1 : 0);
    co_return;
}

// --- Parent PIN ---

std::optional<QString> LocalStorageService::getParentPin(qint64 userId) const
{
    // The result is the stored form, which may be a hash or an older plain PIN. It should be
    // checked with parentPinMatches, not compared with what was typed.
    const QString key = scopedKey(QStringLiteral("parent_pin"), {num(userId)});
    try {
        return prefs().getString(key);
    } catch (const TypeError &) {
        // A PIN kept as a number by an earlier install: its digits, a plain PIN (replaced by the
        // safe form on the first match).
        return QString::number(*prefs().getInt(key));
    }
}

QCoro::Task<void> LocalStorageService::saveParentPin(qint64 userId, QString pin)
{
    // Only a PIN of 4 to 6 digits is ever kept; anything else is refused before it is stored.
    // (The value itself is left out of the error: it is a secret.)
    if (!isValidParentPin(pin))
        throw ArgumentError(QStringLiteral("pin"), QVariant(), QStringLiteral("家长密码必须是 4–6 位数字"));
    prefs().setString(scopedKey(QStringLiteral("parent_pin"), {num(userId)}), hashParentPin(pin));
    co_return;
}

QCoro::Task<bool> LocalStorageService::verifyParentPin(qint64 userId, QString entry)
{
    const auto stored = getParentPin(userId);
    // A missing PIN and a wrong entry give the same false, so a caller that must tell them apart
    // has to ask getParentPin.
    if (!stored || !parentPinMatches(*stored, entry))
        co_return false;
    // Only after a match is the entry known to be the right PIN, so this is the point where an
    // older plain value can be replaced by its hash. A value already hashed is not rewritten.
    if (!isHashedParentPin(*stored)) {
        // The task gets a name before it is awaited, for the compiler reason given in
        // saveDailyPlan. The same pattern is used for the awaits throughout, and should be kept
        // when adding one.
        auto saved = saveParentPin(userId, entry);
        co_await std::move(saved);
    }
    co_return true;
}

// --- Access token ---

QCoro::Task<std::optional<QString>> LocalStorageService::readAccessToken()
{
    // Taking the store first makes an unopened service fail before the credential store is
    // touched. After the first await only these two locals are used, not members of the service.
    PreferencesStore &store = prefs();
    CredentialStore *credentials = credentials_;
    auto read = credentials->read(kAccessToken);
    std::optional<QString> token = co_await std::move(read);
    if (token && !token->isEmpty()) {
        // An earlier install may also have left a plain copy behind.
        store.remove(kAccessToken);
        co_return token;
    }
    // A token left in the plain preferences by an earlier install moves to the protected store.
    std::optional<QString> legacy;
    // Reached when the protected store has no token or an empty one. A plain value of another type
    // is treated as no token.
    if (store.contains(kAccessToken)) {
        try {
            legacy = store.getString(kAccessToken);
        } catch (const TypeError &) {
        }
    }
    if (!legacy || legacy->isEmpty())
        co_return std::nullopt;
    // The protected copy is written before the plain one is removed. If the write throws, the
    // plain token is still there for the next attempt; if the process stops in between, the next
    // read finds the protected token and removes the leftover.
    auto moved = credentials->write(kAccessToken, *legacy);
    co_await std::move(moved);
    store.remove(kAccessToken);
    co_return legacy;
}

QCoro::Task<void> LocalStorageService::saveAccessToken(QString token)
{
    PreferencesStore &store = prefs();
    // Same order as in the move above: if this write fails, the preferences are left as they were.
    auto written = credentials_->write(kAccessToken, token);
    co_await std::move(written);
    store.remove(kAccessToken);
}

QCoro::Task<void> LocalStorageService::clearAccessToken()
{
    PreferencesStore &store = prefs();
    // Both copies have to go. A plain one left behind would be picked up by the next
    // readAccessToken and moved back into the protected store.
    store.remove(kAccessToken);
    auto removed = credentials_->remove(kAccessToken);
    co_await std::move(removed);
}

// --- Curriculum caches ---

std::optional<QJsonObject> LocalStorageService::getCurriculumVolume(qint64 userId, qint64 childId, int volume) const
{
    // Besides being a cache of the volume, this object supplies the two version texts from which
    // curriculumCursorKey builds its key.
    return readObject(scopedKey(QStringLiteral("curriculum_volume"), {num(userId), num(childId), num(volume)}));
}

QCoro::Task<void> LocalStorageService::saveCurriculumVolume(qint64 userId, qint64 childId, int volume, QJsonObject object)
{
    prefs().setString(scopedKey(QStringLiteral("curriculum_volume"), {num(userId), num(childId), num(volume)}),
                      encode(object));
    co_return;
}

QJsonArray LocalStorageService::getCurriculumLessonCharacterObjects(qint64 userId, qint64 childId, int volume, int unit,
                                                                    int lesson, const QString &curriculumVersion,
                                                                    const QString &contentVersion) const
{
    // Both versions are part of the key, so after a version change the lesson reads as not cached
    // instead of showing the old characters. Entries of older versions stay until the child's keys
    // are removed.
    return readObjectArray(scopedKey(QStringLiteral("curriculum_lesson"),
                                     {num(userId), num(childId), num(volume), num(unit), num(lesson),
                                      curriculumVersion, contentVersion}));
}

QCoro::Task<void> LocalStorageService::saveCurriculumLessonCharacterObjects(qint64 userId, qint64 childId, int volume,
                                                                            int unit, int lesson,
                                                                            QString curriculumVersion,
                                                                            QString contentVersion,
                                                                            QJsonArray characters)
{
    prefs().setString(scopedKey(QStringLiteral("curriculum_lesson"), {num(userId), num(childId), num(volume), num(unit),
                                                                      num(lesson), curriculumVersion, contentVersion}),
                      encode(characters));
    co_return;
}

namespace {

// Keeps the stored order and any duplicates, one character for each entry.
QList<Character> readCharacters(const QJsonArray &objects)
{
    QList<Character> characters;
    characters.reserve(objects.size());
    for (const QJsonValue &v : objects)
        characters.append(Character::fromJson(v));
    return characters;
}

QJsonArray writeCharacters(const QList<Character> &characters)
{
    QJsonArray objects;
    for (const Character &c : characters)
        objects.append(c.toJson());
    return objects;
}

} // namespace

QList<Character> LocalStorageService::getCurriculumLessonCharacters(qint64 userId, qint64 childId, int volume,
                                                                    int unit, int lesson,
                                                                    const QString &curriculumVersion,
                                                                    const QString &contentVersion) const
{
    return readCharacters(
        getCurriculumLessonCharacterObjects(userId, childId, volume, unit, lesson, curriculumVersion, contentVersion));
}

QCoro::Task<void> LocalStorageService::saveCurriculumLessonCharacters(qint64 userId, qint64 childId, int volume,
                                                                      int unit, int lesson, QString curriculumVersion,
                                                                      QString contentVersion,
                                                                      QList<Character> characters)
{
    // Goes through the object form, so both forms share one key and one encoding; a list saved as
    // characters can be read as objects and the other way round.
    auto saved = saveCurriculumLessonCharacterObjects(userId, childId, volume, unit, lesson, curriculumVersion,
                                                      contentVersion, writeCharacters(characters));
    co_await std::move(saved);
}

QList<Character> LocalStorageService::getLearnedCharacters(qint64 userId, qint64 childId) const
{
    // Reads the same key as getLearnedCharacterObjects, so an absent list comes back empty here
    // too.
    return readCharacters(getLearnedCharacterObjects(userId, childId));
}

QCoro::Task<void> LocalStorageService::saveLearnedCharacters(qint64 userId, qint64 childId,
                                                             QList<Character> characters)
{
    auto saved = saveLearnedCharacterObjects(userId, childId, writeCharacters(characters));
    co_await std::move(saved);
}

QJsonArray LocalStorageService::getLearnedCharacterObjects(qint64 userId, qint64 childId) const
{
    return readObjectArray(scopedKey(QStringLiteral("learned_chars"), {num(userId), num(childId)}));
}

QCoro::Task<void> LocalStorageService::saveLearnedCharacterObjects(qint64 userId, qint64 childId, QJsonArray characters)
{
    prefs().setString(scopedKey(QStringLiteral("learned_chars"), {num(userId), num(childId)}), encode(characters));
    co_return;
}

std::optional<QString> LocalStorageService::curriculumCursorKey(qint64 userId, qint64 childId, int volume, int unit,
                                                                int lesson) const
{
    // The versions come from the cached volume, not from the caller. With versions "v5" and "c2",
    // account 7, child 12, volume 3, unit 2 and lesson 1 the key is
    // "curriculum_cursor_7_12_3_2_1_v5_c2". Saving the volume with another version changes the
    // key, so an old position is no longer found.
    const auto cached = getCurriculumVolume(userId, childId, volume);
    const QString curriculumVersion =
        cached ? pending::textOf(cached->value(QLatin1String("curriculumVersion"))).value_or(QString()) : QString();
    const QString contentVersion =
        cached ? pending::textOf(cached->value(QLatin1String("contentVersion"))).value_or(QString()) : QString();
    // Both versions are required, because a position stored without them could later be applied to
    // other lesson content. A volume that is not cached ends here as well.
    if (curriculumVersion.isEmpty() || contentVersion.isEmpty())
        return std::nullopt;
    return scopedKey(QStringLiteral("curriculum_cursor"), {num(userId), num(childId), num(volume), num(unit),
                                                           num(lesson), curriculumVersion, contentVersion});
}

std::optional<qint64> LocalStorageService::getCurriculumCursor(qint64 userId, qint64 childId, int volume, int unit,
                                                               int lesson) const
{
    const auto key = curriculumCursorKey(userId, childId, volume, unit, lesson);
    // Reading treats a missing version as no saved position, while saveCurriculumCursor throws for
    // the same state, so that a position is not lost silently.
    if (!key)
        return std::nullopt;
    const auto value = prefs().getInt(*key);
    if (!value)
        return std::nullopt;
    return *value;
}

QCoro::Task<void> LocalStorageService::saveCurriculumCursor(qint64 userId, qint64 childId, int volume, int unit,
                                                            int lesson, std::optional<qint64> charId)
{
    const auto key = curriculumCursorKey(userId, childId, volume, unit, lesson);
    if (!key)
        throw StateError(QStringLiteral("课程版本缓存缺失，不保存续学位置"));
    // No character id means clearing the position. That too needs the cached versions, since
    // without them the key to remove is unknown.
    if (charId)
        prefs().setInt(*key, *charId);
    else
        prefs().remove(*key);
    co_return;
}

// --- Daily plan ---

std::optional<QJsonObject> LocalStorageService::getDailyPlan(qint64 userId, qint64 childId, const QString &date) const
{
    return readObject(scopedKey(QStringLiteral("daily_plan"), {num(userId), num(childId), date}));
}

int LocalStorageService::completionRank(const QJsonObject &plan)
{
    // Measures how much progress a plan carries: distinct completed ids plus wrong answers. New
    // [1,2], local pending [2,3] and review [4] give four ids; wrong counts of 2 and -1 add 2, for
    // a rank of 6. The set matters because an id may stand in a local pending list and a completed
    // list at once.
    QSet<qint64> ids;
    for (const char *list : {"completedNewCharIds", "localPendingCompletedIds", "completedReviewCharIds"}) {
        const QJsonArray entries = plan.value(QLatin1String(list)).toArray();
        for (const QJsonValue &v : entries) {
            if (v.isDouble() && std::isfinite(v.toDouble()))
                ids.insert(qint64(std::trunc(v.toDouble())));
        }
    }
    qint64 wrong = 0;
    const QJsonObject counts = plan.value(QLatin1String("localPendingWrongCounts")).toObject();
    for (auto it = counts.begin(); it != counts.end(); ++it) {
        if (it.value().isDouble() && std::isfinite(it.value().toDouble())) {
            const qint64 n = qint64(std::trunc(it.value().toDouble()));
            // Zero and negative counts are left out, so they cannot lower the rank.
            if (n > 0)
                wrong += n;
        }
    }
    return int(ids.size() + wrong);
}

// Returns the plan that holds after the call, which may be the cached one instead of the one
// passed in. Callers should go on with the result, not with their argument.
QCoro::Task<QJsonObject> LocalStorageService::saveDailyPlan(qint64 userId, qint64 childId, QString date,
                                                            QJsonObject plan, bool replaceSameVersion)
{
    PreferencesStore &store = prefs();
    const QString key = scopedKey(QStringLiteral("daily_plan"), {num(userId), num(childId), date});
    // Named locals: g++ 12 mishandles temporaries with destructors inside a co_await expression.
    auto step = [&store, key, plan, replaceSameVersion]() -> QJsonObject {
        // The cached plan is read inside the step, so the comparison and the write that depends on
        // it stay together on the chain.
        const auto text = store.getString(key);
        if (!text) {
            store.setString(key, encode(plan));
            return plan;
        }
        // A cached value that is damaged makes the save throw, here or at the shape check, and is
        // not overwritten.
        const QJsonDocument doc = decode(key, *text);
        if (!doc.isObject())
            throw TypeError(QStringLiteral("存储项 %1 必须是对象").arg(key));
        const QJsonObject cached = doc.object();
        const qint64 cachedVersion = planVersion(cached);
        const qint64 newVersion = planVersion(plan);
        // Compared as JSON values, so 5 and "5" are different plans, while two plans that both
        // lack an id count as the same one.
        const bool samePlan = cached.value(QLatin1String("planId")) == plan.value(QLatin1String("planId"));
        // With version 3 and rank 6 cached, version 2 of the same plan is refused, and so is
        // version 3 with rank 4 unless replaceSameVersion is set. Version 3 with rank 6 or version
        // 4 with any rank is written. A different planId replaces the cached plan whatever its
        // version.
        if (samePlan
            && (newVersion < cachedVersion
                || (!replaceSameVersion && newVersion == cachedVersion
                    && completionRank(plan) < completionRank(cached))))
            return cached;
        store.setString(key, encode(plan));
        return plan;
    };
    auto written = dailyPlanWrites().run(std::move(step));
    QJsonObject result = co_await std::move(written);
    co_return result;
}

QCoro::Task<void> LocalStorageService::clearDailyPlan(qint64 userId, qint64 childId, QString date)
{
    prefs().remove(scopedKey(QStringLiteral("daily_plan"), {num(userId), num(childId), date}));
    co_return;
}

// --- Records ---

void LocalStorageService::appendCapped(const QString &key, const QJsonObject &record, int cap)
{
    QJsonArray list = readObjectArray(key);
    list.append(record);
    // New records go to the end, so the first is the oldest: with a cap of 500, the 501st record
    // pushes out the first. The loop also trims a list that was already longer than the cap.
    while (list.size() > cap)
        list.removeFirst();
    prefs().setString(key, encode(list));
}

// The queue is written first: it is what must reach the server, while the capped history is
// only a local copy. A process killed between the two writes leaves the record queued (and
// missing from the history), never in the history but not queued. A history write that fails
// after the record is queued does not fail the recording: the record is safe and will be sent.
QCoro::Task<void> LocalStorageService::addLearningRecord(QJsonObject record)
{
    // The queue step also checks the account and child ids. If it throws, the await below passes
    // the error on and the history stays unchanged.
    auto queued = addToPendingSync(pending::kLearningRecords, record);
    co_await std::move(queued);
    appendToHistory(kLearningRecordsKey, record, kLearningRecordsCap);
}

QCoro::Task<void> LocalStorageService::addGameRecord(QJsonObject record)
{
    auto queued = addToPendingSync(pending::kGameRecords, record);
    co_await std::move(queued);
    // Runs on this service after the await, so the service has to stay alive until the task is
    // done.
    appendToHistory(kGameRecordsKey, record, kGameRecordsCap);
}

void LocalStorageService::appendToHistory(const QString &key, const QJsonObject &record, int cap)
{
    try {
        appendCapped(key, record, cap);
    } catch (const std::exception &) {
        // The history is a local copy; the queued record is what counts.
    }
}

QCoro::Task<void> LocalStorageService::addBookReadingRecord(QJsonObject record)
{
    // Reading records have no local history; the queue entry is the only copy written here. The
    // same holds for daily task completions.
    auto queued = addToPendingSync(pending::kBookRecords, record);
    co_await std::move(queued);
}

QCoro::Task<void> LocalStorageService::addDailyTaskCompletion(QJsonObject record)
{
    auto queued = addToPendingSync(pending::kDailyTaskRecords, record);
    co_await std::move(queued);
}

QJsonArray LocalStorageService::getLearningRecords() const
{
    return readObjectArray(kLearningRecordsKey);
}

QJsonArray LocalStorageService::getGameRecords() const
{
    return readObjectArray(kGameRecordsKey);
}

// --- Pending-sync queue ---

QList<QJsonObject> LocalStorageService::getAllPendingSync() const
{
    return readQueue(prefs());
}

QList<QJsonObject> LocalStorageService::getPendingSync(qint64 userId, qint64 childId) const
{
    QList<QJsonObject> scoped;
    for (const QJsonObject &record : getAllPendingSync()) {
        // Both ids must match. The order of the queue is kept, so records come back in the order
        // they were added.
        if (pending::recordUserId(record) == userId && pending::recordChildId(record) == childId)
            scoped.append(record);
    }
    return scoped;
}

// All changes to the queue go through here. The callback gets the list as it stands when the step
// runs, not when the caller asked, so it must look records up again and not rely on earlier
// positions. If the read or the callback throws, nothing is written and the stored queue stays as
// it was.
QCoro::Task<void> LocalStorageService::mutatePending(std::function<void(QList<QJsonObject> &)> change)
{
    PreferencesStore &store = prefs();
    auto step = [&store, change = std::move(change)] {
        QList<QJsonObject> queue = readQueue(store);
        change(queue);
        // Removing the key instead of storing "[]" keeps a single form for an empty queue, which
        // readQueue understands.
        if (queue.isEmpty()) {
            store.remove(kPendingSync);
            return;
        }
        QJsonArray array;
        for (const QJsonObject &record : std::as_const(queue))
            array.append(record);
        // The same string object goes to the store and to the cache. Encoding a second time would
        // give another buffer, and decodeCached would then miss.
        const QString text = encode(array);
        store.setString(kPendingSync, text);
        rememberDecoded(kPendingSync, text, QJsonDocument(array));
    };
    auto written = pendingWrites().run(std::move(step));
    co_await std::move(written);
}

QCoro::Task<void> LocalStorageService::addToPendingSync(QString type, QJsonObject payload)
{
    // A missing or unusable id becomes 0 and is refused below, before the queue is touched. Valid
    // ids start at 1.
    const qint64 userId = pending::intOf(payload.value(QLatin1String("userId"))).value_or(0);
    const qint64 childId = pending::intOf(payload.value(QLatin1String("childId"))).value_or(0);
    if (userId < 1)
        throw ArgumentError(QStringLiteral("userId"), userId, QStringLiteral("必须是有效账号"));
    if (childId < 1)
        throw ArgumentError(QStringLiteral("childId"), childId, QStringLiteral("必须是有效孩子"));
    // One clock reading serves both the fallback id and the timestamp, so the two agree.
    const qint64 micros = Clock::instance().nowMicros();
    // The payload's own eventId is preferred, because it lets a repeated event be recognised
    // below. Otherwise the id is the type and the clock: type "game" at 5000000 would give
    // "game_5000000".
    const QString id = pending::textOf(payload.value(QLatin1String("eventId")))
                           .value_or(type + QLatin1Char('_') + QString::number(micros));
    // The account and child ids are copied out of the payload to the top level, where the
    // duplicate check and updatePendingSyncState compare them.
    const QJsonObject record{
        {QStringLiteral("id"), id},
        {QStringLiteral("userId"), userId},
        {QStringLiteral("childId"), childId},
        {QStringLiteral("type"), type},
        {QStringLiteral("data"), payload},
        {QStringLiteral("timestamp"), localIsoTextMicros(micros)},
        {QStringLiteral("syncState"), pending::kPending},
        {QStringLiteral("retryCount"), 0},
    };
    std::function<void(QList<QJsonObject> &)> change = [record, id, userId, childId](QList<QJsonObject> &queue) {
        for (const QJsonObject &queued : std::as_const(queue)) {
            // Adding an event that is already queued does nothing: the queued record keeps its
            // payload, state and retry count. The same id under another account or child is a
            // separate record.
            if (pending::textOf(queued.value(QLatin1String("id"))) == id
                && pending::intOf(queued.value(QLatin1String("userId"))) == userId
                && pending::intOf(queued.value(QLatin1String("childId"))) == childId)
                return;
        }
        queue.append(record);
    };
    auto written = mutatePending(std::move(change));
    co_await std::move(written);
}

QCoro::Task<void> LocalStorageService::updatePendingSyncState(qint64 userId, qint64 childId, QString id,
                                                              QString syncState, PendingUpdate update)
{
    std::function<void(QList<QJsonObject> &)> change = [=](QList<QJsonObject> &queue) {
        for (QJsonObject &record : queue) {
            // An id alone is not unique, so account and child must match too. The first match is
            // updated and ends the search; if the record has gone in the meantime, the queue's
            // content stays the same.
            if (pending::textOf(record.value(QLatin1String("id"))) != id
                || pending::intOf(record.value(QLatin1String("userId"))) != userId
                || pending::intOf(record.value(QLatin1String("childId"))) != childId)
                continue;
            record.insert(QStringLiteral("syncState"), syncState);
            record.insert(QStringLiteral("retryCount"), update.retryCount);
            // Absent data leaves the stored payload alone. The optional members below work the
            // other way: an absent value removes what an earlier attempt left behind, so the
            // record describes only the latest one.
            if (update.data)
                record.insert(QStringLiteral("data"), *update.data);
            if (update.statusCode)
                record.insert(QStringLiteral("lastStatus"), *update.statusCode);
            else
                record.remove(QStringLiteral("lastStatus"));
            // An empty message is treated like no message and clears the old one.
            if (update.error && !update.error->isEmpty())
                record.insert(QStringLiteral("lastError"), *update.error);
            else
                record.remove(QStringLiteral("lastError"));
            // Stored as UTC text, whereas the record's timestamp is written in local time; code
            // comparing the two must convert first.
            if (update.nextRetryAt)
                record.insert(QStringLiteral("nextRetryAt"), utcIsoText(*update.nextRetryAt));
            else
                record.remove(QStringLiteral("nextRetryAt"));
            return;
        }
    };
    auto written = mutatePending(std::move(change));
    co_await std::move(written);
}

QCoro::Task<void> LocalStorageService::removeSyncedData(qint64 userId, qint64 childId, QSet<QString> ids)
{
    std::function<void(QList<QJsonObject> &)> change = [=](QList<QJsonObject> &queue) {
        queue.removeIf([&](const QJsonObject &record) {
            if (pending::recordUserId(record) != userId || pending::recordChildId(record) != childId)
                return false;
            // The ids passed in are compared with recordKey, so they have to be built the same
            // way. A record that yields no key stays queued.
            const auto key = pending::recordKey(record);
            return key && ids.contains(*key);
        });
    };
    auto written = mutatePending(std::move(change));
    co_await std::move(written);
}

// --- A removed child ---

bool LocalStorageService::isChildScopedKey(const QString &key, qint64 userId, qint64 childId)
{
    // A prefix of words that start with a letter, then the account, then the child, then
    // nothing or more scope values: "daily_plan_7_12_2024-05-01", never "eye_care_usage_7".
    static const QRegularExpression prefix(QStringLiteral("^[a-z][a-z0-9]*(?:_[a-z][a-z0-9]*)*_"));
    // Each word of the prefix must start with a letter, so the match stops before the first
    // numeric part. In "daily_plan_7_12_2024-05-01" it covers "daily_plan_" and leaves
    // "7_12_2024-05-01" to be compared with "7_12".
    const QRegularExpressionMatch m = prefix.match(key);
    if (!m.hasMatch())
        return false;
    const QString scope = QStringLiteral("%1_%2").arg(userId).arg(childId);
    const QStringView rest = QStringView(key).mid(m.capturedLength());
    // The character after the scope is checked so that child 12 does not match child 123:
    // "daily_plan_7_123" starts with "7_12" but goes on with "3". A key that ends right after the
    // child is accepted.
    return rest.startsWith(scope) && (rest.size() == scope.size() || rest.at(scope.size()) == QLatin1Char('_'));
}

QCoro::Task<void> LocalStorageService::removeChildData(qint64 userId, qint64 childId)
{
    // Drops the child's queued records whatever their sync state, so those not yet sent will not
    // be sent.
    auto dropped = mutatePending([userId, childId](QList<QJsonObject> &queue) {
        queue.removeIf([&](const QJsonObject &record) {
            return pending::recordUserId(record) == userId && pending::recordChildId(record) == childId;
        });
    });
    co_await std::move(dropped);
    // Follows the queue change, so if that throws, the child's cached data is still in place.
    removeChildKeys(userId, childId);
}

void LocalStorageService::removeChildKeys(qint64 userId, qint64 childId)
{
    PreferencesStore &store = prefs();
    for (const QString &key : store.keys())
        if (isChildScopedKey(key, userId, childId))
            store.remove(key);
    // The two histories mix the children under one key that carries no ids, so isChildScopedKey
    // does not match them and they are filtered record by record.
    for (const QString &key : {kLearningRecordsKey, kGameRecordsKey}) {
        QJsonArray history;
        try {
            history = readObjectArray(key);
        } catch (const Error &) {
            // A damaged history cannot be sorted by child; it is only a copy of what was queued.
            store.remove(key);
            continue;
        }
        QJsonArray kept;
        for (const QJsonValue &entry : history) {
            const QJsonObject record = entry.toObject();
            // A record without a readable child id differs from every child and is therefore kept.
            if (pending::intOf(record.value(QLatin1String("childId"))) != childId)
                kept.append(record);
        }
        // Equal sizes mean nothing was dropped, so the rewrite is skipped.
        if (kept.size() == history.size())
            continue;
        // With no records left the key is removed; readObjectArray gives an empty array for an
        // absent key, so readers see no difference.
        if (kept.isEmpty())
            store.remove(key);
        else
            store.setString(key, encode(kept));
    }
}

} // namespace mt

/*
 * Loads course volumes and lessons from the backend and keeps device copies that can stand in when
 * the server is unreachable or answers with a 5xx. openLesson first runs loadVolume, then fetches
 * and stores the lesson's characters, and finally works out from the saved cursor where to
 * continue. Volumes from the server and from the device pass the same readVolume checks. The loads
 * are static coroutines with their own copy of the storage, so they do not rely on the
 * CurriculumApi object while they wait.
 */
#include "data/api/curriculum_api.h"

#include "core/errors/errors.h"
#include "data/api/api_client.h"

#include <QStringList>
#include <QUrlQuery>
#include <exception>
#include <vector>

namespace mt {

namespace {

const QString kSelectChild = QStringLiteral("请先选择孩子");

// A failed fetch of one character's record while a lesson opens. Retryable failures (network,
// 5xx) let the device copy of the lesson take the place of the fetched records.
struct CurriculumFetchFailure : Error {
    CurriculumFetchFailure(QString message, bool retryable) : Error(std::move(message)), retryable(retryable) {}
    bool retryable;
};

// Cuts the prefix only at the very start; the same words further on in the text stay.
QString stripBadState(QString text)
{
    const QString prefix = QStringLiteral("Bad state: ");
    if (text.startsWith(prefix))
        text.remove(0, prefix.size());
    return text;
}

// A volume can read well and still belong to another child or be another volume. The message comes
// from the caller, so the error tells a wrong answer from a wrong device copy.
void checkIdentity(const CurriculumVolume &volume, qint64 childId, int number, const QString &message)
{
    if (volume.childId != childId || volume.volume != number)
        throw FormatError(message);
}

// Reads, checks and validates a volume; the failure's text form when any step fails.
std::optional<CurriculumVolume> readVolume(const QJsonValue &json, qint64 childId, int number,
                                           const QString &mismatch, QString *failure)
{
    // Identity and structure are checked on the parsed volume, so a volume returned from here has
    // passed all three steps. The failure text is written only when none is returned.
    try {
        CurriculumVolume v = CurriculumVolume::fromJson(json);
        checkIdentity(v, childId, number, mismatch);
        CurriculumApi::validateVolume(v);
        return v;
    } catch (const std::exception &e) {
        *failure = errorText(e);
        return std::nullopt;
    }
}

// The device copy of a volume; a read failure becomes its text form.
std::optional<QJsonObject> readVolumeCopy(const LocalStorageService &storage, qint64 userId, qint64 childId,
                                          int volume, QString *failure)
{
    // No stored copy and an unreadable one both give none; only the second writes to failure, and
    // loadVolume uses that to choose its message.
    try {
        return storage.getCurriculumVolume(userId, childId, volume);
    } catch (const std::exception &e) {
        *failure = errorText(e);
        return std::nullopt;
    }
}

// The device copy of a lesson's characters when it holds exactly the lesson's ids in order; a
// copy that no longer reads is no copy.
std::optional<QList<Character>> matchingLessonCopy(const LocalStorageService &storage, qint64 userId, qint64 childId,
                                                   const CurriculumLesson &lesson, const CurriculumVolume &volume)
{
    QList<Character> copy;
    try {
        // Both versions of the loaded volume go into the lookup, so the copy asked for is the one
        // that belongs to the same course content.
        copy = storage.getCurriculumLessonCharacters(userId, childId, lesson.volume, lesson.unit, lesson.lesson,
                                                     volume.curriculumVersion, volume.contentVersion);
    } catch (const std::exception &) {
        return std::nullopt;
    }
    if (copy.size() != lesson.chars.size())
        return std::nullopt;
    // Order matters as well as content: for lesson ids 5, 6, 7 a copy holding 5, 7, 6 is rejected,
    // because the start position is later found by index.
    for (qsizetype i = 0; i < copy.size(); ++i) {
        if (copy.at(i).id != lesson.chars.at(i).id)
            return std::nullopt;
    }
    return copy;
}

// The warning a failed fetch (or store) of the lesson's records leaves; throws the state error
// of a fetch failure that no device copy may replace.
QString lessonWarning(std::exception_ptr failure)
{
    // Rethrowing lets the handlers sort the failure by type. The StateError thrown in the first
    // handler is not caught by the second, so it leaves the function and ends the opening of the
    // lesson.
    try {
        std::rethrow_exception(failure);
    } catch (const CurriculumFetchFailure &f) {
        if (!f.retryable)
            throw StateError(f.message());
        return f.message();
    } catch (const std::exception &e) {
        return stripBadState(errorText(e));
    }
}

Character readCharacterStrict(const QJsonValue &data, const CurriculumChar &entry)
{
    // Both failures here are marked as not retryable: when such a malformed record is the first
    // failure of a lesson, the device copy does not cover it up.
    if (!data.isObject())
        throw CurriculumFetchFailure(entry.character + QStringLiteral("的详情响应不是对象"), false);
    try {
        return Character::fromJson(data);
    } catch (const std::exception &e) {
        throw CurriculumFetchFailure(entry.character + QStringLiteral("的详情无效：") + errorText(e), false);
    }
}

} // namespace

CurriculumApi::CurriculumApi(ApiClient *client, LocalStorageService storage) : client_(client), storage_(storage) {}

// Accepts only 10 units of 10 lessons with 3 characters each, 300 in all. Numbers start at 1 and
// must match the position, so unit 3 has to be at index 2; a missing, repeated or reordered unit
// or lesson throws.
void CurriculumApi::validateVolume(const CurriculumVolume &volume)
{
    if (volume.units.size() != 10)
        throw FormatError(QStringLiteral("每册必须包含10个单元"));
    for (int i = 1; i <= volume.units.size(); ++i) {
        const CurriculumUnit &unit = volume.units.at(i - 1);
        if (unit.unit != i || unit.lessons.size() != 10)
            throw FormatError(QStringLiteral("第 %1 单元课程结构无效").arg(i));
        for (int j = 1; j <= unit.lessons.size(); ++j) {
            const CurriculumLesson &lesson = unit.lessons.at(j - 1);
            if (lesson.volume != volume.volume || lesson.unit != unit.unit || lesson.lesson != j
                || lesson.chars.size() != 3)
                throw FormatError(QStringLiteral("第 %1 单元第 %2 课结构无效").arg(unit.unit).arg(j));
        }
    }
}

// Picks the later of the device's cursor and the candidate by curriculumOrder. A cursor at order
// 12 gives way to a candidate at 14 but wins over one at 11, and a tie keeps the cursor. Without a
// cursor the candidate is returned unchecked; openLesson then looks it up among the characters.
std::optional<qint64> CurriculumApi::furthestResumeId(const CurriculumLesson &lesson, std::optional<qint64> cursor,
                                                      bool review, std::optional<qint64> candidate)
{
    if (!cursor)
        return candidate;
    const auto find = [&lesson](qint64 id) -> const CurriculumChar * {
        for (const CurriculumChar &c : lesson.chars) {
            if (c.id == id)
                return &c;
        }
        return nullptr;
    };
    const CurriculumChar *atCursor = find(*cursor);
    if (!atCursor)
        throw StateError(QStringLiteral("本地续学汉字不属于当前课次"));
    // In a review the cursor wins outright, and the candidate is not even checked against the
    // lesson.
    if (review || !candidate)
        return cursor;
    const CurriculumChar *atCandidate = find(*candidate);
    if (!atCandidate)
        throw StateError(QStringLiteral("服务端续学汉字不属于当前课次"));
    return atCandidate->curriculumOrder > atCursor->curriculumOrder ? candidate : cursor;
}

QCoro::Task<CurriculumVolumeResult> CurriculumApi::getVolume(qint64 userId, int volume)
{
    return loadVolume(client_, storage_, userId, volume);
}

QCoro::Task<CurriculumLessonSession> CurriculumApi::getLesson(CurriculumLessonSelection selection, qint64 userId)
{
    return openLesson(client_, storage_, selection, userId);
}

QCoro::Task<void> CurriculumApi::saveCursor(std::optional<qint64> charId, CurriculumLessonSelection selection,
                                            qint64 userId)
{
    // Everything the call needs is copied before the first wait.
    const std::optional<qint64> childId = client_->childId();
    LocalStorageService storage = storage_;
    // Without a child there is no one to store the cursor for, so the call ends quietly where
    // loadVolume would throw.
    if (!childId)
        co_return;
    co_await storage.init();
    auto saved = storage.saveCurriculumCursor(userId, *childId, selection.volume, selection.unit, selection.lesson,
                                              charId);
    co_await std::move(saved);
}

QCoro::Task<CurriculumVolumeResult> CurriculumApi::loadVolume(ApiClient *client, LocalStorageService storage,
                                                              qint64 userId, int volume)
{
    const std::optional<qint64> child = client->childId();
    if (!child)
        throw StateError(kSelectChild);
    const qint64 childId = *child;
    // Checked before storage or network is touched: 0 and 6 both throw.
    if (volume < 1 || volume > 5)
        throw ArgumentError(QStringLiteral("volume"), volume, QStringLiteral("册次必须在1到5之间：%1").arg(volume));

    co_await storage.init();
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("childId"), QString::number(childId));
    query.addQueryItem(QStringLiteral("volume"), QString::number(volume));
    auto request = client->get(QStringLiteral("/curriculum/lessons"), query);
    const ApiResponse response = co_await std::move(request);

    if (response.isAccepted()) {
        // An accepted answer with bad data is an error; the device copy is used only for retryable
        // failures.
        if (!response.data.isObject())
            throw StateError(QStringLiteral("课程数据无效：响应不是对象"));
        QString failure;
        std::optional<CurriculumVolume> read =
            readVolume(response.data, childId, volume, QStringLiteral("课程响应与当前孩子或册次不一致"), &failure);
        if (read) {
            // A failed save discards the volume and the call throws, so a volume returned from the
            // server path has also been stored.
            try {
                auto saved = storage.saveCurriculumVolume(userId, childId, volume, read->toJson());
                co_await std::move(saved);
            } catch (const std::exception &e) {
                failure = errorText(e);
                read.reset();
            }
        }
        if (!read)
            throw StateError(QStringLiteral("课程数据无效：") + failure);
        CurriculumVolumeResult result;
        result.volume = *read;
        co_return result;
    }

    const QString failureMessage = response.error.value_or(QStringLiteral("课程接口返回失败"));
    // A 403 or 404 is a real answer, so the server's message is raised; a network error or a 503
    // goes on to the device copy.
    if (!response.isRetryable())
        throw StateError(failureMessage);

    QString failure;
    const std::optional<QJsonObject> cached = readVolumeCopy(storage, userId, childId, volume, &failure);
    // Nothing was stored and nothing went wrong while looking, so the server's message alone
    // explains the failure.
    if (!cached && failure.isEmpty())
        throw StateError(failureMessage);
    std::optional<CurriculumVolume> read;
    if (cached)
        read = readVolume(*cached, childId, volume, QStringLiteral("缓存与当前孩子或册次不一致"), &failure);
    // Reached without a volume both when the copy could not be loaded and when it failed the
    // checks; failure holds the reason in either case, and the server's message is added to it.
    if (!read)
        throw StateError(QStringLiteral("离线课程缓存无效：") + failure + QStringLiteral("；") + failureMessage);
    CurriculumVolumeResult result;
    result.volume = *read;
    result.fromCache = true;
    result.notice = QStringLiteral("当前使用离线课程：") + failureMessage;
    co_return result;
}

// Unlike a plain fetch that gives none, this throws, and the exception carries whether the device
// copy may step in: yes after a 503, no after a 404.
QCoro::Task<Character> CurriculumApi::getCharacterStrict(ApiClient *client, CurriculumChar entry)
{
    auto request = client->get(QStringLiteral("/characters/") + QString::number(entry.id));
    const ApiResponse response = co_await std::move(request);
    if (response.isAccepted())
        co_return readCharacterStrict(response.data, entry);
    throw CurriculumFetchFailure(response.error.value_or(entry.character + QStringLiteral("的详情加载失败")),
                                 response.isRetryable());
}

QCoro::Task<CurriculumLessonSession> CurriculumApi::openLesson(ApiClient *client, LocalStorageService storage,
                                                               CurriculumLessonSelection selection, qint64 userId)
{
    const std::optional<qint64> child = client->childId();
    if (!child)
        throw StateError(kSelectChild);
    const qint64 childId = *child;

    // The task starts running when it is called, so loadVolume reads the same selected child as
    // the lines above.
    auto volumeTask = loadVolume(client, storage, userId, selection.volume);
    const CurriculumVolumeResult volumeResult = co_await std::move(volumeTask);
    co_await storage.init();
    const CurriculumVolume &volume = volumeResult.volume;
    const CurriculumLesson lesson = volume.lessonAt(selection.unit, selection.lesson);
    // Checked before any record is fetched, and equally for a volume that came from the device.
    if (lesson.locked)
        throw StateError(QStringLiteral("本课尚未解锁"));

    // All records are requested at once; each is then awaited in lesson order, so the first
    // failure in lesson order is the one considered.
    std::vector<QCoro::Task<Character>> fetches;
    fetches.reserve(lesson.chars.size());
    for (const CurriculumChar &entry : lesson.chars)
        fetches.push_back(getCharacterStrict(client, entry));
    QList<Character> characters;
    std::exception_ptr firstFailure;
    // Every fetch is awaited even after a failure, but only the first failure decides. If the
    // second character fails with a 404 and the third with a 503, the lesson fails; the other way
    // round, the device copy is tried.
    for (auto &fetch : fetches) {
        try {
            Character fetched = co_await std::move(fetch);
            characters.append(fetched);
        } catch (...) {
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
    }

    std::optional<QString> warning;
    if (!firstFailure) {
        // A failed store is handled like a retryable fetch failure: the characters just fetched
        // are given up for the matching device copy.
        try {
            auto saved = storage.saveCurriculumLessonCharacters(userId, childId, selection.volume, selection.unit,
                                                                selection.lesson, volume.curriculumVersion,
                                                                volume.contentVersion, characters);
            co_await std::move(saved);
        } catch (...) {
            firstFailure = std::current_exception();
        }
    }
    if (firstFailure) {
        warning = lessonWarning(firstFailure);
        const std::optional<QList<Character>> copy = matchingLessonCopy(storage, userId, childId, lesson, volume);
        // With no matching copy the warning text becomes the error.
        if (!copy)
            throw StateError(*warning);
        characters = *copy;
    }

    std::optional<qint64> cursor =
        storage.getCurriculumCursor(userId, childId, selection.volume, selection.unit, selection.lesson);
    // A cursor of -1 is no character id but marks the lesson as finished on this device. Once the
    // volume also reports it completed, the mark is removed, which lets a later review start
    // normally.
    if (cursor == -1 && lesson.completed) {
        auto removed = storage.saveCurriculumCursor(userId, childId, selection.volume, selection.unit,
                                                    selection.lesson, std::nullopt);
        co_await std::move(removed);
        cursor.reset();
    }

    CurriculumLessonSession session;
    session.lesson = lesson;
    // While the mark remains, the session counts as completed even if the volume does not say so
    // yet. Otherwise a review starts as not completed, and a normal session follows the volume.
    session.lessonCompleted = cursor == -1 ? true : (selection.review ? false : lesson.completed);
    // A review starts from the caller's choice alone; a normal session prefers the server's next
    // character and uses the caller's choice only without one.
    const std::optional<qint64> candidate =
        selection.review ? selection.startCharId : (lesson.nextCharId ? lesson.nextCharId : selection.startCharId);
    // A completed session has no resume point. This also keeps -1 out of furthestResumeId, which
    // would throw because no character has that id.
    const std::optional<qint64> resume =
        session.lessonCompleted ? std::nullopt : furthestResumeId(lesson, cursor, selection.review, candidate);

    int startIndex = 0;
    if (resume) {
        // The -1 means not found yet, so an id missing from the characters throws instead of
        // silently starting at the first one.
        startIndex = -1;
        for (qsizetype i = 0; i < characters.size(); ++i) {
            if (characters.at(i).id == *resume) {
                startIndex = int(i);
                break;
            }
        }
        if (startIndex < 0)
            throw StateError(QStringLiteral("续学汉字不属于当前课次"));
    }
    // A review covers all characters from the chosen one onwards and wraps round: A, B, C with
    // start index 1 becomes B, C, A with index 0. A normal session keeps lesson order and starts
    // at the index.
    if (selection.review && startIndex > 0) {
        characters = characters.mid(startIndex) + characters.mid(0, startIndex);
        startIndex = 0;
    }
    session.characters = characters;
    session.startIndex = startIndex;

    QStringList notices;
    // The volume's notice comes before the characters' warning, and empty texts are left out so
    // the separator never stands alone.
    for (const std::optional<QString> &n : {volumeResult.notice, warning}) {
        if (n && !n->isEmpty())
            notices.append(*n);
    }
    if (!notices.isEmpty())
        session.notice = notices.join(QStringLiteral("；"));
    // A warning survives to this point only if the characters came from the device copy, so it
    // counts as cache use even when its text is empty.
    session.usedCache = volumeResult.fromCache || warning.has_value();
    co_return session;
}

} // namespace mt

/*
 * Turns a request from the page into a PDF: it loads the characters, writes the sheet and reports
 * the outcome as a message. Both requests go through make, which holds the busy flag and takes the
 * loader as a function; the loader returns entries with a heading, or an error text. finish then
 * names the file, writes it and either leaves it where the parent chose or hands it to the opener.
 * The loading is asynchronous, so the controller may be gone when it ends, and make checks for
 * that before it goes on.
 */
#include "presentation/parent/practice_sheet_controller.h"

#include "app/app_scope.h"
#include "core/async/scope_exit.h"
#include "core/async/settled.h"
#include "core/time/clock.h"
#include "data/api/api_client.h"
#include "data/api/character_api.h"
#include "data/api/curriculum_api.h"
#include "data/models/character.h"
#include "state/auth_notifier.h"

#include <QDesktopServices>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>
#include <QUrlQuery>

namespace mt {

namespace {

const QString kNoChild = QStringLiteral("请先选择孩子");
const QString kLoadFailed = QStringLiteral("练习纸需要的字没有加载成功，请检查网络后重试");
// The number of days is written out here, so this text has to change together with kRecentDays.
const QString kNothingRecent = QStringLiteral("最近 7 天还没有学新字，换一课来打印吧");
const QString kNoSuchLesson = QStringLiteral("没有找到这一课");

PracticeSheetEntry entryOf(const Character &c)
{
    return PracticeSheetEntry{c.character, c.pinyin, c.words};
}

// A character of the learned list when it was first learned on or after `since`; its record read
// leniently (an element that does not read is left out).
std::optional<PracticeSheetEntry> learnedSince(const QJsonValue &element, const QDateTime &since)
{
    if (!element.isObject())
        return std::nullopt;
    const QJsonObject o = element.toObject();
    // A missing or unreadable time gives an invalid date, and the character is left out.
    const QDateTime learnedAt = parseIsoTime(o.value(QLatin1String("learnedAt")).toString());
    if (!learnedAt.isValid() || learnedAt < since)
        return std::nullopt;
    // The reading may throw on a malformed record; caught here, it costs one character and not the
    // whole sheet.
    try {
        const Character c = Character::fromJson(o);
        if (c.character.isEmpty())
            return std::nullopt;
        return entryOf(c);
    } catch (...) {
        return std::nullopt;
    }
}

QString fileSafe(QString text)
{
    // A whole run of such characters becomes one dash: "最近 7 天学的字" turns into "最近-7-天学的字". Slashes
    // are among them, so the text cannot add folders to a path.
    static const QRegularExpression unsafe(QStringLiteral("[/\\\\:*?\"<>|\\s]+"));
    return text.replace(unsafe, QStringLiteral("-"));
}

} // namespace

PracticeSheetController::PracticeSheetController(QObject *parent)
    : QObject(parent), opener_([](const QUrl &url) { return QDesktopServices::openUrl(url); })
{
}

void PracticeSheetController::setScope(AppScope *scope)
{
    if (scope_ == scope)
        return;
    scope_ = scope;
    emit scopeChanged();
}

// The pointer is also null once a scope that was set has been destroyed; the process-wide scope
// then takes its place.
AppScope &PracticeSheetController::resolvedScope() const
{
    return scope_ ? *scope_ : AppScope::instance();
}

void PracticeSheetController::printRecent(const QUrl &target)
{
    // The task may be dropped: a QCoro task starts at once and runs on without its handle.
    makeRecent(target);
}

void PracticeSheetController::printLesson(int volume, int unit, int lesson, const QUrl &target)
{
    makeLesson(volume, unit, lesson, target);
}

QCoro::Task<void> PracticeSheetController::makeRecent(QUrl target)
{
    auto making = make([this] { return loadRecent(); }, std::move(target));
    co_await std::move(making);
}

QCoro::Task<void> PracticeSheetController::makeLesson(int volume, int unit, int lesson, QUrl target)
{
    auto making = make([this, volume, unit, lesson] { return loadLesson(volume, unit, lesson); }, std::move(target));
    co_await std::move(making);
}

// `load` is taken by value so that the function and what it captured live in this coroutine as
// long as the loading runs.
QCoro::Task<void> PracticeSheetController::make(std::function<QCoro::Task<Loaded>()> load, QUrl target)
{
    // A request made while a sheet is in work is dropped without a message. The flag is set before
    // the first wait, so two requests cannot both pass.
    if (busy_)
        co_return;
    QPointer<PracticeSheetController> self(this);
    busy_ = true;
    emit stateChanged();
    // Runs on each way out below, the early returns included, so busy cannot stay set. On success
    // it runs after finish, which means the final message arrives while busy is still true.
    ScopeExit idle([self] {
        if (self) {
            self->busy_ = false;
            emit self->stateChanged();
        }
    });
    auto settling = settled(load());
    const std::optional<Loaded> loaded = co_await std::move(settling);
    // The controller may have been destroyed during the wait; no member may be touched before this
    // check.
    if (!self)
        co_return;
    if (!loaded) {
        emit message(kLoadFailed);
        co_return;
    }
    finish(*loaded, target);
}

QCoro::Task<PracticeSheetController::Loaded> PracticeSheetController::loadRecent()
{
    AppScope &scope = resolvedScope();
    const AuthState state = scope.auth()->state();
    if (!state.currentChildId)
        co_return Loaded{{}, {}, kNoChild};
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("childId"), QString::number(*state.currentChildId));
    query.addQueryItem(QStringLiteral("limit"), QStringLiteral("1500"));
    auto getting = scope.apiClient()->get(QStringLiteral("/characters/learned/list"), query);
    const ApiResponse response = co_await std::move(getting);
    const QJsonArray list = response.data.toObject().value(QLatin1String("list")).toArray();
    // toArray gives an empty list for anything that is not one, so the shape is checked
    // separately: a missing list is a failed load, while an empty one means nothing was learned.
    if (!response.isAccepted() || !response.data.toObject().value(QLatin1String("list")).isArray())
        co_return Loaded{{}, {}, kLoadFailed};
    // The last seven days: today and the six before it, from local midnight.
    const QDateTime since(Clock::instance().nowLocal().date().addDays(1 - kRecentDays), QTime(0, 0));
    Loaded loaded;
    loaded.heading = QStringLiteral("最近 %1 天学的字").arg(kRecentDays);
    for (const QJsonValue &element : list) {
        if (auto entry = learnedSince(element, since))
            loaded.entries << *entry;
    }
    if (loaded.entries.isEmpty())
        loaded.error = kNothingRecent;
    co_return loaded;
}

QCoro::Task<PracticeSheetController::Loaded> PracticeSheetController::loadLesson(int volume, int unit, int lesson)
{
    AppScope &scope = resolvedScope();
    const AuthState state = scope.auth()->state();
    if (!state.currentChildId || !state.userId)
        co_return Loaded{{}, {}, kNoChild};
    // Everything the reads need is taken before the first wait: nothing of the scope is touched after it.
    ApiClient *client = scope.apiClient();
    const LocalStorageService storage = scope.storage();
    CurriculumApi curriculum(client, storage);
    auto gettingVolume = curriculum.getVolume(*state.userId, volume);
    const CurriculumVolumeResult result = co_await std::move(gettingVolume);
    // Points into `result`, which stays alive in the coroutine to its end. It remains null when no
    // lesson matches both numbers.
    const CurriculumLesson *found = nullptr;
    for (const CurriculumUnit &u : result.volume.units) {
        for (const CurriculumLesson &l : u.lessons) {
            if (u.unit == unit && l.lesson == lesson)
                found = &l;
        }
    }
    if (!found || found->chars.isEmpty())
        co_return Loaded{{}, {}, kNoSuchLesson};
    const QList<CurriculumChar> chars = found->chars;
    QList<qint64> ids;
    for (const CurriculumChar &c : chars)
        ids << c.id;
    CharacterApi characters(client, storage);
    auto gettingCharacters = characters.getCharacters(ids);
    const QList<std::optional<Character>> records = co_await std::move(gettingCharacters);
    Loaded loaded;
    loaded.heading = QStringLiteral("第 %1 册 第 %2 单元 第 %3 课").arg(volume).arg(unit).arg(lesson);
    // Records are matched to the lesson's characters by position, so the lesson's order is kept;
    // the size check covers a shorter answer.
    for (qsizetype i = 0; i < chars.size(); ++i) {
        // Without its full record (not reachable now) a character keeps its reading, without words.
        if (i < records.size() && records[i])
            loaded.entries << entryOf(*records[i]);
        else
            loaded.entries << PracticeSheetEntry{chars[i].character, chars[i].pinyin, {}};
    }
    co_return loaded;
}

void PracticeSheetController::finish(const Loaded &loaded, const QUrl &target)
{
    // An error text from the loader ends the work before any file is touched.
    if (!loaded.error.isEmpty()) {
        emit message(loaded.error);
        return;
    }
    const AuthState state = resolvedScope().auth()->state();
    // Stands in the title when the current child is not in the list or has no name.
    QString child = QStringLiteral("孩子");
    for (const QJsonObject &c : state.children) {
        if (state.currentChildId && c.value(QLatin1String("id")).toInteger() == *state.currentChildId
            && c.value(QLatin1String("name")).isString() && !c.value(QLatin1String("name")).toString().isEmpty())
            child = c.value(QLatin1String("name")).toString();
    }
    const QString today = localDateText(Clock::instance().nowLocal());
    PracticeSheet sheet;
    sheet.title = QStringLiteral("%1的练习纸").arg(child);
    sheet.subtitle = QStringLiteral("%1 · %2").arg(loaded.heading, today);
    sheet.entries = loaded.entries;

    // An empty address, or one that is not a local file, leaves the path empty and so selects the
    // cache folder.
    QString path = target.isLocalFile() ? target.toLocalFile() : QString();
    if (path.isEmpty()) {
        const QString folder =
            QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/practice-sheets");
        QDir().mkpath(folder);
        // The name is made of the title, heading and day, so printing the same choice again on the
        // same day replaces the earlier file.
        path = folder + QLatin1Char('/') + fileSafe(QStringLiteral("%1-%2-%3.pdf").arg(sheet.title, loaded.heading, today));
    } else if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
        path += QStringLiteral(".pdf");
    }
    const QString error = sheet.writePdf(path);
    if (!error.isEmpty()) {
        emit message(error);
        return;
    }
    // Set only after a successful write; a failed one keeps the path of the sheet before it.
    lastFile_ = path;
    emit stateChanged();
    // A file saved where the parent chose is not opened. When the opener is absent or reports
    // failure, the message gives the path instead, so that the sheet can still be found.
    if (target.isLocalFile())
        emit message(QStringLiteral("练习纸已保存：%1").arg(QDir::toNativeSeparators(path)));
    else if (opener_ && opener_(QUrl::fromLocalFile(path)))
        emit message(QStringLiteral("练习纸已打开，可以打印了"));
    else
        emit message(QStringLiteral("练习纸已保存：%1").arg(QDir::toNativeSeparators(path)));
}

} // namespace mt

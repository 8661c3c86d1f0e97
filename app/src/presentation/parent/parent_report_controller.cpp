/*
 * Turns an account's learning data into the lists and texts that a QML page binds to, and keeps
 * them in step with the chosen child. Page events enter through start(), reload() and
 * selectChild() and lead to loadStats(), which resets the shown state at once and leaves the
 * waiting to runLoad(). There fetchFigures() asks the server or falls back to the kept answer, and
 * figuresFrom() turns either source into the same Figures. After a check of serial and child,
 * runLoad() copies them into the members the getters read. The coroutines are static and hold the
 * controller by QPointer, since it may be destroyed while they wait.
 */
#include "presentation/parent/parent_report_controller.h"

#include "app/app_scope.h"
#include "data/api/kept_read.h"
#include "core/async/scope_exit.h"
#include "core/async/settled.h"
#include "core/errors/errors.h"
#include "core/time/clock.h"
#include "data/api/achievement_api.h"
#include "data/api/api_client.h"
#include "data/api/game_api.h"
#include "data/api/stats_api.h"
#include "presentation/widgets/child_profile.h"
#include "state/auth_notifier.h"

#include <QJsonArray>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <exception>

namespace mt {

namespace {

// These texts reach the page through statsError. The StateError in fetchFigures() carries
// kLoadFailed too, but runLoad() sees just an empty optional and sets the message itself.
const QString kNoChild = QStringLiteral("请先选择孩子");
const QString kLoadFailed = QStringLiteral("学习数据加载失败，请检查网络后重试");
const QString kSwitchFailed = QStringLiteral("孩子切换失败，请检查网络后重试");

// The value stays a number with its unit apart, whereas row() takes text that is already
// formatted.
QVariantMap card(const QString &key, const QString &title, int value, const QString &unit, const QString &glyph)
{
    return QVariantMap{{QStringLiteral("key"), key},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("value"), value},
                       {QStringLiteral("unit"), unit},
                       {QStringLiteral("glyph"), glyph}};
}

QVariantMap row(const QString &key, const QString &title, const QString &value, const QString &glyph)
{
    return QVariantMap{{QStringLiteral("key"), key},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("value"), value},
                       {QStringLiteral("glyph"), glyph}};
}

// Makes the child current in the holder; true once done (a failure passes through).
QCoro::Task<bool> selectIn(QPointer<AuthNotifier> auth, qint64 childId)
{
    // The bool exists for settled(), whose optional tells success from failure by has_value(). A
    // failing selectChild() throws out of the co_await and so never reaches the co_return.
    if (auth) {
        auto selecting = auth->selectChild(childId);
        co_await std::move(selecting);
    }
    co_return true;
}

// Ends an exception here for a caller that drops the returned task and has nowhere to receive it.
// Dropping a QCoro task does not cancel it; the coroutine runs on to its end.
QCoro::Task<void> ignoringFailure(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

} // namespace

ParentReportController::ParentReportController(QObject *parent) : QObject(parent) {}

void ParentReportController::setAuth(AuthNotifier *auth)
{
    if (auth_ == auth)
        return;
    // Without this the former holder would go on firing childrenChanged here. The null arguments
    // match every signal and slot, so all connections from it to this object go at once.
    if (auth_)
        disconnect(auth_, nullptr, this, nullptr);
    auth_ = auth;
    // Three signals fold into one because the four child properties share childrenChanged as their
    // notifier. The relay refreshes bindings but starts no load.
    if (auth_) {
        connect(auth_, &AuthNotifier::childrenChanged, this, &ParentReportController::childrenChanged);
        connect(auth_, &AuthNotifier::currentChildIdChanged, this, &ParentReportController::childrenChanged);
        connect(auth_, &AuthNotifier::childErrorChanged, this, &ParentReportController::childrenChanged);
    }
    // Emitted for a null holder as well, so that bindings let go of the former holder's children.
    emit childrenChanged();
}

void ParentReportController::setApiClient(ApiClient *client) { client_ = client; }

// Fills only empty fields, so a holder or client set beforehand stays. loadStats() and
// switchChild() call it too, which lets them work without start().
void ParentReportController::resolveDefaults()
{
    AppScope &scope = scope_ ? *scope_ : AppScope::instance();
    if (!auth_)
        setAuth(scope.auth());
    if (!client_)
        client_ = scope.apiClient();
}

void ParentReportController::start()
{
    if (started_)
        return;
    // From here on setUserId() and setScope() ignore new values, so the page keeps one account and
    // one scope for its whole life.
    started_ = true;
    resolveDefaults();
    // Passing this as the context object cancels the call if the controller is destroyed before
    // the event loop gets to it.
    QTimer::singleShot(0, this, [this] { auto loading = loadStats(); });
}

void ParentReportController::setUserId(qint64 userId)
{
    if (started_ || userId_ == userId)
        return;
    userId_ = userId;
    emit parametersChanged();
}

AppScope *ParentReportController::scope() const { return scope_; }

LocalStorageService ParentReportController::storage() const
{
    AppScope &scope = scope_ ? *scope_ : AppScope::instance();
    return scope.storage();
}

void ParentReportController::setScope(AppScope *scope)
{
    if (started_ || scope_ == scope)
        return;
    scope_ = scope;
    emit parametersChanged();
}

// Empty both without a holder and without a chosen child; loadStats() treats the two alike.
std::optional<qint64> ParentReportController::currentChild() const
{
    return auth_ ? auth_->state().currentChildId : std::nullopt;
}

// Loading -----------------------------------------------------------------------------------------

void ParentReportController::reload() { auto loading = loadStats(); }

// Not a coroutine itself: the new serial and the cleared figures are in place before the call
// returns, so old figures never stand beside a new load. The returned task covers just the wait.
QCoro::Task<void> ParentReportController::loadStats()
{
    resolveDefaults();
    // Raised even when no child is chosen, which makes loads still under way stale. With load 3
    // waiting, a reload becomes 4 and the answer to 3 then fails loadIsCurrent().
    const int serial = ++statsSerial_;
    const std::optional<qint64> child = currentChild();
    overview_ = {};
    dailyStats_.clear();
    weakChars_.clear();
    todayIndex_ = -1;
    statsKept_ = false;
    if (!child) {
        statsLoading_ = false;
        statsError_ = kNoChild;
        emit statsChanged();
        // The null self makes runLoad() return at once, so the caller gets a finished task and no
        // request goes out; the child id 0 is not used.
        return runLoad(nullptr, client_, storage(), userId_, serial, 0);
    }
    statsLoading_ = true;
    statsError_.reset();
    emit statsChanged();
    return runLoad(QPointer<ParentReportController>(this), client_, storage(), userId_, serial, *child);
}

// An empty currentChild() is unequal to any id, so a load is dropped once no child is chosen. The
// serial alone would not do, as the holder can change its child without a load starting here.
bool ParentReportController::loadIsCurrent(int serial, qint64 childId) const
{
    return serial == statsSerial_ && currentChild() == childId;
}

// Returns a complete set or throws. A single failed read discards the other four answers in favour
// of the kept set, so new and old figures are never mixed.
QCoro::Task<ParentReportController::Figures> ParentReportController::fetchFigures(ApiClient *client,
                                                                                LocalStorageService storage,
                                                                                qint64 userId, qint64 childId)
{
    // The five reads go out together.
    StatsApi stats(client);
    AchievementApi achievements(client);
    GameApi games(client);
    // A QCoro task starts when its function is called, so all five requests are under way before
    // the first co_await. An await placed between these calls would make the reads run one after
    // another.
    auto overviewRead = stats.getOverview(userId);
    auto trendRead = stats.getWeeklyTrend(userId);
    auto weakRead = stats.getWeakChars(kWeakCharLimit, userId);
    auto gamesRead = games.getGameStats(userId);
    auto achievementsRead = achievements.getUserAchievements(userId);

    // Each failure becomes an empty optional, so a failed read does not throw past the others
    // while they are still to be awaited.
    auto overviewOutcome = settled(std::move(overviewRead));
    auto trendOutcome = settled(std::move(trendRead));
    auto weakOutcome = settled(std::move(weakRead));
    auto gamesOutcome = settled(std::move(gamesRead));
    auto achievementsOutcome = settled(std::move(achievementsRead));
    const std::optional<QJsonObject> overview = co_await std::move(overviewOutcome);
    const std::optional<QJsonObject> trend = co_await std::move(trendOutcome);
    const std::optional<QList<QJsonObject>> weak = co_await std::move(weakOutcome);
    const std::optional<QJsonObject> gameStats = co_await std::move(gamesOutcome);
    const std::optional<QJsonObject> achieved = co_await std::move(achievementsOutcome);
    // Awaited ahead of both uses of the store below: reading the kept answer and writing the new
    // one.
    co_await storage.init();
    // The child id is part of the key, so one child's kept figures do not appear under another.
    // The requests themselves carry just the account id.
    const QString key = LocalStorageService::answerKey(QStringLiteral("parent_report"), userId, childId);
    if (!overview || !trend || !weak || !gameStats || !achieved) {
        // The last figures this device received, marked as such; none kept: the load fails.
        const std::optional<QJsonValue> kept = storage.getKeptAnswer(key);
        if (!kept || !kept->isObject())
            throw StateError(kLoadFailed);
        Figures figures = figuresFrom(kept->toObject());
        figures.fromDevice = true;
        co_return figures;
    }
    QJsonArray weakList;
    for (const QJsonObject &entry : *weak)
        weakList.append(entry);
    const QJsonObject answers{{QStringLiteral("overview"), *overview},   {QStringLiteral("trend"), *trend},
                              {QStringLiteral("weak"), weakList},         {QStringLiteral("games"), *gameStats},
                              {QStringLiteral("achievements"), *achieved}};
    // Built before the answers are kept: figuresFrom() throws on a malformed trend, and the
    // earlier kept answer is then not overwritten.
    Figures figures = figuresFrom(answers);
    keepAnswerQuietly(storage, key, answers);
    co_return figures;
}

// Takes the same object that goes into the store, so fresh and kept answers follow one path. A
// missing part reads as an empty object or list.
ParentReportController::Figures ParentReportController::figuresFrom(const QJsonObject &answers)
{
    const QJsonObject trend = answers.value(QLatin1String("trend")).toObject();
    QList<QJsonObject> weak;
    // An entry that is no object becomes an empty one, which weakCharsFrom() drops for want of a
    // "char".
    for (const QJsonValue &entry : answers.value(QLatin1String("weak")).toArray())
        weak.append(entry.toObject());
    Figures figures;
    figures.overview = mergeParentOverview(answers.value(QLatin1String("overview")).toObject(),
                                           answers.value(QLatin1String("games")).toObject(),
                                           answers.value(QLatin1String("achievements")).toObject());
    figures.daily = dailyStatsFromTrend(trend);
    figures.weak = weakCharsFrom(weak);
    // Today is worked out at reading time and not stored, so figures kept from an earlier day mark
    // the right bar or none. The index fits figures.daily because dailyStatsFromTrend() makes one
    // bar per date in the same order.
    const QString today = localDateText(Clock::instance().nowLocal());
    const QJsonArray dates = trend.value(QLatin1String("dates")).toArray();
    for (qsizetype i = 0; i < dates.size(); ++i) {
        if (dates.at(i).toString() == today)
            figures.todayIndex = int(i);
    }
    return figures;
}

QCoro::Task<void> ParentReportController::runLoad(QPointer<ParentReportController> self, ApiClient *client,
                                                  LocalStorageService storage, qint64 userId, int serial,
                                                  qint64 childId)
{
    // The client is a raw pointer checked once here, so it must stay alive until the load ends.
    if (!self || !client)
        co_return;
    // A failure arrives as an empty optional, so the error branch passes the same check for a
    // stale load as a success does.
    auto fetching = settled(fetchFigures(client, storage, userId, childId));
    std::optional<Figures> figures = co_await std::move(fetching);
    // Only the latest load of the child still current may change the page.
    if (!self || !self->loadIsCurrent(serial, childId))
        co_return;
    if (figures) {
        self->overview_ = figures->overview;
        self->dailyStats_ = figures->daily;
        self->weakChars_ = figures->weak;
        self->todayIndex_ = figures->todayIndex;
        self->statsKept_ = figures->fromDevice;
    } else {
        self->statsError_ = kLoadFailed;
    }
    self->statsLoading_ = false;
    emit self->statsChanged();
}

// Switching child ---------------------------------------------------------------------------------

void ParentReportController::selectChild(const QVariant &childId)
{
    bool ok = false;
    // The variant may hold a number or text: 7, 7.0 and "7" all give child 7. Other text, NaN and
    // infinity are ignored.
    const double id = childId.toDouble(&ok);
    if (!ok || !std::isfinite(id))
        return;
    auto switching = ignoringFailure(switchChild(static_cast<qint64>(id)));
}

QCoro::Task<void> ParentReportController::switchChild(qint64 childId)
{
    resolveDefaults();
    // A refused switch still returns a finished task. The null self makes runSwitch() leave before
    // its ScopeExit exists, so the flag of a switch already under way is not cleared.
    if (switchingChild_ || currentChild() == childId || !auth_)
        return runSwitch(nullptr, nullptr, childId);
    // Raised before the coroutine starts, so a second tap during the wait is refused above.
    setSwitching(true);
    return runSwitch(QPointer<ParentReportController>(this), auth_, childId);
}

QCoro::Task<void> ParentReportController::runSwitch(QPointer<ParentReportController> self, QPointer<AuthNotifier> auth,
                                                    qint64 childId)
{
    if (!self || !auth)
        co_return;
    // Clears the flag on every way out from here, an exception included. The captured QPointer
    // covers a controller destroyed in the meantime.
    const ScopeExit done([self] {
        if (self)
            self->setSwitching(false);
    });
    auto selecting = settled(selectIn(auth, childId));
    const bool selected = (co_await std::move(selecting)).has_value();
    if (!self)
        co_return;
    // loadStats() has not run at this point, so the figures in the members stay as they were and
    // just the error is added.
    if (!selected) {
        self->statsError_ = kSwitchFailed;
        self->statsLoading_ = false;
        emit self->statsChanged();
        co_return;
    }
    // Awaited rather than dropped: the switching flag stays up until the new load has ended, and
    // switchChild() refuses other children until then.
    auto loading = self->loadStats();
    co_await std::move(loading);
}

void ParentReportController::setSwitching(bool switching)
{
    if (switchingChild_ == switching)
        return;
    switchingChild_ = switching;
    emit switchingChanged();
}

// What the tabs show ------------------------------------------------------------------------------

QVariantList ParentReportController::summaryCards() const
{
    // totalStudyTime is shown as received, while totalPlayTime is converted from seconds to
    // started minutes, so 61 shows as 2. The mastery rate is rounded; the other overview figures
    // are truncated.
    return {
        card(QStringLiteral("week"), QStringLiteral("本周学习"), weekTotal(), QStringLiteral("个"), QStringLiteral("letters")),
        card(QStringLiteral("studyTime"), QStringLiteral("累计时长"), wholeFigure(overview_, QStringLiteral("totalStudyTime")),
             QStringLiteral("分钟"), QStringLiteral("timer")),
        card(QStringLiteral("games"), QStringLiteral("游戏局数"), wholeFigure(overview_, QStringLiteral("totalGames")),
             QStringLiteral("局"), QStringLiteral("gamepad")),
        card(QStringLiteral("playTime"), QStringLiteral("游戏时长"),
             minutesRoundedUp(overview_, QStringLiteral("totalPlayTime")), QStringLiteral("分钟"),
             QStringLiteral("hourglass")),
        card(QStringLiteral("mastery"), QStringLiteral("掌握率"), roundedFigure(overview_, QStringLiteral("masteryRate")),
             QStringLiteral("%"), QStringLiteral("checkCircle")),
        card(QStringLiteral("streak"), QStringLiteral("连续天数"), wholeFigure(overview_, QStringLiteral("studyStreak")),
             QStringLiteral("天"), QStringLiteral("flame")),
    };
}

int ParentReportController::weekTotal() const
{
    int total = 0;
    for (const DailyStat &s : dailyStats_)
        total += s.count;
    return total;
}

int ParentReportController::chartScale() const
{
    // Starting at 1 keeps dailyStatsValue() from dividing by zero in an empty or idle week. Counts
    // of 3, 12 and 0 give the scale 12 and the ratios 0.25, 1 and 0.
    int scale = 1;
    for (const DailyStat &s : dailyStats_)
        scale = std::max(scale, s.count);
    return scale;
}

QVariantList ParentReportController::dailyStatsValue() const
{
    const int scale = chartScale();
    QVariantList bars;
    for (qsizetype i = 0; i < dailyStats_.size(); ++i) {
        const DailyStat &s = dailyStats_.at(i);
        // The lower bound keeps a negative count from giving a negative bar; the scale, being the
        // largest count, keeps the ratio at 1 or below.
        bars.append(QVariantMap{{QStringLiteral("label"), s.label},
                                {QStringLiteral("count"), s.count},
                                {QStringLiteral("ratio"), std::max(0.0, double(s.count) / scale)},
                                {QStringLiteral("today"), i == todayIndex_}});
    }
    return bars;
}

QVariantList ParentReportController::weakCharsValue() const
{
    QVariantList list;
    for (const WeakChar &w : weakChars_) {
        // lround has no defined result for NaN or infinity, hence the 0. The accuracy is already a
        // percentage, so 66.6 becomes 67.
        const int accuracy = std::isfinite(w.accuracy) ? int(std::lround(w.accuracy)) : 0;
        list.append(QVariantMap{
            {QStringLiteral("char"), w.character},
            {QStringLiteral("wrongCount"), w.wrongCount},
            {QStringLiteral("accuracy"), accuracy},
            {QStringLiteral("line"),
             QStringLiteral("错误 %1 次 · 正确率 %2%").arg(w.wrongCount).arg(accuracy)},
        });
    }
    return list;
}

QVariantList ParentReportController::detailRows() const
{
    // Missing figures read as 0, so while overview_ is empty the rows show "0 / 1500" and "0 / 0".
    // The key achievementTotal is the one mergeParentOverview() adds.
    const auto whole = [this](const char *key) { return wholeFigure(overview_, QString::fromLatin1(key)); };
    return {
        row(QStringLiteral("learned"), QStringLiteral("已识字数"),
            QStringLiteral("%1 / %2").arg(whole("totalLearned")).arg(kCurriculumSize), QStringLiteral("letters")),
        row(QStringLiteral("streak"), QStringLiteral("连续学习"), QStringLiteral("%1 天").arg(whole("studyStreak")),
            QStringLiteral("flame")),
        row(QStringLiteral("stars"), QStringLiteral("获得星星"), QStringLiteral("%1 颗").arg(whole("totalStars")),
            QStringLiteral("star")),
        row(QStringLiteral("achievements"), QStringLiteral("解锁成就"),
            QStringLiteral("%1 / %2").arg(whole("achievements")).arg(whole("achievementTotal")), QStringLiteral("trophy")),
    };
}

QVariantList ParentReportController::children() const
{
    return auth_ ? auth_->childrenValue() : QVariantList();
}

QVariant ParentReportController::currentChildId() const
{
    return auth_ ? auth_->currentChildIdValue() : QVariant();
}

QString ParentReportController::currentChildName() const
{
    const std::optional<qint64> current = currentChild();
    // The current id may have no entry in the list of children; the placeholder below serves that
    // case as well as having no child.
    if (current && auth_) {
        for (const QJsonObject &child : auth_->state().children) {
            if (childHasId(child, *current))
                return ChildProfile::displayName(child.toVariantMap());
        }
    }
    return QStringLiteral("未选择孩子");
}

QString ParentReportController::childError() const
{
    return auth_ && auth_->state().childError ? *auth_->state().childError : QString();
}

} // namespace mt

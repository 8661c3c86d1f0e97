/*
 * Gathers what the home page shows and turns it into texts, counts and rows. reload starts load,
 * which sends its reads together, copies the answers into the fields and emits changed and loaded;
 * the getters derive their values from those fields on each call. A request token keeps an
 * overtaken load from writing over a newer one. The free functions hold the rules for today's
 * count, the finished steps and the learned percentage, and work without a controller.
 */
#include "presentation/home/home_controller.h"

#include "app/app_scope.h"
#include "core/async/first_failure.h"
#include "core/audio/audio_player_manager.h"
#include "core/config/deployment.h"
#include "core/errors/errors.h"
#include "data/api/character_api.h"
#include "data/api/daily_plan_api.h"
#include "data/api/stats_api.h"
#include "data/models/json_read.h"
#include "presentation/learn/fetch_ahead.h"

#include <algorithm>
#include <cmath>

namespace mt {

namespace {

// The number of learned characters that counts as 100 percent in learnedRatio.
constexpr int kCurriculumSize = 1500;

// Returns a copy of the first task of this type; later ones of the same type are ignored.
std::optional<DailyPlanTask> taskOfType(const DailyPlan &plan, const QString &type)
{
    for (const DailyPlanTask &task : plan.tasks) {
        if (task.type == type)
            return task;
    }
    return std::nullopt;
}

// A figure of a statistics map: its number as an integer, 0 when absent. Anything but a number
// is a reply of the wrong shape.
int figure(const QJsonObject &stats, const char *key)
{
    const QJsonValue value = stats.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return 0;
    // Thrown inside load's try block, so a malformed figure turns into the page's load error.
    if (!value.isDouble())
        throw TypeError(QStringLiteral("统计数据 %1 必须是数字").arg(QLatin1String(key)));
    return json::truncateToInt(value.toDouble()); // beyond the int range: its end, never wrapped round
}

// The weak characters never fail the page: a failure is none.
QCoro::Task<std::optional<int>> weakCount(StatsApi stats, qint64 userId)
{
    try {
        auto reading = stats.getWeakChars(50, userId);
        const QList<QJsonObject> weak = co_await std::move(reading);
        co_return int(weak.size());
    } catch (...) {
        // Empty and not 0, so that load can set weakFailed_ and a failed read stays distinct from
        // a count of zero.
        co_return std::nullopt;
    }
}

QUrl assetAt(const QString &path)
{
    QUrl url = deployment::assetHost();
    url.setPath(path);
    return url;
}

} // namespace

int todayNewCharacterCount(const std::optional<DailyPlan> &plan)
{
    if (!plan)
        return 0;
    const std::optional<DailyPlanTask> learn = taskOfType(*plan, QStringLiteral("learn"));
    // A missing plan and a plan without a learn task both give 0, the same as a task with nothing
    // remaining.
    return learn ? int(plan->remainingFor(*learn).size()) : 0;
}

// Works out the four steps from the answers given to today's new characters. The first three turn
// done together once each character has been answered, right or wrong; the last needs a right
// answer for each. With one character right, one wrong and one learned earlier, the earlier one is
// skipped and the result is true, true, true, false.
QList<bool> todayStepsDone(const std::optional<DailyPlan> &plan)
{
    QList<bool> done(4, false);
    if (!plan)
        return done;
    const std::optional<DailyPlanTask> learn = taskOfType(*plan, QStringLiteral("learn"));
    if (!learn)
        return done;
    const auto progressOf = [&plan](qint64 id) -> const DailyPlanCharacterProgress * {
        for (const DailyPlanCharacterProgress &p : plan->characterProgress) {
            if (p.charId == id)
                return &p;
        }
        return nullptr;
    };
    bool any = false;
    bool allAnswered = true;
    bool allRight = true;
    for (const qint64 id : learn->charIds) {
        const DailyPlanCharacterProgress *progress = progressOf(id);
        // Answers still pending on the device count like those in the plan's progress, so a step
        // can be done before the server knows of it.
        const bool rightToday = (progress && progress->todayCorrectCount > 0) || plan->localPendingCompletedIds.contains(id);
        const bool wrongToday = (progress && progress->todayWrongCount > 0) || plan->localPendingWrongCount(id) > 0;
        // Learned before today: not today's work.
        if (plan->completedNewCharIds.contains(id) && !rightToday)
            continue;
        any = true;
        allAnswered = allAnswered && (rightToday || wrongToday);
        allRight = allRight && rightToday;
    }
    // With no character left to judge, both flags are still true from their start values and would
    // mark the steps done.
    if (!any)
        return done;
    done[0] = done[1] = done[2] = allAnswered;
    done[3] = allRight;
    return done;
}

QString homeWeakCharsValue(std::optional<int> count, bool failed)
{
    return failed ? QStringLiteral("--") : QString::number(count.value_or(0));
}

double learnedRatio(int totalLearned)
{
    // The cast avoids integer division, which would give 0 for anything below 1500. The clamp
    // holds 1600 learned at 1.0.
    return std::clamp(double(totalLearned) / kCurriculumSize, 0.0, 1.0);
}

int learnedPercent(int totalLearned)
{
    // Rounds to the nearest whole percent: 7 learned is 0.47 and shows 0, 8 is 0.53 and shows 1.
    return int(std::round(learnedRatio(totalLearned) * 100));
}

void HomeController::reload()
{
    auto loading = load(QPointer<HomeController>(this));
}

// Static, with a QPointer, because the page may be closed while the reads are under way. The API
// objects are locals of the coroutine and so live until it ends.
QCoro::Task<void> HomeController::load(QPointer<HomeController> self)
{
    const Request request = self->beginRequest();
    self->loading_ = true;
    // Only the error is cleared; the figures of the last load stay readable while the new one
    // runs.
    self->error_.clear();
    emit self->changed();

    AppScope &scope = self->appScope();
    StatsApi stats(scope.apiClient(), scope.storage());
    DailyPlanApi plans(scope.apiClient(), scope.storage());
    CharacterApi characters = scope.characterApi();
    const qint64 userId = request.userId;

    // All five under way before the first is awaited; the first failure ends the wait.
    FirstFailure reads;
    const auto overviewRead = reads.watch(stats.getOverview(userId));
    const auto dailyRead = reads.watch(stats.getDailyStats(userId));
    const auto reviewRead = reads.watch(characters.getReviewList(userId));
    const auto weakRead = reads.watch(weakCount(stats, userId));
    const auto planRead = reads.watch(plans.getCurrent(userId));

    bool failed = false;
    try {
        auto waiting = reads.wait();
        // Throws on the first failed read, so past this line each result is filled in and can be
        // dereferenced twice, once for the handle and once for the optional in it. The weak count
        // cannot cause a failure, as weakCount catches its own.
        co_await std::move(waiting);
        const QJsonObject &overview = **overviewRead;
        const QJsonObject &daily = **dailyRead;
        const QList<Character> &reviewList = **reviewRead;
        const std::optional<int> weak = **weakRead;
        const DailyPlan &plan = **planRead;
        // If reload ran again meanwhile, this older answer is dropped, and loading_ is left to the
        // newer request.
        if (!self || !self->isCurrent(request))
            co_return;

        // The figures are read into locals first: figure may throw, and then none of the fields
        // below has been changed.
        const int streak = figure(overview, "studyStreak");
        const int learned = figure(overview, "totalLearned");
        const int mastered = figure(overview, "totalMastered");
        const int games = figure(daily, "gamesPlayed");
        const std::optional<DailyPlanTask> review = taskOfType(plan, QStringLiteral("review"));
        self->studyStreak_ = streak;
        self->totalLearned_ = learned;
        self->totalMastered_ = mastered;
        // The plan's own review task takes precedence, counting what remains of it; the separate
        // review list is used only when the plan has no such task.
        self->reviewCount_ = review ? int(plan.remainingFor(*review).size()) : int(reviewList.size());
        self->todayNewCount_ = todayNewCharacterCount(plan);
        self->gamesPlayed_ = games;
        self->weakCount_ = weak.value_or(0);
        self->weakFailed_ = !weak;
        self->plan_ = plan;
        // One answer taken from the device is enough to mark the page offline.
        self->offline_ = stats.answeredFromDevice() || plans.answeredFromDevice();
        self->loading_ = false;
        // With the server there, what today's plan needs offline is fetched ahead.
        if (!self->offline_)
            fetchAheadForPlan(scope, self->audio(), plan, userId);
    } catch (...) {
        // Only a flag is set here, so that success and failure leave through the same checks and
        // signals below.
        failed = true;
    }
    // Needed again because a failed wait skips the check inside the try block, and the controller
    // may be gone by then.
    if (!self || !self->isCurrent(request))
        co_return;
    if (failed) {
        self->loading_ = false;
        self->error_ = kLoadFailed;
        // A failed load shows the error and not the offline state. The figures and plan from an
        // earlier load are kept.
        self->offline_ = false;
    }
    emit self->changed();
    // Emitted after a failure too, so a listener has to look at the error to tell the outcomes
    // apart.
    emit self->loaded();
}

AudioPlayerManager &HomeController::audio() const
{
    // Uses the player set on this controller if there is one, otherwise the shared instance.
    return audio_ ? *audio_ : AudioPlayerManager::instance();
}

QString HomeController::headerLine() const
{
    if (todayNewCount_ < 1)
        return QStringLiteral("今天的新字已经完成，可以去复习和读绘本。");
    return QStringLiteral("今天安排了 %1 个新字，先完成这节课。").arg(todayNewCount_);
}

QString HomeController::courseBadge() const
{
    if (!plan_)
        return QString();
    const DailyCourse &c = plan_->course;
    return QStringLiteral("第 %1 册 · 单元 %2 · 第 %3 课").arg(c.volume).arg(c.unit).arg(c.lesson);
}

QString HomeController::courseTitle() const
{
    return plan_ ? plan_->course.title : QString();
}

QString HomeController::heroLine() const
{
    return todayNewCount_ < 1 ? QStringLiteral("今天主课已经完成，现在适合去复习、读绘本，或者回看成长进度。")
                              : QStringLiteral("豆豆已经把今天的新字路线排好了，按顺序学完就可以。");
}

QString HomeController::mainActionLabel() const
{
    return todayNewCount_ < 1 ? QStringLiteral("继续今天的学习") : QStringLiteral("开始今天这节课");
}

QString HomeController::progressLine() const
{
    return QStringLiteral("已经点亮 %1% 的识字地图").arg(learnedPercent(totalLearned_));
}

QVariantList HomeController::activities() const
{
    struct Entry {
        const char *label;
        const char *description;
        const char *route;
        const char *glyph;
        const char *accent;
    };
    // The labels and descriptions hold Chinese text and must be decoded as UTF-8 below; route,
    // glyph and accent are plain ASCII, for which Latin-1 is enough.
    static const Entry entries[] = {
        {"玩游戏", "用小游戏巩固今天的新字", "/game", "star", "#F28C28"},
        {"读绘本", "跟着导读去读今天的故事", "/book", "book", "#2F8F7A"},
        {"复习", "把待复习汉字再过一遍", "/review", "repeat", "#42A5F5"},
        {"今日推荐", "看看豆豆给你的练习建议", "/ai-recommend", "sparkle", "#E95B3F"},
        {"识字测评", "看看今天学得稳不稳", "/placement-test", "pencil", "#8E6BBF"},
        {"学习分析", "家长可以查看学习变化", "/learning-analysis", "lightbulb", "#3F956C"},
    };
    QVariantList list;
    for (const Entry &e : entries) {
        list.append(QVariantMap{{QStringLiteral("label"), QString::fromUtf8(e.label)},
                                {QStringLiteral("description"), QString::fromUtf8(e.description)},
                                {QStringLiteral("route"), QString::fromLatin1(e.route)},
                                {QStringLiteral("glyph"), QString::fromLatin1(e.glyph)},
                                {QStringLiteral("accent"), QString::fromLatin1(e.accent)}});
    }
    return list;
}

QVariantList HomeController::journeyRows() const
{
    // The order has to match the indexes of todayStepsDone, whose list also has four entries; a
    // row added here needs a matching entry there and a new loop bound.
    static const std::pair<const char *, const char *> rows[] = {
        {"认一认", "先认识今天的新字"},
        {"练一练", "用小游戏巩固字形和读音"},
        {"写一写", "描写笔画，记住结构"},
        {"测一测", "做完小测验再结束"},
    };
    const QList<bool> done = todayStepsDone(plan_);
    QVariantList list;
    for (int i = 0; i < 4; ++i) {
        list.append(QVariantMap{{QStringLiteral("title"), QString::fromUtf8(rows[i].first)},
                                {QStringLiteral("line"), QString::fromUtf8(rows[i].second)},
                                {QStringLiteral("done"), done.at(i)}});
    }
    return list;
}

QUrl HomeController::backdropUrl() const
{
    return assetAt(QStringLiteral("/ui_images/v1/home_world_bg.webp"));
}

QUrl HomeController::guideUrl() const
{
    return assetAt(QStringLiteral("/ui_images/v1/doudou_guide.webp"));
}

QStringList HomeController::journeySteps(bool compact)
{
    // Both forms follow the order of journeyRows, so an index means the same step in each.
    if (compact)
        return {QStringLiteral("认"), QStringLiteral("练"), QStringLiteral("写"), QStringLiteral("测")};
    return {QStringLiteral("认一认"), QStringLiteral("练一练"), QStringLiteral("写一写"), QStringLiteral("测一测")};
}

} // namespace mt

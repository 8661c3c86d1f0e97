/*
 * Loads the curriculum volumes, today's plan and the learning statistics, turns them into maps and
 * lists for the page, and decides whether a lesson may be opened. A first load picks the volume to
 * show and then adds the statistics; a volume switch replaces the volume alone and keeps the plan.
 * The coroutines take a guarded pointer and a request, and after their network awaits they check
 * both before writing, so a superseded answer is dropped. The card and sheet methods derive their
 * content from the stored volume and plan on demand, which is why state changes must be followed
 * by changed().
 */
#include "presentation/map/growth_map_controller.h"

#include "app/app_scope.h"
#include "core/errors/errors.h"
#include "core/router/curriculum_lesson_selection.h"
#include "data/api/character_api.h"
#include "data/api/daily_plan_api.h"
#include "data/api/stats_api.h"
#include "presentation/map/growth_map_rules.h"
#include "data/models/json_read.h"


namespace mt {

namespace {

// These texts name the check that refused to go on. They end up in error_, and the code that sets
// them returns without asking for navigation.
const QString kVolumeMismatch = QStringLiteral("课程册次响应不匹配，已停留地图");
const QString kUnconfirmed = QStringLiteral("当前课坐标未获服务端确认，已停留地图");
const QString kCoordinateMismatch = QStringLiteral("目标课坐标不匹配，已停留地图");
const QString kTargetLocked = QStringLiteral("目标课已锁定，已停留地图");
const QString kStartUnconfirmed = QStringLiteral("续学字未获目标课确认，已停留地图");
const QString kNothingToContinue = QStringLiteral("本课没有可继续的汉字");

// The text of a failure, without the "Bad state: " of state errors nor technical matter.
QString messageOf(std::exception_ptr error)
{
    return shownText(error, kTryLater);
}

// A statistic that is a non-negative number.
std::optional<int> countOf(const QJsonObject &overview, const char *key)
{
    const QJsonValue value = overview.value(QLatin1String(key));
    // A missing key gives an undefined value and a number sent as a string is not a double, so
    // both yield no count; 0 is a valid count.
    if (!value.isDouble() || value.toDouble() < 0)
        return std::nullopt;
    return json::truncateToInt(value.toDouble()); // beyond the int range: its largest value, never negative
}

void appendDistinct(QStringList &notices, const std::optional<QString> &notice)
{
    // Empty texts and repeats are skipped because the notices are later joined into a single line.
    if (notice && !notice->isEmpty() && !notices.contains(*notice))
        notices.append(*notice);
}

} // namespace

void GrowthMapController::setError(const QString &error)
{
    // The text stays until another error replaces it or the next reload or volume switch clears
    // it.
    error_ = error;
    emit changed();
}

int GrowthMapController::unitToShow(const CurriculumVolume &volume) const
{
    // The global next lesson counts only inside its own volume. If it is volume 2, unit 3, showing
    // volume 2 selects unit 3, while showing volume 1 falls through to that volume's own next
    // lesson, and to unit 1 when there is none.
    if (volume.globalNextLesson && volume.globalNextLesson->volume == volume.volume)
        return volume.globalNextLesson->unit;
    if (volume.volumeNextLesson)
        return volume.volumeNextLesson->unit;
    return 1;
}

void GrowthMapController::reload()
{
    // A QCoro task starts at once and runs on after its handle is destroyed, so dropping the
    // handle here does not stop the load.
    auto loading = loadInitial(QPointer<GrowthMapController>(this));
}

// Static with a QPointer rather than a member using this: the page may be destroyed during an
// await, and the pointer then reads null.
QCoro::Task<void> GrowthMapController::loadInitial(QPointer<GrowthMapController> self)
{
    const Request request = self->beginRequest();
    self->loading_ = true;
    // A volume switch overtaken by this load returns before it clears its own flag, so the flag
    // has to be cleared here or later switches would be refused.
    self->volumeLoading_ = false;
    self->totalStars_.reset();
    self->totalLearned_.reset();
    self->studyStreak_.reset();
    self->error_.clear();
    self->notices_.clear();
    self->plan_.reset();
    self->planCharacters_.clear();
    emit self->changed();

    AppScope &scope = self->appScope();
    CurriculumApi curriculum(scope.apiClient(), scope.storage());

    // Today's plan and its characters; any failure leaves the map on the curriculum's own next lesson.
    std::optional<DailyPlan> plan;
    QList<Character> planCharacters;
    if (request.childId) {
        DailyPlanApi plans(scope.apiClient(), scope.storage());
        CharacterApi characters = scope.characterApi();
        try {
            auto planning = plans.getCurrent(request.userId);
            DailyPlan loaded = co_await std::move(planning);
            const std::optional<DailyPlanTask> task = growthmap::learnTask(loaded);
            if (!task)
                throw StateError(QStringLiteral("今日首学任务缺失"));
            auto fetching = characters.getCharacters(task->charIds);
            const QList<std::optional<Character>> fetched = co_await std::move(fetching);
            QList<Character> arrived;
            for (const std::optional<Character> &c : fetched) {
                // One missing character voids the whole plan: with 4 of 5 loaded, the throw leads
                // to the catch below and the map goes on without a plan.
                if (!c)
                    throw StateError(QStringLiteral("今日课程字单没有完整加载"));
                arrived.append(*c);
            }
            plan = std::move(loaded);
            planCharacters = std::move(arrived);
        } catch (...) {
            plan.reset();
            planCharacters.clear();
        }
        // Placed after the catch so that it covers success and failure alike. self must be tested
        // before it is used, since it may have become null during the awaits.
        if (!self || !self->isCurrent(request))
            co_return;
    }

    std::optional<CurriculumVolumeResult> first;
    std::exception_ptr failure;
    try {
        // Volume 1 is read first whatever the plan says, because its answer also carries the
        // global next lesson, which picks the volume to show when there is no plan.
        auto loading = curriculum.getVolume(request.userId, 1);
        first = co_await std::move(loading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->isCurrent(request))
        co_return;

    if (first) {
        // The plan's volume wins, then the global next lesson's, then the volume just received.
        // With a plan in volume 3, volume 1 is read and then volume 3; with no plan and the next
        // lesson in volume 1, the first answer is used as it is.
        int target = first->volume.volume;
        if (plan)
            target = plan->course.volume;
        else if (first->volume.globalNextLesson)
            target = first->volume.globalNextLesson->volume;

        std::optional<CurriculumVolumeResult> shown = first;
        if (target != 1) {
            // Emptied before the second read, so that a failure leaves nothing to show instead of
            // presenting volume 1 under the target's number.
            shown.reset();
            try {
                auto loading = curriculum.getVolume(request.userId, target);
                shown = co_await std::move(loading);
            } catch (...) {
                failure = std::current_exception();
            }
            if (!self || !self->isCurrent(request))
                co_return;
        }
        if (shown) {
            // The volume, plan and selected unit are set together before changed() is emitted,
            // because the cards combine them.
            self->selectedVolume_ = target;
            self->volumeResult_ = shown;
            self->plan_ = plan;
            self->planCharacters_ = planCharacters;
            self->selectedUnit_ = self->unitToShow(shown->volume);
            appendDistinct(self->notices_, first->notice);
            // When the target is volume 1, shown is a copy of first, and the distinct append keeps
            // its notice from appearing twice.
            appendDistinct(self->notices_, shown->notice);
            // Emitted before the statistics are requested, so the map can appear without waiting
            // for them; loading_ stays true until they are done.
            emit self->changed();
            auto stats = loadStats(self, request);
            co_await std::move(stats);
            if (!self || !self->isCurrent(request))
                co_return;
        }
    }
    if (failure)
        self->error_ = messageOf(failure);
    // Reached after success and failure alike, so loaded() means that the load has ended. A load
    // that was superseded has returned earlier and emits nothing here.
    self->loading_ = false;
    emit self->changed();
    emit self->loaded();
}

QCoro::Task<void> GrowthMapController::loadStats(QPointer<GrowthMapController> self, Request request)
{
    StatsApi stats(self->appScope().apiClient(), self->appScope().storage());
    std::optional<QString> failure;
    std::optional<QJsonObject> overview;
    try {
        auto reading = stats.getOverview(request.userId);
        overview = co_await std::move(reading);
    } catch (...) {
        failure = messageOf(std::current_exception());
    }
    if (!self || !self->isCurrent(request))
        co_return;
    if (overview) {
        const std::optional<int> stars = countOf(*overview, "totalStars");
        const std::optional<int> learned = countOf(*overview, "totalLearned");
        const std::optional<int> streak = countOf(*overview, "studyStreak");
        // The three numbers are stored together or not at all. If the streak is missing, valid
        // stars and learned counts are dropped too, and the totals stay empty as the load reset
        // them.
        if (stars && learned && streak) {
            self->totalStars_ = stars;
            self->totalLearned_ = learned;
            self->studyStreak_ = streak;
        } else {
            failure = QStringLiteral("学习统计数据不完整");
        }
    }
    // A failure here becomes a notice and leaves error_ alone, since the map itself has loaded and
    // stays usable.
    if (failure)
        self->notices_.append(QStringLiteral("成长统计加载失败：") + *failure);
    emit self->changed();
}

void GrowthMapController::selectVolume(int volume)
{
    auto switching = loadVolume(volume);
}

QCoro::Task<bool> GrowthMapController::loadVolume(int volume)
{
    return runLoadVolume(QPointer<GrowthMapController>(this), volume);
}

QCoro::Task<bool> GrowthMapController::runLoadVolume(QPointer<GrowthMapController> self, int volume)
{
    // A second switch is refused, not queued, while one is running; the caller gets false and no
    // error text is set.
    if (self->volumeLoading_)
        co_return false;
    // The number alone does not prove that the volume is shown: forgetShown() empties
    // volumeResult_ but leaves selectedVolume_ as it was, and such a volume has to be fetched
    // again.
    if (volume == self->selectedVolume_ && self->volumeResult_ && self->volumeResult_->volume.volume == volume)
        co_return true;
    const Request request = self->beginRequest();
    self->volumeLoading_ = true;
    self->error_.clear();
    emit self->changed();

    AppScope &scope = self->appScope();
    CurriculumApi curriculum(scope.apiClient(), scope.storage());
    std::optional<CurriculumVolumeResult> result;
    std::optional<QString> failure;
    try {
        auto loading = curriculum.getVolume(request.userId, volume);
        result = co_await std::move(loading);
    } catch (...) {
        failure = messageOf(std::current_exception());
    }
    if (!self || !self->isCurrent(request))
        co_return false;
    bool shown = false;
    if (failure) {
        // Both refusals leave the selected volume, its data and its notices untouched, so the
        // previous volume stays on the page beside the error.
        self->error_ = *failure;
    } else if (result->volume.volume != volume) {
        self->error_ = kVolumeMismatch;
    } else {
        self->selectedVolume_ = volume;
        self->volumeResult_ = result;
        self->selectedUnit_ = self->unitToShow(result->volume);
        // Notices belong to what is shown, so the old ones, including one about the statistics, go
        // once the new volume is accepted.
        self->notices_.clear();
        appendDistinct(self->notices_, result->notice);
        shown = true;
    }
    self->volumeLoading_ = false;
    emit self->changed();
    co_return shown;
}

void GrowthMapController::selectUnit(int unit)
{
    if (selectedUnit_ == unit)
        return;
    // The number is not checked against the volume; unitCard() falls back to the first unit when
    // it finds no match.
    selectedUnit_ = unit;
    emit changed();
}

QString GrowthMapController::statsLine() const
{
    return growthmap::statsLine(totalLearned_, totalStars_, studyStreak_).value_or(QString());
}

QVariantList GrowthMapController::volumes() const
{
    QVariantList tiles;
    // The tiles do not depend on loaded data, so the volume picker is filled even before the first
    // answer or after a failed load.
    for (int n = 1; n <= 5; ++n) {
        const QString name = growthmap::volumeName(n);
        tiles.append(QVariantMap{{QStringLiteral("number"), n},
                                 {QStringLiteral("title"), QStringLiteral("第%1册").arg(n)},
                                 {QStringLiteral("name"), name},
                                 {QStringLiteral("glyph"), growthmap::volumeGlyph(n)},
                                 {QStringLiteral("accessibleName"), QStringLiteral("第%1册 ").arg(n) + name},
                                 {QStringLiteral("selected"), n == selectedVolume_}});
    }
    return tiles;
}

QVariantList GrowthMapController::units() const
{
    QVariantList chips;
    if (!volumeResult_)
        return chips;
    for (const CurriculumUnit &unit : volumeResult_->volume.units) {
        chips.append(QVariantMap{{QStringLiteral("number"), unit.unit},
                                 {QStringLiteral("label"), QStringLiteral("单元 %1").arg(unit.unit)},
                                 {QStringLiteral("selected"), unit.unit == selectedUnit_}});
    }
    return chips;
}

QVariantMap GrowthMapController::unitCard() const
{
    if (!volumeResult_ || volumeResult_->volume.units.isEmpty())
        return {};
    const CurriculumVolume &volume = volumeResult_->volume;
    // Starts from the first unit so that a selected number absent from this volume still gives a
    // card. The empty list was excluded above, which first() requires.
    const CurriculumUnit *unit = &volume.units.first();
    for (const CurriculumUnit &u : volume.units) {
        if (u.unit == selectedUnit_) {
            unit = &u;
            break;
        }
    }
    const std::optional<CurriculumLessonRef> tomorrowsLesson = growthmap::lessonOfTomorrow(volume, plan_);
    int learned = 0;
    int due = 0;
    QVariantList lessons;
    for (const CurriculumLesson &lesson : unit->lessons) {
        learned += lesson.learnedCount;
        due += lesson.reviewDueCount;
        const bool today = plan_ && growthmap::coursesLesson(plan_->course, lesson);
        // A completed lesson is not marked as tomorrow's, even when its coordinates match.
        const bool tomorrow = tomorrowsLesson && growthmap::sameLesson(*tomorrowsLesson, lesson) && !lesson.completed;
        const growthmap::StateLook look = growthmap::lessonState(lesson, volume.globalNextLesson, today, tomorrow);
        QStringList characters;
        QVariantList chips;
        for (const CurriculumChar &c : lesson.chars) {
            characters.append(c.character);
            const growthmap::StateLook state = growthmap::charState(c.state, false);
            chips.append(QVariantMap{{QStringLiteral("id"), c.id},
                                     {QStringLiteral("char"), c.character},
                                     {QStringLiteral("pinyin"), c.pinyin},
                                     {QStringLiteral("label"), state.label},
                                     {QStringLiteral("color"), state.color}});
        }
        lessons.append(QVariantMap{{QStringLiteral("unit"), lesson.unit},
                                   {QStringLiteral("lesson"), lesson.lesson},
                                   {QStringLiteral("title"), QStringLiteral("第 %1 课").arg(lesson.lesson)},
                                   {QStringLiteral("characters"), characters.join(QStringLiteral(" · "))},
                                   {QStringLiteral("locked"), lesson.locked},
                                   {QStringLiteral("stateLabel"), look.label},
                                   {QStringLiteral("stateColor"), look.color},
                                   {QStringLiteral("stateGlyph"), look.glyph},
                                   {QStringLiteral("stateGlyphFilled"), look.filledGlyph},
                                   {QStringLiteral("chips"), chips}});
    }
    // Sums over the unit's lessons: learned counts of 5, 3 and 0 give "已学 8 / 30". With 2
    // characters due, " · 2 字待复习" follows; with none due, that part is left out.
    QString progress = QStringLiteral("已学 %1 / 30").arg(learned);
    if (due >= 1)
        progress += QStringLiteral(" · %1 字待复习").arg(due);
    return {{QStringLiteral("title"), QStringLiteral("第 %1 单元").arg(unit->unit)},
            {QStringLiteral("progress"), progress},
            {QStringLiteral("lessonCount"), QStringLiteral("%1 课").arg(unit->lessons.size())},
            {QStringLiteral("lessons"), lessons}};
}

QVariantMap GrowthMapController::courseCard() const
{
    if (!volumeResult_)
        return {};
    return growthmap::courseCard(volumeResult_->volume, plan_, planCharacters_);
}

QVariantMap GrowthMapController::lessonSheet(int unit, int lesson) const
{
    if (!volumeResult_)
        return {};
    CurriculumLesson found;
    try {
        // lessonAt throws for coordinates it cannot find; here that becomes an empty map, while
        // openLessonFromSheet() reports it as an error.
        found = volumeResult_->volume.lessonAt(unit, lesson);
    } catch (const std::exception &) {
        return {};
    }
    QVariantMap sheet{{QStringLiteral("title"), growthmap::lessonCoordinates(found.volume, found.unit, found.lesson)},
                      {QStringLiteral("chars"), growthmap::charCards(found)},
                      {QStringLiteral("locked"), found.locked}};
    // A sheet carries exactly one of three things: the locked text, the waiting text, or the
    // action with its glyph and enabled flag. Locked is tested first, so a locked lesson shows no
    // waiting text.
    if (found.locked) {
        sheet.insert(QStringLiteral("lockedText"), QStringLiteral("完成前一课后解锁，本课字单先可查看不可进入。"));
    } else if (const std::optional<QString> wait = growthmap::lessonWaitText(found, volumeResult_->volume, plan_)) {
        sheet.insert(QStringLiteral("waitText"), *wait);
    } else {
        sheet.insert(QStringLiteral("action"), found.completed ? QStringLiteral("复习本课") : QStringLiteral("进入本课"));
        sheet.insert(QStringLiteral("actionGlyph"), found.completed ? QStringLiteral("repeat") : QStringLiteral("play"));
        // Uses the same start rule as openLessonFromSheet(), so the button is disabled in the case
        // where that method would return for lack of a start.
        sheet.insert(QStringLiteral("actionEnabled"), growthmap::sheetStart(found, plan_).has_value());
    }
    return sheet;
}

void GrowthMapController::openLessonFromSheet(int unit, int lesson)
{
    if (!volumeResult_)
        return;
    CurriculumLesson found;
    try {
        found = volumeResult_->volume.lessonAt(unit, lesson);
    } catch (const std::exception &e) {
        setError(shownText(errorMessage(e), kTryLater));
        return;
    }
    const std::optional<qint64> start = growthmap::sheetStart(found, plan_);
    // An unlocked lesson without a start character has nothing to open. A locked one is let
    // through, because openLesson() answers it with an error text.
    if (!found.locked && !start)
        return;
    // The learn hub would refuse a lesson that is not today's: its sheet says when it opens.
    if (growthmap::lessonWaitText(found, volumeResult_->volume, plan_))
        return;
    // A completed lesson is opened as a review, matching the label the sheet gave its button.
    openLesson(found, start, found.completed);
}

void GrowthMapController::openLesson(const CurriculumLesson &lesson, std::optional<qint64> start, bool review)
{
    // Checked before a selection is built, so no caller can navigate into a locked lesson through
    // this method.
    if (lesson.locked) {
        setError(kNothingToContinue);
        return;
    }
    const CurriculumLessonSelection selection = curriculumLessonSelectionFor(lesson, review, start);
    emit navigationRequested(review ? selection.location() : selection.hubLocation());
}

void GrowthMapController::openGlobalNext()
{
    auto opening = runOpenGlobalNext(QPointer<GrowthMapController>(this));
}

QCoro::Task<void> GrowthMapController::runOpenGlobalNext(QPointer<GrowthMapController> self)
{
    std::optional<CurriculumLessonRef> target;
    // The plan takes precedence over the curriculum's next lesson. With neither there is no
    // target, and the call ends silently.
    if (self->plan_)
        target = CurriculumLessonRef{self->plan_->course.volume, self->plan_->course.unit, self->plan_->course.lesson};
    else if (self->volumeResult_)
        target = self->volumeResult_->volume.globalNextLesson;
    if (!target)
        co_return;

    if (target->volume != self->selectedVolume_) {
        auto switching = runLoadVolume(self, target->volume);
        const bool shown = co_await std::move(switching);
        // When the switch failed, runLoadVolume() has already set the error, so nothing is added
        // here. self is tested again because the page may have gone during the await.
        if (!shown || !self)
            co_return;
    }

    // Without a plan, the target came from the volume shown before the switch, so the newly loaded
    // one must name the same lesson. If the old answer said unit 1, lesson 3 and the new one says
    // lesson 4, opening is refused. With a plan, the target confirms itself and the volume number
    // is what gets tested.
    std::optional<CurriculumLessonRef> confirmation;
    if (self->plan_)
        confirmation = target;
    else if (self->volumeResult_)
        confirmation = self->volumeResult_->volume.globalNextLesson;
    if (!self->volumeResult_ || self->volumeResult_->volume.volume != target->volume || !confirmation
        || *confirmation != *target) {
        self->setError(kUnconfirmed);
        co_return;
    }

    // No await follows, so this reference into volumeResult_ is not held across a suspension in
    // which another load could replace the data.
    const CurriculumVolume &volume = self->volumeResult_->volume;
    CurriculumLesson lesson;
    try {
        lesson = volume.lessonAt(target->unit, target->lesson);
    } catch (const std::exception &e) {
        self->setError(shownText(errorMessage(e), kTryLater));
        co_return;
    }

    // The curriculum's next character is the default. When a plan covers this lesson, the first
    // character still remaining in its learn task replaces it: with 21 and 22 left, start becomes
    // 21.
    std::optional<qint64> start = volume.globalNextCharId;
    if (self->plan_) {
        if (const std::optional<DailyPlanTask> task = growthmap::learnTask(*self->plan_)) {
            if (growthmap::coursesLesson(self->plan_->course, lesson)) {
                const QList<qint64> remaining = self->plan_->remainingFor(*task);
                // Today's lesson is done: the card now shown says so and when the next one opens.
                if (remaining.isEmpty())
                    co_return;
                start = remaining.first();
            }
        }
    }
    if (!growthmap::sameLesson(*target, lesson)) {
        self->setError(kCoordinateMismatch);
        co_return;
    }
    if (lesson.locked) {
        self->setError(kTargetLocked);
        co_return;
    }
    // The start must be one of this lesson's characters. An empty start fails as well, and the &&
    // keeps it from being dereferenced.
    const bool holdsStart = start && std::any_of(lesson.chars.begin(), lesson.chars.end(),
                                                 [&start](const CurriculumChar &c) { return c.id == *start; });
    if (!holdsStart) {
        self->setError(kStartUnconfirmed);
        co_return;
    }
    // Continuing is a first pass, not a review, so this leads to the learn hub.
    self->openLesson(lesson, start, false);
}

} // namespace mt

/*
 * Backs the page that shows today's lesson before it begins. load() asks for the plan, checks it,
 * fetches the lesson's characters and then copies the outcome into the member fields together; the
 * getters build texts, cards and pills from those fields whenever changed() is emitted. Selection
 * and selection error come in through setters that call parametersMoved(). After a co_await,
 * load() compares its request and the selection's location with the present ones, so an answer
 * that arrives late leaves newer state alone. startLesson() turns the remaining ids, the course
 * and the selection into the location to open.
 */
#include "presentation/learn/learn_hub_controller.h"

#include "app/app_scope.h"
#include "core/errors/errors.h"
#include "data/api/character_api.h"
#include "data/api/daily_plan_api.h"


namespace mt {

namespace {

// The first task of that type in the plan's order wins; a plan without one gives nullopt, which
// load() treats as an error for "learn" and as zero waiting for "review".
std::optional<DailyPlanTask> taskOfType(const DailyPlan &plan, const QString &type)
{
    for (const DailyPlanTask &task : plan.tasks) {
        if (task.type == type)
            return task;
    }
    return std::nullopt;
}

// Volume 1, unit 2, lesson 3 becomes "第1册 · 第2单元 · 第3课"; the arg() calls fill the markers in
// ascending order, so their order must follow the template.
QString courseCoordinates(const DailyCourse &course)
{
    return QStringLiteral("第%1册 · 第%2单元 · 第%3课").arg(course.volume).arg(course.unit).arg(course.lesson);
}

} // namespace

bool hubSelectionMatchesPlan(const CurriculumLessonSelection &selection, const DailyPlan &plan,
                             const DailyPlanTask &learnTask)
{
    // The test for a missing startCharId belongs here because the last line dereferences it.
    if (selection.review || selection.volume != plan.course.volume || selection.unit != plan.course.unit
        || selection.lesson != plan.course.lesson || !selection.startCharId)
        return false;
    // A finished lesson has nothing remaining and so matches no selection. With 12 and 15
    // remaining, a selection starting at 12 matches and one starting at 15 does not. The empty
    // test must come first, as first() needs an element.
    const QList<qint64> remaining = plan.remainingFor(learnTask);
    return !remaining.isEmpty() && *selection.startCharId == remaining.first();
}

QString todayCourseLocation(const QList<qint64> &remainingIds, const std::optional<DailyCourse> &course,
                            const std::optional<CurriculumLessonSelection> &selection)
{
    if (selection)
        return selection->location();
    // Without a course or a remaining character there is no start to name, so the plain session
    // path is used and first() below is not reached on an empty list.
    if (!course || remainingIds.isEmpty())
        return QStringLiteral("/learn/session");
    CurriculumLessonSelection start;
    start.volume = course->volume;
    start.unit = course->unit;
    start.lesson = course->lesson;
    start.startCharId = remainingIds.first();
    return start.location();
}

QVariant LearnHubController::selectionValue() const
{
    return selection_ ? QVariant::fromValue(*selection_) : QVariant();
}

void LearnHubController::setSelectionValue(const QVariant &selection)
{
    std::optional<CurriculumLessonSelection> next;
    // canConvert() alone would also accept types that merely convert to a selection; the metatype
    // test asks for exactly this type. Anything else, such as undefined from QML, leaves next
    // empty and so clears the selection.
    if (selection.canConvert<CurriculumLessonSelection>() && selection.metaType() == QMetaType::fromType<CurriculumLessonSelection>())
        next = selection.value<CurriculumLessonSelection>();
    const auto locationOf = [](const std::optional<CurriculumLessonSelection> &s) {
        return s ? std::optional(s->location()) : std::nullopt;
    };
    // Selections are compared by the location they lead to, so handing in an equal one again does
    // not count as a new page. Two absent selections are equal too.
    if (locationOf(selection_) == locationOf(next))
        return;
    // Stored before parametersMoved(), so that whatever it sets off already reads the new
    // selection.
    selection_ = next;
    parametersMoved();
}

void LearnHubController::setSelectionError(const QString &error)
{
    if (selectionError_ == error)
        return;
    selectionError_ = error;
    parametersMoved();
}

// Serves load() as the mark of the selection it began with; nullopt stands for today's lesson
// without a selection.
std::optional<QString> LearnHubController::selectionLocation() const
{
    return selection_ ? std::optional(selection_->location()) : std::nullopt;
}

// Another child, account or lesson: what was shown belongs to the old one.
void LearnHubController::forgetShown()
{
    // An empty list also switches the start button off, because startEnabled() asks for three
    // characters.
    characters_.clear();
    remainingIds_.clear();
    course_.reset();
}

void LearnHubController::reload()
{
    // Dropping the task does not stop the coroutine. load() is static and holds the page through a
    // QPointer, so it can notice that the page was destroyed while it waited.
    auto loading = load(QPointer<LearnHubController>(this));
}

QCoro::Task<void> LearnHubController::load(QPointer<LearnHubController> self)
{
    const Request request = self->beginRequest();
    const std::optional<QString> location = self->selectionLocation();
    // The pointer is tested first, since the page may be gone after a co_await. The captured
    // references point at locals of the coroutine, which live as long as it does.
    const auto current = [&self, &request, &location] {
        return self && self->isCurrent(request) && self->selectionLocation() == location;
    };
    if (!self->selectionError_.isEmpty()) {
        // A lesson the route could not read is not today's lesson in disguise.
        self->loading_ = false;
        self->error_ = self->selectionError_;
        emit self->changed();
        co_return;
    }
    self->loading_ = true;
    self->error_.clear();
    // A refusal belongs to the previous attempt; left set, it would keep canRetry() false after a
    // selection that does fit.
    self->selectionRefused_ = false;
    emit self->changed();

    AppScope &scope = self->appScope();
    DailyPlanApi plans(scope.apiClient(), scope.storage());
    CharacterApi characterApi = scope.characterApi();
    const std::optional<CurriculumLessonSelection> selection = self->selection_;
    bool failed = false;
    try {
        auto planning = plans.getCurrent(request.userId);
        const DailyPlan plan = co_await std::move(planning);
        if (!current())
            co_return;

        const std::optional<DailyPlanTask> learn = taskOfType(plan, QStringLiteral("learn"));
        const int count = learn ? int(learn->charIds.size()) : 0;
        // The plan must name one to three different characters. Ids 5, 5, 7 give a count of 3 but
        // a set of 2, and the load fails.
        if (!learn || count < 1 || count > 3 || QSet<qint64>(learn->charIds.begin(), learn->charIds.end()).size() != count)
            throw StateError(kLoadFailed);
        if (selection && !hubSelectionMatchesPlan(*selection, plan, *learn)) {
            // Set before the throw, because the handler below does not tell one failure from
            // another; canRetry() reads this flag to withhold the retry.
            self->selectionRefused_ = true;
            throw StateError(kLoadFailed);
        }
        const std::optional<DailyPlanTask> review = taskOfType(plan, QStringLiteral("review"));

        auto fetching = characterApi.getCharacters(learn->charIds);
        const QList<std::optional<Character>> fetched = co_await std::move(fetching);
        if (!current())
            co_return;
        QList<Character> characters;
        for (const std::optional<Character> &c : fetched) {
            // One character that could not be had fails the whole load. No lesson field has been
            // assigned yet, so a partial lesson is not shown.
            if (!c)
                throw StateError(kLoadFailed);
            characters.append(*c);
        }

        // From here on there is no further co_await: the fields change together and a single
        // changed() announces them, so no getter mixes two plans.
        self->characters_ = characters;
        self->remainingIds_ = plan.remainingFor(*learn);
        self->learnedIds_ = QSet<qint64>(plan.completedNewCharIds.begin(), plan.completedNewCharIds.end());
        self->reviewRemainingCount_ = review ? int(plan.remainingFor(*review).size()) : 0;
        self->lessonComplete_ = plan.isTaskComplete(*learn);
        self->course_ = plan.course;
        self->offline_ = plans.answeredFromDevice();
        self->loading_ = false;
        emit self->changed();
    } catch (...) {
        failed = true;
    }
    // A failure of an outdated load is dropped here, and loading_ is left to the load that
    // replaced it.
    if (failed && current()) {
        // Whatever failed, the child sees the same text and can try again.
        self->loading_ = false;
        self->error_ = kLoadFailed;
        self->offline_ = false;
        emit self->changed();
    }
}

QString LearnHubController::courseLabel() const
{
    return course_ ? courseCoordinates(*course_) : QStringLiteral("今日课程");
}

QString LearnHubController::headline() const
{
    return lessonComplete_ ? QStringLiteral("今天这课已经学完啦") : QStringLiteral("本课固定 3 个字");
}

QString LearnHubController::subline() const
{
    return lessonComplete_ ? QStringLiteral("可以去成长地图继续复习或回看课程")
                           : QStringLiteral("先看字单，再从续学字开始进入认、练、写、测");
}

QString LearnHubController::reviewPill() const
{
    return QStringLiteral("待复习 ") + QString::number(reviewRemainingCount_);
}

// Builds the cards afresh from characters_ and learnedIds_. A card lists at most two words: three
// words a, b, c give "a · b", and a single word stands alone.
QVariantList LearnHubController::characters() const
{
    QVariantList cards;
    for (const Character &c : characters_) {
        const bool learned = learnedIds_.contains(c.id);
        cards.append(QVariantMap{{QStringLiteral("id"), c.id},
                                 {QStringLiteral("char"), c.character},
                                 {QStringLiteral("pinyin"), c.pinyin},
                                 {QStringLiteral("learned"), learned},
                                 {QStringLiteral("stateLabel"), learned ? QStringLiteral("已学") : QStringLiteral("待学")},
                                 {QStringLiteral("words"), c.words.mid(0, 2).join(QStringLiteral(" · "))},
                                 {QStringLiteral("scene"), c.scene.value_or(QString())}});
    }
    return cards;
}

// Pills follow the order of remainingIds_, so the first one names the character the lesson goes on
// with. An id without a loaded character is shown by its number.
QStringList LearnHubController::continuePills() const
{
    if (remainingIds_.isEmpty())
        return {QStringLiteral("本课三字都已完成")};
    QStringList pills;
    for (const qint64 id : remainingIds_) {
        const auto found = std::find_if(characters_.begin(), characters_.end(), [id](const Character &c) { return c.id == id; });
        pills.append(found != characters_.end() ? found->character + QStringLiteral(" · ") + found->pinyin
                                                : QStringLiteral("续学字 ") + QString::number(id));
    }
    return pills;
}

QString LearnHubController::startLabel() const
{
    return lessonComplete_ ? QStringLiteral("本课已完成") : QStringLiteral("开始本课学习");
}

QString LearnHubController::startGlyph() const
{
    return lessonComplete_ ? QStringLiteral("check") : QStringLiteral("play");
}

bool LearnHubController::startEnabled() const
{
    // Exactly three characters are required, which also keeps the start off before the first load
    // and after forgetShown().
    return !lessonComplete_ && characters_.size() == 3;
}

void LearnHubController::startLesson()
{
    // Asked again here because QML can invoke this method whatever state the button is in.
    if (startEnabled())
        emit navigationRequested(todayCourseLocation(remainingIds_, course_, selection_));
}

} // namespace mt

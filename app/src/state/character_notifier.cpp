/*
 * Loads the characters to study and keeps the plan, task and lesson they came from in step with
 * them. A load takes a new ticket from beginRequest, switches to loading, awaits the services, and
 * ends in setData or setError only if its ticket still holds. Plan and lesson fields are written
 * just before setData, so a listener to stateChanged sees them together with the new list.
 * completeCurrentChar and applyLearningResult work on the stored plan under the existing ticket
 * and replace it without a signal, so a load has to come first.
 */
#include "state/character_notifier.h"

#include "core/errors/errors.h"
#include "data/api/api_client.h"

#include <QPointer>
#include <QSet>
#include <algorithm>

namespace mt {

namespace {

const QString kLessonDetailsIncomplete = QStringLiteral("本课汉字详情没有完整加载");
const QString kLessonDoesNotMatchPlan = QStringLiteral("所选课次与当前计划或版本不一致");
const QString kPlanCharactersIncomplete = QStringLiteral("当前计划字单没有完整加载");
const QString kLessonAlreadyDone = QStringLiteral("当前课次已完成");
const QString kResumeNotInPlan = QStringLiteral("续学汉字不属于当前计划");

std::optional<DailyPlanTask> firstTaskOfType(const DailyPlan &plan, const QString &type)
{
    for (const DailyPlanTask &task : plan.tasks) {
        if (task.type == type)
            return task;
    }
    return std::nullopt;
}

} // namespace

// The client stays owned by the caller and is read again at each ticket check, so it has to
// outlive this object.
CharacterNotifier::CharacterNotifier(ApiClient *client, CharacterApi characters, CurriculumApi curriculum,
                                     DailyPlanApi plans, QObject *parent)
    : QObject(parent), client_(client), characterApi_(std::move(characters)), curriculumApi_(std::move(curriculum)),
      planApi_(std::move(plans))
{
}

// Looks the task up by id at each call, so after a plan update it comes from the new plan.
std::optional<DailyPlanTask> CharacterNotifier::currentTask() const
{
    if (!currentPlan_ || !currentTaskId_)
        return std::nullopt;
    for (const DailyPlanTask &task : currentPlan_->tasks) {
        if (task.taskId == *currentTaskId_)
            return task;
    }
    return std::nullopt;
}

// Raising the serial makes earlier tickets stale, even for the same account and child. If a review
// load holds serial 4 and a learned load then gets 5, the review's answer is dropped.
CharacterNotifier::Ticket CharacterNotifier::beginRequest(qint64 userId)
{
    const std::optional<qint64> childId = client_->childId();
    // Compared before the new values are stored below; on the first request the empty
    // requestUserId_ differs from the given id, so this is true.
    const bool identityChanged = requestUserId_ != userId || requestChildId_ != childId;
    ++requestSerial_;
    if (identityChanged)
        clearIdentityState();
    requestUserId_ = userId;
    requestChildId_ = childId;
    return Ticket{userId, childId, requestSerial_};
}

// The client is asked too, because its child can change without a new request here; the stored ids
// and the serial would still match then.
bool CharacterNotifier::isRequestCurrent(const Ticket &ticket) const
{
    return ticket.serial == requestSerial_ && requestUserId_ == ticket.userId && requestChildId_ == ticket.childId
        && client_->childId() == ticket.childId;
}

// Rebuilds the latest load's ticket without raising the serial, so reporting an answer doesn't
// cancel a load, while a load started during the report makes the report stale.
std::optional<CharacterNotifier::Ticket> CharacterNotifier::currentTicket() const
{
    if (!requestUserId_)
        return std::nullopt;
    const Ticket ticket{*requestUserId_, requestChildId_, requestSerial_};
    if (!isRequestCurrent(ticket))
        return std::nullopt;
    return ticket;
}

void CharacterNotifier::clearIdentityState()
{
    currentPlan_.reset();
    currentTaskId_.reset();
    curriculumSelection_.reset();
    curriculumSession_.reset();
    planCharacters_.clear();
}

void CharacterNotifier::clearCurriculumSession()
{
    curriculumSelection_.reset();
    curriculumSession_.reset();
    planCharacters_.clear();
}

void CharacterNotifier::setLoading()
{
    ++stateRevision_;
    status_ = Status::loading;
    characters_.clear();
    failure_ = nullptr;
    errorMessage_.clear();
    emit stateChanged();
}

void CharacterNotifier::setData(QList<Character> characters)
{
    ++stateRevision_;
    status_ = Status::data;
    characters_ = std::move(characters);
    failure_ = nullptr;
    errorMessage_.clear();
    emit stateChanged();
}

// Rethrows the failure just to reach its message; the pointer itself is kept so that failure() can
// hand out the original exception.
void CharacterNotifier::setError(std::exception_ptr failure)
{
    ++stateRevision_;
    status_ = Status::error;
    characters_.clear();
    failure_ = failure;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        // The mt:: is needed, since the member errorMessage() would hide the free function.
        errorMessage_ = mt::errorMessage(e);
    } catch (...) {
        errorMessage_ = QStringLiteral("加载失败");
    }
    emit stateChanged();
}

QCoro::Task<void> CharacterNotifier::loadDailyNew(qint64 userId)
{
    return loadDaily(QStringLiteral("learn"), userId);
}

QCoro::Task<void> CharacterNotifier::loadReview(qint64 userId)
{
    return loadDaily(QStringLiteral("review"), userId);
}

QCoro::Task<void> CharacterNotifier::loadDaily(QString taskType, qint64 userId)
{
    // Becomes null if the notifier is destroyed while the coroutine waits, so after an await it
    // has to be tested before any member is touched.
    QPointer<CharacterNotifier> self(this);
    const Ticket ticket = beginRequest(userId);
    setLoading();
    clearCurriculumSession();
    try {
        auto loaded = loadPlanTask(taskType, ticket);
        co_await std::move(loaded);
    } catch (...) {
        if (self && isRequestCurrent(ticket))
            setError(std::current_exception());
    }
}

// Failures thrown here pass to the catch in loadDaily. Members are written only once the needed
// fetches are in, so a stale or failed load leaves the previous plan as it was.
QCoro::Task<void> CharacterNotifier::loadPlanTask(QString taskType, Ticket ticket)
{
    QPointer<CharacterNotifier> self(this);
    auto planned = planApi_.getCurrent(ticket.userId);
    const DailyPlan plan = co_await std::move(planned);
    if (!self || !isRequestCurrent(ticket))
        co_return;

    const std::optional<DailyPlanTask> task = firstTaskOfType(plan, taskType);
    // A plan without such a task is a valid result: the plan is kept, no task is current, and the
    // state is data with an empty list.
    if (!task) {
        currentPlan_ = plan;
        currentTaskId_.reset();
        planCharacters_.clear();
        setData({});
        co_return;
    }

    const QList<qint64> remaining = plan.remainingFor(*task);
    auto fetching = characterApi_.getCharacters(task->charIds);
    const QList<std::optional<Character>> fetched = co_await std::move(fetching);
    if (!self || !isRequestCurrent(ticket))
        co_return;

    QList<Character> characters;
    for (const std::optional<Character> &character : fetched) {
        if (!character)
            throw StateError(kLessonDetailsIncomplete);
        characters.append(*character);
    }
    currentPlan_ = plan;
    currentTaskId_ = task->taskId;
    planCharacters_ = characters;
    // planCharacters_ keeps the full task, while the shown list drops what is done. With charIds
    // 1, 2, 3 and remaining 2, 3 the view gets 2 and 3; if nothing remains it gets an empty list.
    QList<Character> shown;
    for (const Character &character : std::as_const(planCharacters_)) {
        if (remaining.contains(character.id))
            shown.append(character);
    }
    setData(std::move(shown));
}

QCoro::Task<void> CharacterNotifier::loadLearned(qint64 userId)
{
    QPointer<CharacterNotifier> self(this);
    const Ticket ticket = beginRequest(userId);
    setLoading();
    clearCurriculumSession();
    try {
        auto learned = characterApi_.getLearnedCharacters(userId);
        QList<Character> characters = co_await std::move(learned);
        if (self && isRequestCurrent(ticket))
            setData(std::move(characters));
    } catch (...) {
        if (self && isRequestCurrent(ticket))
            setError(std::current_exception());
    }
}

// A review opens the lesson as fetched, without a plan. Otherwise the lesson, the current plan and
// the volume are fetched in turn and must agree before the session is cut down to the plan's
// characters.
QCoro::Task<void> CharacterNotifier::loadCurriculumLesson(CurriculumLessonSelection selection, qint64 userId)
{
    QPointer<CharacterNotifier> self(this);
    const Ticket ticket = beginRequest(userId);
    setLoading();
    currentPlan_.reset();
    currentTaskId_.reset();
    // The selection is kept even if the load fails, while the session, plan and task stay empty
    // until the checks pass.
    curriculumSelection_ = selection;
    curriculumSession_.reset();
    planCharacters_.clear();
    try {
        auto opened = curriculumApi_.getLesson(selection, userId);
        CurriculumLessonSession session = co_await std::move(opened);
        if (!self || !isRequestCurrent(ticket))
            co_return;

        std::optional<DailyPlan> plan;
        std::optional<DailyPlanTask> task;
        QList<Character> mapped;
        if (!selection.review) {
            auto planned = planApi_.getCurrent(userId);
            plan = co_await std::move(planned);
            if (!self || !isRequestCurrent(ticket))
                co_return;
            task = firstTaskOfType(*plan, QStringLiteral("learn"));

            auto volumeLoad = curriculumApi_.getVolume(userId, selection.volume);
            const CurriculumVolumeResult volume = co_await std::move(volumeLoad);
            if (!self || !isRequestCurrent(ticket))
                co_return;

            if (!task || !planMatchesCurriculumLesson(session.lesson, *plan, selection, *task, volume.volume))
                throw StateError(kLessonDoesNotMatchPlan);
            for (const qint64 id : task->charIds) {
                const auto found = std::find_if(session.characters.cbegin(), session.characters.cend(),
                                                [id](const Character &c) { return c.id == id; });
                if (found == session.characters.cend())
                    throw StateError(kPlanCharactersIncomplete);
                mapped.append(*found);
            }
            const QList<qint64> remaining = plan->remainingFor(*task);
            if (remaining.isEmpty())
                throw StateError(kLessonAlreadyDone);
            // The resume index counts within mapped, not within the full lesson. For lesson
            // characters 11, 12, 13, task 12, 13 and remaining 13, it is 1.
            const auto start = std::find_if(mapped.cbegin(), mapped.cend(),
                                            [&](const Character &c) { return c.id == remaining.first(); });
            if (start == mapped.cend())
                throw StateError(kResumeNotInPlan);
            session = CurriculumLessonSession{session.lesson, mapped, int(start - mapped.cbegin()), session.usedCache,
                                              false, session.notice};
        }

        if (!isRequestCurrent(ticket))
            co_return;
        // In a review both are none, so completeCurrentChar and applyLearningResult return none
        // without calling the service.
        currentPlan_ = plan;
        currentTaskId_ = task ? std::optional<QString>(task->taskId) : std::nullopt;
        planCharacters_ = mapped;
        curriculumSession_ = session;
        setData(session.characters);
    } catch (...) {
        if (self && isRequestCurrent(ticket))
            setError(std::current_exception());
    }
}

QCoro::Task<std::optional<SyncResult>> CharacterNotifier::completeCurrentChar(qint64 charId)
{
    if (!currentPlan_ || !currentTaskId_ || !requestUserId_)
        co_return std::nullopt;
    const std::optional<Ticket> ticket = currentTicket();
    if (!ticket)
        co_return std::nullopt;
    QPointer<CharacterNotifier> self(this);
    const DailyPlan reported = *currentPlan_;
    auto completing = planApi_.complete({charId}, reported, *currentTaskId_, *requestUserId_);
    DailyPlanUpdate update = co_await std::move(completing);
    // The report has already gone through at this point; a stale ticket or another planId only
    // keeps its plan from overwriting the current one, and the caller gets none.
    if (!self || !isRequestCurrent(*ticket) || !currentPlan_ || currentPlan_->planId != reported.planId)
        co_return std::nullopt;
    currentPlan_ = update.plan;
    co_return update.syncResult;
}

QCoro::Task<std::optional<DailyPlan>> CharacterNotifier::applyLearningResult(qint64 charId, SyncResult result,
                                                                             bool isCorrect)
{
    const std::optional<DailyPlanTask> task = currentTask();
    if (!currentPlan_ || !task || !requestUserId_)
        co_return std::nullopt;
    const std::optional<Ticket> ticket = currentTicket();
    if (!ticket)
        co_return std::nullopt;
    QPointer<CharacterNotifier> self(this);
    const QString planId = currentPlan_->planId;
    auto applied = planApi_.applyLearningResult(charId, isCorrect, *currentPlan_, std::move(result), *task,
                                                *requestUserId_);
    DailyPlan plan = co_await std::move(applied);
    if (!self || !isRequestCurrent(*ticket) || !currentPlan_ || currentPlan_->planId != planId)
        co_return std::nullopt;
    currentPlan_ = plan;
    co_return plan;
}

// Needs a selection but no plan, so it works in reviews as well. No member is touched after the
// await, so no QPointer is needed.
QCoro::Task<void> CharacterNotifier::saveCurriculumCursor(qint64 charId)
{
    if (!requestUserId_ || !curriculumSelection_ || !currentTicket())
        co_return;
    auto saved = curriculumApi_.saveCursor(charId, *curriculumSelection_, *requestUserId_);
    co_await std::move(saved);
}

// Sorts a copy, and since the orders are distinct the result is unambiguous: id 7 with order 2 and
// id 5 with order 1 give 5, 7.
std::optional<QList<qint64>> orderedCurriculumLessonIds(const CurriculumLesson &lesson)
{
    if (lesson.chars.isEmpty())
        return std::nullopt;
    QSet<qint64> ids;
    QSet<int> orders;
    QList<CurriculumChar> entries = lesson.chars;
    for (const CurriculumChar &entry : entries) {
        if (entry.id < 1 || entry.curriculumOrder < 1 || ids.contains(entry.id)
            || orders.contains(entry.curriculumOrder))
            return std::nullopt;
        ids.insert(entry.id);
        orders.insert(entry.curriculumOrder);
    }
    std::sort(entries.begin(), entries.end(),
              [](const CurriculumChar &a, const CurriculumChar &b) { return a.curriculumOrder < b.curriculumOrder; });
    QList<qint64> ordered;
    for (const CurriculumChar &entry : std::as_const(entries))
        ordered.append(entry.id);
    return ordered;
}

bool isOrderedLessonSubset(const QList<qint64> &ids, const QList<qint64> &orderedIds)
{
    if (ids.isEmpty() || ids.size() > 3)
        return false;
    if (QSet<qint64>(ids.cbegin(), ids.cend()).size() != ids.size())
        return false;
    // indexOf gives -1 for an unknown id, which fails the test below even for the first id, as
    // previous starts at -1. In 5, 7, 9 the ids 5, 9 sit at 0 and 2 and pass; 9, 5 sit at 2 and 0
    // and fail.
    qsizetype previous = -1;
    for (const qint64 id : ids) {
        const qsizetype position = orderedIds.indexOf(id);
        if (position <= previous)
            return false;
        previous = position;
    }
    return true;
}

// The fetched lesson must be the one asked for, and the plan's course must name it too. Versions
// are compared between plan and volume, and the task may hold just part of the lesson.
bool planMatchesCurriculumLesson(const CurriculumLesson &lesson, const DailyPlan &plan,
                                 const CurriculumLessonSelection &selection, const DailyPlanTask &task,
                                 const CurriculumVolume &volume)
{
    const std::optional<QList<qint64>> ordered = orderedCurriculumLessonIds(lesson);
    if (!ordered)
        return false;
    if (lesson.volume != selection.volume || lesson.unit != selection.unit || lesson.lesson != selection.lesson)
        return false;
    if (plan.course.volume != lesson.volume || plan.course.unit != lesson.unit || plan.course.lesson != lesson.lesson)
        return false;
    if (plan.curriculumVersion != volume.curriculumVersion || plan.contentVersion != volume.contentVersion)
        return false;
    return isOrderedLessonSubset(task.charIds, *ordered);
}

} // namespace mt

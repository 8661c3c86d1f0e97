/*
 * Loads the characters left in today's review task and offers them to the page as a list with its
 * texts. Each reload raises a serial number and starts a coroutine that reads the plan, then the
 * characters, and stores the outcome only if its number is still the newest. The texts and the
 * start button follow from the stored list alone, while loading and failure are kept as separate
 * flags.
 */
#include "presentation/review/review_controller.h"

#include "app/app_scope.h"
#include "data/api/character_api.h"
#include "data/api/daily_plan_api.h"

#include <QTimer>

namespace mt {

ReviewController::ReviewController(QObject *parent) : QObject(parent) {}

void ReviewController::componentComplete()
{
    // Not inside the creation: the load begins once the page exists.
    QTimer::singleShot(0, this, [this] { reload(); });
}

void ReviewController::setUserId(qint64 userId)
{
    userId_ = userId;
    emit parametersChanged();
}

void ReviewController::setScope(AppScope *scope)
{
    scope_ = scope;
    emit parametersChanged();
}

void ReviewController::reload()
{
    // Raising the number makes loads still running outdated: they finish, but their outcome is
    // ignored.
    auto loading = load(QPointer<ReviewController>(this), ++serial_);
}

// Static, with a guarded pointer, as the controller may be destroyed during a wait. Up to the
// first wait it runs inside reload, so `self` can be used there unchecked.
QCoro::Task<void> ReviewController::load(QPointer<ReviewController> self, int serial)
{
    // The earlier characters stay in place until the new outcome arrives.
    self->loading_ = true;
    self->failed_ = false;
    emit self->changed();

    AppScope &scope = self->scope_ ? *self->scope_ : AppScope::instance();
    DailyPlanApi plans(scope.apiClient(), scope.storage());
    CharacterApi characters = scope.characterApi();
    const qint64 userId = self->userId_;
    // Without a value the load has failed; an empty list is a success with nothing to review.
    std::optional<QList<Character>> due;
    bool offline = false;
    try {
        auto planning = plans.getCurrent(userId);
        const DailyPlan plan = co_await std::move(planning);
        QList<qint64> remaining;
        // Only the first review task counts. A plan without one leaves the list of ids empty.
        for (const DailyPlanTask &task : plan.tasks) {
            if (task.type == QLatin1String("review")) {
                remaining = plan.remainingFor(task);
                break;
            }
        }
        auto fetching = characters.getCharacters(remaining);
        const QList<std::optional<Character>> fetched = co_await std::move(fetching);
        QList<Character> arrived;
        for (const std::optional<Character> &c : fetched) {
            if (c)
                arrived.append(*c);
        }
        due = std::move(arrived);
        // Reached only when both reads succeeded, so a failed load does not show as offline.
        offline = plans.answeredFromDevice();
    } catch (...) {
        // Shown as the retry button.
    }
    // Only the newest load shows its outcome.
    if (!self || self->serial_ != serial)
        co_return;
    self->loading_ = false;
    self->failed_ = !due;
    self->offline_ = offline;
    // A failed load also clears the characters of an earlier one, which disables the start button.
    self->characters_ = due.value_or(QList<Character>());
    emit self->changed();
    emit self->loaded();
}

QVariantList ReviewController::characters() const
{
    QVariantList chips;
    for (const Character &c : characters_) {
        chips.append(QVariantMap{
            {QStringLiteral("id"), c.id}, {QStringLiteral("char"), c.character}, {QStringLiteral("pinyin"), c.pinyin}});
    }
    return chips;
}

QString ReviewController::countLine() const
{
    return characters_.isEmpty() ? QStringLiteral("今天没有到期的字")
                                 : QString::number(characters_.size()) + QStringLiteral(" 个字需要复习");
}

QString ReviewController::startLabel() const
{
    return characters_.isEmpty() ? QStringLiteral("已完成今日复习") : QStringLiteral("开始复习");
}

void ReviewController::startReview()
{
    // Does nothing without characters, even if the page calls it while its button is disabled.
    if (startEnabled())
        emit navigationRequested(QStringLiteral("/review-session"));
}

} // namespace mt

/*
 * Runs a placement test question by question and has the server judge the outcome. mainAction
 * works in two beats: it first locks and counts the chosen option, then moves on or, after the
 * last question, calls saveResult; confirmSkip goes there directly with 0 correct. The result
 * shows only once report has the server's reply, which supplies score and level. Each resetTest
 * raises testSerial_, and after their co_await both load and report check that the controller
 * still exists and that their request or test is still the current one.
 */
#include "presentation/insights/placement_test_controller.h"

#include "app/app_scope.h"
#include "core/async/scope_exit.h"
#include "presentation/insights/insights_rules.h"

#include <algorithm>

namespace mt {

PlacementTestController::PlacementTestController(QObject *parent)
    : PageController(parent), questions_(builtInPlacementQuestions())
{
}

void PlacementTestController::setLevel(const QString &level)
{
    if (level_ == level)
        return;
    // Stored before parametersMoved, so that a load started from there on asks for the new level.
    level_ = level;
    parametersMoved();
}

void PlacementTestController::forgetShown()
{
    resetTest(builtInPlacementQuestions(), false);
}

// Every field of a run is put back here, so a new one belongs in this list too. It emits nothing
// itself; load sends changed() afterwards.
void PlacementTestController::resetTest(QList<TestQuestion> questions, bool fromServer)
{
    questions_ = std::move(questions);
    usesServerQuestions_ = fromServer;
    currentIndex_ = 0;
    correctCount_ = 0;
    selectedAnswer_.reset();
    answered_ = false;
    saving_ = false;
    showResult_ = false;
    skipped_ = false;
    score_ = 0;
    resultLevel_ = QStringLiteral("L1");
    // From here on a report still under way for the former test no longer matches, so it can
    // neither show its result nor clear saving_ in this one.
    ++testSerial_;
}

void PlacementTestController::reload()
{
    // QCoro starts the coroutine at once and lets it run on after the task object is dropped at
    // the end of this function.
    auto loading = load(QPointer<PlacementTestController>(this));
}

QCoro::Task<void> PlacementTestController::load(QPointer<PlacementTestController> self)
{
    const Request request = self->beginRequest();
    self->loading_ = true;
    emit self->changed();

    // Held in the coroutine's frame, so the service outlives the wait for its answer.
    AIRecommendService service(self->appScope().apiClient());
    auto fetching = service.getPlacementTest(request.userId, self->level_);
    std::optional<QList<TestQuestion>> fetched;
    try {
        fetched = co_await std::move(fetching);
    } catch (...) {
        // Silent: the built-in questions stay.
    }
    // self comes first because it is null once the controller is gone. An outdated load leaves
    // without touching the questions or loading_ and without emitting loaded().
    if (!self || !self->isCurrent(request))
        co_return;
    if (fetched)
        self->resetTest(std::move(*fetched), true);
    else
        self->resetTest(builtInPlacementQuestions(), false);
    self->loading_ = false;
    emit self->changed();
    emit self->loaded();
}

// The range check also covers an empty question list; character and options then come out empty
// instead of reading past the end.
std::optional<TestQuestion> PlacementTestController::currentQuestion() const
{
    if (currentIndex_ < 0 || currentIndex_ >= questions_.size())
        return std::nullopt;
    return questions_.at(currentIndex_);
}

QString PlacementTestController::character() const
{
    const std::optional<TestQuestion> q = currentQuestion();
    return q ? q->character : QString();
}

QVariantList PlacementTestController::options() const
{
    QVariantList out;
    const std::optional<TestQuestion> q = currentQuestion();
    if (!q)
        return out;
    // value() yields an empty text for an index outside the list, where at() would not tolerate
    // it.
    const QString right = q->options.value(q->correctIndex);
    for (int i = 0; i < q->options.size(); ++i) {
        const QString &text = q->options.at(i);
        const bool selected = selectedAnswer_ && text == *selectedAnswer_;
        // Before confirming, only the choice stands out. Afterwards the right option is marked
        // whether or not it was chosen: with "dà" right and "xiǎo" chosen, the first shows
        // "right", the second "wrong" and the other two "plain".
        QString state = QStringLiteral("plain");
        if (answered_ && text == right)
            state = QStringLiteral("right");
        else if (answered_ && selected)
            state = QStringLiteral("wrong");
        else if (!answered_ && selected)
            state = QStringLiteral("selected");
        const QString mark = state == QLatin1String("right")   ? QStringLiteral("checkCircle")
                             : state == QLatin1String("wrong") ? QStringLiteral("cancelCircle")
                                                               : QString();
        out.append(QVariantMap{{QStringLiteral("index"), i},
                               {QStringLiteral("text"), text},
                               {QStringLiteral("state"), state},
                               {QStringLiteral("mark"), mark}});
    }
    return out;
}

QString PlacementTestController::progressText() const
{
    return QStringLiteral("第 %1/%2 题").arg(currentIndex_ + 1).arg(questionCount());
}

QString PlacementTestController::correctText() const
{
    return QStringLiteral("正确: %1").arg(correctCount_);
}

double PlacementTestController::progress() const
{
    // Counts the question on screen as reached: the first of 20 gives 0.05 and the last gives 1.
    return questions_.isEmpty() ? 0.0 : double(currentIndex_ + 1) / double(questions_.size());
}

QString PlacementTestController::mainActionLabel() const
{
    if (!answered_)
        return QStringLiteral("确认答案");
    return currentIndex_ + 1 >= questionCount() ? QStringLiteral("查看结果") : QStringLiteral("下一题");
}

bool PlacementTestController::mainActionEnabled() const
{
    // An open question needs a choice first. mainAction relies on this when it dereferences
    // selectedAnswer_ without a check of its own.
    return !loading_ && !showResult_ && !saving_ && (answered_ || selectedAnswer_.has_value());
}

QString PlacementTestController::levelLine() const
{
    // resultLevel_ holds the server's text unchanged, so it is reduced to a known level here; "L2"
    // reads "L2 进阶营".
    return shownPlacementLevel(resultLevel_) + QLatin1Char(' ') + placementCampName(resultLevel_);
}

QString PlacementTestController::levelDescription() const
{
    return placementLevelDescription(resultLevel_);
}

void PlacementTestController::selectOption(int index)
{
    if (loading_ || showResult_ || answered_)
        return;
    const std::optional<TestQuestion> q = currentQuestion();
    if (!q || index < 0 || index >= q->options.size())
        return;
    // The text is kept rather than the index, which is what options and mainAction compare.
    selectedAnswer_ = q->options.at(index);
    emit changed();
}

void PlacementTestController::mainAction()
{
    if (!mainActionEnabled())
        return;
    const std::optional<TestQuestion> q = currentQuestion();
    if (!q)
        return;
    if (!answered_) {
        // The first press only locks the answer; returning here leaves the marked options on
        // screen until the second press.
        answered_ = true;
        if (*selectedAnswer_ == q->options.value(q->correctIndex))
            ++correctCount_;
        emit changed();
        return;
    }
    // Position and answered state stay as they are, so after a failed save the same button sends
    // the report again.
    if (currentIndex_ + 1 >= questionCount()) {
        saveResult(correctCount_, false);
        return;
    }
    ++currentIndex_;
    selectedAnswer_.reset();
    answered_ = false;
    emit changed();
}

void PlacementTestController::confirmSkip()
{
    if (loading_ || showResult_)
        return;
    // The 0 goes only into the report. correctCount_ keeps its value until the server replies, so
    // a failed skip lets the test go on where it was.
    saveResult(0, true);
}

void PlacementTestController::finish()
{
    if (!showResult_)
        return;
    // Emitted before the navigation, so listeners learn the level while the page is still the
    // current one.
    emit finished(resultLevel_);
    emit navigationRequested(QStringLiteral("/"));
}

void PlacementTestController::leave()
{
    emit navigationRequested(QStringLiteral("/"));
}

void PlacementTestController::saveResult(int correctCount, bool skipped)
{
    if (saving_)
        return;
    saving_ = true;
    emit changed();
    // Serial, user and counts are passed by value, which ties the report to this test and user
    // even if either changes while it is under way.
    auto reporting = report(QPointer<PlacementTestController>(this), testSerial_, userId(), correctCount,
                            questionCount(), skipped);
}

QCoro::Task<void> PlacementTestController::report(QPointer<PlacementTestController> self, int testSerial,
                                                  qint64 userId, int correctCount, int totalQuestions, bool skipped)
{
    // The report of this test ends, whatever happens to the request.
    const ScopeExit ended([self, testSerial] {
        // When the serial has moved on, resetTest has already cleared saving_, and a true value
        // would belong to a newer report.
        if (!self || self->testSerial_ != testSerial)
            return;
        self->saving_ = false;
        // This also publishes the result: the guard runs as the coroutine ends, after the fields
        // at the bottom have been set.
        emit self->changed();
        emit self->reportEnded();
    });
    AIRecommendService service(self->appScope().apiClient());
    auto sending = service.completePlacementTest(userId, correctCount, totalQuestions, skipped);
    std::optional<PlacementResult> result;
    try {
        result = co_await std::move(sending);
    } catch (...) {
        // Shown below: the test stays where it was.
    }
    if (!self || self->testSerial_ != testSerial)
        co_return;
    if (!result) {
        // The guard clears saving_ after this, which makes the button usable for another try.
        emit self->notice(kSaveFailed);
        co_return;
    }
    // The server's figures, kept within what this test can show.
    self->correctCount_ = std::clamp(result->correctCount, 0, totalQuestions);
    self->score_ = std::clamp(result->score, 0, 100);
    self->resultLevel_ = result->resultLevel;
    // Taken from the call, not from the server's reply.
    self->skipped_ = skipped;
    self->showResult_ = true;
}

} // namespace mt

/*
 * Turns pen-down, move and up events into kept ink and a traced flag. Lengths and the inside test
 * work in grid pixels, while the ink is stored in model box units. On pen-up the path forks: with
 * stroke data active, guidedUp compares the stroke through checkStrokeTrace, otherwise
 * isValidWritingTrace alone decides. startedAt_ marks an open stroke: move and up do nothing until
 * down has set it, and dropRunning closes it.
 */
#include "presentation/learn/trace_controller.h"

#include "data/strokes/stroke_data_repository.h"
#include "presentation/learn/learn_rules.h"

#include <QLineF>
#include <cmath>

namespace mt {

TraceController::TraceController(QObject *parent) : QObject(parent) {}

void TraceController::setGridSide(double side)
{
    if (side == gridSide_)
        return;
    gridSide_ = side;
    emit changed();
    emit inkChanged();
}

void TraceController::setCharacter(const QString &character)
{
    if (character == character_)
        return;
    character_ = character;
    reset();
}

void TraceController::setStrokeAware(bool on)
{
    if (on == strokeAware_)
        return;
    strokeAware_ = on;
    // Closing the open stroke makes its later move and up events no-ops, so a stroke begun under
    // one rule is not judged by the other.
    dropRunning();
    restartAttempt();
    emit changed();
    emit inkChanged();
}

const CharacterStrokeData *TraceController::strokeData() const
{
    if (!strokeAware_ || character_.isEmpty())
        return nullptr;
    const CharacterStrokeData *data = StrokeDataRepository::getStrokeData(character_);
    // An entry without strokes counts as no data, which leaves the character to the basic rule.
    return data && data->totalStrokes() > 0 ? data : nullptr;
}

int TraceController::nextStroke() const
{
    const CharacterStrokeData *data = strokeData();
    if (!data || traced_ || kept_.size() >= data->totalStrokes())
        return -1;
    return int(kept_.size());
}

QString TraceController::feedback() const
{
    if (traced_)
        return QStringLiteral("已经描过一遍");
    if (!strokeCheckActive())
        return QStringLiteral("用手指沿着浅色字描一遍");
    if (retryStroke_)
        return QStringLiteral("第 %1 笔再试一次").arg(*retryStroke_);
    // The next number stays within the character's strokes, because a full attempt either sets
    // traced_ or is restarted in guidedUp. Two kept strokes name stroke 2 as right and stroke 3 as
    // next.
    if (!kept_.isEmpty())
        return QStringLiteral("第 %1 笔写对了，接着写第 %2 笔").arg(kept_.size()).arg(kept_.size() + 1);
    return QStringLiteral("按笔顺一笔一笔描这个字");
}

QString TraceController::canvasLabel() const
{
    return traced_ ? QStringLiteral("田字格，已经描过一遍") : QStringLiteral("田字格，尚未开始描写");
}

QString TraceController::clearHint() const
{
    return canClear() ? QStringLiteral("清除本次描写状态") : QStringLiteral("描写后可清除重描");
}

void TraceController::down(double x, double y, double timestampMs)
{
    // A character traced stroke by stroke is finished: its ink stays as it is until "清除重描".
    if (traced_ && strokeCheckActive())
        return;
    startedAt_ = timestampMs;
    lastPoint_ = QPointF(x, y);
    pathLength_ = 0;
    leftGrid_ = !insideWritingGuide(x, y, gridSide_);
    // While nothing is kept, each new pen-down restarts the clock, so failed tries at the first
    // stroke do not lengthen the attempt.
    if (strokeCheckActive() && kept_.isEmpty())
        attemptStartedAt_ = timestampMs;
    running_ = {toModelUnit(QPointF(x, y), gridSide_)};
    emit inkChanged();
}

void TraceController::move(double x, double y, double)
{
    if (!startedAt_)
        return;
    const QPointF at(x, y);
    if (lastPoint_)
        pathLength_ += QLineF(*lastPoint_, at).length();
    lastPoint_ = at;
    // Leaving is remembered until the stroke ends; coming back inside does not undo it.
    if (!insideWritingGuide(x, y, gridSide_))
        leftGrid_ = true;
    running_.append(toModelUnit(at, gridSide_));
    emit inkChanged();
}

void TraceController::up(double, double, double timestampMs)
{
    if (!startedAt_)
        return;
    if (strokeCheckActive()) {
        guidedUp(timestampMs);
    } else {
        const qint64 duration = qint64(std::llround(timestampMs - *startedAt_));
        // The flag is overwritten by each basic trace, so a later one that fails takes it back,
        // though its ink is still kept.
        traced_ = isValidWritingTrace(duration, !leftGrid_, pathLength_);
        kept_.append(running_);
        dropRunning();
    }
    emit changed();
    emit inkChanged();
}

// The stroke just lifted is compared with the next expected stroke: a match joins the attempt and
// stays inked, a miss (or a stroke that left the grid) fades and is named for another try.
void TraceController::guidedUp(double timestampMs)
{
    const CharacterStrokeData *data = strokeData();
    QList<TracedStroke> attempt = kept_;
    attempt.append(running_);
    // The kept strokes are compared again along with the new one. They matched before, so a miss
    // can only concern the last stroke, number kept_.size() + 1.
    const StrokeTraceVerdict verdict = checkStrokeTrace(*data, attempt);
    const bool rejected = leftGrid_ || verdict.retryStroke || verdict.extra;
    if (rejected) {
        retryStroke_ = int(kept_.size()) + 1;
        rejected_ = running_;
    } else {
        retryStroke_.reset();
        kept_ = attempt;
        attemptPathLength_ += pathLength_;
    }
    // Must come after running_ and pathLength_ have been used above, since it empties both.
    dropRunning();
    traced_ = false;
    if (kept_.size() == data->totalStrokes() && attemptStartedAt_) {
        // Runs from the first matched stroke's pen-down to this pen-up, pauses included: 1000 to
        // 4500 ms gives 3500. The inside argument is true because strokes that left the grid never
        // join kept_.
        const qint64 duration = qint64(std::llround(timestampMs - *attemptStartedAt_));
        traced_ = isValidWritingTrace(duration, true, attemptPathLength_);
        // Every stroke matched but the whole fell short of the basic rule: start over.
        if (!traced_)
            restartAttempt();
    }
    if (rejected)
        emit strokeRejected();
}

void TraceController::cancel()
{
    dropRunning();
    // No property depends on the running stroke, so changed is not needed.
    emit inkChanged();
}

void TraceController::clear()
{
    dropRunning();
    restartAttempt();
    rejected_.clear();
    traced_ = false;
    emit changed();
    emit inkChanged();
}

void TraceController::reset() { clear(); }

void TraceController::dropRunning()
{
    startedAt_.reset();
    lastPoint_.reset();
    pathLength_ = 0;
    leftGrid_ = false;
    running_.clear();
}

void TraceController::restartAttempt()
{
    kept_.clear();
    attemptStartedAt_.reset();
    attemptPathLength_ = 0;
    retryStroke_.reset();
}

} // namespace mt

/*
 * Plays a character's strokes one after another as a chain of timed steps: playNextStroke starts
 * the clock, its end reaches strokeDrawn, which starts the rest timer, and restEnded moves
 * currentStroke_ on and calls playNextStroke again. When the index reaches the stroke count,
 * completed is emitted instead. Nothing plays until start has looked up data_; a character of
 * three strokes takes about 3 × (800 + 300) = 3300 ms.
 */
#include "presentation/widgets/stroke_guide_controller.h"

#include "data/strokes/stroke_data_repository.h"
#include "presentation/widgets/ease_in_out.h"

#include <QTimer>
#include <QVariantAnimation>

namespace mt {

StrokeGuideController::StrokeGuideController(QObject *parent)
    : QObject(parent), clock_(new QVariantAnimation(this)), rest_(new QTimer(this))
{
    clock_->setStartValue(0.0);
    clock_->setEndValue(1.0);
    clock_->setDuration(strokeDurationMs);
    clock_->setEasingCurve(easeInOutCurve());
    connect(clock_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const double progress = value.toDouble();
        // playNextStroke has already set and announced 0, so a clock that reports 0 again causes
        // no second signal.
        if (progress == progress_)
            return;
        progress_ = progress;
        emit progressChanged();
    });
    connect(clock_, &QVariantAnimation::finished, this, &StrokeGuideController::strokeDrawn);
    rest_->setSingleShot(true);
    rest_->setInterval(restMs);
    connect(rest_, &QTimer::timeout, this, &StrokeGuideController::restEnded);
}

// The clock and the rest timer are children: they stop with the guide, and nothing further runs.
StrokeGuideController::~StrokeGuideController() = default;

void StrokeGuideController::setCharacter(const QString &character)
{
    if (started_ || character == character_)
        return;
    character_ = character;
    emit characterChanged();
}

int StrokeGuideController::strokeCount() const
{
    return data_ ? data_->totalStrokes() : 0;
}

QString StrokeGuideController::headerText() const
{
    // After the last rest currentStroke_ equals the total, so with three strokes min(3 + 1, 3)
    // still shows 3; without data both numbers are 0.
    const int total = strokeCount();
    return QStringLiteral("第 %1/%2 笔").arg(std::min(currentStroke_ + 1, total)).arg(total);
}

QString StrokeGuideController::currentStrokeName() const
{
    if (!data_ || currentStroke_ >= data_->totalStrokes())
        return {};
    return data_->strokes[currentStroke_].name;
}

QString StrokeGuideController::statusText() const
{
    return isAnimating_ ? QStringLiteral("书写中...") : QStringLiteral("点击重新播放");
}

void StrokeGuideController::start()
{
    if (started_)
        return;
    started_ = true;
    data_ = StrokeDataRepository::getStrokeData(character_);
    // hasData and strokeCount also notify through characterChanged, so it is emitted again now
    // that data_ is settled.
    emit characterChanged();
    if (data_)
        playNextStroke();
}

void StrokeGuideController::playNextStroke()
{
    if (!data_ || currentStroke_ >= data_->totalStrokes()) {
        emit completed();
        return;
    }
    isAnimating_ = true;
    emit stateChanged();
    // The clock restarts from 0 for every stroke.
    clock_->stop();
    progress_ = 0;
    emit progressChanged();
    clock_->start();
}

void StrokeGuideController::strokeDrawn()
{
    // currentStroke_ and isAnimating_ keep their values during the rest, so the finished stroke is
    // still the current one.
    rest_->start();
}

void StrokeGuideController::restEnded()
{
    ++currentStroke_;
    isAnimating_ = false;
    emit stateChanged();
    playNextStroke();
}

void StrokeGuideController::replay()
{
    if (!data_)
        return;
    // Stopping the clock and the rest timer ends the running sequence: neither reports again.
    rest_->stop();
    clock_->blockSignals(true);
    clock_->stop();
    clock_->blockSignals(false);
    currentStroke_ = 0;
    playNextStroke();
}

} // namespace mt

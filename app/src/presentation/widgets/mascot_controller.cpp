/*
 * Drives a value between 0 and 1 with a QVariantAnimation and derives the mascot's offset and
 * scale from it. Movement is made of single legs: runLeg() starts one from the present value, and
 * legEnded() either leaves the mascot where it is or starts the leg to the other end, depending on
 * the mood. A mood change goes through applyMotion(), which replaces the running leg. The mood is
 * looked up again whenever motion or speed is needed, so mood_ has to be stored before
 * applyMotion() runs.
 */
#include "presentation/widgets/mascot_controller.h"

#include "presentation/widgets/ease_in_out.h"

#include <QHash>
#include <QVariantAnimation>
#include <cmath>

namespace mt {

namespace {

double eased(double value)
{
    // The clock itself runs linearly and the curve is applied on reading. value_ therefore stays
    // proportional to time, which is what runLeg() relies on to work out the rest of a leg.
    static const QEasingCurve curve = easeInOutCurve();
    return curve.valueForProgress(value);
}

} // namespace

MascotMood mascotMood(const QString &mood)
{
    static const QHash<QString, MascotMood> moods = {
        {QStringLiteral("idle"), {QStringLiteral("😊"), MascotMotion::backAndForth}},
        {QStringLiteral("happy"), {QStringLiteral("😊"), MascotMotion::backAndForth}},
        {QStringLiteral("celebrate"), {QStringLiteral("😊"), MascotMotion::backAndForth}},
        {QStringLiteral("dance"), {QStringLiteral("🎉"), MascotMotion::backAndForth}},
        {QStringLiteral("talk"), {QStringLiteral("😊"), MascotMotion::backAndForthFast}},
        {QStringLiteral("encourage"), {QStringLiteral("💪"), MascotMotion::once}},
        {QStringLiteral("wrong"), {QStringLiteral("😅"), MascotMotion::once}},
        {QStringLiteral("rest"), {QStringLiteral("😴"), MascotMotion::once}},
        {QStringLiteral("sleep"), {QStringLiteral("😴"), MascotMotion::once}},
        {QStringLiteral("wave"), {QStringLiteral("👋"), MascotMotion::once}},
        {QStringLiteral("point"), {QStringLiteral("👉"), MascotMotion::once}},
    };
    return moods.value(mood, MascotMood{QStringLiteral("😊"), MascotMotion::once});
}

QColor mascotColor(const QString &mascotType)
{
    if (mascotType == QLatin1String("momo"))
        return QColor::fromRgba(0xFF424242);
    if (mascotType == QLatin1String("fufu"))
        return QColor::fromRgba(0xFFFF7043);
    return QColor::fromRgba(0xFFE85D3A);
}

MascotController::MascotController(QObject *parent) : QObject(parent), clock_(new QVariantAnimation(this))
{
    connect(clock_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        value_ = value.toDouble();
        emit valueChanged();
    });
    connect(clock_, &QVariantAnimation::finished, this, &MascotController::legEnded);
    // With the initial mood "idle" and target 1, construction already starts a rise from 0 that
    // takes 1000 ms.
    applyMotion();
}

// The clock is a child: it stops with the mascot.
MascotController::~MascotController() = default;

void MascotController::setMood(const QString &mood)
{
    if (mood == mood_)
        return;
    mood_ = mood;
    emit moodChanged();
    applyMotion();
}

void MascotController::setMascotType(const QString &type)
{
    if (type == mascotType_)
        return;
    mascotType_ = type;
    emit mascotTypeChanged();
}

double MascotController::bounce() const
{
    return -10.0 * eased(value_);
}

double MascotController::scale() const
{
    return 1.0 + 0.1 * eased(value_);
}

bool MascotController::isRunning() const
{
    return clock_->state() == QAbstractAnimation::Running;
}

int MascotController::legMs() const
{
    return mascotMood(mood_).motion == MascotMotion::backAndForthFast ? talkLegMs : slowLegMs;
}

// Example: a mood of the "once" kind has come to rest at 1 and "idle" follows. target_ is still 1,
// so the leg has no length, and legEnded() at once sends the mascot down to 0.
void MascotController::applyMotion()
{
    // Both motions continue from the present value: back and forth heads for the end it was
    // going to, once up always heads for the top.
    if (mascotMood(mood_).motion == MascotMotion::once)
        runLeg(1.0);
    else
        runLeg(target_);
}

void MascotController::runLeg(double target)
{
    // Blocked so that stopping the old leg cannot emit finished and have legEnded() start another
    // leg in the middle of this one.
    clock_->blockSignals(true);
    clock_->stop();
    clock_->blockSignals(false);
    target_ = target;
    // Time is scaled by the distance left, so the speed is the same from any position: from 0.4 to
    // 1 takes 600 ms, or 300 ms while talking.
    const int duration = int(std::lround(std::abs(target - value_) * legMs()));
    // Already at the target, or too close for one millisecond. The end is handled here without the
    // clock; back and forth then gets a full-length leg, so this does not recurse further.
    if (duration <= 0) {
        value_ = target;
        emit valueChanged();
        legEnded();
        return;
    }
    clock_->setStartValue(value_);
    clock_->setEndValue(target);
    clock_->setDuration(duration);
    clock_->start();
}

void MascotController::legEnded()
{
    if (mascotMood(mood_).motion == MascotMotion::once)
        return;
    runLeg(value_ >= 1.0 ? 0.0 : 1.0);
}

QString WidgetRules::memoryHint(const QString &ziLi)
{
    const QString hint = ziLi.trimmed();
    return hint.isEmpty() ? QStringLiteral("可靠字源资料审核中，先观察字形、读音和部首来记住它。") : hint;
}

int WidgetRules::readingTextSize(const QString &text)
{
    // Characters, not UTF-16 units: a character outside the basic plane counts once.
    const qsizetype characters = text.toUcs4().size();
    return characters <= 2 ? 48 : 22;
}

} // namespace mt

/*
 * Holds the eye-care rules as functions that keep no changing state: settings are read from JSON,
 * and a verdict follows from them, the used seconds and the local time. Neither the clock nor
 * storage is read here; the caller supplies both, so equal input gives an equal verdict.
 */
#include "core/eyecare/eye_care_policy.h"

#include "data/models/json_read.h"

#include <QStringList>

namespace mt {

QString eyeCareLockReasonName(EyeCareLockReason reason)
{
    switch (reason) {
    case EyeCareLockReason::dailyLimit:
        return QStringLiteral("dailyLimit");
    case EyeCareLockReason::outsideAllowedTime:
        return QStringLiteral("outsideAllowedTime");
    case EyeCareLockReason::sessionLimit:
        return QStringLiteral("sessionLimit");
    }
    return {};
}

QString eyeCareLockReasonText(EyeCareLockReason reason)
{
    switch (reason) {
    case EyeCareLockReason::dailyLimit:
        return QStringLiteral("今天的学习时间已经用完，明天再来。");
    case EyeCareLockReason::outsideAllowedTime:
        return QStringLiteral("现在不在家长设置的可用时段内。");
    case EyeCareLockReason::sessionLimit:
        return QStringLiteral("请休息 5 分钟，到时会自动恢复学习。");
    }
    return {};
}

namespace {

int minutesOr(const QJsonObject &settings, QLatin1String key, int fallback)
{
    const QJsonValue value = settings.value(key);
    // Only a JSON number counts; the text "30" takes the fallback.
    return value.isDouble() ? json::truncateToInt(value.toDouble()) : fallback;
}

QString textOr(const QJsonObject &settings, QLatin1String key, const QString &fallback)
{
    const QJsonValue value = settings.value(key);
    return value.isString() ? value.toString() : fallback;
}

} // namespace

EyeCareSettings EyeCareSettings::fromJson(const QJsonObject &settings)
{
    // The members' initial values serve as the fallbacks below, so the defaults stand in the
    // struct alone.
    EyeCareSettings s;
    s.dailyLimitMin = minutesOr(settings, QLatin1String("daily_limit_min"), s.dailyLimitMin);
    s.sessionLimitMin = minutesOr(settings, QLatin1String("session_limit_min"), s.sessionLimitMin);
    s.allowedStart = textOr(settings, QLatin1String("allowed_start"), s.allowedStart);
    s.allowedEnd = textOr(settings, QLatin1String("allowed_end"), s.allowedEnd);
    const QJsonValue reminder = settings.value(QLatin1String("rest_reminder"));
    if (reminder.isBool())
        s.restReminder = reminder.toBool();
    return s;
}

std::optional<EyeCareLockReason> evaluateEyeCare(const EyeCareSettings &settings, qint64 usedTodaySeconds,
                                                 const QDateTime &nowLocal, qint64 sessionSeconds)
{
    // Reaching the limit locks: with 30 minutes, 1799 seconds pass and 1800 do not. The 64-bit
    // product cannot overflow for large minute values.
    if (usedTodaySeconds >= qint64(settings.dailyLimitMin) * 60)
        return EyeCareLockReason::dailyLimit;
    const QTime time = nowLocal.time();
    // The zero padding makes text order equal time order; "9:05" would sort after "21:00", while
    // "09:05" sorts before it.
    const QString hhmm = QStringLiteral("%1:%2").arg(time.hour(), 2, 10, QLatin1Char('0')).arg(time.minute(), 2, 10,
                                                                                                QLatin1Char('0'));
    // The start belongs to the window and the end does not: with 08:00 to 21:00, 20:59 is open and
    // 21:00 is locked.
    if (hhmm < settings.allowedStart || hhmm >= settings.allowedEnd)
        return EyeCareLockReason::outsideAllowedTime;
    if (settings.restReminder && sessionSeconds >= qint64(settings.sessionLimitMin) * 60)
        return EyeCareLockReason::sessionLimit;
    return std::nullopt;
}

bool eyeCareEnabledForPath(const QString &path)
{
    // What a parent needs before a child can learn: signing in, choosing or creating a child, and
    // the parent area with its settings. Locking them would leave nobody able to lift a lock.
    static const QStringList never{QStringLiteral("/splash"), QStringLiteral("/login"), QStringLiteral("/children"),
                                   QStringLiteral("/parent")};
    // Whole paths are compared, so a path below one of these, such as "/parent/x", is gated.
    return !never.contains(path);
}

} // namespace mt

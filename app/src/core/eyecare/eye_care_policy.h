#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace mt {

// Why the eye-care gate hides the page.
enum class EyeCareLockReason { dailyLimit, outsideAllowedTime, sessionLimit };

// "dailyLimit", "outsideAllowedTime" or "sessionLimit".
QString eyeCareLockReasonName(EyeCareLockReason reason);
// The sentence the rest screen shows for the reason.
QString eyeCareLockReasonText(EyeCareLockReason reason);

// The rest screen's fixed texts.
inline const QString kEyeCareRestEmoji = QStringLiteral("😴");
inline const QString kEyeCareRestTitle = QStringLiteral("让眼睛休息一下吧");
inline const QString kEyeCareOpenParentLabel = QStringLiteral("进入家长中心");

// A parent account's limits. Read from the stored object: a member that is absent (or not of its
// type) takes its default; numbers of any JSON form are truncated to whole minutes.
struct EyeCareSettings {
    int dailyLimitMin = 30;
    int sessionLimitMin = 15;
    QString allowedStart = QStringLiteral("08:00");
    QString allowedEnd = QStringLiteral("21:00");
    bool restReminder = true;

    static EyeCareSettings fromJson(const QJsonObject &settings);
    friend bool operator==(const EyeCareSettings &, const EyeCareSettings &) = default;
};

// The policy: the daily limit first, then the allowed window (compared as "HH:MM" texts, so a
// window whose start is after its end locks all day), then the stretch limit when the rest
// reminder is on. None: the page may be shown.
std::optional<EyeCareLockReason> evaluateEyeCare(const EyeCareSettings &settings, qint64 usedTodaySeconds,
                                                 const QDateTime &nowLocal, qint64 sessionSeconds);

// False for the pages a parent needs whatever the limits say: the splash, sign-in, child
// selection and the parent area (the path alone, without query). Every other page is gated.
bool eyeCareEnabledForPath(const QString &path);

} // namespace mt

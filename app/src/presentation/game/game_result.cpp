/*
 * Turns a finished game's raw counts and time into the figures for the dialog and the record.
 */
#include "presentation/game/game_result.h"

#include <algorithm>

namespace mt {

int GameResult::accuracyPercent() const
{
    if (total <= 0)
        return 0;
    // Widened to 64 bits so the multiplication cannot overflow an int.
    return int(qint64(correct) * 100 / total);
}

int GameResult::recordedSeconds() const
{
    return clampedGameSeconds(durationMs);
}

QVariantMap GameResult::toVariant() const
{
    return {
        {QStringLiteral("score"), score},
        {QStringLiteral("correct"), correct},
        {QStringLiteral("total"), total},
        {QStringLiteral("correctText"), QStringLiteral("%1/%2").arg(correct).arg(total)},
        {QStringLiteral("accuracy"), accuracyPercent()},
        {QStringLiteral("accuracyText"), QStringLiteral("%1%").arg(accuracyPercent())},
    };
}

int clampedGameSeconds(qint64 durationMs)
{
    // Fractions are cut before clamping: 59,999 ms gives 59, while 500 ms or a negative span gives
    // 0 and is raised to 1.
    return int(std::clamp<qint64>(std::max<qint64>(durationMs, 0) / 1000, 1, 60));
}

} // namespace mt

#pragma once

#include <QString>
#include <QVariantMap>

namespace mt {

// What a game hands back when it ends: the points, the correct answers and their base (the rounds
// of a round-based game, the taps of whack-a-mole) and the playing time.
struct GameResult {
    int score = 0;
    int correct = 0;
    int total = 0;
    qint64 durationMs = 0;

    // Correct out of total as a whole percentage, truncated (2 of 3 is 66); 0 when total is 0.
    int accuracyPercent() const;
    // The playing time as recorded: whole seconds, at least 1 and at most 60.
    int recordedSeconds() const;
    // The figures the result dialog shows: score, correct, total, correctText ("7/10"), accuracy.
    QVariantMap toVariant() const;
};

// Whole seconds of a span, clamped to 1..60.
int clampedGameSeconds(qint64 durationMs);

} // namespace mt

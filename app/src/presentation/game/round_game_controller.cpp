/*
 * Keeps the round number, score and clock of a round-based game. The subclass deals boards in
 * generateRound(), reports answers through addScore() and calls nextRound() when a board is done.
 * nextRound() only moves the counter or ends the game, so dealing the next board is left to the
 * subclass.
 */
#include "presentation/game/round_game_controller.h"

#include <algorithm>

namespace mt {

RoundGameController::RoundGameController(QObject *parent) : GameController(parent) {}

void RoundGameController::charactersReady()
{
    // The clock starts when the game can be played: the load is not playing time.
    initGameState();
    generateRound();
}

void RoundGameController::setTotalRounds(int rounds)
{
    // At least one round, which also keeps progress() from dividing by zero.
    rounds = std::max(rounds, 1);
    if (totalRounds_ == rounds)
        return;
    totalRounds_ = rounds;
    emit parametersChanged();
    emit roundChanged();
}

QString RoundGameController::progressText() const
{
    return QStringLiteral("%1/%2").arg(currentRound_ + 1).arg(totalRounds_);
}

double RoundGameController::progress() const
{
    return double(currentRound_ + 1) / totalRounds_;
}

void RoundGameController::initGameState()
{
    gameStartTimeMs_ = nowMs();
}

void RoundGameController::addScore(int points, bool isCorrect)
{
    score_ += points;
    if (isCorrect)
        ++correctAnswers_;
    emit roundChanged();
}

bool RoundGameController::nextRound()
{
    // currentRound_ counts from 0: with 10 rounds, 9 is the last and fails the test. Reaching
    // exactly 60,000 ms ends the game too.
    if (nowMs() - gameStartTimeMs_ < kGameTimeLimitMs && currentRound_ < totalRounds_ - 1) {
        ++currentRound_;
        emit roundChanged();
        return true;
    }
    finishGame();
    return false;
}

void RoundGameController::finishGame()
{
    isGameOver_ = true;
    emit roundChanged();
    GameResult result;
    result.score = score_;
    result.correct = correctAnswers_;
    result.total = resultTotal();
    // A last round may run past the limit, so 75 s is reported as 60,000 ms.
    result.durationMs = std::clamp<qint64>(nowMs() - gameStartTimeMs_, 1000, kGameTimeLimitMs);
    reportResult(result);
}

void RoundGameController::resetGame()
{
    currentRound_ = 0;
    score_ = 0;
    correctAnswers_ = 0;
    isGameOver_ = false;
    gameStartTimeMs_ = nowMs();
    // The subclass's own counts are cleared before generateRound() deals the new board.
    clearGame();
    emit roundChanged();
    generateRound();
}

} // namespace mt

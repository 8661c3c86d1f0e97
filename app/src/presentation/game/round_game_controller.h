#pragma once

#include "presentation/game/game_controller.h"

namespace mt {

// The rounds of the round-based games (find-the-character, sort): the round being played, the
// points and correct answers so far, and the end of the game at the first round change after the
// last round or after 60 seconds. The clock never cuts a round short.
class RoundGameController : public GameController {
    Q_OBJECT
    QML_ANONYMOUS

    Q_PROPERTY(int totalRounds READ totalRounds WRITE setTotalRounds NOTIFY parametersChanged)
    Q_PROPERTY(int currentRound READ currentRound NOTIFY roundChanged)
    Q_PROPERTY(int score READ score NOTIFY roundChanged)
    Q_PROPERTY(int correctAnswers READ correctAnswers NOTIFY roundChanged)
    Q_PROPERTY(bool gameOver READ isGameOver NOTIFY roundChanged)
    Q_PROPERTY(QString progressText READ progressText NOTIFY roundChanged)
    Q_PROPERTY(double progress READ progress NOTIFY roundChanged)

public:
    static constexpr int kDefaultRounds = 10;
    static constexpr qint64 kGameTimeLimitMs = 60'000;

    explicit RoundGameController(QObject *parent = nullptr);

    int totalRounds() const { return totalRounds_; }
    void setTotalRounds(int rounds);
    int currentRound() const { return currentRound_; }
    int score() const { return score_; }
    int correctAnswers() const { return correctAnswers_; }
    bool isGameOver() const { return isGameOver_; }
    qint64 gameStartTimeMs() const { return gameStartTimeMs_; }
    // "N/T" of the progress header, and the share of the bar it fills.
    QString progressText() const;
    double progress() const;

    // "再玩一次": the game afresh on the same screen, at round 1 with a new start time.
    Q_INVOKABLE void resetGame();

signals:
    void roundChanged();

protected:
    void charactersReady() final;
    void initGameState();
    void addScore(int points, bool isCorrect);
    // The next round, or the end of the game; true when the game goes on.
    bool nextRound();
    void finishGame();
    // The base the game's correct answers are counted against in its result.
    virtual int resultTotal() const { return totalRounds_; }
    // A replay starts: forget what the last game counted besides the rounds.
    virtual void clearGame() {}
    virtual void generateRound() = 0;

private:
    int totalRounds_ = kDefaultRounds;
    int currentRound_ = 0;
    int score_ = 0;
    int correctAnswers_ = 0;
    qint64 gameStartTimeMs_ = 0;
    bool isGameOver_ = false;
};

} // namespace mt

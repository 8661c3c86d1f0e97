#pragma once

#include "core/time/scheduler.h"
#include "presentation/game/game_controller.h"

#include <QRandomGenerator>
#include <array>

namespace mt {

// Whack-a-mole: 45 seconds of waves. Each wave speaks a learned character and raises moles in a
// 3 × 3 field, one of them carrying that character; the child taps it. A wave becomes playable
// once its voice has played and its moles are up; one that is not solved 2.5 s later is replaced
// without penalty. Every delayed step checks that it still belongs to the current game, wave and
// voice request.
class WhackAMoleController : public GameController {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(int score READ score NOTIFY changed)
    Q_PROPERTY(int hits READ hits NOTIFY changed)
    Q_PROPERTY(int attempts READ attempts NOTIFY changed)
    Q_PROPERTY(int secondsLeft READ secondsLeft NOTIFY changed)
    Q_PROPERTY(bool lowTime READ lowTime NOTIFY changed)
    Q_PROPERTY(bool playing READ isPlaying NOTIFY changed)
    Q_PROPERTY(bool gameOver READ isGameOver NOTIFY changed)
    Q_PROPERTY(bool inputLocked READ inputLocked NOTIFY changed)
    Q_PROPERTY(bool waveLocked READ waveLocked NOTIFY changed)
    Q_PROPERTY(bool resolvingHit READ resolvingHit NOTIFY changed)
    Q_PROPERTY(bool audioFailed READ audioFailed NOTIFY changed)
    Q_PROPERTY(QString instruction READ instruction NOTIFY changed)
    Q_PROPERTY(QString targetText READ targetText NOTIFY changed)
    // Nine holes row by row: { character, visible, hit, correct (true, false or undefined), label }.
    Q_PROPERTY(QVariantList holes READ holes NOTIFY changed)
    Q_PROPERTY(QString endText READ endText NOTIFY changed)

public:
    static constexpr int kHoles = 9;
    static constexpr int kGameSeconds = 45;
    static constexpr int kNextWaveMs = 2500;
    static constexpr int kRevealMs = 300;
    static constexpr int kCorrectFeedbackMs = 800;
    static constexpr int kWrongFeedbackMs = 600;

    static constexpr int kMinimumCharacters = 2;

    explicit WhackAMoleController(QObject *parent = nullptr);
    ~WhackAMoleController() override;

    QString tooFewText() const override { return QStringLiteral("至少需要 2 个带字音的已学汉字才能开始"); }
    QString gameId() const override { return QStringLiteral("whack_a_mole"); }
    // Only a character with a voice can be a wave's target or a distractor.
    bool enoughCharacters() const override { return voiceCandidates().size() >= minimumCharacters(); }

    int score() const { return score_; }
    int hits() const { return hits_; }
    int attempts() const { return attempts_; }
    int secondsLeft() const { return secondsLeft_; }
    bool lowTime() const { return secondsLeft_ <= 10; }
    bool isPlaying() const { return isPlaying_; }
    bool isGameOver() const { return isGameOver_; }
    bool inputLocked() const { return inputLocked_; }
    bool waveLocked() const { return waveLocked_; }
    bool resolvingHit() const { return resolvingHit_; }
    bool audioFailed() const { return audioFailed_; }
    QString instruction() const;
    QString targetText() const { return target_ ? target_->character : QString(); }
    QVariantList holes() const;
    QString endText() const;

    // What hole index holds (none when empty), whether its mole is up, and the target's id.
    const std::optional<Character> &holeCharacter(int index) const { return holeCharacters_.at(size_t(index)); }
    bool holeVisible(int index) const { return holeVisible_.at(size_t(index)); }
    const std::optional<Character> &target() const { return target_; }
    int waveSerial() const { return waveSerial_; }

    // The learned characters with a voice, in list order.
    QList<Character> voiceCandidates() const { return withVoice(characters()); }
    static QList<Character> withVoice(const QList<Character> &characters);
    void setRandomSeed(quint32 seed) { random_.seed(seed); }

    Q_INVOKABLE void startGame();
    Q_INVOKABLE void hitMole(int index);
    Q_INVOKABLE void changeQuestion();
    Q_INVOKABLE void replayTarget();

signals:
    void changed();

protected:
    int minimumCharacters() const override { return kMinimumCharacters; }
    void charactersReady() override;

private:
    void spawnWave();
    void requestAudio(QUrl voice, int wave, int game, qint64 targetId);
    static QCoro::Task<void> speak(QPointer<WhackAMoleController> self, AudioPlayerManager *audio, QUrl voice, int wave,
                                   int game, int request, qint64 targetId);
    void unlockWaveIfReady(int wave, int game, qint64 targetId);
    void scheduleNextWave();
    void endGame();
    void cancelTimers();
    void tickCountdown();
    // Playing, not over, and this game and wave are still the current ones.
    bool isCurrent(int wave, int game) const;
    int randomBelow(int bound) { return int(random_.bounded(quint32(bound))); }

    int score_ = 0;
    int hits_ = 0;
    int attempts_ = 0;
    int secondsLeft_ = kGameSeconds;
    bool isPlaying_ = false;
    bool isGameOver_ = false;
    bool inputLocked_ = false;
    bool waveLocked_ = false;
    bool resolvingHit_ = false;
    bool audioFailed_ = false;
    bool resultReported_ = false;
    std::optional<Character> target_;
    std::array<std::optional<Character>, kHoles> holeCharacters_;
    std::array<bool, kHoles> holeVisible_{};
    std::array<bool, kHoles> holeHit_{};
    std::array<std::optional<bool>, kHoles> holeCorrect_;
    QRandomGenerator random_;
    qint64 startTimeMs_ = 0;
    ScheduledTimer gameTimer_;
    ScheduledTimer countdownTimer_;
    ScheduledTimer nextWaveTimer_;
    ScheduledTimer revealTimer_;
    ScheduledTimer feedbackTimer_;
    int waveSerial_ = 0;
    int gameSerial_ = 0;
    int audioSerial_ = 0;
    std::optional<int> audioReadyWave_;
    std::optional<int> revealedWave_;
};

} // namespace mt

/*
 * Runs a timed listening game as a chain of waves. spawnWave fills the holes, asks for the
 * target's voice and starts the reveal timer; whichever of the two finishes last lets
 * unlockWaveIfReady open the wave to taps and start its time limit. hitMole scores a tap and,
 * after a feedback delay, either spawns the next wave or reopens the same one. Timers and the
 * voice coroutine can finish late, so they carry the serial numbers they started with and are
 * ignored once those have moved on. endGame stops the chain and reports the result.
 */
#include "presentation/game/whack_a_mole_controller.h"

#include "core/audio/audio_player_manager.h"

namespace mt {

WhackAMoleController::WhackAMoleController(QObject *parent)
    : GameController(parent), random_(QRandomGenerator::system()->generate())
{
}

WhackAMoleController::~WhackAMoleController()
{
    // A voice still playing is left to end; its completion finds the screen gone.
    cancelTimers();
}

QString WhackAMoleController::instruction() const
{
    return audioFailed_ ? QStringLiteral("声音没听清，请重新播放或换一题") : QStringLiteral("听音后点击相同的字");
}

QVariantList WhackAMoleController::holes() const
{
    QVariantList list;
    for (int i = 0; i < kHoles; ++i) {
        // The character is listed even before its mole is up; only the visible entry tells the two
        // states apart.
        const auto &c = holeCharacters_[size_t(i)];
        QVariantMap hole{
            {QStringLiteral("character"), c ? c->character : QString()},
            {QStringLiteral("visible"), holeVisible_[size_t(i)]},
            {QStringLiteral("hit"), holeHit_[size_t(i)]},
            {QStringLiteral("correct"), holeCorrect_[size_t(i)] ? QVariant(*holeCorrect_[size_t(i)]) : QVariant()},
            {QStringLiteral("label"), c ? QStringLiteral("字选项 ") + c->character : QStringLiteral("空地鼠洞")},
        };
        list.append(hole);
    }
    return list;
}

QString WhackAMoleController::endText() const
{
    return QStringLiteral("得分：%1\n命中：%2/%3").arg(score_).arg(hits_).arg(attempts_);
}

QList<Character> WhackAMoleController::withVoice(const QList<Character> &characters)
{
    QList<Character> list;
    for (const Character &c : characters)
        if (characterVoice(c))
            list.append(c);
    return list;
}

void WhackAMoleController::charactersReady()
{
    // The start screen waits for the child's "开始游戏".
    emit changed();
}

bool WhackAMoleController::isCurrent(int wave, int game) const
{
    // cancelTimers raises waveSerial_ as well, so a step from before a restart or the end of the
    // game fails here even if it was already under way.
    return isPlaying_ && !isGameOver_ && wave == waveSerial_ && game == gameSerial_;
}

void WhackAMoleController::startGame()
{
    if (voiceCandidates().size() < kMinimumCharacters)
        return;
    // Stops what a running game had scheduled before the state below is reset, so that no old
    // timer acts on the new game.
    cancelTimers();
    ++gameSerial_;
    isPlaying_ = true;
    isGameOver_ = false;
    inputLocked_ = true;
    waveLocked_ = true;
    resolvingHit_ = false;
    audioFailed_ = false;
    resultReported_ = false;
    score_ = 0;
    hits_ = 0;
    attempts_ = 0;
    secondsLeft_ = kGameSeconds;
    startTimeMs_ = nowMs();
    emit changed();
    spawnWave();
    gameTimer_ = scheduler().once(kGameSeconds * 1000, [this] { endGame(); });
    countdownTimer_ = scheduler().every(1000, [this] { tickCountdown(); });
}

void WhackAMoleController::tickCountdown()
{
    if (!isPlaying_ || isGameOver_)
        return;
    // The seconds come from the clock and not from counting ticks, so a late tick does not slow
    // the countdown: 12,400 ms gives 12 elapsed and 33 left. The game itself is ended by
    // gameTimer_, not by reaching 0 here.
    const qint64 elapsed = (nowMs() - startTimeMs_) / 1000;
    const int left = int(std::max<qint64>(kGameSeconds - elapsed, 0));
    if (left == secondsLeft_)
        return;
    secondsLeft_ = left;
    emit changed();
}

void WhackAMoleController::spawnWave()
{
    const QList<Character> candidates = voiceCandidates();
    // One candidate is the target and at least one more is needed as a distractor.
    if (candidates.size() < 2 || isGameOver_)
        return;
    const Character target = candidates.at(randomBelow(int(candidates.size())));
    std::array<std::optional<Character>, kHoles> board;
    const int targetHole = randomBelow(kHoles);
    board[size_t(targetHole)] = target;
    QList<Character> distractors;
    for (const Character &c : candidates)
        if (c.id != target.id)
            distractors.append(c);

    revealTimer_.stop();
    // Raising the serial makes the steps of the previous wave stale; the copies are what this
    // wave's callbacks compare against.
    const int wave = ++waveSerial_;
    const int game = gameSerial_;
    audioReadyWave_.reset();
    revealedWave_.reset();
    for (int i = 0; i < kHoles; ++i) {
        if (i == targetHole || distractors.isEmpty())
            continue;
        // Each remaining hole is filled with a chance of one half. Draws are independent, so the
        // same distractor can appear in several holes and some boards show the target alone.
        if (randomBelow(2) == 0)
            board[size_t(i)] = distractors.at(randomBelow(int(distractors.size())));
    }

    target_ = target;
    inputLocked_ = true;
    waveLocked_ = true;
    audioFailed_ = false;
    holeCharacters_ = board;
    holeVisible_.fill(false);
    holeHit_.fill(false);
    holeCorrect_.fill(std::nullopt);
    emit changed();

    if (const auto voice = characterVoice(target))
        requestAudio(*voice, wave, game, target.id);
    else {
        audioFailed_ = true;
        emit changed();
    }

    // The reveal runs beside the voice and does not wait for it, so moles can be up while taps are
    // still locked.
    revealTimer_ = scheduler().once(kRevealMs, [this, wave, game, id = target.id] {
        if (!isCurrent(wave, game))
            return;
        for (int i = 0; i < kHoles; ++i)
            holeVisible_[size_t(i)] = holeCharacters_[size_t(i)].has_value();
        emit changed();
        // Set before the unlock check, which compares it with the wave. If the voice is not done
        // yet, speak makes the check again later.
        revealedWave_ = wave;
        unlockWaveIfReady(wave, game, id);
    });
}

void WhackAMoleController::requestAudio(QUrl voice, int wave, int game, qint64 targetId)
{
    // A replay keeps wave and game unchanged, so this number alone tells its answer from that of
    // the earlier request.
    const int request = ++audioSerial_;
    speak(QPointer<WhackAMoleController>(this), &audio(), std::move(voice), wave, game, request, targetId);
}

// Static, with a QPointer held in the coroutine's own frame, because the controller may be
// destroyed while the voice plays. After the co_await, self must be tested before any member is
// read.
QCoro::Task<void> WhackAMoleController::speak(QPointer<WhackAMoleController> self, AudioPlayerManager *audio, QUrl voice,
                                              int wave, int game, int request, qint64 targetId)
{
    auto playing = audio->playVoice(std::move(voice));
    const bool ok = co_await std::move(playing);
    if (!self || !self->isCurrent(wave, game) || request != self->audioSerial_ || !self->target_
        || self->target_->id != targetId)
        co_return;
    if (ok) {
        self->audioReadyWave_ = wave;
        self->unlockWaveIfReady(wave, game, targetId);
        co_return;
    }
    // The wave waits for "重新播放" or "换一题".
    self->audioFailed_ = true;
    self->waveLocked_ = true;
    self->inputLocked_ = true;
    emit self->changed();
}

void WhackAMoleController::unlockWaveIfReady(int wave, int game, qint64 targetId)
{
    if (!isCurrent(wave, game) || !target_ || target_->id != targetId)
        return;
    // Called from both the reveal and the voice, in either order; the first call stops here and
    // the second goes on.
    if (audioReadyWave_ != wave || revealedWave_ != wave)
        return;
    waveLocked_ = false;
    inputLocked_ = resolvingHit_;
    emit changed();
    // The time limit starts at the unlock and not at the spawn, so a long voice takes nothing from
    // the child's time to answer.
    if (!resolvingHit_)
        scheduleNextWave();
}

void WhackAMoleController::scheduleNextWave()
{
    nextWaveTimer_ = scheduler().once(kNextWaveMs, [this] {
        if (isPlaying_ && !isGameOver_)
            spawnWave();
    });
}

void WhackAMoleController::hitMole(int index)
{
    if (index < 0 || index >= kHoles)
        return;
    const auto i = size_t(index);
    // The locks let one tap through per feedback period, so quick repeated taps cannot count as
    // several attempts.
    if (!isPlaying_ || isGameOver_ || inputLocked_ || waveLocked_ || resolvingHit_)
        return;
    if (!holeVisible_[i] || !holeCharacters_[i] || holeHit_[i] || !target_)
        return;
    const bool correct = holeCharacters_[i]->id == target_->id;
    holeHit_[i] = true;
    holeCorrect_[i] = correct;
    inputLocked_ = true;
    resolvingHit_ = true;
    ++attempts_;
    if (correct) {
        score_ += 10;
        ++hits_;
    } else {
        // The score never goes below zero: 10 becomes 5, then 0, and a further wrong tap leaves it
        // at 0.
        score_ = std::max(score_ - 5, 0);
    }
    emit changed();

    // Without this stop the wave could be replaced while its feedback is still showing.
    nextWaveTimer_.stop();
    const int wave = waveSerial_;
    const int game = gameSerial_;
    feedbackTimer_ = scheduler().once(correct ? kCorrectFeedbackMs : kWrongFeedbackMs, [this, wave, game, i, correct] {
        if (!isCurrent(wave, game))
            return;
        if (correct) {
            resolvingHit_ = false;
            inputLocked_ = true;
            spawnWave();
            return;
        }
        resolvingHit_ = false;
        inputLocked_ = false;
        // The mole becomes tappable again, so a second tap on the same wrong one counts as a new
        // attempt. The wave then gets a full new time limit.
        holeHit_[i] = false;
        holeCorrect_[i].reset();
        emit changed();
        scheduleNextWave();
    });
}

void WhackAMoleController::changeQuestion()
{
    if (!isPlaying_ || isGameOver_ || resolvingHit_)
        return;
    // A timer left running would cut the new wave short. No attempt is counted, so changing the
    // question costs nothing.
    nextWaveTimer_.stop();
    spawnWave();
}

void WhackAMoleController::replayTarget()
{
    if (resolvingHit_ || !isPlaying_ || isGameOver_ || !target_)
        return;
    const auto voice = characterVoice(*target_);
    if (!voice)
        return;
    // Locks the wave again until the new request is answered; a success unlocks it through
    // unlockWaveIfReady and a failure leaves it locked.
    inputLocked_ = true;
    waveLocked_ = true;
    audioFailed_ = false;
    emit changed();
    requestAudio(*voice, waveSerial_, gameSerial_, target_->id);
}

void WhackAMoleController::endGame()
{
    if (!isPlaying_ || isGameOver_)
        return;
    // Also makes a pending voice answer stale, so it cannot unlock the board after the end.
    cancelTimers();
    secondsLeft_ = 0;
    isGameOver_ = true;
    emit changed();
    if (resultReported_)
        return;
    resultReported_ = true;
    GameResult result;
    result.score = score_;
    result.correct = hits_;
    result.total = attempts_;
    result.durationMs = nowMs() - startTimeMs_;
    reportResult(result);
}

void WhackAMoleController::cancelTimers()
{
    gameTimer_.stop();
    countdownTimer_.stop();
    nextWaveTimer_.stop();
    revealTimer_.stop();
    feedbackTimer_.stop();
    // Stopping timers does not reach a voice that is already playing; the raised serials make
    // speak drop its answer.
    ++waveSerial_;
    ++audioSerial_;
}

} // namespace mt

/*
 * Plays a listening game in rounds: each round draws a target from the learned characters, mixes
 * it with up to three others and speaks it after a short delay. generateRound() sets target,
 * options and empty feedback together, then emits tilesChanged. select() takes the pick, scores it
 * and schedules the next round. The feedback doubles as a lock: while it holds a value, further
 * picks are ignored until generateRound() clears it.
 */
#include "presentation/game/find_char_controller.h"

#include "core/audio/audio_player_manager.h"

#include <algorithm>

namespace mt {

FindCharController::FindCharController(QObject *parent)
    : RoundGameController(parent), random_(QRandomGenerator::system()->generate())
{
}

FindCharController::~FindCharController() = default;

QVariantList FindCharController::tiles() const
{
    QVariantList list;
    // After a wrong pick the target turns "right" and all the other tiles turn "wrong", not just
    // the tapped one. After a correct pick the others stay "idle".
    for (const Character &c : options_) {
        QString state = QStringLiteral("idle");
        if (feedback_ && target_) {
            if (c.id == target_->id)
                state = QStringLiteral("right");
            else if (*feedback_ == QLatin1String("wrong"))
                state = QStringLiteral("wrong");
        }
        list.append(QVariantMap{{QStringLiteral("id"), c.id},
                                {QStringLiteral("character"), c.character},
                                {QStringLiteral("state"), state}});
    }
    return list;
}

void FindCharController::shuffle(QList<Character> &list)
{
    // Fisher-Yates from the end: bounded(i + 1) can return i itself, so an item may keep its
    // place. Lists of zero or one item are left alone.
    for (qsizetype i = list.size() - 1; i > 0; --i)
        list.swapItemsAt(i, qsizetype(random_.bounded(quint32(i + 1))));
}

void FindCharController::generateRound()
{
    const QList<Character> &learned = characters();
    if (learned.size() < 2)
        return;
    const Character target = learned.at(qsizetype(random_.bounded(quint32(learned.size()))));
    QList<Character> others;
    for (const Character &c : learned)
        if (c.id != target.id)
            others.append(c);
    // Shuffled before the cut, so chance decides which others appear. With 6 learned, 3 of the 5
    // others are kept and 4 tiles show; with 2 learned, 2 tiles show.
    shuffle(others);
    QList<Character> options = others.mid(0, kMostOptions - 1);
    options.append(target);
    // The target was appended last; without this second shuffle it would always be the final tile.
    shuffle(options);

    target_ = target;
    options_ = options;
    feedback_.reset();
    emit tilesChanged();

    // No voice under the result dialog, for the round laid out after the last one.
    voiceTimer_ = scheduler().once(kVoiceDelayMs, [this] {
        if (!isGameOver())
            playTarget();
    });
}

void FindCharController::playTarget()
{
    if (!target_)
        return;
    // A character without a usable voice leaves the round silent but still playable.
    if (const auto voice = characterVoice(*target_)) {
        // Whether it played does not change the round.
        auto playing = audio().playVoice(*voice);
        Q_UNUSED(playing);
    }
}

void FindCharController::select(qint64 characterId)
{
    if (feedback_ || !target_ || isGameOver())
        return;
    // An id that is not among the tiles must not use up the round's pick.
    if (std::none_of(options_.begin(), options_.end(), [characterId](const Character &c) { return c.id == characterId; }))
        return;
    const bool correct = characterId == target_->id;
    feedback_ = correct ? QStringLiteral("correct") : QStringLiteral("wrong");
    emit tilesChanged();
    addScore(correct ? 10 : 0, correct);
    nextTimer_ = scheduler().once(correct ? kCorrectDelayMs : kWrongDelayMs, [this] {
        nextRound();
        // Also after the last round: that round stays under the result dialog.
        generateRound();
    });
}

} // namespace mt

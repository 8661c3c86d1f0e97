#pragma once

#include "core/time/scheduler.h"
#include "presentation/game/round_game_controller.h"

#include <QRandomGenerator>
#include <algorithm>

namespace mt {

// Find-the-character: ten rounds; each speaks a learned character, and the child picks it among
// up to four learned characters. One pick per round; a right pick scores 10.
class FindCharController : public RoundGameController {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString targetText READ targetText NOTIFY tilesChanged)
    Q_PROPERTY(bool targetHasVoice READ targetHasVoice NOTIFY tilesChanged)
    // The tiles in display order: { id, character, state } with state "idle", "right" or "wrong".
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY tilesChanged)
    // "", "correct" or "wrong".
    Q_PROPERTY(QString feedback READ feedback NOTIFY tilesChanged)

public:
    static constexpr int kVoiceDelayMs = 300;
    static constexpr int kCorrectDelayMs = 800;
    static constexpr int kWrongDelayMs = 1200;
    // A round needs two learned characters and shows up to four of them.
    static constexpr int kMinimumCharacters = 2;
    static constexpr int kMostOptions = 4;
    // How many characters a round shows with this many learned.
    static int optionCount(int learned) { return std::min(learned, kMostOptions); }

    explicit FindCharController(QObject *parent = nullptr);
    ~FindCharController() override;

    QString tooFewText() const override { return QStringLiteral("先完成至少 2 个字的学习再来玩"); }
    QString gameId() const override { return QStringLiteral("find_char"); }

    QString targetText() const { return target_ ? target_->character : QString(); }
    bool targetHasVoice() const { return target_ && characterVoice(*target_); }
    QVariantList tiles() const;
    QString feedback() const { return feedback_.value_or(QString()); }
    const std::optional<Character> &target() const { return target_; }
    const QList<Character> &options() const { return options_; }
    void setRandomSeed(quint32 seed) { random_.seed(seed); }

    // A tap on the tile of this character id.
    Q_INVOKABLE void select(qint64 characterId);
    // The speaker button: the target's voice again.
    Q_INVOKABLE void playTarget();

signals:
    void tilesChanged();

protected:
    int minimumCharacters() const override { return kMinimumCharacters; }
    void generateRound() override;

private:
    void shuffle(QList<Character> &list);

    std::optional<Character> target_;
    QList<Character> options_;
    std::optional<QString> feedback_;
    QRandomGenerator random_;
    ScheduledTimer voiceTimer_;
    ScheduledTimer nextTimer_;
};

} // namespace mt

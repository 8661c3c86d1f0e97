#pragma once

#include "core/time/scheduler.h"
#include "presentation/game/round_game_controller.h"

#include <QRandomGenerator>
#include <QSet>
#include <utility>

namespace mt {

// Sort: each board shows the houses of two themes and up to three learned characters of each,
// mixed in one pool; the child drags every character into its theme's house. A right drop stays
// and scores 10, a wrong one bounces back and costs nothing. Up to ten boards.
//
// The result counts the drops: correct is the right drops and total every drop, so the accuracy is
// the share of drops that landed in the right house (never above 100 %).
class SortController : public RoundGameController {
    Q_OBJECT
    QML_ELEMENT

    // The pool in display order: { id, character, fading } (fading while its drop is shown).
    Q_PROPERTY(QVariantList pool READ pool NOTIFY boardChanged)
    // The houses in display order: { theme, placed: [{ id, character }], drop: "", "right" or "wrong" }.
    Q_PROPERTY(QVariantList houses READ houses NOTIFY boardChanged)
    // The pool character chosen with a tap (or the keyboard) to go into the next house tapped;
    // none while nothing is chosen.
    Q_PROPERTY(QVariant chosenId READ chosenIdValue NOTIFY boardChanged)

public:
    static constexpr int kPerTheme = 3;
    static constexpr int kRightDelayMs = 500;
    static constexpr int kWrongDelayMs = 800;

    static constexpr int kMinimumCharacters = 6;

    explicit SortController(QObject *parent = nullptr);
    ~SortController() override;

    QString tooFewText() const override { return QStringLiteral("分类游戏需要先学会至少 6 个字"); }
    QString gameId() const override { return QStringLiteral("sort_game"); }

    QVariantList pool() const;
    QVariantList houses() const;
    const QList<Character> &words() const { return words_; }
    // The themes of the board in display order with what has been placed in each.
    const QList<std::pair<QString, QList<Character>>> &categories() const { return categories_; }
    int drops() const { return drops_; }
    void setRandomSeed(quint32 seed) { random_.seed(seed); }

    // The pool character with this id was dropped on the house of this theme.
    Q_INVOKABLE void drop(const QString &theme, qint64 characterId);
    // Without dragging: a tap on a pool character chooses it (a second tap on it lets it go), a
    // tap on a house then drops the chosen one there, as a drag would.
    Q_INVOKABLE void choose(qint64 characterId);
    Q_INVOKABLE void dropChosen(const QString &theme);
    std::optional<qint64> chosenId() const { return chosenId_; }
    QVariant chosenIdValue() const { return chosenId_ ? QVariant(*chosenId_) : QVariant(); }

signals:
    void boardChanged();

protected:
    int minimumCharacters() const override { return kMinimumCharacters; }
    void generateRound() override;
    int resultTotal() const override { return drops_; }
    void clearGame() override;

private:
    void shuffle(QList<Character> &list);
    void place(QString theme, Character character);

    QList<Character> words_;
    QList<std::pair<QString, QList<Character>>> categories_;
    std::optional<qint64> lastDropId_;
    std::optional<QString> lastDropCategory_;
    bool lastDropCorrect_ = false;
    int drops_ = 0;
    std::optional<qint64> chosenId_;
    // Characters dropped right whose placement is still being shown: they cannot be dropped again.
    QSet<qint64> placing_;
    QRandomGenerator random_;
    // Every drop's result is shown to its end, also while a later drop's is.
    std::vector<ScheduledTimer> dropTimers_;
};

} // namespace mt

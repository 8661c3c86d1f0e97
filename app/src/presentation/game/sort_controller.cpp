/*
 * Deals the boards of a sorting game and judges the drops made on them. generateRound fills words_
 * (the pool) and categories_ (the houses). drop scores a move at once and leaves the end of its
 * display to a timer; after a right drop that timer runs place, which moves the character and asks
 * for the next board once the pool is empty. pool and houses are rebuilt from these fields on each
 * read, so a change to the board has to be followed by boardChanged.
 */
#include "presentation/game/sort_controller.h"

#include <algorithm>

namespace mt {

SortController::SortController(QObject *parent)
    : RoundGameController(parent), random_(QRandomGenerator::system()->generate())
{
}

SortController::~SortController() = default;

QVariantList SortController::pool() const
{
    QVariantList list;
    for (const Character &c : words_)
        list.append(QVariantMap{{QStringLiteral("id"), c.id},
                                {QStringLiteral("character"), c.character},
                                {QStringLiteral("fading"), lastDropId_ == c.id}});
    return list;
}

QVariantList SortController::houses() const
{
    QVariantList list;
    for (const auto &[theme, placed] : categories_) {
        QVariantList tiles;
        for (const Character &c : placed)
            tiles.append(QVariantMap{{QStringLiteral("id"), c.id}, {QStringLiteral("character"), c.character}});
        QString drop;
        // An empty optional equals no theme, so a house that was not the last target keeps an
        // empty drop string.
        if (lastDropCategory_ == theme)
            drop = lastDropCorrect_ ? QStringLiteral("right") : QStringLiteral("wrong");
        list.append(QVariantMap{{QStringLiteral("theme"), theme},
                                {QStringLiteral("placed"), tiles},
                                {QStringLiteral("drop"), drop}});
    }
    return list;
}

void SortController::shuffle(QList<Character> &list)
{
    // A Fisher-Yates shuffle: bounded(i + 1) yields 0 to i, so an item may also stay where it is.
    // Three items take two swaps, with i = 2 and then i = 1.
    for (qsizetype i = list.size() - 1; i > 0; --i)
        list.swapItemsAt(i, qsizetype(random_.bounded(quint32(i + 1))));
}

void SortController::generateRound()
{
    const QList<Character> &learned = characters();
    // With too few characters the previous board and its timers stay untouched.
    if (learned.size() < minimumCharacters())
        return;
    chosenId_.reset();
    QStringList themes;
    for (const Character &c : learned)
        if (!themes.contains(c.theme))
            themes.append(c.theme);
    for (qsizetype i = themes.size() - 1; i > 0; --i)
        themes.swapItemsAt(i, qsizetype(random_.bounded(quint32(i + 1))));
    // If the learned characters share one theme, mid returns that single entry and the board has
    // one house.
    themes = themes.mid(0, 2);

    QList<Character> pool;
    QList<std::pair<QString, QList<Character>>> categories;
    for (const QString &theme : std::as_const(themes)) {
        QList<Character> ofTheme;
        for (const Character &c : learned)
            if (c.theme == theme)
                ofTheme.append(c);
        shuffle(ofTheme);
        pool.append(ofTheme.mid(0, kPerTheme));
        categories.append({theme, {}});
    }
    shuffle(pool);

    // What an earlier board still had to show is dropped with it.
    dropTimers_.clear();
    // Ids leave placing_ only in place, which the cleared timers no longer call. An id kept here
    // would stay locked if its character were dealt again.
    placing_.clear();
    categories_ = categories;
    words_ = pool;
    lastDropId_.reset();
    lastDropCategory_.reset();
    emit boardChanged();
}

void SortController::drop(const QString &theme, qint64 characterId)
{
    if (isGameOver())
        return;
    const auto it = std::find_if(words_.begin(), words_.end(), [characterId](const Character &c) { return c.id == characterId; });
    const bool isHouse = std::any_of(categories_.begin(), categories_.end(), [&theme](const auto &c) { return c.first == theme; });
    if (it == words_.end() || !isHouse || placing_.contains(characterId))
        return;
    const Character character = *it;
    const bool correct = character.theme == theme;
    lastDropId_ = character.id;
    lastDropCategory_ = theme;
    lastDropCorrect_ = correct;
    // Wrong drops count too, because resultTotal returns this number: three right and one wrong
    // give 4.
    ++drops_;
    emit boardChanged();
    if (correct) {
        addScore(10, true);
        // The character stays in words_ during the delay, so this entry is what keeps a second
        // drop from scoring another 10.
        placing_.insert(character.id);
        dropTimers_.push_back(scheduler().once(kRightDelayMs, [this, theme, character] { place(theme, character); }));
    } else {
        addScore(0, false);
        dropTimers_.push_back(scheduler().once(kWrongDelayMs, [this] {
            lastDropId_.reset();
            lastDropCategory_.reset();
            emit boardChanged();
        }));
    }
}

void SortController::choose(qint64 characterId)
{
    if (isGameOver())
        return;
    const bool inPool = std::any_of(words_.begin(), words_.end(), [characterId](const Character &c) { return c.id == characterId; });
    if (!inPool || placing_.contains(characterId))
        return;
    if (chosenId_ == characterId)
        chosenId_.reset();
    else
        chosenId_ = characterId;
    emit boardChanged();
}

void SortController::dropChosen(const QString &theme)
{
    if (!chosenId_)
        return;
    // Copied before the reset. The choice is gone even if drop then refuses the move.
    const qint64 id = *chosenId_;
    chosenId_.reset();
    emit boardChanged();
    drop(theme, id);
}

void SortController::clearGame()
{
    drops_ = 0;
    chosenId_.reset();
}

// Takes copies, since generateRound clears dropTimers_, which holds the timer whose callback made
// this call.
void SortController::place(QString theme, Character character)
{
    placing_.remove(character.id);
    for (auto &[houseTheme, placed] : categories_)
        if (houseTheme == theme && std::none_of(placed.begin(), placed.end(), [&](const Character &c) { return c.id == character.id; }))
            placed.append(character);
    words_.removeIf([&character](const Character &c) { return c.id == character.id; });
    // drop leaves chosenId_ alone, so a character that was tapped and then dragged can still be
    // the chosen one here.
    if (chosenId_ == character.id)
        chosenId_.reset();
    lastDropId_.reset();
    lastDropCategory_.reset();
    emit boardChanged();
    // A wrong drop removes nothing from words_, so it runs empty only when the whole board has
    // been placed right.
    if (!words_.isEmpty())
        return;
    nextRound();
    // Also after the last board: that board stays under the result dialog.
    generateRound();
}

} // namespace mt

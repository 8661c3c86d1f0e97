/*
 * Builds the game cards from the child's learned characters and sends finished games off to be
 * recorded. start(), or a later change of account, runs loadLearned(), which fills learned_ and
 * emits cardsChanged so that cards() is evaluated again. recordGame() settles the account and
 * starts record(), which is independent of that loading. Both coroutines hold the controller
 * through a QPointer, because it may be gone when they resume.
 */
#include "presentation/game/game_hub_controller.h"

#include "app/app_scope.h"
#include "core/async/scope_exit.h"
#include "core/config/deployment.h"
#include "core/errors/errors.h"
#include "data/api/game_api.h"
#include "presentation/game/find_char_controller.h"
#include "presentation/game/sort_controller.h"
#include "presentation/game/whack_a_mole_controller.h"
#include "state/auth_notifier.h"
#include "state/character_notifier.h"

#include <QSet>

namespace mt {

GameHubController::GameHubController(QObject *parent) : QObject(parent) {}

AppScope *GameHubController::scope() const
{
    return scope_;
}

void GameHubController::setScope(AppScope *scope)
{
    if (scope_ == scope)
        return;
    scope_ = scope;
    emit scopeChanged();
}

void GameHubController::setUserId(qint64 userId)
{
    if (userId_ == userId)
        return;
    userId_ = userId;
    emit scopeChanged();
    // Before start() the new id is only stored, and start() will load with it. Afterwards the
    // cards belong to the previous account and need a fresh load.
    if (started_)
        loadLearned(QPointer<GameHubController>(this));
}

void GameHubController::start()
{
    started_ = true;
    loadLearned(QPointer<GameHubController>(this));
}

QCoro::Task<void> GameHubController::loadLearned(QPointer<GameHubController> self)
{
    // Numbers the loads so that only the latest may publish. If the account changes while load 1
    // is waiting, load 2 raises the counter; load 1 then finds 1 != 2 and drops its outcome.
    const int serial = ++self->loadSerial_;
    AppScope &scope = self->scope_ ? *self->scope_ : AppScope::instance();
    const qint64 userId = self->userId_ > 0 ? self->userId_ : scope.auth()->state().userId.value_or(0);
    // A QPointer, since the learning state can be replaced during the wait; it is tested again
    // after the co_await.
    QPointer<CharacterNotifier> learning = scope.learningState();
    if (userId <= 0 || !learning)
        co_return;
    auto loading = learning->loadLearned(userId);
    co_await std::move(loading);
    // self has to be tested first, because the serial comparison reads a member through it.
    if (!self || serial != self->loadSerial_ || !learning)
        co_return;
    // A failed load (or one another page took over) leaves every card offered: the game itself
    // says what it found.
    if (learning->status() != CharacterNotifier::Status::data)
        co_return;
    self->learned_ = learning->characters();
    emit self->cardsChanged();
}

// No list and an empty list differ: without a list all cards are playable, while an empty one
// gives zero usable characters, so the find card asks for 2 more.
QVariantList GameHubController::cards(const std::optional<QList<Character>> &learned)
{
    // The characters a game can use of the learned ones, and how many it needs.
    struct Need {
        int usable;
        int minimum;
    };
    const auto needOf = [&learned](const QString &gameId) -> std::optional<Need> {
        if (!learned)
            return std::nullopt;
        // Repeats are dropped as in GameController::useCharacters(), so the card and the game
        // count the same characters.
        QSet<qint64> ids;
        QList<Character> distinct;
        for (const Character &c : *learned) {
            if (!ids.contains(c.id)) {
                ids.insert(c.id);
                distinct.append(c);
            }
        }
        // This game can use only characters with a voice, so its card may ask for more even when
        // many are learned.
        if (gameId == QLatin1String("whack_a_mole"))
            return Need{int(WhackAMoleController::withVoice(distinct).size()), WhackAMoleController::kMinimumCharacters};
        if (gameId == QLatin1String("sort_game"))
            return Need{int(distinct.size()), SortController::kMinimumCharacters};
        // Any id not named above is measured by the find game's minimum.
        return Need{int(distinct.size()), FindCharController::kMinimumCharacters};
    };
    // The find game shows as many characters as the child has learned, up to four.
    QString findDescription = QStringLiteral("听清字音，从四个汉字中找到它");
    if (const std::optional<Need> find = needOf(QStringLiteral("find_char"))) {
        static const QStringList numerals{QStringLiteral("两"), QStringLiteral("三"), QStringLiteral("四")};
        // Raising the count to the minimum keeps shown within 2 to 4, and so the index below
        // within 0 to 2. With none learned it is 2 and picks the first numeral; with 7 learned it
        // is 4 and picks the last. Changing kMostOptions or kMinimumCharacters means adapting the
        // numerals.
        const int shown = FindCharController::optionCount(std::max(find->usable, find->minimum));
        findDescription = QStringLiteral("听清字音，从%1个汉字中找到它").arg(numerals.at(shown - 2));
    }
    const auto card = [&needOf](const char *id, const char *page, const QString &title, const QString &description,
                                const QString &tag, const char *glyph, const char *colour, const char *tint) {
        QVariantMap entry{
            {QStringLiteral("gameId"), QString::fromLatin1(id)},
            {QStringLiteral("page"), QString::fromLatin1(page)},
            {QStringLiteral("title"), title},
            {QStringLiteral("description"), description},
            {QStringLiteral("tag"), tag},
            {QStringLiteral("glyph"), QString::fromLatin1(glyph)},
            {QStringLiteral("colour"), QString::fromLatin1(colour)},
            {QStringLiteral("tint"), QString::fromLatin1(tint)},
            {QStringLiteral("playable"), true},
        };
        // Overwrites the default "playable" and adds "needText", a key that playable cards lack.
        // With 1 usable character and a minimum of 2, the text asks for 1 more.
        if (const std::optional<Need> need = needOf(QString::fromLatin1(id)); need && need->usable < need->minimum) {
            entry.insert(QStringLiteral("playable"), false);
            entry.insert(QStringLiteral("needText"), QStringLiteral("再学 %1 个字就能玩").arg(need->minimum - need->usable));
        }
        return entry;
    };
    return {
        card("find_char", "FindCharGamePage", QStringLiteral("找一找"), findDescription,
             QStringLiteral("听音辨字"), "ear", "#2E9D5B", "#E3F5EA"),
        card("whack_a_mole", "WhackAMoleGamePage", QStringLiteral("听音打地鼠"),
             QStringLiteral("45 秒限时，快速敲中正确的字"), QStringLiteral("眼疾手快"), "crosshair", "#E0701F", "#FFEBDB"),
        card("sort_game", "SortGamePage", QStringLiteral("归类小能手"), QStringLiteral("把字宝宝送回正确的主题小屋"),
             QStringLiteral("理解字义"), "mosaic", "#7B4FC9", "#EFE7FB"),
    };
}

QUrl GameHubController::heroPictureUrl() const
{
    // The leading slash makes resolved() replace any path the asset host has, instead of appending
    // to it.
    return deployment::assetHost().resolved(QUrl(QStringLiteral("/ui_images/v1/doudou_guide.webp")));
}

void GameHubController::recordGame(const QString &gameId, const GameResult &result)
{
    AppScope *scope = scope_ ? scope_.data() : &AppScope::instance();
    // The account is fixed here, before the coroutine starts, so a sign-out or change of account
    // during the sending does not move the game to someone else.
    const qint64 userId = userId_ > 0 ? userId_ : scope->auth()->state().userId.value_or(0);
    if (userId <= 0)
        return;
    record(QPointer<GameHubController>(this), scope, gameId, result, userId);
}

// gameId and result are taken by value so that they live in the coroutine frame; references to the
// caller's objects could dangle after the first suspension.
QCoro::Task<void> GameHubController::record(QPointer<GameHubController> self, AppScope *scope, QString gameId,
                                            GameResult result, qint64 userId)
{
    ++self->inFlight_;
    GameHubController *hub = self;
    // Runs on every way out of the coroutine, an exception included, so the counter cannot stay
    // raised. Being a local, it fires after the last statement, hence recorded() follows any
    // message(). The raw hub pointer is used only while self shows that the object still exists.
    const ScopeExit ended([self, hub] {
        if (self) {
            --hub->inFlight_;
            emit hub->recorded();
        }
    });
    GameApi games(scope->apiClient(), scope->storage());
    GamePlay play;
    play.correct = result.correct;
    play.durationSeconds = result.recordedSeconds();
    // Seven right answers out of ten in the find game are recorded as 7, although the player saw
    // 70 points.
    play.gameId = gameId;
    // The record's score is the number of correct answers, not the points.
    play.score = result.correct;
    play.total = result.total;
    play.userId = userId;
    auto recording = games.recordGame(play);
    const SyncResult outcome = co_await std::move(recording);
    // Any state but synced is reported to the player. If the hub went away during the wait, the
    // outcome is dropped, as no message bar is left to show it.
    if (self && outcome.state != SyncState::synced)
        emit self->message(shownText(outcome.message, QStringLiteral("游戏记录保存失败，请稍后重试")));
}

} // namespace mt

/*
 * Supplies the hub page with its cards and picture address, and records finished games.
 * recordGame() settles the scope and the account, then starts the record() coroutine, which builds
 * the play, waits for the outcome and answers through signals. inFlight_ counts the recordings
 * between start and end.
 */
#include "presentation/game/game_hub_controller.h"

#include "app/app_scope.h"
#include "core/async/scope_exit.h"
#include "core/config/deployment.h"
#include "data/api/game_api.h"
#include "state/auth_notifier.h"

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
}

QVariantList GameHubController::cards()
{
    // The id, page, glyph and colours are plain ASCII and can go through fromLatin1(); the Chinese
    // texts cannot, so they come in as QString.
    const auto card = [](const char *id, const char *page, const QString &title, const QString &description,
                         const QString &tag, const char *glyph, const char *colour, const char *tint) {
        return QVariantMap{
            {QStringLiteral("gameId"), QString::fromLatin1(id)},
            {QStringLiteral("page"), QString::fromLatin1(page)},
            {QStringLiteral("title"), title},
            {QStringLiteral("description"), description},
            {QStringLiteral("tag"), tag},
            {QStringLiteral("glyph"), QString::fromLatin1(glyph)},
            {QStringLiteral("colour"), QString::fromLatin1(colour)},
            {QStringLiteral("tint"), QString::fromLatin1(tint)},
        };
    };
    return {
        card("find_char", "FindCharGamePage", QStringLiteral("找一找"), QStringLiteral("听清字音，从四个汉字中找到它"),
             QStringLiteral("听音辨字"), "ear", "#2E9D5B", "#E3F5EA"),
        card("whack_a_mole", "WhackAMoleGamePage", QStringLiteral("听音打地鼠"),
             QStringLiteral("45 秒限时，快速敲中正确的字"), QStringLiteral("眼疾手快"), "crosshair", "#E0701F", "#FFEBDB"),
        card("sort_game", "SortGamePage", QStringLiteral("归类小能手"), QStringLiteral("把字宝宝送回正确的主题小屋"),
             QStringLiteral("理解字义"), "mosaic", "#7B4FC9", "#EFE7FB"),
    };
}

QUrl GameHubController::heroPictureUrl() const
{
    // The leading slash makes the path absolute, so resolving it keeps the host and drops any path
    // the base address has.
    return deployment::assetHost().resolved(QUrl(QStringLiteral("/ui_images/v1/doudou_guide.webp")));
}

void GameHubController::recordGame(const QString &gameId, const GameResult &result)
{
    AppScope *scope = scope_ ? scope_.data() : &AppScope::instance();
    const qint64 userId = userId_ > 0 ? userId_ : scope->auth()->state().userId.value_or(0);
    // With no account the game is dropped quietly: neither message() nor recorded() is emitted.
    if (userId <= 0)
        return;
    // The task is not awaited, so the caller goes on while the recording finishes by itself.
    record(QPointer<GameHubController>(this), scope, gameId, result, userId);
}

// The id and result are taken by value because the caller's references may be gone once the
// coroutine has suspended.
QCoro::Task<void> GameHubController::record(QPointer<GameHubController> self, AppScope *scope, QString gameId,
                                            GameResult result, qint64 userId)
{
    ++self->inFlight_;
    GameHubController *hub = self;
    // The guard lowers the count and emits recorded() on each way out of the coroutine. It checks
    // self first, since the hub may have been destroyed during the wait, and the raw pointer is
    // used only after that check. Being the last thing to run, it emits recorded() after any
    // message().
    const ScopeExit ended([self, hub] {
        if (self) {
            --hub->inFlight_;
            emit hub->recorded();
        }
    });
    GameApi games(scope->apiClient(), scope->storage());
    GamePlay play;
    play.correct = result.correct;
    // Already clamped to 1 to 60 whole seconds.
    play.durationSeconds = result.recordedSeconds();
    play.gameId = gameId;
    // The record's score is the number of correct answers, not the points.
    play.score = result.correct;
    play.total = result.total;
    play.userId = userId;
    auto recording = games.recordGame(play);
    const SyncResult outcome = co_await std::move(recording);
    // The outcome is reported only if the hub still exists; a synced record passes without a
    // message.
    if (self && outcome.state != SyncState::synced)
        emit self->message(outcome.message);
}

} // namespace mt

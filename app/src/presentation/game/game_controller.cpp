/*
 * Prepares the learned characters for a game and passes its result on. componentComplete() queues
 * start(), which launches load(); that waits for the shared learning state and ends either in a
 * "failed" state or in useCharacters(). From there charactersReady() lets the concrete game lay
 * out its first round. At the end reportResult() keeps the figures and gives them to the hub, if
 * there is one.
 */
#include "presentation/game/game_controller.h"

#include "app/app_scope.h"
#include "core/audio/audio_player_manager.h"
#include "core/errors/errors.h"
#include "core/time/clock.h"
#include "core/time/scheduler.h"
#include "presentation/game/game_hub_controller.h"
#include "state/auth_notifier.h"
#include "state/character_notifier.h"

#include <QSet>
#include <QTimer>

namespace mt {

GameController::GameController(QObject *parent) : QObject(parent) {}

GameController::~GameController() = default;

void GameController::componentComplete()
{
    // The timer is bound to this object, so start() is not called if the controller is destroyed
    // before the event loop gets to it.
    QTimer::singleShot(0, this, &GameController::start);
}

AppScope *GameController::scope() const
{
    return scope_;
}

GameHubController *GameController::hub() const
{
    return hub_;
}

void GameController::setScope(AppScope *scope)
{
    if (scope_ == scope)
        return;
    // A new scope does not reload anything by itself: load() reads the scope and user id when it
    // begins, so both should be set before start().
    scope_ = scope;
    emit parametersChanged();
}

void GameController::setHub(GameHubController *hub)
{
    if (hub_ == hub)
        return;
    hub_ = hub;
    emit parametersChanged();
}

void GameController::setUserId(qint64 userId)
{
    if (userId_ == userId)
        return;
    userId_ = userId;
    emit parametersChanged();
}

QString GameController::loadState() const
{
    return loadState_;
}

QString GameController::loadError() const
{
    return loadError_;
}

void GameController::start()
{
    // useCharacters() sets the flag too, so a list handed in before the queued start() runs is not
    // replaced by a load.
    if (started_)
        return;
    started_ = true;
    load(QPointer<GameController>(this));
}

// Static, with a QPointer instead of this, because the controller can be destroyed while the
// coroutine is suspended. Check self after a co_await before touching any member.
QCoro::Task<void> GameController::load(QPointer<GameController> self)
{
    AppScope &scope = self->scope_ ? *self->scope_ : AppScope::instance();
    // An explicit user id wins over the signed-in one. If neither exists the id is 0, the load is
    // skipped and the current learning state is used as it is.
    const qint64 userId = self->userId_ > 0 ? self->userId_ : scope.auth()->state().userId.value_or(0);
    QPointer<CharacterNotifier> learning = scope.learningState();
    if (userId > 0) {
        self->setLoad(QStringLiteral("loading"));
        auto loading = learning->loadLearned(userId);
        co_await std::move(loading);
        if (!self)
            co_return;
    }
    if (!learning) {
        // The learning state was replaced meanwhile (another child): load from the new one.
        self->started_ = false;
        self->start();
        co_return;
    }
    switch (learning->status()) {
    case CharacterNotifier::Status::error:
        self->setLoad(QStringLiteral("failed"), QStringLiteral("加载失败: ") + shownText(learning->failure(), kTryLater));
        break;
    case CharacterNotifier::Status::loading:
        // Nothing has been loaded for a game and no one may load it (signed out): no characters.
        self->useCharacters({});
        break;
    case CharacterNotifier::Status::data:
        self->useCharacters(learning->characters());
        break;
    }
}

void GameController::useCharacters(QList<Character> characters)
{
    // The first occurrence wins and the order is kept: ids 3, 5, 3 become 3, 5.
    QSet<qint64> seen;
    QList<Character> distinct;
    for (Character &c : characters) {
        if (seen.contains(c.id))
            continue;
        seen.insert(c.id);
        distinct.append(std::move(c));
    }
    // The list must be in place before setLoad(), whose frameChanged makes enoughCharacters be
    // read again, and before charactersReady(), which builds the first round from it.
    characters_ = std::move(distinct);
    started_ = true;
    setLoad(QStringLiteral("ready"));
    charactersReady();
}

void GameController::setLoad(QString state, QString error)
{
    // State and error change together, so a call without an error text also clears the previous
    // one.
    loadState_ = std::move(state);
    loadError_ = std::move(error);
    emit frameChanged();
}

void GameController::reportResult(const GameResult &result)
{
    // Stored before gameFinished is emitted, because the result property is read again on that
    // signal. Without a hub the game still ends normally but is not recorded.
    lastResult_ = result;
    if (hub_)
        hub_->recordGame(gameId(), result);
    emit gameFinished();
}

Scheduler &GameController::scheduler() const
{
    return scheduler_ ? *scheduler_ : Scheduler::instance();
}

const Clock &GameController::clock() const
{
    return clock_ ? *clock_ : Clock::instance();
}

qint64 GameController::nowMs() const
{
    return clock().nowMs();
}

AudioPlayerManager &GameController::audio() const
{
    return audio_ ? *audio_ : AudioPlayerManager::instance();
}

std::optional<QUrl> characterVoice(const Character &character)
{
    if (!character.audioChar || character.audioChar->trimmed().isEmpty())
        return std::nullopt;
    const QUrl url(*character.audioChar);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

} // namespace mt

#pragma once

#include "data/models/character.h"
#include "presentation/game/game_result.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>

Q_MOC_INCLUDE("app/app_scope.h")
Q_MOC_INCLUDE("presentation/game/game_hub_controller.h")

namespace mt {

class AppScope;
class AudioPlayerManager;
class Clock;
class GameHubController;
class Scheduler;

// What every game screen shares: the child's learned characters as the game's source (loading,
// failed, or the list), the check that there are enough of them, the finished game handed to the
// hub to be recorded, and the result the end dialog shows. A game's timers belong to its
// controller and stop when the screen goes.
class GameController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ANONYMOUS

    Q_PROPERTY(mt::AppScope *scope READ scope WRITE setScope NOTIFY parametersChanged)
    Q_PROPERTY(mt::GameHubController *hub READ hub WRITE setHub NOTIFY parametersChanged)
    // The account whose learned characters are played with; 0 (the default) is the signed-in one.
    Q_PROPERTY(qint64 userId READ userId WRITE setUserId NOTIFY parametersChanged)
    Q_PROPERTY(QString loadState READ loadState NOTIFY frameChanged)
    Q_PROPERTY(QString loadError READ loadError NOTIFY frameChanged)
    Q_PROPERTY(bool enoughCharacters READ enoughCharacters NOTIFY frameChanged)
    Q_PROPERTY(QString tooFewText READ tooFewText CONSTANT)
    Q_PROPERTY(QString gameId READ gameId CONSTANT)
    Q_PROPERTY(QVariantMap result READ resultValue NOTIFY gameFinished)

public:
    explicit GameController(QObject *parent = nullptr);
    ~GameController() override;

    void classBegin() override {}
    // The learned characters load on the next turn, once the screen exists.
    void componentComplete() override;

    AppScope *scope() const;
    void setScope(AppScope *scope);
    GameHubController *hub() const;
    void setHub(GameHubController *hub);
    qint64 userId() const { return userId_; }
    void setUserId(qint64 userId);

    // "loading", "failed" or "ready".
    QString loadState() const;
    QString loadError() const;
    // Enough characters to play with; a game that can use only some of them counts those.
    virtual bool enoughCharacters() const { return characters_.size() >= minimumCharacters(); }
    virtual QString tooFewText() const = 0;
    virtual QString gameId() const = 0;
    // The finished game's figures for the end dialog (empty before the first end).
    QVariantMap resultValue() const { return lastResult_ ? lastResult_->toVariant() : QVariantMap(); }
    const std::optional<GameResult> &lastResult() const { return lastResult_; }

    // Loads the signed-in child's learned characters through the learning state and then starts the
    // game. Without a signed-in user the game plays with what the learning state holds.
    Q_INVOKABLE void start();
    // Plays with these characters (what a finished load hands over; tests give their own list).
    // Repeated characters count once.
    void useCharacters(QList<Character> characters);
    const QList<Character> &characters() const { return characters_; }

    // The sources of time, timers and voices (the process-wide ones unless set, before start()).
    void setScheduler(Scheduler *scheduler) { scheduler_ = scheduler; }
    void setClock(const Clock *clock) { clock_ = clock; }
    void setAudio(AudioPlayerManager *audio) { audio_ = audio; }

signals:
    void parametersChanged();
    void frameChanged();
    // A game has ended: the page shows the end dialog once for it.
    void gameFinished();

protected:
    virtual int minimumCharacters() const = 0;
    // The characters are there (enough or not): lay out the first round.
    virtual void charactersReady() = 0;
    // Ends a game: keeps its result for the dialog and hands it to the hub to be recorded.
    void reportResult(const GameResult &result);

    Scheduler &scheduler() const;
    const Clock &clock() const;
    qint64 nowMs() const;
    AudioPlayerManager &audio() const;

private:
    static QCoro::Task<void> load(QPointer<GameController> self);
    void setLoad(QString state, QString error = {});

    QPointer<AppScope> scope_;
    QPointer<GameHubController> hub_;
    qint64 userId_ = 0;
    Scheduler *scheduler_ = nullptr;
    const Clock *clock_ = nullptr;
    AudioPlayerManager *audio_ = nullptr;
    QString loadState_ = QStringLiteral("loading");
    QString loadError_;
    QList<Character> characters_;
    std::optional<GameResult> lastResult_;
    bool started_ = false;
};

// The voice of a character, when it has one that is not empty.
std::optional<QUrl> characterVoice(const Character &character);

} // namespace mt

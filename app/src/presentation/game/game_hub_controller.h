#pragma once

#include "data/models/character.h"
#include "presentation/game/game_result.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

Q_MOC_INCLUDE("app/app_scope.h")

namespace mt {

class AppScope;

// The game hub: its three game cards and the recording of every finished game, which is stored
// on the device first and then sent; a record that could not be sent at once is named in the
// hub's message bar while the hub is shown. Once the child's learned characters are known, a
// card whose game needs more of them says how many more and is not offered as playable.
class GameHubController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(mt::AppScope *scope READ scope WRITE setScope NOTIFY scopeChanged)
    // The account games are recorded for; 0 (the default) is the signed-in one.
    Q_PROPERTY(qint64 userId READ userId WRITE setUserId NOTIFY scopeChanged)
    Q_PROPERTY(QVariantList cards READ currentCards NOTIFY cardsChanged)
    Q_PROPERTY(QUrl heroPictureUrl READ heroPictureUrl CONSTANT)

public:
    // The window width from which the cards stand side by side in three columns.
    static constexpr int kGridMinWidth = 620;

    explicit GameHubController(QObject *parent = nullptr);

    AppScope *scope() const;
    void setScope(AppScope *scope);
    qint64 userId() const { return userId_; }
    void setUserId(qint64 userId);

    // Title, description, tag, glyph, colours, the game's page and id, in the hub's order, with
    // "playable" and, for a game that needs more characters, "needText" ("再学 N 个字就能玩").
    // Without a learned list (not known yet, or not loaded) every card is offered.
    static QVariantList cards(const std::optional<QList<Character>> &learned = std::nullopt);
    QVariantList currentCards() const { return cards(learned_); }
    // Loads the child's learned characters for the cards (once the page exists; again for
    // another account).
    Q_INVOKABLE void start();
    QUrl heroPictureUrl() const;
    Q_INVOKABLE int columnsForWidth(qreal width) const { return width >= kGridMinWidth ? 3 : 1; }

    // Records a finished game for the signed-in account and its current child; nothing without a
    // signed-in user.
    void recordGame(const QString &gameId, const GameResult &result);
    // Recordings started and not yet finished (for tests).
    int recordingsInFlight() const { return inFlight_; }

signals:
    void scopeChanged();
    void cardsChanged();
    // A text for the message bar.
    void message(const QString &text);
    // A recording has ended, whichever way.
    void recorded();

private:
    static QCoro::Task<void> loadLearned(QPointer<GameHubController> self);
    static QCoro::Task<void> record(QPointer<GameHubController> self, AppScope *scope, QString gameId, GameResult result,
                                    qint64 userId);

    QPointer<AppScope> scope_;
    qint64 userId_ = 0;
    int inFlight_ = 0;
    bool started_ = false;
    int loadSerial_ = 0;
    std::optional<QList<Character>> learned_;
};

} // namespace mt

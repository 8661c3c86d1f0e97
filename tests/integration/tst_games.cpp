// The games' rules on a timeline moved by hand: the round mechanics of find-the-character and
// sort, the waves, taps and clock of whack-a-mole, the result each reports, and the hub recording
// finished games through the queue to the scriptable HTTPS server, online and offline.
#include "app/app_scope.h"
#include "core/audio/audio_player_manager.h"
#include "core/time/scheduler.h"
#include "presentation/game/find_char_controller.h"
#include "presentation/game/game_hub_controller.h"
#include "presentation/game/sort_controller.h"
#include "presentation/game/whack_a_mole_controller.h"
#include "support/scripted_player.h"
#include "support/services_fixture.h"
#include "support/store_faults.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace mt;
using namespace mt::test;

namespace {

// The id doubles as the name of the voice file, so a test can look for "/voices/<id>.mp3" in the
// player log. With voice false, audioChar stays empty, and that is how the tests make a character
// that cannot be spoken.
Character learned(qint64 id, const QString &text, const QString &theme = {}, bool voice = true)
{
    Character c;
    c.id = id;
    c.character = text;
    c.theme = theme;
    if (voice)
        c.audioChar = QStringLiteral("https://127.0.0.1:9/voices/%1.mp3").arg(id);
    return c;
}

// Ids run from 1 to count, while the texts wrap around after ten: character 11 would show 日 again
// under its own id. The tests therefore compare ids, not texts.
QList<Character> someLearned(int count, const QString &theme = {})
{
    static const QString texts = QStringLiteral("日月山水火木口目耳手");
    QList<Character> list;
    for (int i = 0; i < count; ++i)
        list.append(learned(i + 1, texts.mid(i % texts.size(), 1), theme));
    return list;
}

// Time and timers moved by hand, voices played by scripted players.
struct GameTime {
    // Declaration order matters here: the scheduler is built on the clock and the audio manager on
    // the script's factory, so each must exist before its user and be destroyed after it.
    ScopedClock clock{QDateTime(QDate(2026, 5, 1), QTime(9, 0), Qt::UTC)};
    ManualScheduler scheduler{clock.clock()};
    PlayerScript script;
    AudioPlayerManager audio{script.factory()};

    // The scheduler is installed globally for code that is not handed one through attach(). The
    // destructor takes it out before the members go, so nothing later finds a pointer to a
    // destroyed scheduler.
    GameTime() { Scheduler::install(&scheduler); }
    ~GameTime() { Scheduler::install(nullptr); }

    template <typename Game>
    void attach(Game &game)
    {
        // The tests call attach() before useCharacters(), so that the first round is already drawn
        // from the fixed seed and timed by the manual clock.
        game.setScheduler(&scheduler);
        game.setClock(&clock.clock());
        game.setAudio(&audio);
        // A fixed seed makes the random choices repeat from run to run, so a failure can be
        // reproduced.
        game.setRandomSeed(20260501);
    }
    // The voice playing now reaches its end (false when none started).
    bool endVoice()
    {
        // This waits in real time, up to 5 s, because a player starts through the event loop while
        // the manual clock stands still. Only the newest player counts, since earlier ones belong
        // to voices already replaced or finished.
        if (!QTest::qWaitFor([this] { return !script.players.empty() && script.players.back()->isPlaying(); }, 5000))
            return false;
        script.players.back()->endPlayback();
        // Reactions queued by the end of playback run here, before the caller checks the game. The
        // second pass picks up what the first may have left queued.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return true;
    }
    // Works like endVoice() but ends the playback with an error, which leads the game to
    // audioFailed() instead of unlocking the wave.
    bool failVoice()
    {
        if (!QTest::qWaitFor([this] { return !script.players.empty() && script.players.back()->isPlaying(); }, 5000))
            return false;
        script.players.back()->failPlayback();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return true;
    }
    // Fires the timers that fall due and moves the clock the games read, as the scheduler was
    // built on that same clock. Voices are not affected: they end only through endVoice() or
    // failVoice().
    void advance(qint64 ms) { scheduler.advance(ms); }
};

// The hole holding the target of the wave, and one holding another character (-1: none).
int targetHole(const WhackAMoleController &game)
{
    // An empty hole yields no character and is skipped before its id is read. Moles still hidden
    // count too, so a hole can be found before the reveal.
    for (int i = 0; i < WhackAMoleController::kHoles; ++i)
        if (game.holeCharacter(i) && game.holeCharacter(i)->id == game.target()->id)
            return i;
    return -1;
}
int otherHole(const WhackAMoleController &game)
{
    for (int i = 0; i < WhackAMoleController::kHoles; ++i)
        if (game.holeCharacter(i) && game.holeCharacter(i)->id != game.target()->id)
            return i;
    return -1;
}

// A whack-a-mole game started, its first wave's moles up and its voice heard.
void startPlayable(GameTime &time, WhackAMoleController &game)
{
    // Two characters are the smallest playable set: one is the target and the other is the only
    // possible distractor.
    game.useCharacters(someLearned(2));
    game.startGame();
    // A wave unlocks once its moles are up and its voice has ended, so both steps are needed
    // before a tap counts.
    time.advance(WhackAMoleController::kRevealMs);
    QVERIFY(time.endVoice());
    QVERIFY(!game.waveLocked());
}

// A wave with a distractor up (re-rolls waves until one shows up).
void untilDistractorShown(GameTime &time, WhackAMoleController &game)
{
    // The other holes are filled about half the time, so a wave without any distractor is rare and
    // 20 tries are ample. Each new wave is taken through reveal and voice again, which leaves it
    // unlocked for the caller. Call this with no tap being shown, because changeQuestion() is
    // ignored then.
    for (int tries = 0; tries < 20 && otherHole(game) < 0; ++tries) {
        game.changeQuestion();
        time.advance(WhackAMoleController::kRevealMs);
        QVERIFY(time.endVoice());
    }
    QVERIFY(otherHole(game) >= 0);
}

// Joins a service environment, an application scope and the hub controller, so that recordings
// travel through the real queue and client to the scripted server. Messages meant for the user are
// collected in a list.
struct Hub {
    // Declared first so that it is destroyed last: the scope holds plain pointers to its client
    // and store, and the hub holds one to the scope.
    ServicesEnv env;
    AppScope scope{AppScope::Overrides{env.client.get(), env.store.store.get(), nullptr}};
    std::unique_ptr<GameHubController> hub = std::make_unique<GameHubController>();
    QStringList messages;

    explicit Hub(ApiClient *client = nullptr)
        : scope(AppScope::Overrides{client ? client : env.client.get(), env.store.store.get(), nullptr})
    {
        // Recording succeeds by default; a test that needs a refusal sets this route again before
        // it records.
        env.routes->set("POST", "/games/record", ScriptedReply::ok(QJsonObject{}));
        hub->setScope(&scope);
        hub->setUserId(ServicesEnv::userId);
        // The hub itself is the context object, so the connection ends when a test destroys the
        // hub. The lambda captures this, so a Hub must stay where it was built.
        QObject::connect(hub.get(), &GameHubController::message, hub.get(), [this](const QString &t) { messages << t; });
    }
    bool record(const QString &gameId, const GameResult &result)
    {
        // The spy is attached before the call, and wait() counts only signals that arrive while it
        // runs the event loop. The recording is thus expected to finish asynchronously, within 10
        // s.
        QSignalSpy done(hub.get(), &GameHubController::recorded);
        hub->recordGame(gameId, result);
        return done.wait(10000);
    }
    // Counts what the device store still holds for this user and child. The store belongs to the
    // environment, so the figure covers recordings made through any scope built on it.
    int queued() const { return int(env.storage().getPendingSync(ServicesEnv::userId, ServicesEnv::childId).size()); }
};

} // namespace

// The class has no members: each test builds its own timeline, game or hub as locals, so the tests
// do not depend on their order. Qt Test calls a slot ending in _data first and then runs the
// matching test once for each row.
class TestGames : public QObject {
    Q_OBJECT

private slots:
    void resultFigures_data()
    {
        QTest::addColumn<int>("correct");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("accuracy");
        QTest::newRow("7 of 10") << 7 << 10 << 70;
        // 2 × 100 / 3 is 66.67, and the fraction is dropped rather than rounded up to 67.
        QTest::newRow("2 of 3 truncates") << 2 << 3 << 66;
        // A total of zero must give 0 percent instead of a division by zero; a whack-a-mole game
        // without a tap ends this way.
        QTest::newRow("no taps") << 0 << 0 << 0;
        QTest::newRow("all") << 10 << 10 << 100;
    }
    void resultFigures()
    {
        QFETCH(int, correct);
        QFETCH(int, total);
        QFETCH(int, accuracy);
        // The fields are score, correct, total and duration in milliseconds. Accuracy comes from
        // correct and total, so the points in the first field have no influence on it.
        GameResult r{correct * 10, correct, total, 5000};
        QCOMPARE(r.accuracyPercent(), accuracy);
        QCOMPARE(r.toVariant().value("correctText").toString(), QStringLiteral("%1/%2").arg(correct).arg(total));
        QCOMPARE(r.toVariant().value("accuracyText").toString(), QStringLiteral("%1%").arg(accuracy));
    }

    void recordedDuration_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<int>("seconds");
        // 400 ms would be 0 whole seconds and is raised to 1, the lower bound, just like a
        // duration of nothing.
        QTest::newRow("0.4 s") << qint64(400) << 1;
        QTest::newRow("none") << qint64(0) << 1;
        // Whole seconds are taken by truncation: 30900 ms gives 30, not 31.
        QTest::newRow("30.9 s") << qint64(30900) << 30;
        // The upper bound is 60, so 75 s is recorded as 60. Recorded durations therefore lie
        // between 1 and 60.
        QTest::newRow("75 s") << qint64(75000) << 60;
    }
    void recordedDuration()
    {
        QFETCH(qint64, ms);
        QFETCH(int, seconds);
        QCOMPARE(clampedGameSeconds(ms), seconds);
    }

    void hubCardsAndLayout()
    {
        const QVariantList cards = GameHubController::cards();
        QStringList ids;
        for (const QVariant &c : cards)
            ids << c.toMap().value("gameId").toString();
        // The order is part of the check, as the next line reads whack-a-mole by its position.
        QCOMPARE(ids, (QStringList{"find_char", "whack_a_mole", "sort_game"}));
        QCOMPARE(cards.at(1).toMap().value("title").toString(), "听音打地鼠");
        GameHubController hub;
        // 620 is the first width with three columns; the layout goes from one straight to three.
        QCOMPARE(hub.columnsForWidth(619), 1);
        QCOMPARE(hub.columnsForWidth(620), 3);
    }

    // --- find-the-character

    void findCharRoundsWithTwoCharacters()
    {
        GameTime time;
        FindCharController game;
        time.attach(game);
        // Handing over the characters already starts the first round, so there is a target without
        // calling start().
        game.useCharacters(someLearned(2));
        for (int round = 0; round < 5; ++round) {
            // With only two characters known, a round offers two tiles rather than failing for
            // want of more, and the same pair serves round after round.
            QCOMPARE(game.options().size(), 2);
            QVERIFY(game.target());
            game.select(game.target()->id);
            time.advance(FindCharController::kCorrectDelayMs);
        }
        // Rounds are counted from zero, so five answered rounds leave the game at index 5, its
        // sixth round.
        QCOMPARE(game.currentRound(), 5);
    }

    void findCharOnePickPerRound()
    {
        GameTime time;
        FindCharController game;
        time.attach(game);
        game.useCharacters(someLearned(4));
        QCOMPARE(game.options().size(), 4);
        // The loop below keeps the last option that is not the target. Ids start at 1, so 0 would
        // mean that no wrong option was found.
        qint64 wrong = 0;
        for (const Character &c : game.options())
            if (c.id != game.target()->id)
                wrong = c.id;
        game.select(wrong);
        // The first pick settles the round: the right tile tapped afterwards must not earn points,
        // which the zero score below shows.
        game.select(game.target()->id);
        game.select(wrong);
        QCOMPARE(game.score(), 0);
        QCOMPARE(game.correctAnswers(), 0);
        QCOMPARE(game.feedback(), "wrong");
        // After a wrong pick the right tile is green and every other red.
        for (const QVariant &tile : game.tiles()) {
            const QVariantMap t = tile.toMap();
            QCOMPARE(t.value("state").toString(), t.value("id").toLongLong() == game.target()->id ? "right" : "wrong");
        }
        // The next round comes 1.2 s after a wrong pick, not before.
        time.advance(FindCharController::kWrongDelayMs - 1);
        QCOMPARE(game.currentRound(), 0);
        time.advance(1);
        // The round index moves exactly when the delay runs out, and the feedback of the old round
        // is cleared with it.
        QCOMPARE(game.currentRound(), 1);
        QCOMPARE(game.feedback(), "");
    }

    void findCharWholeGame_data()
    {
        QTest::addColumn<int>("right");
        QTest::addColumn<int>("score");
        QTest::addColumn<QString>("correctText");
        QTest::addColumn<int>("accuracy");
        QTest::newRow("ten right") << 10 << 100 << "10/10" << 100;
        QTest::newRow("7 right") << 7 << 70 << "7/10" << 70;
        // Each right answer brings 10 points and a wrong one costs nothing: 3 right and 7 wrong
        // give 3 × 10 = 30, out of a total that stays 10.
        QTest::newRow("3 right, 7 wrong") << 3 << 30 << "3/10" << 30;
    }
    void findCharWholeGame()
    {
        QFETCH(int, right);
        QFETCH(int, score);
        QFETCH(QString, correctText);
        QFETCH(int, accuracy);
        GameTime time;
        FindCharController game;
        time.attach(game);
        QSignalSpy finished(&game, &GameController::gameFinished);
        game.useCharacters(someLearned(6));
        // The right answers come first and the wrong ones after them, so the row's number alone
        // fixes the outcome. The wait follows the kind of pick, because the next round is not
        // there until that pick's own delay has passed.
        for (int round = 0; round < 10; ++round) {
            const bool pickRight = round < right;
            qint64 pick = game.target()->id;
            if (!pickRight)
                for (const Character &c : game.options())
                    if (c.id != game.target()->id)
                        pick = c.id;
            game.select(pick);
            time.advance(pickRight ? FindCharController::kCorrectDelayMs : FindCharController::kWrongDelayMs);
        }
        QVERIFY(game.isGameOver());
        // The end is announced once, on the delay after the tenth pick, and not again for later
        // taps.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(game.lastResult()->score, score);
        QCOMPARE(game.lastResult()->total, 10);
        QCOMPARE(game.resultValue().value("correctText").toString(), correctText);
        QCOMPARE(game.lastResult()->accuracyPercent(), accuracy);

        // A late tap on what stays under the dialog changes nothing; a replay starts at round 1.
        game.select(game.target()->id);
        QCOMPARE(game.score(), score);
        game.resetGame();
        QVERIFY(!game.isGameOver());
        // The text counts from one while the index counts from zero, so index 0 reads "1/10".
        QCOMPARE(game.progressText(), "1/10");
        QCOMPARE(game.score(), 0);
    }

    void findCharEndsAtTheFirstRoundChangeAfterAMinute()
    {
        GameTime time;
        FindCharController game;
        time.attach(game);
        game.useCharacters(someLearned(4));
        for (int round = 0; round < 3; ++round) {
            game.select(game.target()->id);
            time.advance(FindCharController::kCorrectDelayMs);
        }
        // The fourth round runs past the minute; the clock does not cut it short.
        time.advance(60'000);
        // The limit is looked at only when a round changes, so an unanswered round can outlast it.
        QVERIFY(!game.isGameOver());
        game.select(game.target()->id);
        time.advance(FindCharController::kCorrectDelayMs);
        QVERIFY(game.isGameOver());
        // The index stays at 3, the fourth round, because the game ends instead of moving on. That
        // fourth answer still counts, while the total remains the full ten rounds.
        QCOMPARE(game.currentRound(), 3);
        QCOMPARE(game.lastResult()->correct, 4);
        QCOMPARE(game.lastResult()->total, 10);
        // The game lasted 60 s plus four delays after right answers, which the recording caps at
        // 60.
        QCOMPARE(game.lastResult()->recordedSeconds(), 60);
    }

    void findCharVoices()
    {
        GameTime time;
        FindCharController game;
        time.attach(game);
        QList<Character> list = someLearned(3);
        list.append(list.at(0)); // a repeated record counts once
        game.useCharacters(list);
        QCOMPARE(game.characters().size(), 3);
        // The round is shown at once, but its voice waits for kVoiceDelayMs on the manual clock,
        // so no player may be running yet.
        QVERIFY(time.script.players.empty() || !time.script.players.back()->isPlaying());
        time.advance(FindCharController::kVoiceDelayMs);
        QVERIFY(time.endVoice());
        QVERIFY(time.script.log.join('\n').contains(QStringLiteral("/voices/%1.mp3").arg(game.target()->id)));

        // The speaker button with a target that has no voice does nothing.
        FindCharController silent;
        // This game shares the script with the first one, so the log already has lines in it. Only
        // the difference from the size taken below tells whether a voice was asked for.
        time.attach(silent);
        silent.useCharacters({learned(1, "日", {}, false), learned(2, "月", {}, false)});
        QVERIFY(!silent.targetHasVoice());
        const auto before = time.script.log.size();
        silent.playTarget();
        // Passing the voice delay and handling events gives a delayed voice the chance to appear
        // in the log; without this the comparison could pass too early.
        time.advance(FindCharController::kVoiceDelayMs);
        QCoreApplication::processEvents();
        QCOMPARE(time.script.log.size(), before);
    }

    // --- sort

    void sortBoards_data()
    {
        QTest::addColumn<QList<Character>>("characters");
        QTest::addColumn<int>("houses");
        QTest::addColumn<int>("pool");
        QList<Character> twoThemes;
        // Ids 1 to 3 get one theme and 4 to 6 the other. Three characters per theme fill two
        // houses, hence a pool of 6.
        for (int i = 0; i < 6; ++i)
            twoThemes.append(learned(i + 1, QString(QChar(0x4E00 + i)), i < 3 ? "自然" : "身体"));
        QTest::newRow("six of two themes") << twoThemes << 2 << 6;
        // With a single theme there is one house, and only three of the eight characters are
        // dealt: the pool is three per house.
        QTest::newRow("eight of one theme") << someLearned(8, "动物") << 1 << 3;
        QList<Character> untitled = someLearned(6);
        QTest::newRow("no theme") << untitled << 1 << 3;
    }
    void sortBoards()
    {
        QFETCH(QList<Character>, characters);
        QFETCH(int, houses);
        QFETCH(int, pool);
        GameTime time;
        SortController game;
        time.attach(game);
        game.useCharacters(characters);
        QCOMPARE(game.categories().size(), houses);
        QCOMPARE(game.words().size(), pool);
        for (const auto &[theme, placed] : game.categories()) {
            QVERIFY(placed.isEmpty());
            // Each house must have its share of the pool: 6 / 2 or 3 / 1, three either way. This
            // also holds for characters without a theme, whose words carry the same theme value as
            // their house.
            const auto ofTheme = std::count_if(game.words().begin(), game.words().end(),
                                               [&theme](const Character &c) { return c.theme == theme; });
            QCOMPARE(int(ofTheme), pool / houses);
        }
    }

    void sortDrops()
    {
        GameTime time;
        SortController game;
        time.attach(game);
        QList<Character> list;
        for (int i = 0; i < 6; ++i)
            list.append(learned(i + 1, QString(QChar(0x4E00 + i)), i < 3 ? "自然" : "身体"));
        game.useCharacters(list);
        const Character first = game.words().first();
        const QString other = first.theme == "自然" ? "身体" : "自然";

        // A wrong house turns red for 0.8 s, costs nothing, and the character stays.
        game.drop(other, first.id);
        // houses() follows the order of categories(), and there are two, so comparing with the
        // first name is enough to find the index.
        QCOMPARE(game.houses().at(other == game.categories().at(0).first ? 0 : 1).toMap().value("drop").toString(), "wrong");
        QCOMPARE(game.score(), 0);
        time.advance(SortController::kWrongDelayMs);
        QCOMPARE(game.words().size(), 6);
        for (const QVariant &h : game.houses())
            QCOMPARE(h.toMap().value("drop").toString(), "");

        // A right drop counts once, even when the same tile is dropped again while it is shown.
        game.drop(first.theme, first.id);
        // The tile stays in the pool until kRightDelayMs has passed, so a second drop is possible
        // and must be ignored: the score is 10, not 20, and the pool still holds 6.
        game.drop(first.theme, first.id);
        QCOMPARE(game.score(), 10);
        QCOMPARE(game.words().size(), 6);
        time.advance(SortController::kRightDelayMs);
        QCOMPARE(game.words().size(), 5);
        // Unknown houses and characters change nothing.
        game.drop("天气", game.words().first().id);
        game.drop(first.theme, 999);
        QCOMPARE(game.drops(), 2); // the wrong one and the right one

        // The board is done only once its last character is placed; the next board follows.
        while (game.words().size() > 1) {
            // The pool is read anew on each pass, since a placed character leaves it only after
            // the delay. The loop stops with one character left, so the final placement can be
            // checked step by step.
            const Character c = game.words().first();
            game.drop(c.theme, c.id);
            time.advance(SortController::kRightDelayMs);
            QCOMPARE(game.currentRound(), 0);
        }
        const Character last = game.words().first();
        game.drop(last.theme, last.id);
        QCOMPARE(game.currentRound(), 0);
        time.advance(SortController::kRightDelayMs);
        QCOMPARE(game.currentRound(), 1);
        QCOMPARE(game.words().size(), 6);
        // The six placements count; the wrong drop at the start does not, and neither does the
        // repeated one.
        QCOMPARE(game.correctAnswers(), 6);
    }

    void sortWholeGameCountsDrops()
    {
        GameTime time;
        SortController game;
        time.attach(game);
        QSignalSpy finished(&game, &GameController::gameFinished);
        // Two wrong drops on the first board, the rest right.
        QList<Character> two = someLearned(3, "动物");
        // Ids from 20 keep these three apart from ids 1 to 3 of the other theme, as a drop names
        // its character by id.
        for (int i = 0; i < 3; ++i)
            two.append(learned(20 + i, QString(QChar(0x4E00 + i)), "自然"));
        game.useCharacters(two);
        int wrongDrops = 0;
        while (!game.isGameOver()) {
            // After a wrong drop the character is still in the pool, so it is simply offered again
            // on the next pass.
            const Character c = game.words().first();
            if (wrongDrops < 2) {
                ++wrongDrops;
                game.drop(c.theme == "动物" ? "自然" : "动物", c.id);
                time.advance(SortController::kWrongDelayMs);
                continue;
            }
            game.drop(c.theme, c.id);
            time.advance(SortController::kRightDelayMs);
        }
        QCOMPARE(finished.size(), 1);
        QCOMPARE(game.lastResult()->correct, 60);
        // A game is ten boards of six, so 60 right drops. The total counts drops rather than
        // characters: 60 + 2 wrong = 62, and 60 × 100 / 62 = 96.77 is cut to 96.
        QCOMPARE(game.lastResult()->total, 62);
        QCOMPARE(game.lastResult()->score, 600);
        QCOMPARE(game.lastResult()->accuracyPercent(), 96);
    }

    void sortTooFew()
    {
        GameTime time;
        SortController game;
        time.attach(game);
        // Five is one below the minimum of six, so no board is dealt at all.
        game.useCharacters(someLearned(5));
        QVERIFY(!game.enoughCharacters());
        QVERIFY(game.words().isEmpty());
        QCOMPARE(game.tooFewText(), "分类游戏需要先学会至少 6 个字");
    }

    // --- whack-a-mole

    void whackBoardWithTwoCandidates()
    {
        GameTime time;
        WhackAMoleController game;
        time.attach(game);
        QList<Character> list = someLearned(2);
        list.append(learned(9, "火", {}, false)); // no voice: never on the board
        game.useCharacters(list);
        QCOMPARE(game.voiceCandidates().size(), 2);
        game.startGame();
        int filled = 0;
        // No time passes in this loop: the holes are filled as soon as a wave is made, before the
        // moles rise, and changeQuestion() works while the wave is still locked.
        for (int wave = 0; wave < 40; ++wave) {
            int targets = 0;
            for (int i = 0; i < WhackAMoleController::kHoles; ++i) {
                if (!game.holeCharacter(i))
                    continue;
                QVERIFY(game.holeCharacter(i)->id != 9);
                if (game.holeCharacter(i)->id == game.target()->id)
                    ++targets;
                else
                    ++filled;
            }
            // Exactly one hole holds the target in each wave, so a right tap is never ambiguous.
            QCOMPARE(targets, 1);
            game.changeQuestion();
        }
        // About half of the 8 other holes of each wave hold the other character.
        QVERIFY2(filled > 40 * 8 / 4 && filled < 40 * 8 * 3 / 4, qPrintable(QString::number(filled)));
    }

    void whackWaveUnlocksWhenVoiceAndMolesAreReady()
    {
        GameTime time;
        WhackAMoleController game;
        time.attach(game);
        game.useCharacters(someLearned(2));
        game.startGame();
        const int hole = targetHole(game);
        // Before the moles are up and before the voice has ended, taps do nothing.
        game.hitMole(hole);
        time.advance(WhackAMoleController::kRevealMs);
        QVERIFY(game.holeVisible(hole));
        game.hitMole(hole);
        // A tap on a locked wave is not an attempt, so it cannot lower the accuracy either.
        QCOMPARE(game.attempts(), 0);
        QVERIFY(game.waveLocked());
        QVERIFY(time.endVoice());
        QVERIFY(!game.waveLocked());
        game.hitMole(hole);
        QCOMPARE(game.attempts(), 1);
        QCOMPARE(game.hits(), 1);
        QCOMPARE(game.score(), 10);
    }

    void whackRightTapBringsTheNextWave()
    {
        GameTime time;
        WhackAMoleController game;
        time.attach(game);
        startPlayable(time, game);
        // The serial, not the target, tells waves apart, because with two characters the next wave
        // may well ask for the same one.
        const int wave = game.waveSerial();
        game.hitMole(targetHole(game));
        QVERIFY(game.resolvingHit());
        // Changing the question while a tap is shown does nothing.
        game.changeQuestion();
        QCOMPARE(game.waveSerial(), wave);
        time.advance(WhackAMoleController::kCorrectFeedbackMs - 1);
        QCOMPARE(game.waveSerial(), wave);
        time.advance(1);
        QVERIFY(game.waveSerial() > wave);
        QVERIFY(!game.resolvingHit());
    }

    void whackWrongTap()
    {
        GameTime time;
        WhackAMoleController game;
        time.attach(game);
        startPlayable(time, game);
        untilDistractorShown(time, game);
        const int wave = game.waveSerial();
        const int wrong = otherHole(game);
        game.hitMole(wrong);
        QCOMPARE(game.score(), 0); // not -5
        QCOMPARE(game.attempts(), 1);
        QCOMPARE(game.holes().at(wrong).toMap().value("correct").toBool(), false);
        QCOMPARE(game.holes().at(wrong).toMap().value("hit").toBool(), true);
        // 600 ms later it rises again; the next wave comes 2.5 s after that.
        time.advance(WhackAMoleController::kWrongFeedbackMs);
        QCOMPARE(game.holes().at(wrong).toMap().value("hit").toBool(), false);
        // A missing value would also read as false through toBool(), so isValid() is what shows
        // that the verdict has been cleared and not just left at wrong.
        QVERIFY(!game.holes().at(wrong).toMap().value("correct").isValid());
        time.advance(WhackAMoleController::kNextWaveMs - 1);
        QCOMPARE(game.waveSerial(), wave);
        time.advance(1);
        QVERIFY(game.waveSerial() > wave);
    }

    void whackScoreNeverBelowZeroAfterPoints()
    {
        GameTime time;
        WhackAMoleController game;
        time.attach(game);
        startPlayable(time, game);
        game.hitMole(targetHole(game)); // 10
        time.advance(WhackAMoleController::kCorrectFeedbackMs);
        // The right tap brought a new, locked wave, which has to rise and be heard before it can
        // be tapped.
        time.advance(WhackAMoleController::kRevealMs);
        QVERIFY(time.endVoice());
        untilDistractorShown(time, game);
        // A wrong tap costs 5 points and the score stops at zero: 10 − 5 = 5, 5 − 5 = 0, then 0
        // again. The wave stays up in between, because each pass waits only for the feedback and
        // not for the next wave.
        for (int expected : {5, 0, 0}) {
            const int wrong = otherHole(game);
            game.hitMole(wrong);
            QCOMPARE(game.score(), expected);
            time.advance(WhackAMoleController::kWrongFeedbackMs);
        }
    }

    void whackAMoleTappedAsItsWaveIsReplaced()
    {
        GameTime time;
        WhackAMoleController game;
        time.attach(game);
        startPlayable(time, game);
        const int hole = targetHole(game);
        // The wave is not solved within 2.5 s: the next one replaces it and the old mole is gone.
        time.advance(WhackAMoleController::kNextWaveMs);
        game.hitMole(hole);
        // The new wave is locked until its own moles and voice are ready, so a tap aimed at the
        // old mole is not charged as a wrong one.
        QCOMPARE(game.attempts(), 0);
        QVERIFY(game.waveLocked());
    }

    void whackVoiceThatFails()
    {
        GameTime time;
        WhackAMoleController game;
        time.attach(game);
        game.useCharacters(someLearned(2));
        game.startGame();
        time.advance(WhackAMoleController::kRevealMs);
        QVERIFY(time.failVoice());
        QVERIFY(game.audioFailed());
        QCOMPARE(game.instruction(), "声音没听清，请重新播放或换一题");
        // The wave stays locked; nothing moves on by itself.
        const int wave = game.waveSerial();
        // 10 s is far beyond the 2.5 s after which a playable wave would be replaced.
        time.advance(10'000);
        QCOMPARE(game.waveSerial(), wave);
        game.hitMole(targetHole(game));
        QCOMPARE(game.attempts(), 0);
        // "重新播放" speaks again and unlocks when it has played.
        game.replayTarget();
        QVERIFY(!game.audioFailed());
        // The moles have been up since the reveal, so the end of the repeated voice is enough to
        // unlock the wave.
        QVERIFY(time.endVoice());
        QVERIFY(!game.waveLocked());
    }

    void whackClockAndEnd()
    {
        GameTime time;
        WhackAMoleController game;
        time.attach(game);
        QSignalSpy finished(&game, &GameController::gameFinished);
        startPlayable(time, game);
        game.hitMole(targetHole(game));
        time.advance(WhackAMoleController::kCorrectFeedbackMs);
        // startPlayable() has already used the reveal time and the line above the feedback time;
        // taking both off brings the total since the start to exactly 35 s, which leaves 10 of the
        // 45.
        time.advance(35'000 - WhackAMoleController::kCorrectFeedbackMs - WhackAMoleController::kRevealMs);
        QCOMPARE(game.secondsLeft(), 10);
        QVERIFY(game.lowTime());
        time.advance(10'000);
        QVERIFY(game.isGameOver());
        QCOMPARE(game.secondsLeft(), 0);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(game.lastResult()->score, 10);
        QCOMPARE(game.lastResult()->correct, 1);
        QCOMPARE(game.lastResult()->total, 1);
        QCOMPARE(game.lastResult()->durationMs, 45'000);
        QCOMPARE(game.endText(), "得分：10\n命中：1/1");
        // The end of the game must cancel its timers, or a wave or clock tick would still arrive
        // after the result.
        QCOMPARE(time.scheduler.pendingCount(), 0);
        // A voice that ends after the game changes nothing; a replay starts afresh.
        time.advance(60'000);
        QCOMPARE(finished.size(), 1);
        game.startGame();
        QVERIFY(!game.isGameOver());
        QCOMPARE(game.secondsLeft(), 45);
        QCOMPARE(game.attempts(), 0);
    }

    void whackZeroTaps()
    {
        GameTime time;
        WhackAMoleController game;
        time.attach(game);
        game.useCharacters(someLearned(3));
        game.startGame();
        // No voice ends during this jump, so the first wave stays locked. The clock runs on
        // regardless and ends the game with nothing tapped.
        time.advance(45'000);
        QVERIFY(game.isGameOver());
        QCOMPARE(game.lastResult()->total, 0);
        QCOMPARE(game.lastResult()->accuracyPercent(), 0);
    }

    void whackTooFewAndLeaving()
    {
        GameTime time;
        {
            WhackAMoleController game;
            time.attach(game);
            // Two characters, but just one with a voice: the game needs two that can be spoken, so
            // startGame() must leave it not playing.
            game.useCharacters({learned(1, "日"), learned(2, "月", {}, false)});
            QVERIFY(!game.enoughCharacters() || game.voiceCandidates().size() < 2);
            game.startGame();
            QVERIFY(!game.isPlaying());
        }
        {
            auto game = std::make_unique<WhackAMoleController>();
            time.attach(*game);
            game->useCharacters(someLearned(2));
            game->startGame();
            QVERIFY(time.scheduler.pendingCount() > 0);
            // The controller is destroyed while its timers wait and its voice plays. It must
            // cancel the timers itself, because the scheduler and the audio manager belong to the
            // outer timeline and live on.
            game.reset();
            QCOMPARE(time.scheduler.pendingCount(), 0);
            // The voice still playing ends later and finds the screen gone.
            QVERIFY(time.endVoice());
        }
    }

    // --- the hub's recording and the frame's load

    void recordsAFinishedGameOnline()
    {
        Hub hub;
        QVERIFY(hub.record("find_char", GameResult{70, 7, 10, 400}));
        QCOMPARE(hub.messages, QStringList());
        const QList<ReceivedRequest> sent = requestsTo(hub.env.server, "POST /games/record");
        QCOMPARE(sent.size(), 1);
        const QJsonObject body = sent.first().jsonBody();
        QCOMPARE(body.value("gameId").toString(), "find_char");
        QCOMPARE(body.value("score").toInt(), 7); // the correct answers, not the points
        QCOMPARE(body.value("correct").toInt(), 7);
        QCOMPARE(body.value("total").toInt(), 10);
        QCOMPARE(body.value("duration").toInt(), 1);
        QCOMPARE(body.value("childId").toInt(), ServicesEnv::childId);
        QCOMPARE(hub.queued(), 0);
    }

    void recordsOfflineThenDeliversOnce()
    {
        // A clock of the test's own lets it step past the retry time without waiting. It is
        // declared before the hub so that it outlives it.
        ScopedClock clock(QDateTime::currentDateTimeUtc());
        Hub hub;
        auto offline = hub.env.makeClient(QStringLiteral("https://127.0.0.1:%1/api/v1").arg(closedPort()));
        // The second scope has a client that reaches no server but the same store, so what is
        // queued offline is found again once the hub returns to its first scope.
        AppScope offlineScope(AppScope::Overrides{offline.get(), hub.env.store.store.get(), nullptr});
        hub.hub->setScope(&offlineScope);
        QVERIFY(hub.record("whack_a_mole", GameResult{40, 5, 7, 75'000}));
        QCOMPARE(hub.messages, QStringList{"记录已保存，将在网络恢复后同步"});
        QCOMPARE(hub.queued(), 1);

        // Back online, the next recording delivers the queued one first; each reaches the server once.
        hub.hub->setScope(&hub.scope);
        clock->advanceSecs(10); // past the queued record's retry time
        QVERIFY(hub.record("sort_game", GameResult{60, 6, 8, 20'000}));
        QCOMPARE(hub.queued(), 0);
        const QList<ReceivedRequest> sent = requestsTo(hub.env.server, "POST /games/record");
        // Two requests in all: the queued game goes out once, ahead of the new one, with its 75 s
        // already capped at 60.
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.at(0).jsonBody().value("gameId").toString(), "whack_a_mole");
        QCOMPARE(sent.at(0).jsonBody().value("duration").toInt(), 60);
        QCOMPARE(sent.at(1).jsonBody().value("gameId").toString(), "sort_game");
    }

    void recordsNothingWithoutAUser()
    {
        Hub hub;
        hub.hub->setUserId(0);
        hub.hub->recordGame("find_char", GameResult{10, 1, 10, 5000});
        // Checked straight after the call: with user 0 the recording is not even begun. The short
        // wait below then shows that no request follows.
        QCOMPARE(hub.hub->recordingsInFlight(), 0);
        QTest::qWait(50);
        QVERIFY(requestsTo(hub.env.server, "POST /games/record").isEmpty());
        QCOMPARE(hub.queued(), 0);
    }

    void noMessageOnceTheHubIsGone()
    {
        Hub hub;
        hub.env.routes->set("POST", "/games/record", ScriptedReply::envelope(500, false));
        hub.hub->recordGame("find_char", GameResult{10, 1, 10, 5000});
        // Destroying the controller leaves its recording under way, as the scope, client and store
        // live on in the fixture.
        hub.hub.reset();
        QTest::qWaitFor([&hub] { return !requestsTo(hub.env.server, "POST /games/record").isEmpty(); }, 5000);
        QTest::qWait(100);
        QCOMPARE(hub.messages, QStringList());
        // The server answered with 500, so the record stays in the queue for a later attempt
        // although the screen that made it is gone.
        QCOMPARE(hub.queued(), 1);
    }

    void gameRecordedThroughTheHubWhenItEnds()
    {
        Hub hub;
        GameTime time;
        FindCharController game;
        time.attach(game);
        game.setHub(hub.hub.get());
        QSignalSpy recorded(hub.hub.get(), &GameHubController::recorded);
        game.useCharacters(someLearned(4));
        // The ten rounds run on manual time without returning to the event loop for the network;
        // the request is then awaited in real time below.
        for (int round = 0; round < 10; ++round) {
            game.select(game.target()->id);
            time.advance(FindCharController::kCorrectDelayMs);
        }
        QVERIFY(recorded.wait(10000));
        const QList<ReceivedRequest> sent = requestsTo(hub.env.server, "POST /games/record");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().jsonBody().value("correct").toInt(), 10);
        // The clock moved only by ten delays after right answers, which add up to 8 whole seconds.
        QCOMPARE(sent.first().jsonBody().value("duration").toInt(), 8);
    }

    void frameLoadsTheLearnedList()
    {
        Hub hub;
        hub.env.routes->set("GET", "/characters/learned/list",
                            ScriptedReply::ok(QJsonObject{{"list", QJsonArray{QJsonObject{{"id", 1}, {"correctCount", 2}},
                                                                              QJsonObject{{"id", 2}, {"correctCount", 1}}}}}));
        // The learned list carries only ids and counts, so the texts come from one request per
        // character.
        hub.env.routes->set("GET", "/characters/1", ScriptedReply::ok(characterJson(1)));
        hub.env.routes->set("GET", "/characters/2", ScriptedReply::ok(characterJson(2)));
        FindCharController game;
        game.setScope(&hub.scope);
        game.setUserId(ServicesEnv::userId);
        QSignalSpy frame(&game, &GameController::frameChanged);
        game.start();
        // Waiting for the state to leave "loading", rather than for "ready", lets a failed load
        // show up at once in the comparison below.
        QVERIFY(QTest::qWaitFor([&game] { return game.loadState() != "loading"; }, 10000));
        QCOMPARE(game.loadState(), "ready");
        QCOMPARE(game.characters().size(), 2);
        QVERIFY(game.enoughCharacters());
        QVERIFY(game.target());
    }

    void frameWhenTheLearnedListFails()
    {
        Hub hub;
        hub.env.routes->set("GET", "/characters/learned/list", ScriptedReply::envelope(500, false));
        {
            // No list and no copy on the device: too few to play.
            SortController game;
            game.setScope(&hub.scope);
            game.setUserId(ServicesEnv::userId);
            game.start();
            QVERIFY(QTest::qWaitFor([&game] { return game.loadState() != "loading"; }, 10000));
            // A failed request with nothing saved on the device counts as an empty list, not as a
            // load error, so the player is told there are too few characters.
            QCOMPARE(game.loadState(), "ready");
            QVERIFY(!game.enoughCharacters());
        }
        {
            // The device store cannot be read or written: the load fails, in the system's words
            // (not the store's "disk I/O error").
            failWritesOf(hub.env.store.path, QStringLiteral("learned_chars_%1_%2").arg(ServicesEnv::userId).arg(ServicesEnv::childId));
            // The server answers properly from here on, so the failure that follows can only come
            // from the device store.
            hub.env.routes->set("GET", "/characters/learned/list",
                                ScriptedReply::ok(QJsonObject{{"list", QJsonArray{QJsonObject{{"id", 1}, {"correctCount", 2}}}}}));
            hub.env.routes->set("GET", "/characters/1", ScriptedReply::ok(characterJson(1)));
            // The scope is shared with the first block; its learning state is dropped so that the
            // second game has to load again.
            hub.scope.discardLearningState();
            FindCharController game;
            game.setScope(&hub.scope);
            game.setUserId(ServicesEnv::userId);
            game.start();
            QVERIFY(QTest::qWaitFor([&game] { return game.loadState() != "loading"; }, 10000));
            QCOMPARE(game.loadState(), "failed");
            QCOMPARE(game.loadError(), QStringLiteral("加载失败: 请稍后重试"));
        }
    }
};

// Runs the tests with a QCoreApplication, so no display is needed; the controllers are driven
// directly, without any screen.
QTEST_GUILESS_MAIN(TestGames)
#include "tst_games.moc"

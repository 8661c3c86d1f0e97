#pragma once

// One learn session page's controller over the scriptable test server, for the tests and the
// benchmarks: the learning state holder, a voice manager over scripted players, a clock the test
// moves, and the walk through the first three steps.

#include "core/audio/audio_player_manager.h"
#include "presentation/learn/learn_session_controller.h"
#include "state/character_notifier.h"
#include "support/learn_server.h"
#include "support/pen_traces.h"
#include "support/scripted_player.h"
#include "support/services_fixture.h"
#include "support/test_env.h"

#include <QStringList>
#include <QTest>
#include <future>
#include <memory>

namespace mt::test {

// One page over the test server: its learning state, a voice manager over scripted players, a
// clock the test moves.
struct LearnSessionEnv : ServicesEnv {
    ScopedClock clock{QDateTime::currentDateTimeUtc()};
    std::shared_ptr<PlanServer> planServer = std::make_shared<PlanServer>();
    // Requests to /characters/learn wait while `learnGate` is set, until it is released.
    std::shared_ptr<std::shared_future<void>> learnGate = std::make_shared<std::shared_future<void>>();
    PlayerScript script;
    std::unique_ptr<AudioPlayerManager> audio;
    std::unique_ptr<CharacterNotifier> state;
    std::unique_ptr<LearnSessionController> page;
    QStringList messages;
    QStringList locations;

    LearnSessionEnv()
    {
        serveLearnSession(*this, planServer, learnGate);
        audio = std::make_unique<AudioPlayerManager>(script.factory());
    }

    ~LearnSessionEnv()
    {
        page.reset();
        state.reset();
        server.releaseHeld();
    }

    LearnSessionController &open(bool review = false, std::optional<CurriculumLessonSelection> selection = {},
                                 bool animationsOff = true)
    {
        state = std::make_unique<CharacterNotifier>(client.get(), CharacterApi(client.get(), storage()),
                                                    CurriculumApi(client.get(), storage()),
                                                    DailyPlanApi(client.get(), storage()));
        page = std::make_unique<LearnSessionController>();
        page->setUserId(userId);
        page->setIsReview(review);
        page->setSelection(selection);
        page->setAnimationsOff(animationsOff);
        page->setNotifier(state.get());
        page->setApiClient(client.get());
        page->setCharacterApi(CharacterApi(client.get(), storage()));
        page->setAudio(audio.get());
        page->setClock(&clock.clock());
        QObject::connect(page.get(), &LearnSessionController::message, page.get(),
                         [this](const QString &text) { messages << text; });
        QObject::connect(page.get(), &LearnSessionController::navigationRequested, page.get(),
                         [this](const QString &location) { locations << location; });
        await(page->loadCharacters());
        return *page;
    }

    // Lets the voice that is playing now reach its end.
    bool endVoice()
    {
        const bool playing = QTest::qWaitFor([this] { return !script.players.empty() && script.players.back()->isPlaying(); },
                                             10000);
        if (playing)
            script.players.back()->endPlayback();
        return playing;
    }

    int targetWordCard() const
    {
        const QVariantList cards = page->wordOptions();
        for (const QVariant &card : cards) {
            if (card.toMap().value("isTarget").toBool())
                return card.toMap().value("index").toInt();
        }
        return -1;
    }

    // Recognize, practice and write passed; the test prompt heard.
    bool walkToTest()
    {
        auto hearing = page->playCharTask();
        if (!endVoice())
            return false;
        await(std::move(hearing));
        page->understandMeaning();
        page->nextStep();
        auto tapping = page->tapWordTask(targetWordCard());
        if (!endVoice())
            return false;
        await(std::move(tapping));
        page->nextStep();
        traceCurrentCharacter();
        page->nextStep();
        if (page->step() != QLatin1String("test") || !endVoice())
            return false;
        return QTest::qWaitFor([this] { return page->testPromptPlayed(); }, 10000);
    }

    // The write step as a child who follows the guide does it: every stroke in order, or one
    // long line for a character without stroke data.
    void traceCurrentCharacter()
    {
        const QString character = page->currentCharacter().value("char").toString();
        QList<PenStroke> strokes = strokesAlongGuide(character, page->writingGridSide());
        if (strokes.isEmpty())
            strokes = {{{QPointF(20, 20), 0}, {QPointF(120, 20), 100}, {QPointF(120, 20), 400}}};
        replayTrace(*page, strokes);
    }

    qint64 wrongOption() const
    {
        for (const Character &c : page->testCharacterOptions()) {
            if (c.id != page->currentChar()->id)
                return c.id;
        }
        return 0;
    }

    int queued() const { return int(storage().getPendingSync(userId, childId).size()); }
};

} // namespace mt::test

// Time from pressing the right answer in the learn session's test step to the feedback that the
// answer is saved ("答对了，学习记录已保存"), online (the loopback HTTPS test server, which moves
// today's plan on as the reference server does) and offline (every answer's connection is dropped,
// so it waits in the queue). The real controller, learning state, queue and SQLite store; voices
// come from scripted players.
//   build/bench/answer-feedback [rounds]

#include "core/audio/audio_player_manager.h"
#include "presentation/learn/learn_session_controller.h"
#include "state/character_notifier.h"
#include "support/learn_server.h"
#include "support/scripted_player.h"
#include "support/services_fixture.h"
#include "support/test_env.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <future>

using namespace mt;
using namespace mt::test;

namespace {

struct Session : ServicesEnv {
    std::shared_ptr<PlanServer> plans = std::make_shared<PlanServer>();
    std::shared_ptr<std::shared_future<void>> gate = std::make_shared<std::shared_future<void>>();
    PlayerScript script;
    std::unique_ptr<AudioPlayerManager> audio = std::make_unique<AudioPlayerManager>(script.factory());
    std::unique_ptr<CharacterNotifier> state;
    std::unique_ptr<LearnSessionController> page;

    explicit Session(bool offline)
    {
        serveLearnSession(*this, plans, gate);
        if (offline)
            routes->set("POST", "/characters/learn", ScriptedReply::drop());
        state = std::make_unique<CharacterNotifier>(client.get(), CharacterApi(client.get(), storage()),
                                                    CurriculumApi(client.get(), storage()),
                                                    DailyPlanApi(client.get(), storage()));
        page = std::make_unique<LearnSessionController>();
        page->setUserId(userId);
        page->setAnimationsOff(true);
        page->setNotifier(state.get());
        page->setApiClient(client.get());
        page->setCharacterApi(CharacterApi(client.get(), storage()));
        page->setAudio(audio.get());
        await(page->loadCharacters());
    }

    bool endVoice()
    {
        const bool playing = QTest::qWaitFor(
            [this] { return !script.players.empty() && script.players.back()->isPlaying(); }, 10000);
        if (playing)
            script.players.back()->endPlayback();
        return playing;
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
        int target = -1;
        for (const QVariant &card : page->wordOptions()) {
            if (card.toMap().value("isTarget").toBool())
                target = card.toMap().value("index").toInt();
        }
        auto tapping = page->tapWordTask(target);
        if (!endVoice())
            return false;
        await(std::move(tapping));
        page->nextStep();
        page->traceDown(20, 20, 1000);
        page->traceMove(120, 20, 1100);
        page->traceUp(120, 20, 1400);
        page->nextStep();
        if (page->step() != QLatin1String("test") || !endVoice())
            return false;
        return QTest::qWaitFor([this] { return page->testPromptPlayed(); }, 10000);
    }
};

// Milliseconds from the press to the saved feedback, for each character of today's lesson.
std::vector<double> measure(bool offline)
{
    Session session(offline);
    std::vector<double> times;
    for (int n = 0; n < 3; ++n) {
        if (!session.walkToTest())
            return {};
        const qint64 id = session.page->currentChar()->id;
        QElapsedTimer timer;
        timer.start();
        session.page->selectOption(id);
        if (!QTest::qWaitFor([&] { return session.page->resultSaved(); }, 20000))
            return {};
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        session.page->nextStep();
    }
    return times;
}

void report(const char *what, std::vector<double> ms)
{
    if (ms.empty()) {
        std::printf("%-8s failed\n", what);
        return;
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-8s answers %3zu  median %6.1f ms  p90 %6.1f ms  max %6.1f ms\n", what, ms.size(),
                ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 9 / 10)], ms.back());
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/mingtu-bench-bus");
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    std::vector<double> online;
    std::vector<double> offline;
    for (int round = 0; round < rounds; ++round) {
        for (double ms : measure(false))
            online.push_back(ms);
        for (double ms : measure(true))
            offline.push_back(ms);
    }
    report("online", online);
    report("offline", offline);
    return 0;
}

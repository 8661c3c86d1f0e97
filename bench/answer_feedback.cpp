// Time from pressing the right answer in the learn session's test step to the feedback that the
// answer is saved ("答对了，学习记录已保存"), online (the loopback HTTPS test server, which moves
// today's plan on as the reference server does) and offline (every answer's connection is dropped,
// so it waits in the queue). The real controller, learning state, queue and SQLite store; voices
// come from scripted players.
//   build/bench/answer-feedback [rounds]

#include "support/learn_session_env.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>
#include <algorithm>
#include <cstdio>

using namespace mt;
using namespace mt::test;

namespace {

// Milliseconds from the press to the saved feedback, for each character of today's lesson.
std::vector<double> measure(bool offline)
{
    LearnSessionEnv session;
    if (offline)
        session.routes->set("POST", "/characters/learn", ScriptedReply::drop());
    session.open();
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

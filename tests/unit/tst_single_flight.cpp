// One run at a time per scope: a run that fails, however it fails, hands the scope on to the
// next one.
// moc of Qt 6.4 cannot parse <concepts>, which <coroutine> pulls in: keep it from the header.
#ifndef Q_MOC_RUN
#include "core/async/single_flight.h"
#endif
#include "core/errors/errors.h"
#include "support/test_env.h"

#include <QTest>

using namespace mt;
using namespace mt::test;

namespace {

enum class Ending { returns, stateError, otherException };

// A run of scope that starts when its turn comes, waits for gate, then ends as told.
QCoro::Task<void> run(SingleFlight *flights, QString scope, std::shared_ptr<AsyncEvent> gate, Ending ending,
                      QStringList *log, QString name)
{
    SingleFlight::Turn turn = flights->enter(scope);
    co_await turn.ready();
    log->append(name + QStringLiteral(" starts"));
    co_await gate->wait();
    log->append(name + QStringLiteral(" ends"));
    if (ending == Ending::stateError)
        throw StateError(QStringLiteral("写入失败"));
    if (ending == Ending::otherException)
        throw 42;
}

} // namespace

Q_DECLARE_METATYPE(Ending)

class TestSingleFlight : public QObject {
    Q_OBJECT

private slots:
    void theNextRunStartsHoweverTheRunBeforeEnds_data()
    {
        QTest::addColumn<Ending>("ending");
        QTest::newRow("returns") << Ending::returns;
        QTest::newRow("throws an error of the application") << Ending::stateError;
        QTest::newRow("throws something else") << Ending::otherException;
    }

    void theNextRunStartsHoweverTheRunBeforeEnds()
    {
        QFETCH(Ending, ending);
        SingleFlight flights;
        QStringList log;
        auto firstGate = std::make_shared<AsyncEvent>();
        auto first = run(&flights, QStringLiteral("1_2"), firstGate, ending, &log, QStringLiteral("first"));
        auto second = run(&flights, QStringLiteral("1_2"), AsyncEvent::completed(), Ending::returns, &log,
                          QStringLiteral("second"));
        auto otherScope = run(&flights, QStringLiteral("1_3"), AsyncEvent::completed(), Ending::returns, &log,
                              QStringLiteral("other"));
        await(std::move(otherScope)); // another child's run goes on beside the first
        QCOMPARE(log, QStringList({"first starts", "other starts", "other ends"}));

        firstGate->set();
        bool failed = false;
        try {
            await(std::move(first));
        } catch (...) {
            failed = true;
        }
        QCOMPARE(failed, ending != Ending::returns);
        bool secondDone = false;
        auto settle = [](QCoro::Task<void> task, bool *done) -> QCoro::Task<void> {
            co_await std::move(task);
            *done = true;
        };
        auto waiting = settle(std::move(second), &secondDone);
        QVERIFY(QTest::qWaitFor([&secondDone] { return secondDone; }, 10000));
        QCOMPARE(log, QStringList({"first starts", "other starts", "other ends", "first ends", "second starts",
                                   "second ends"}));
        QCOMPARE(flights.busyScopes(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSingleFlight)
#include "tst_single_flight.moc"

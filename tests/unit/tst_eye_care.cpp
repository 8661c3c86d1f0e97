// Eye care: the policy, the settings reader and the gate's controller walking through a day on a
// simulated clock over a real device store.
#include "core/eyecare/eye_care_gate_controller.h"
#include "core/eyecare/eye_care_policy.h"
#include "data/local/preferences_store.h"
#include "support/store_faults.h"
#include "support/store_fixture.h"
#include "support/test_env.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace mt;
using namespace mt::test;

// Drives the eye care rules at three levels: the pure policy and settings reader through data
// tables, then a gate controller over a real store. A gate test seeds usage or settings, moves a
// simulated clock and runs a check by hand, then reads both the gate's state and what the store
// holds. The two can differ, because a running stretch of use lives in memory and reaches the
// store when it ends, at a lock, pause, account switch, entry to the parent area or destruction.
// Seeding therefore comes before the account is switched in, since that switch already gives a
// first verdict.
Q_DECLARE_METATYPE(EyeCareSettings)

namespace {

// The store keys spelled out below, such as eye_care_rest_until_7, end in this number, so changing
// it means changing those literals too.
constexpr qint64 kUser = 7;
constexpr qint64 kOtherUser = 8;

// Gives local times because the allowed window is judged by the local clock. The default day is
// shared by the tests; passing 5 for the day moves to the next date, which is how a test crosses
// midnight.
QDateTime localAt(int h, int m, int s = 0, int day = 4)
{
    return QDateTime(QDate(2026, 5, day), QTime(h, m, s), Qt::LocalTime);
}

// Turns a missing reason into "none", so a table row can state "no lock" as plain text and a
// failed comparison prints readable names.
QString lockName(std::optional<EyeCareLockReason> r)
{
    return r ? eyeCareLockReasonName(*r) : QStringLiteral("none");
}

// A gate over a fresh store at 10:00 local time, its timer stopped so that only the test runs
// checks.
struct GateFixture {
    // Declaration order matters here. The clock must be in place before the gate is built, and the
    // gate, declared after store, clock and storage, is destroyed before them; its destruction
    // still reads the time and writes the open stretch.
    StoreFixture store;
    ScopedClock clock{localAt(10, 0)};
    LocalStorageService storage = store.service();
    std::unique_ptr<EyeCareGateController> gate;
    // What the view was told at every change: whether it may build the page.
    QList<bool> pageShown;

    GateFixture() { makeGate(); }

    // The recorder is connected after construction, so it misses whatever the gate signals while
    // being built. The gate is also the context object, which ends the connection together with
    // the gate.
    void makeGate()
    {
        gate = std::make_unique<EyeCareGateController>(store.store.get());
        gate->checkTimer()->stop();
        QObject::connect(gate.get(), &EyeCareGateController::showsPageChanged, gate.get(),
                         [this] { pageShown.append(gate->showsPage()); });
    }

    // Settings may be partial: a member left out reads as its default, so a test names just the
    // limits it wants to change.
    void saveSettings(const QJsonObject &settings, qint64 user = kUser)
    {
        await(storage.saveEyeCareSettings(user, settings));
    }

    // Waits for the whole check to finish, and an exception raised inside it comes out here, which
    // the failing storage test relies on.
    void check() { await(gate->check()); }
    // Moves the clock and nothing else. No verdict changes until a check or another gate call
    // looks at the new time.
    void advance(qint64 seconds) { clock->advanceSecs(seconds); }
    // Reads the seconds already written for today. A stretch still running in memory is not
    // included, so this can lag behind the time actually used.
    int usage(qint64 user = kUser) const { return storage.getEyeCareUsageSeconds(user); }
};

} // namespace

// Groups data-driven tests, where a slot ending in _data fills the table for the slot of the same
// name, with scenario tests that each build a new fixture and so share no state.
class TestEyeCare : public QObject {
    Q_OBJECT

private slots:
    // Each limit is tested at its edge and one second before it. The defaults are 30 minutes a
    // day, 15 minutes a stretch and a window from 08:00 to 21:00, so the edges are 1800 s, 900 s
    // and the two window times.
    void policy_data()
    {
        QTest::addColumn<EyeCareSettings>("settings");
        QTest::addColumn<int>("usedToday");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("stretch");
        QTest::addColumn<QString>("expected");

        const EyeCareSettings d;
        EyeCareSettings noReminder;
        noReminder.restReminder = false;
        // A window that would cross midnight. The start sorts after the end, so no time is both at
        // or past 22:00 and before 06:00, and the whole day is locked.
        EyeCareSettings night;
        night.allowedStart = QStringLiteral("22:00");
        night.allowedEnd = QStringLiteral("06:00");
        // Times are compared as text, and "8:00" sorts after "10:00" because '8' is greater than
        // '1'. Ten o'clock therefore counts as before the start.
        EyeCareSettings unpadded;
        unpadded.allowedStart = QStringLiteral("8:00");

        QTest::newRow("open") << d << 0 << localAt(10, 0) << 0 << "none";
        QTest::newRow("daily limit reached") << d << 1800 << localAt(10, 0) << 0 << "dailyLimit";
        QTest::newRow("one second short") << d << 1799 << localAt(10, 0) << 0 << "none";
        // All three reasons hold at once here: the day's time is used up, 23:00 is past the window
        // and the stretch is at 900 s. The daily limit must win.
        QTest::newRow("daily limit before window") << d << 1800 << localAt(23, 0) << 900 << "dailyLimit";
        QTest::newRow("21:00:00") << d << 0 << localAt(21, 0, 0) << 0 << "outsideAllowedTime";
        QTest::newRow("20:59:59") << d << 0 << localAt(20, 59, 59) << 0 << "none";
        // The start of the window is inclusive and the end exclusive: 08:00 is open and 07:59:59
        // is not, while 21:00:00 is closed and 20:59:59 is open.
        QTest::newRow("07:59:59") << d << 0 << localAt(7, 59, 59) << 0 << "outsideAllowedTime";
        QTest::newRow("08:00") << d << 0 << localAt(8, 0) << 0 << "none";
        QTest::newRow("window before stretch") << d << 0 << localAt(22, 0) << 900 << "outsideAllowedTime";
        // The day's total already includes the current stretch, and the policy must not add it
        // again. Adding it would give 900 + 900 = 1800 here and report the daily limit instead.
        QTest::newRow("stretch limit") << d << 900 << localAt(10, 0) << 900 << "sessionLimit";
        QTest::newRow("stretch just short") << d << 899 << localAt(10, 0) << 899 << "none";
        // Past the 900 s stretch limit, yet open: switching the reminder off disables the stretch
        // limit alone, while the day's total of 1000 s is still below 1800.
        QTest::newRow("stretch without reminder") << noReminder << 1000 << localAt(10, 0) << 1000 << "none";
        QTest::newRow("window 22-06 at 23:00") << night << 0 << localAt(23, 0) << 0 << "outsideAllowedTime";
        QTest::newRow("window 22-06 at 03:00") << night << 0 << localAt(3, 0) << 0 << "outsideAllowedTime";
        QTest::newRow("window 22-06 at 12:00") << night << 0 << localAt(12, 0) << 0 << "outsideAllowedTime";
        QTest::newRow("unpadded start compares as text") << unpadded << 0 << localAt(10, 0) << 0
                                                         << "outsideAllowedTime";
    }

    void policy()
    {
        QFETCH(EyeCareSettings, settings);
        QFETCH(int, usedToday);
        QFETCH(QDateTime, now);
        QFETCH(int, stretch);
        QFETCH(QString, expected);
        QCOMPARE(lockName(evaluateEyeCare(settings, usedToday, now, stretch)), expected);
    }

    // These are the exact words shown to the child. The five minutes promised in the last one must
    // match the length of the rest that the gate enforces.
    void reasonTexts()
    {
        QCOMPARE(eyeCareLockReasonText(EyeCareLockReason::dailyLimit), QStringLiteral("今天的学习时间已经用完，明天再来。"));
        QCOMPARE(eyeCareLockReasonText(EyeCareLockReason::outsideAllowedTime),
                 QStringLiteral("现在不在家长设置的可用时段内。"));
        QCOMPARE(eyeCareLockReasonText(EyeCareLockReason::sessionLimit),
                 QStringLiteral("请休息 5 分钟，到时会自动恢复学习。"));
    }

    // Open paths are matched whole, not by prefix, so /parent is open while /parent/x is gated. A
    // path that is not known is gated as well.
    void gatedPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("gated");
        // What a parent needs before a child can learn is never locked.
        QTest::newRow("splash") << "/splash" << false;
        QTest::newRow("sign-in") << "/login" << false;
        QTest::newRow("child selection") << "/children" << false;
        QTest::newRow("parent area") << "/parent" << false;
        QTest::newRow("home") << "/" << true;
        QTest::newRow("learn session") << "/learn/session" << true;
        QTest::newRow("map") << "/map" << true;
        QTest::newRow("below the parent area") << "/parent/x" << true;
        QTest::newRow("not found") << "/nope" << true;
    }

    void gatedPaths()
    {
        QFETCH(QString, path);
        QTEST(eyeCareEnabledForPath(path), "gated");
    }

    // A member that is absent, null or of the wrong type falls back to its own default without
    // affecting the others. Numbers are cut toward zero, so 45.9 becomes 45, and one too large for
    // an int is held at INT_MAX instead of overflowing.
    void settingsReader_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<int>("daily");
        QTest::addColumn<int>("session");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("reminder");

        QTest::newRow("empty object") << "{}" << 30 << 15 << "08:00" << "21:00" << true;
        QTest::newRow("floats truncate") << R"({"daily_limit_min": 45.9, "session_limit_min": 10.0})" << 45 << 10
                                         << "08:00" << "21:00" << true;
        QTest::newRow("all members") << R"({"daily_limit_min": 60, "session_limit_min": 20, "allowed_start": "07:30",
                                           "allowed_end": "20:00", "rest_reminder": false})"
                                     << 60 << 20 << "07:30" << "20:00" << false;
        QTest::newRow("wrong types read as absent") << R"({"daily_limit_min": "60", "allowed_start": 8,
                                                          "rest_reminder": "no", "session_limit_min": null})"
                                                    << 30 << 15 << "08:00" << "21:00" << true;
        QTest::newRow("huge number saturates") << R"({"daily_limit_min": 1e30})" << INT_MAX << 15 << "08:00"
                                               << "21:00" << true;
    }

    void settingsReader()
    {
        QFETCH(QString, json);
        const EyeCareSettings s = EyeCareSettings::fromJson(QJsonDocument::fromJson(json.toUtf8()).object());
        QTEST(s.dailyLimitMin, "daily");
        QTEST(s.sessionLimitMin, "session");
        QTEST(s.allowedStart, "start");
        QTEST(s.allowedEnd, "end");
        QTEST(s.restReminder, "reminder");
    }

    void timerChecksEveryTwoSeconds()
    {
        // Builds the gate directly because the shared fixture stops the timer, and the running
        // timer is what is checked here.
        StoreFixture store;
        EyeCareGateController gate(store.store.get());
        QVERIFY(gate.checkTimer()->isActive());
        QCOMPARE(gate.checkTimer()->interval(), 2000);
        QCOMPARE(gate.restTitle(), QStringLiteral("让眼睛休息一下吧"));
        QCOMPARE(gate.openParentLabel(), QStringLiteral("进入家长中心"));
        QCOMPARE(gate.restEmoji(), QStringLiteral("😴"));
        // The gate does not navigate by itself. It emits a request, once per call, and leaves it
        // to the receiver to open the parent area.
        QSignalSpy open(&gate, &EyeCareGateController::openParentRequested);
        gate.openParent();
        QCOMPARE(open.size(), 1);
    }

    void dailyLimitAfterStoredUsagePlusTenSeconds()
    {
        GateFixture f;
        await(f.storage.addEyeCareUsageSeconds(kUser, 1790));
        await(f.gate->switchAccount(kUser));
        QVERIFY(!f.gate->isLocked());
        // Four ticks bring the total to 1790 + 8 = 1798 s, still under 1800. The fifth, after the
        // loop, reaches the limit exactly.
        for (int tick = 0; tick < 4; ++tick) {
            f.advance(2);
            f.check();
            QVERIFY(!f.gate->isLocked());
        }
        QCOMPARE(f.usage(), 1790); // the stretch runs in memory until a lock persists it
        f.advance(2);
        f.check();
        QCOMPARE(f.gate->lockReasonName(), QStringLiteral("dailyLimit"));
        QCOMPARE(f.gate->lockText(), QStringLiteral("今天的学习时间已经用完，明天再来。"));
        QVERIFY(!f.gate->showsPage());
        QCOMPARE(f.usage(), 1800);
        // A lock ends the stretch: its 10 s are written and the start is cleared, so the same
        // seconds cannot be counted a second time.
        QVERIFY(!f.gate->sessionStart());

        // Further checks while locked add nothing; the next day reads 0 and unlocks.
        f.advance(60);
        f.check();
        QCOMPARE(f.usage(), 1800);
        // Usage belongs to a calendar day. Nine in the morning lies inside the default window, so
        // no other reason can hide the unlock.
        f.clock->set(localAt(9, 0, 0, 5));
        f.check();
        QVERIFY(!f.gate->isLocked());
        QCOMPARE(f.usage(), 0);
    }

    void noSessionLockWithReminderOff()
    {
        GateFixture f;
        // The daily limit is raised because two hours of use would pass the default 30 minutes and
        // lock for a different reason.
        f.saveSettings({{"daily_limit_min", 600}, {"session_limit_min", 15}, {"rest_reminder", false}});
        await(f.gate->switchAccount(kUser));
        for (int minute = 0; minute < 120; ++minute) {
            f.advance(60);
            f.check();
            QVERIFY(!f.gate->isLocked());
        }
        // Two hours of checks leave the start at 10:00, so a check that finds no reason to lock
        // does not restart the stretch.
        QCOMPARE(f.gate->sessionStart(), localAt(10, 0));
    }

    void restOfFiveMinutesLiftsByItself()
    {
        GateFixture f;
        f.saveSettings({{"daily_limit_min", 600}});
        await(f.gate->switchAccount(kUser));
        f.advance(15 * 60);
        f.check();
        QCOMPARE(f.gate->lockReasonName(), QStringLiteral("sessionLimit"));
        const QString restKey = QStringLiteral("eye_care_rest_until_7");
        // The lock falls at 10:15 and the rest lasts five minutes, so the stored end is 10:20, in
        // milliseconds since the epoch. Keeping it in the store lets a rest outlive the gate that
        // began it.
        QCOMPARE(f.store.store->getInt(restKey), localAt(10, 20).toMSecsSinceEpoch());
        QCOMPARE(f.usage(), 900);

        // One second before the end the rest still holds. At exactly 300 s it is over, its key is
        // removed and a new stretch starts at that moment.
        f.advance(299);
        f.check();
        QCOMPARE(f.gate->lockReasonName(), QStringLiteral("sessionLimit"));
        QVERIFY(!f.gate->sessionStart());

        f.advance(1);
        f.check();
        QVERIFY(!f.gate->isLocked());
        QVERIFY(!f.store.store->contains(restKey));
        QCOMPARE(f.gate->sessionStart(), localAt(10, 20));
        QCOMPARE(f.usage(), 900); // the rest itself is not use
    }

    void restRunningWhenTheGateStartsLocksAtOnce()
    {
        GateFixture f;
        // A rest begun at 9:58 runs until 10:03, so it still covers the fixture's 10:00. The gate
        // has to find it in the store, as it has metered nothing itself.
        await(f.storage.startEyeCareRest(kUser, localAt(9, 58)));
        await(f.gate->switchAccount(kUser));
        QCOMPARE(f.gate->lockReasonName(), QStringLiteral("sessionLimit"));
    }

    void allowedWindow_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("locked");

        QTest::newRow("21:00:00") << QTime(21, 0, 0) << "08:00" << "21:00" << true;
        QTest::newRow("20:59:59") << QTime(20, 59, 59) << "08:00" << "21:00" << false;
        QTest::newRow("07:59") << QTime(7, 59) << "08:00" << "21:00" << true;
        QTest::newRow("08:00") << QTime(8, 0) << "08:00" << "21:00" << false;
        // Samples hours on both sides of 22:00 and 06:00, including 23:30 and 5:30, which a window
        // across midnight would allow. All of them are locked.
        for (int h : {0, 5, 6, 12, 21, 22, 23})
            QTest::newRow(qPrintable(QStringLiteral("22-06 at %1:30").arg(h))) << QTime(h, 30) << "22:00" << "06:00"
                                                                             << true;
    }

    void allowedWindow()
    {
        QFETCH(QTime, time);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(bool, locked);
        GateFixture f;
        f.saveSettings({{"allowed_start", start}, {"allowed_end", end}});
        // The clock is set before the account, so the first verdict is already made at the time
        // under test.
        f.clock->set(QDateTime(QDate(2026, 5, 4), time, Qt::LocalTime));
        await(f.gate->switchAccount(kUser));
        QCOMPARE(f.gate->isLocked(), locked);
        if (locked)
            QCOMPARE(f.gate->lockText(), QStringLiteral("现在不在家长设置的可用时段内。"));
    }

    void windowLockLiftsAtEightByItself()
    {
        GateFixture f;
        f.clock->set(localAt(7, 59));
        await(f.gate->switchAccount(kUser));
        QCOMPARE(f.gate->lockReasonName(), QStringLiteral("outsideAllowedTime"));
        f.clock->set(localAt(8, 0));
        f.check();
        QVERIFY(!f.gate->isLocked());
        // The stretch starts at the unlock, not when the account was switched in at 7:59, so the
        // locked minute is not charged as use.
        QCOMPARE(f.gate->sessionStart(), localAt(8, 0));
        QCOMPARE(f.usage(), 0);
    }

    void parentAreaIsNeverLocked()
    {
        GateFixture f;
        f.clock->set(localAt(20, 59));
        await(f.gate->switchAccount(kUser));
        f.clock->set(localAt(21, 0));
        f.check();
        QVERIFY(f.gate->isLocked());
        // The minute from 20:59 to 21:00 was allowed, so it is written when the lock closes the
        // stretch.
        QCOMPARE(f.usage(), 60);

        f.pageShown.clear();
        f.gate->setGateEnabled(false); // entering the parent area
        QVERIFY(f.gate->showsPage());
        QVERIFY(!f.gate->restShown());
        QVERIFY(!f.gate->isLocked());
        // Exactly one notification, and it already allows the page: the lock is lifted in a single
        // step with no intermediate state for a view to act on.
        QCOMPARE(f.pageShown, QList<bool>{true});
        f.advance(120);
        f.check(); // disabled: nothing runs
        QVERIFY(!f.gate->isLocked());
        QVERIFY(!f.gate->sessionStart());

        // Leaving it while the reason still holds: the page the parent goes to is never allowed,
        // not even until the check has run.
        f.pageShown.clear();
        f.gate->setGateEnabled(true);
        // Read straight after the call, with no check run by the test: enabling the gate makes its
        // own verdict.
        QCOMPARE(f.gate->lockReasonName(), QStringLiteral("outsideAllowedTime"));
        QVERIFY(!f.gate->showsPage());
        QVERIFY(f.gate->restShown());
        QVERIFY(!f.pageShown.contains(true));
        // Guards the line above it, which would also pass if no notification had been recorded at
        // all.
        QVERIFY(!f.pageShown.isEmpty());
    }

    void aNewAccountsPageWaitsForItsFirstVerdict()
    {
        GateFixture f;
        await(f.storage.addEyeCareUsageSeconds(kUser, 1800));
        QVERIFY(f.gate->showsPage()); // nobody signed in: nothing locks
        f.gate->setUserIdValue(QVariant(kUser)); // the property path a view binds
        QCOMPARE(f.gate->lockReasonName(), QStringLiteral("dailyLimit"));
        // The page was showing before the switch. The view may be told to hide it, but not to
        // build it for an account whose time is used up.
        QVERIFY(!f.pageShown.contains(true));
        QVERIFY(!f.gate->isAwaitingVerdict());

        // An account with time left: the page comes once its check has run.
        f.pageShown.clear();
        f.gate->setUserIdValue(QVariant(kOtherUser));
        QVERIFY(!f.gate->isLocked());
        QVERIFY(f.gate->showsPage());
        // Only the last notification is fixed. The page may be withdrawn while the verdict is
        // pending, as long as it ends up allowed.
        QCOMPARE(f.pageShown.last(), true);
    }

    void enteringParentAreaPersistsTheStretch()
    {
        GateFixture f;
        await(f.gate->switchAccount(kUser));
        f.advance(42);
        f.gate->setGateEnabled(false);
        QCOMPARE(f.usage(), 42);
        f.gate->setGateEnabled(true);
        // Returning starts a new stretch at the current time; the 42 s already written do not
        // count toward its limit.
        QCOMPARE(f.gate->sessionStart(), f.clock->nowLocal());
    }

    // Time in the parent area is the parent's, not the child's: nothing starts a stretch while
    // the gate is off, neither the application coming back, nor a check, nor another account.
    void nothingIsMeteredWhileTheGateIsOff()
    {
        GateFixture f;
        await(f.gate->switchAccount(kUser));
        f.advance(30);
        f.gate->setGateEnabled(false);
        QCOMPARE(f.usage(), 30);
        for (int minute = 0; minute < 20; ++minute) {
            f.advance(60);
            f.check();
        }
        f.gate->applicationStateChanged(Qt::ApplicationHidden);
        f.gate->applicationStateChanged(Qt::ApplicationActive);
        f.gate->setWindowShown(false);
        f.gate->setWindowShown(true);
        QVERIFY(!f.gate->sessionStart());
        await(f.gate->switchAccount(kOtherUser));
        QVERIFY(!f.gate->sessionStart());
        f.advance(600);
        await(f.gate->switchAccount(kUser));
        QVERIFY(!f.gate->sessionStart());
        // Destroying the gate would write any open stretch, so the unchanged totals below also
        // rule out one running unnoticed.
        f.gate.reset();
        QCOMPARE(f.usage(kUser), 30);
        QCOMPARE(f.usage(kOtherUser), 0);
    }

    void accountSwitchMovesMeteredTimeToOldAccount()
    {
        GateFixture f;
        await(f.gate->switchAccount(kUser));
        f.advance(60);
        // This check finds no lock and writes nothing. The 60 s are still in memory, and the
        // switch must charge them to the old account before the new one takes over.
        f.check();
        QSignalSpy userChanged(f.gate.get(), &EyeCareGateController::userIdChanged);
        await(f.gate->switchAccount(kOtherUser));
        QCOMPARE(userChanged.size(), 1);
        QCOMPARE(f.gate->userIdValue(), QVariant(kOtherUser));
        QCOMPARE(f.usage(kUser), 60);
        QCOMPARE(f.usage(kOtherUser), 0);
        QCOMPARE(f.gate->sessionStart(), localAt(10, 1));
        f.advance(30);
        // Writes the running stretch on request, without a lock or a switch. The 30 s go to the
        // account that is current now.
        await(f.gate->persistStretch());
        QCOMPARE(f.usage(kOtherUser), 30);
        QCOMPARE(f.usage(kUser), 60);
    }

    void switchUnlocksForTheNewAccount()
    {
        GateFixture f;
        await(f.storage.addEyeCareUsageSeconds(kUser, 1800));
        await(f.gate->switchAccount(kUser));
        QVERIFY(f.gate->isLocked());
        // The lock belongs to the account, not to the gate: the other account has used nothing, so
        // it is open as soon as the property is set.
        f.gate->setUserIdValue(QVariant(kOtherUser)); // the property path a view binds
        QVERIFY(!f.gate->isLocked());
        QCOMPARE(f.gate->userId(), kOtherUser);
    }

    void noAccountNoMetering()
    {
        GateFixture f;
        await(f.storage.addEyeCareUsageSeconds(kUser, 5000));
        f.check();
        QVERIFY(!f.gate->isLocked());
        QVERIFY(!f.gate->sessionStart());

        await(f.gate->switchAccount(kUser));
        QVERIFY(f.gate->isLocked());
        f.advance(10);
        // Signing out clears the lock and meters nothing. The 10 s spent locked are not added
        // either, so the total stays at 5000 s.
        await(f.gate->switchAccount(std::nullopt)); // signed out
        QVERIFY(!f.gate->isLocked());
        QVERIFY(!f.gate->sessionStart());
        f.advance(3600);
        f.check();
        f.gate->applicationStateChanged(Qt::ApplicationInactive);
        f.gate->setWindowShown(false);
        f.gate->setWindowShown(true);
        f.gate->setGateEnabled(false);
        f.gate->setGateEnabled(true);
        QVERIFY(!f.gate->isLocked());
        QCOMPARE(f.usage(kUser), 5000);
        // Having no account must not be treated as account 0, which would collect usage under a
        // key of its own.
        QVERIFY(!f.store.store->contains(QStringLiteral("eye_care_usage_0")));
    }

    void lifecycle_data()
    {
        QTest::addColumn<QString>("away");
        QTest::addColumn<bool>("paused");
        // A desktop window that loses the focus is still in use: a click beside it every few
        // minutes must not restart the stretch.
        QTest::newRow("focus lost") << "inactive" << false;
        QTest::newRow("minimised") << "minimised" << true;
        QTest::newRow("hidden") << "hidden" << true;
        QTest::newRow("suspended") << "suspended" << true;
    }

    void lifecycle()
    {
        QFETCH(QString, away);
        QFETCH(bool, paused);
        GateFixture f;
        f.saveSettings({{"daily_limit_min", 600}});
        // Minimising is reported through the window's visibility, the other cases through the
        // application state. Both routes must pause in the same way.
        const auto leave = [&] {
            if (away == QLatin1String("minimised"))
                f.gate->setWindowShown(false);
            else
                f.gate->applicationStateChanged(away == QLatin1String("inactive") ? Qt::ApplicationInactive
                                                : away == QLatin1String("hidden") ? Qt::ApplicationHidden
                                                                                  : Qt::ApplicationSuspended);
        };
        const auto comeBack = [&] {
            if (away == QLatin1String("minimised"))
                f.gate->setWindowShown(true);
            else
                f.gate->applicationStateChanged(Qt::ApplicationActive);
        };
        await(f.gate->switchAccount(kUser));
        f.advance(50);
        leave();
        // A pause writes the 50 s and ends the stretch. Losing focus does neither, so the store
        // still reads 0 and the start stays at 10:00.
        QCOMPARE(f.usage(), paused ? 50 : 0);
        QCOMPARE(f.gate->sessionStart(), paused ? std::nullopt : std::optional<QDateTime>(localAt(10, 0)));

        // The timer keeps ticking while the window is away.
        for (int tick = 0; tick < 300; ++tick) {
            f.advance(2);
            f.check();
        }
        QVERIFY(!f.gate->isLocked());
        QCOMPARE(f.usage(), paused ? 50 : 0);

        comeBack();
        if (paused) {
            // Coming back starts a fresh stretch, so the ten minutes away are lost to neither
            // limit. The next 5 s bring the stored total to 55.
            QCOMPARE(f.gate->sessionStart(), f.clock->nowLocal());
            f.advance(5);
            leave();
            QCOMPARE(f.usage(), 55);
            QVERIFY(!f.gate->isLocked());
        } else {
            // One stretch since 10:00: 650 seconds so far, the limit at 900.
            QCOMPARE(f.gate->sessionStart(), localAt(10, 0));
            f.advance(250);
            f.check();
            QCOMPARE(f.gate->lockReasonName(), QStringLiteral("sessionLimit"));
            QCOMPARE(f.usage(), 900);
        }
    }

    // Becoming active normally starts a stretch. While a lock holds it must not, or time spent
    // looking at the rest page would be metered.
    void resumingWhileLockedKeepsTheLock()
    {
        GateFixture f;
        f.clock->set(localAt(22, 0));
        await(f.gate->switchAccount(kUser));
        f.gate->applicationStateChanged(Qt::ApplicationInactive);
        f.gate->applicationStateChanged(Qt::ApplicationActive);
        QVERIFY(f.gate->isLocked());
        QVERIFY(!f.gate->sessionStart());
    }

    void overrideLiftsTheLock()
    {
        GateFixture f;
        await(f.storage.addEyeCareUsageSeconds(kUser, 1800));
        await(f.gate->switchAccount(kUser));
        QVERIFY(f.gate->isLocked());
        await(f.storage.allowEyeCareOverride(kUser));
        f.check();
        QVERIFY(!f.gate->isLocked());
        // The override lasts 30 minutes and suspends the stretch limit too: 1799 s in one go is
        // well past 900 and still open.
        f.advance(1799);
        f.check();
        QVERIFY(!f.gate->isLocked());
        f.advance(1);
        f.check();
        QCOMPARE(f.gate->lockReasonName(), QStringLiteral("dailyLimit"));
        // The 1800 s stored before plus the 1800 s of the override. With the stretch also over its
        // limit, the daily reason is reported because it ranks first.
        QCOMPARE(f.usage(), 3600); // the override's time is counted once it ends
    }

    void disposalPersistsTheStretch()
    {
        GateFixture f;
        await(f.gate->switchAccount(kUser));
        f.advance(77);
        // The write must be finished when the destructor returns, as nothing is awaited between
        // this and the reading below.
        f.gate.reset();
        QCOMPARE(f.usage(), 77);
    }

    void failingStorageClearsTheCheckingMark()
    {
        GateFixture f;
        f.saveSettings({{"daily_limit_min", 600}});
        await(f.gate->switchAccount(kUser));
        f.advance(900);
        f.check();
        QCOMPARE(f.gate->lockReasonName(), QStringLiteral("sessionLimit"));
        // The rest has run out, but the store cannot clear it.
        failWritesOf(f.store.path, QStringLiteral("eye_care_rest_until_7"));
        f.advance(300);
        QVERIFY_THROWS_EXCEPTION(std::exception, f.check());
        // An exception must not leave the gate marked as busy or waiting for a verdict. Once
        // writes work again, the next check lifts the lock as usual.
        QVERIFY(!f.gate->isChecking());
        QVERIFY(!f.gate->isAwaitingVerdict());
        healWrites(f.store.path);
        f.advance(2);
        f.check();
        QVERIFY(!f.gate->isLocked());
    }

    void damagedStoredValuesReadAsTheDefaults_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value"); // a text, or an integer stored as such
        for (const QString key : {QStringLiteral("eye_care_settings_7"), QStringLiteral("eye_care_usage_7")}) {
            // Takes the third part of the key, "settings" or "usage", to give the rows of the two
            // keys distinct names.
            const QString k = key.section('_', 2, 2);
            QTest::addRow("%s: not JSON", qPrintable(k)) << key << QVariant(QStringLiteral("{broken"));
            QTest::addRow("%s: empty", qPrintable(k)) << key << QVariant(QString(""));
            QTest::addRow("%s: array", qPrintable(k)) << key << QVariant(QStringLiteral("[1, 2]"));
            QTest::addRow("%s: text", qPrintable(k)) << key << QVariant(QStringLiteral("\"30\""));
            // Valid JSON, but not an object. Reading it as a count would show in the usage total,
            // which would become 42 + 900 = 942 instead of 900.
            QTest::addRow("%s: number", qPrintable(k)) << key << QVariant(QStringLiteral("42"));
            QTest::addRow("%s: null", qPrintable(k)) << key << QVariant(QStringLiteral("null"));
            QTest::addRow("%s: integer row", qPrintable(k)) << key << QVariant(qint64(5));
        }
    }

    // Fails closed: the default limits still lock, and the next use written replaces the value.
    void damagedStoredValuesReadAsTheDefaults()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        GateFixture f;
        // The type held by the variant selects the writer, so the integer row is stored as a real
        // integer and not as its text.
        if (value.typeId() == QMetaType::LongLong)
            f.store.store->setInt(key, value.toLongLong());
        else
            f.store.store->setString(key, value.toString());
        await(f.gate->switchAccount(kUser));
        QVERIFY(!f.gate->isLocked());
        f.advance(15 * 60);
        f.check();
        // 900 s is the default stretch limit, so locking here shows that damaged settings do not
        // switch the limits off and that damaged usage does not stop metering.
        QCOMPARE(f.gate->lockReasonName(), QStringLiteral("sessionLimit"));
        QCOMPARE(f.usage(), 900);
        QCOMPARE(EyeCareSettings::fromJson(f.storage.getEyeCareSettings(kUser)), EyeCareSettings());
    }
};

// A core application without a GUI is enough, because the tests pass application states and window
// visibility to the gate themselves.
QTEST_GUILESS_MAIN(TestEyeCare)
#include "tst_eye_care.moc"

// The parent centre's controllers over a real SQLite store, the real authentication holder and the
// scriptable HTTPS server: the PIN lock and the override it grants (checked by the real eye-care
// gate on a moved clock), the eye-care settings read back by the gate, and the report's figures,
// chart and reload on a child switch.
#include "core/eyecare/eye_care_gate_controller.h"
#include "core/time/clock.h"
#include "data/local/parent_pin.h"
#include "presentation/parent/parent_report_rules.h"
#include "presentation/parent/eye_care_settings_controller.h"
#include "presentation/parent/parent_lock_controller.h"
#include "presentation/parent/parent_report_controller.h"
#include "support/services_fixture.h"
#include "support/store_faults.h"
#include "ui/page_session.h"

#include <QSignalSpy>
#include <QTest>

using namespace mt;
using namespace mt::test;

// Runs the parent lock, eye-care settings and report controllers against real storage and one
// scripted HTTPS server that lives for the whole run. Before each test, init() installs a new
// route table and a clock set to 10:00; a test that needs an account then signs in, scripts
// further replies where the report needs them, awaits the controller's calls and compares its
// properties, messages, stored rows or requests. The controllers and the gate meet only in the
// store: the gate reads the override and the settings that the lock and the settings page wrote
// there. Weekly figures are dated by the same clock, so they must be built while it is in force.
Q_DECLARE_METATYPE(ScriptedReply)

namespace {

// The stored keys checked below end in this id (parent_pin_7, eye_care_settings_7) and the
// report's requests are expected to carry userId 7, so a change here must be carried into those
// literals.
constexpr qint64 kUser = 7;

// The ids 3 and 4 are the ones signedIn() and the switch tests select, and the names are what
// currentChildName() is compared with.
QJsonArray twoChildren()
{
    return QJsonArray{QJsonObject{{"id", 3}, {"name", "小明"}}, QJsonObject{{"id", 4}, {"name", "小红"}}};
}

// Monday to Sunday of the clock's current week, as the server lists them.
QJsonArray thisWeek()
{
    // Taken from the injected clock, not the system date, so that the listed week is the one in
    // which the controller looks for today.
    const QDate today = Clock::instance().nowLocal().date();
    // Qt counts Monday as 1 and Sunday as 7: a Wednesday (3) goes back two days, a Monday none and
    // a Sunday six.
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    QJsonArray dates;
    for (int i = 0; i < 7; ++i)
        dates.append(monday.addDays(i).toString(Qt::ISODate));
    return dates;
}

// Zero-based, Monday 0 to Sunday 6, so that it indexes the arrays built from thisWeek() directly.
int todayOfWeek() { return Clock::instance().nowLocal().date().dayOfWeek() - 1; }

// The five reads of one child, answered by path; each child's answers differ.
struct ChildFigures {
    QJsonObject overview;
    QJsonObject trend;
    QJsonArray weak;
    QJsonObject games;
    QJsonObject achievements;
};

// Only today's slot gets a count, so learnedToday is at once the week's total and the chart's
// highest bar. The two arguments are what tells one set of figures from another; the remaining
// values are the same in each set.
ChildFigures figuresOf(int learnedToday, int stars)
{
    QJsonArray counts{0, 0, 0, 0, 0, 0, 0};
    counts[todayOfWeek()] = learnedToday;
    // The initialisers follow the member order of ChildFigures. Several values sit where rounding
    // shows: a mastery of 66.6 must appear as 67%, an accuracy of 40.4 as 40% and 61 seconds of
    // play as 2 minutes. The second weak entry has no "char" and must be dropped.
    return ChildFigures{
        QJsonObject{{"totalStudyTime", 42}, {"masteryRate", 66.6}, {"studyStreak", 3}, {"totalLearned", 12},
                    {"totalStars", stars}, {"achievements", 2}},
        QJsonObject{{"dates", thisWeek()}, {"counts", counts}},
        QJsonArray{QJsonObject{{"char", "山"}, {"wrongCount", 3}, {"accuracy", 40.4}},
                   QJsonObject{{"wrongCount", 1}, {"accuracy", 90}}},
        // The overview wins where both have a member.
        QJsonObject{{"totalGames", 4}, {"totalPlayTime", 61}, {"totalStudyTime", 999}},
        QJsonObject{{"totalCount", 10}},
    };
}

} // namespace

// Qt Test runs the private slots as tests, in the order declared; initTestCase(), init() and
// cleanup() are its fixture hooks, and a slot ending in _data supplies the rows for the slot of
// the same name. The helpers above the slots section are not run as tests.
class TestParentCentre : public QObject {
    Q_OBJECT

    std::unique_ptr<TestServer> server;
    // Emptied by cleanup() before the next init() fills it, so the clocks of two tests do not
    // overlap.
    std::unique_ptr<ScopedClock> clock;
    // Shared with the handler that init() gives the server, so a reply set in the middle of a test
    // takes effect on the next request.
    std::shared_ptr<Routes> routes;

    // A device signed in as account 7 whose children are 3 (current) and 4.
    std::unique_ptr<PageSession> signedIn(bool chooseChild = true)
    {
        // Both replies are scripted before the session exists, so that they are ready whenever
        // signing in or choosing a child asks for them.
        routes->set("POST", "/users/login", ScriptedReply::ok(QJsonObject{{"token", "tok"}, {"userId", kUser}}));
        routes->set("GET", "/users/children", ScriptedReply::ok(twoChildren()));
        auto session = std::make_unique<PageSession>(*server, sharedTls());
        // A failed login is reported as null because QVERIFY returns without a value and cannot be
        // used in a function that returns one. Callers therefore check the session before they use
        // it.
        if (!await(session->auth()->login("mama", "password1")))
            return nullptr;
        // With false the account stays signed in without a current child, the state
        // withoutAChildTheReportAsksForOne() needs.
        if (chooseChild)
            await(session->auth()->selectChild(3));
        // Forgets the requests made while signing in, so that counts in a test start with the
        // test's own requests.
        server->clearRequests();
        return session;
    }

    // Replies are found by path alone, so these figures go to whichever child is asked for, and a
    // second call replaces the first. A test that needs two children answered differently at the
    // same time installs its own handler instead.
    void answer(int childId, const ChildFigures &f)
    {
        Q_UNUSED(childId);
        routes->set("GET", "/stats/overview", ScriptedReply::ok(f.overview));
        routes->set("GET", "/stats/weekly-trend", ScriptedReply::ok(f.trend));
        routes->set("GET", "/stats/weak-chars", ScriptedReply::ok(f.weak));
        routes->set("GET", "/games/stats", ScriptedReply::ok(f.games));
        routes->set("GET", "/achievements/user", ScriptedReply::ok(f.achievements));
    }

    // Returns a lock whose stored PIN has already been read; account and scope must be set before
    // that read. Each call builds a new controller, so calling it twice on one session plays two
    // visits to the page. The scope stays owned by the session, which must outlive the lock.
    static std::unique_ptr<ParentLockController> lockOf(PageSession &s)
    {
        auto lock = std::make_unique<ParentLockController>();
        lock->setUserId(kUser);
        lock->setScope(s.scope.get());
        await(lock->loadParentPin());
        return lock;
    }

    // Unlike lockOf(), this loads nothing: the test starts loadStats() itself, once its replies
    // are scripted, and may leave the load in flight. The session must outlive the report, which
    // is given a plain pointer to its scope.
    static std::unique_ptr<ParentReportController> reportOf(PageSession &s)
    {
        auto report = std::make_unique<ParentReportController>();
        report->setUserId(kUser);
        report->setScope(s.scope.get());
        return report;
    }

    // Joins value and unit as the card shows them, so 4 and "个" read as "4个". An unknown key gives
    // "(none)", which makes a missing card stand out in a failed comparison from one with an empty
    // value.
    static QString cardValue(const ParentReportController &r, const QString &key)
    {
        for (const QVariant &c : r.summaryCards()) {
            const QVariantMap card = c.toMap();
            if (card.value("key") == key)
                return card.value("value").toString() + card.value("unit").toString();
        }
        return QStringLiteral("(none)");
    }

    // Keeps the order of the rows, so comparing the whole list also checks their sequence; the
    // child switch test relies on the stars being third.
    static QStringList detailValues(const ParentReportController &r)
    {
        QStringList values;
        for (const QVariant &row : r.detailRows())
            values << row.toMap().value("title").toString() + "=" + row.toMap().value("value").toString();
        return values;
    }

private slots:
    void initTestCase()
    {
        withoutSecretService();
        // One server serves all tests, and init() resets its handler and request log. It gets the
        // same sharedTls() as the sessions that connect to it.
        server = std::make_unique<TestServer>(sharedTls());
    }

    void init()
    {
        // 10:00 lies inside the default window of 08:00 to 21:00 and stays inside it when a test
        // moves the clock by 30 minutes. The gate tests can therefore expect the daily limit, not
        // the hour, as the reason for a lock.
        clock = std::make_unique<ScopedClock>(QDateTime(QDate::currentDate(), QTime(10, 0)));
        routes = std::make_shared<Routes>();
        std::shared_ptr<Routes> table = routes;
        // The handler holds its own reference to the table instead of reaching through this
        // object, so the table lives as long as the server may call it. Installing it anew also
        // puts back the routing after a test that replaced the handler.
        server->setHandler([table](const ReceivedRequest &r) { return table->answer(r); });
        server->clearRequests();
    }

    // Qt Test calls this after a failed test as well, so a clock that was moved does not reach the
    // next one.
    void cleanup() { clock.reset(); }

    // --- The lock ---

    void firstVisitSetsThePinAndLaterVisitsAskForIt()
    {
        // Two controllers over one store play two visits: the first sets the PIN, the second has
        // to find it in the store, since the two share no memory.
        auto session = signedIn();
        QVERIFY(session);
        auto first = lockOf(*session);
        QVERIFY(first->pinLoaded());
        QVERIFY(!first->hasStoredPin());
        QCOMPARE(first->prompt(), QStringLiteral("首次进入，请设置家长密码"));
        QCOMPARE(first->inputLabel(), QStringLiteral("设置4–6位数字密码"));
        QCOMPARE(first->inputHint(), QStringLiteral("设置一次后，下次使用同一密码进入"));
        QCOMPARE(first->actionLabel(), QStringLiteral("下一步"));

        // Connected after the PIN was loaded, so it records only what the attempts to unlock say.
        QSignalSpy messages(first.get(), &ParentLockController::message);
        first->setPinInput(QStringLiteral("2468"));
        await(first->unlockParent());
        // Typed once: the confirmation is asked, nothing is kept yet.
        QVERIFY(!first->unlocked());
        QVERIFY(first->confirming());
        QCOMPARE(first->pinInput(), QString());
        QCOMPARE(first->prompt(), QStringLiteral("请再次输入家长密码"));
        QCOMPARE(first->inputLabel(), QStringLiteral("再次输入密码"));
        QCOMPARE(first->actionLabel(), QStringLiteral("设置并进入"));
        // The first entry must live in the controller alone. Were it stored at once, leaving the
        // page halfway would keep a PIN that was never confirmed.
        QVERIFY(!session->store.store->contains(QStringLiteral("parent_pin_7")));
        QVERIFY(messages.isEmpty());
        first->setPinInput(QStringLiteral("2468"));
        await(first->unlockParent());
        QVERIFY(first->unlocked());
        QVERIFY(!first->confirming());
        QCOMPARE(messages.takeFirst().at(0).toString(), QStringLiteral("家长陪同模式已开启30分钟"));
        // Kept only in its salted, hashed form.
        const auto stored = session->store.store->getString(QStringLiteral("parent_pin_7"));
        QVERIFY(stored && stored->startsWith(QStringLiteral("pbkdf2-sha256$")));
        QVERIFY(!stored->contains(QStringLiteral("2468")));

        // The next visit starts locked and asks for the PIN.
        auto next = lockOf(*session);
        QVERIFY(next->hasStoredPin());
        QVERIFY(!next->unlocked());
        QCOMPARE(next->prompt(), QStringLiteral("请输入家长密码"));
        QCOMPARE(next->inputLabel(), QStringLiteral("家长密码"));
        QCOMPARE(next->inputHint(), QString());
        QCOMPARE(next->actionLabel(), QStringLiteral("进入"));

        QSignalSpy nextMessages(next.get(), &ParentLockController::message);
        next->setPinInput(QStringLiteral("8642"));
        await(next->unlockParent());
        QVERIFY(!next->unlocked());
        QCOMPARE(nextMessages.takeFirst().at(0).toString(), QStringLiteral("密码错误"));
        QCOMPARE(next->pinInput(), QString()); // a wrong PIN clears the entry
        // Comparing the whole stored text shows that the wrong attempt left the row as it was, not
        // merely that some PIN is still there.
        QCOMPARE(session->store.store->getString(QStringLiteral("parent_pin_7")), stored);

        // Blanks around the right PIN are trimmed.
        next->setPinInput(QStringLiteral(" 2468 "));
        await(next->unlockParent());
        QVERIFY(next->unlocked());
        QCOMPARE(nextMessages.takeFirst().at(0).toString(), QStringLiteral("家长陪同模式已开启30分钟"));
    }

    // The second entry of a new PIN must repeat the first: a mismatch starts the setting over and
    // keeps nothing; an entry of the wrong form is refused and the confirmation still waits.
    void aFirstPinIsConfirmed_data()
    {
        // Each row gives the entries typed in turn, every message expected over the whole
        // sequence, and the state after the last entry.
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("unlocked");
        QTest::addColumn<bool>("confirming");
        QTest::newRow("same twice") << QStringList{"2468", "2468"} << QStringList{"家长陪同模式已开启30分钟"} << true << false;
        QTest::newRow("blanks around the second") << QStringList{"2468", " 2468 "} << QStringList{"家长陪同模式已开启30分钟"} << true << false;
        QTest::newRow("a mistyped second") << QStringList{"2468", "2469"} << QStringList{"两次输入的密码不一致，请重新设置"} << false << false;
        // 24680 is a valid PIN by its form, so it is compared with the first entry and counts as a
        // mismatch; matching on the first four digits would wrongly accept it.
        QTest::newRow("a longer second") << QStringList{"2468", "24680"} << QStringList{"两次输入的密码不一致，请重新设置"} << false << false;
        // The form is checked before the comparison: "24" brings the message about four to six
        // digits, and the first entry is still waiting to be confirmed.
        QTest::newRow("a second of the wrong form") << QStringList{"2468", "24"} << QStringList{"请输入 4–6 位数字密码"} << false << true;
        // The first 1357 is compared with 2468 and starts the setting over, the second counts as a
        // new first entry and the third confirms it. That is why four entries give just two
        // messages.
        QTest::newRow("mistyped, then set anew") << QStringList{"2468", "1357", "1357", "1357"}
            << QStringList{"两次输入的密码不一致，请重新设置", "家长陪同模式已开启30分钟"} << true << false;
    }
    void aFirstPinIsConfirmed()
    {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, messages);
        QFETCH(bool, unlocked);
        QFETCH(bool, confirming);
        auto session = signedIn();
        QVERIFY(session);
        auto lock = lockOf(*session);
        QSignalSpy shown(lock.get(), &ParentLockController::message);
        for (const QString &entry : entries) {
            lock->setPinInput(entry);
            await(lock->unlockParent());
        }
        QStringList texts;
        for (const QList<QVariant> &m : shown)
            texts << m.at(0).toString();
        // The complete list is compared, so a message too many, such as one after an accepted
        // first entry, fails as surely as a missing one.
        QCOMPARE(texts, messages);
        QCOMPARE(lock->unlocked(), unlocked);
        QCOMPARE(lock->confirming(), confirming);
        const auto stored = session->store.store->getString(QStringLiteral("parent_pin_7"));
        // In these rows a PIN is stored exactly when the lock has opened; a mismatch or a pending
        // confirmation must leave no row behind.
        QCOMPARE(stored.has_value(), unlocked);
        // Trimmed because the lock stores the PIN without the blanks around it: the entry " 2468 "
        // must match as 2468.
        if (stored)
            QVERIFY(parentPinMatches(*stored, entries.last().trimmed()));
    }

    void theConfirmationCanBeLeftForANewFirstEntry()
    {
        auto session = signedIn();
        QVERIFY(session);
        auto lock = lockOf(*session);
        lock->setPinInput(QStringLiteral("2468"));
        await(lock->unlockParent());
        QVERIFY(lock->confirming());
        // Without this step the next entry would be taken as the confirmation of 2468, and 1357
        // would end in a mismatch.
        lock->restartPinSetup();
        QVERIFY(!lock->confirming());
        QCOMPARE(lock->prompt(), QStringLiteral("首次进入，请设置家长密码"));
        // Two equal entries are needed again, since the restart also forgets the earlier first
        // entry. The check that follows makes sure 1357 was stored and not the abandoned 2468.
        for (int entry = 0; entry < 2; ++entry) {
            lock->setPinInput(QStringLiteral("1357"));
            await(lock->unlockParent());
        }
        QVERIFY(lock->unlocked());
        QVERIFY(parentPinMatches(*session->store.store->getString(QStringLiteral("parent_pin_7")), QStringLiteral("1357")));
    }

    // A PIN row kept as a number (an earlier install) opens the lock instead of a spinner for good,
    // reads as that plain PIN and is replaced by its safe form on the first match.
    void aPinRowThatIsNotATextStillLoads()
    {
        auto session = signedIn();
        QVERIFY(session);
        // Written before lockOf(), which reads the row while it builds the lock.
        session->store.store->setInt(QStringLiteral("parent_pin_7"), 24680);
        auto lock = lockOf(*session);
        QVERIFY(lock->pinLoaded());
        QVERIFY(lock->hasStoredPin());
        // A wrong PIN is tried first to show that the numeric row is really compared, and that an
        // unusual type does not let any entry through.
        lock->setPinInput(QStringLiteral("1111"));
        await(lock->unlockParent());
        QVERIFY(!lock->unlocked());
        lock->setPinInput(QStringLiteral("24680"));
        await(lock->unlockParent());
        QVERIFY(lock->unlocked());
        const auto stored = session->store.store->getString(QStringLiteral("parent_pin_7"));
        // Reading the row as text succeeds now because the match replaced the number with the
        // hashed form, which must still accept the same PIN.
        QVERIFY(stored && isHashedParentPin(*stored) && parentPinMatches(*stored, QStringLiteral("24680")));
    }

    void aPlainPinOfAnEarlierInstallIsHonouredAndHashed()
    {
        auto session = signedIn();
        QVERIFY(session);
        session->store.store->setString(QStringLiteral("parent_pin_7"), QStringLiteral("135790"));
        auto lock = lockOf(*session);
        // One entry is enough here: a stored PIN, plain or hashed, is asked for and not set, so no
        // confirmation follows.
        lock->setPinInput(QStringLiteral("135790"));
        await(lock->unlockParent());
        QVERIFY(lock->unlocked());
        const auto stored = session->store.store->getString(QStringLiteral("parent_pin_7"));
        QVERIFY(stored && isHashedParentPin(*stored) && parentPinMatches(*stored, QStringLiteral("135790")));
    }

    void entriesOfTheWrongFormAreRefusedBeforeAnythingIsStored_data()
    {
        QTest::addColumn<QString>("entry");
        // Every entry here fits within six characters, so none is cut short on input and the
        // refusal comes from its form alone.
        QTest::newRow("three digits") << "123";
        QTest::newRow("letters") << "abcd";
        QTest::newRow("a letter among digits") << "12a4";
        // Blanks are trimmed only at the ends. With its five characters this entry has an allowed
        // length, so the inner blank is what gets it refused.
        QTest::newRow("a blank inside") << "12 34";
        // These count as digits in Unicode, and QChar::isDigit() accepts them, so a check built on
        // it would let them pass. Only the ASCII digits 0 to 9 are allowed.
        QTest::newRow("full-width digits") << QStringLiteral("１２３４");
        QTest::newRow("empty") << "";
    }

    void entriesOfTheWrongFormAreRefusedBeforeAnythingIsStored()
    {
        QFETCH(QString, entry);
        auto session = signedIn();
        QVERIFY(session);
        auto lock = lockOf(*session);
        QSignalSpy messages(lock.get(), &ParentLockController::message);
        lock->setPinInput(entry);
        await(lock->unlockParent());
        QVERIFY(!lock->unlocked());
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("请输入 4–6 位数字密码"));
        QCOMPARE(lock->pinInput(), entry); // the entry stays
        QVERIFY(!session->store.store->contains(QStringLiteral("parent_pin_7")));
        // A refused entry must not open the gate either: no end time for the override may be
        // written.
        QVERIFY(!session->store.store->contains(QStringLiteral("eye_care_override_until_7")));

        // The store itself refuses to keep such a PIN.
        LocalStorageService storage = session->store.service();
        // Goes past the controller to the storage service, whose own check must throw before it
        // writes. A caller that forgets to validate then still cannot store such a PIN.
        QVERIFY_THROWS_EXCEPTION(ArgumentError, await(storage.saveParentPin(kUser, entry)));
        QVERIFY(!session->store.store->contains(QStringLiteral("parent_pin_7")));
    }

    void theEntryHoldsAtMostSixCharacters()
    {
        // Needs neither account nor scope, since the limit is applied as the text is set. The
        // seventh character is cut off; the entry as a whole is not rejected.
        ParentLockController lock;
        lock.setPinInput(QStringLiteral("1234567"));
        QCOMPARE(lock.pinInput(), QStringLiteral("123456"));
        QCOMPARE(lock.pinMaxLength(), 6);
    }

    // The override lifts a gate locked by the daily limit for 30 minutes of the injected clock,
    // and not a second longer.
    void unlockingLiftsALockedGateForThirtyMinutes()
    {
        auto session = signedIn();
        QVERIFY(session);
        {
            LocalStorageService storage = session->store.service();
            // 1800 seconds are the 30 minutes of the default daily limit, which applies because no
            // settings are stored. Reaching the limit is enough to lock.
            await(storage.addEyeCareUsageSeconds(kUser, 1800));
        }
        EyeCareGateController gate(session->store.store.get());
        await(gate.switchAccount(kUser));
        QCOMPARE(gate.lockReasonName(), QStringLiteral("dailyLimit"));

        auto lock = lockOf(*session);
        for (int entry = 0; entry < 2; ++entry) {  // a first PIN, typed twice
            lock->setPinInput(QStringLiteral("2468"));
            await(lock->unlockParent());
        }
        QVERIFY(lock->unlocked());
        // The gate has no link to the lock controller. It learns of the override when check()
        // reads the store, so each change of the store or the clock here is followed by a check.
        await(gate.check());
        QVERIFY(!gate.isLocked());

        // At 1799 seconds the override still holds. The one second added below makes it 1800, and
        // the gate must lock again at that very moment, for the same reason as before.
        clock->clock().advanceSecs(30 * 60 - 1);
        await(gate.check());
        QVERIFY(!gate.isLocked());

        clock->clock().advanceSecs(1);
        await(gate.check());
        QCOMPARE(gate.lockReasonName(), QStringLiteral("dailyLimit"));
    }

    // --- Eye-care settings ---

    void settingsSavedAreReadBackByTheGate()
    {
        auto session = signedIn();
        QVERIFY(session);
        EyeCareSettingsController page;
        page.setUserId(kUser);
        page.setScope(session->scope.get());
        await(page.loadEyeCareSettings());
        QVERIFY(page.loaded());
        // Nothing is stored yet, so these are the defaults, and the damaged-settings test expects
        // the same values to come back.
        QCOMPARE(page.dailyLimit(), 30);
        QCOMPARE(page.sessionLimit(), 15);
        QCOMPARE(page.allowedStart(), QStringLiteral("08:00"));
        QCOMPARE(page.allowedEnd(), QStringLiteral("21:00"));
        QVERIFY(page.restReminder());

        // The slider may pass a fraction; 10.2 has to end up as 10 whole minutes, as the stored
        // object shows further down.
        page.moveDailyLimit(10.2);
        page.moveSessionLimit(60);
        page.setRestReminder(false);
        // Hour and minute are padded to two digits, so 7 and 5 become "07:05".
        page.setAllowedTime(QStringLiteral("start"), 7, 5);
        page.setAllowedTime(QStringLiteral("end"), 21, 30);
        // Changes are stored only by the save button.
        QVERIFY(!session->store.store->contains(QStringLiteral("eye_care_settings_7")));
        QSignalSpy messages(&page, &EyeCareSettingsController::message);
        await(page.saveEyeCareSettings());
        QCOMPARE(messages.takeFirst().at(0).toString(), QStringLiteral("设置已保存到本机"));

        // A second controller has to take the values from the store, so the comparison cannot be
        // met by what the first page still holds in memory.
        EyeCareSettingsController again;
        again.setUserId(kUser);
        again.setScope(session->scope.get());
        await(again.loadEyeCareSettings());
        // The extra parentheses are needed: the preprocessor does not treat braces as grouping and
        // would split the macro's arguments at the commas inside the object.
        QCOMPARE(again.settingsObject(), (QJsonObject{{"daily_limit_min", 10}, {"session_limit_min", 60},
                                                      {"allowed_start", "07:05"}, {"allowed_end", "21:30"},
                                                      {"rest_reminder", false}}));

        // Ten minutes used: under the default 30 the gate stays open, under the saved 10 it locks.
        {
            LocalStorageService storage = session->store.service();
            await(storage.addEyeCareUsageSeconds(kUser, 600));
        }
        EyeCareGateController gate(session->store.store.get());
        await(gate.switchAccount(kUser));
        QCOMPARE(gate.lockReasonName(), QStringLiteral("dailyLimit"));
    }

    void aWindowThatDoesNotEndAfterItStartsIsRefused_data()
    {
        QTest::addColumn<int>("startHour");
        QTest::addColumn<int>("endHour");
        // The two rows cover both sides of the rule: an end before the start, and the border case
        // of an end equal to it. A window of no length is refused too.
        QTest::newRow("end before start") << 21 << 8;
        QTest::newRow("end equals start") << 8 << 8;
    }

    void aWindowThatDoesNotEndAfterItStartsIsRefused()
    {
        QFETCH(int, startHour);
        QFETCH(int, endHour);
        auto session = signedIn();
        QVERIFY(session);
        EyeCareSettingsController page;
        page.setUserId(kUser);
        page.setScope(session->scope.get());
        await(page.loadEyeCareSettings());
        // Either time may be set on its own without complaint, even if the pair is wrong for a
        // moment; the order is judged only on saving, so the page can be filled in either way
        // round.
        page.setAllowedTime(QStringLiteral("start"), startHour, 0);
        page.setAllowedTime(QStringLiteral("end"), endHour, 0);
        QSignalSpy messages(&page, &EyeCareSettingsController::message);
        await(page.saveEyeCareSettings());
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("结束时间必须晚于开始时间"));
        // The refusal comes before the write, so the account goes on without a settings row and
        // not with half of one.
        QVERIFY(!session->store.store->contains(QStringLiteral("eye_care_settings_7")));
    }

    // Whatever the stored value, the page shows what the gate enforces, and the gate still locks.
    void aDamagedSettingsValueNeverDisablesTheGate_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("dailyLimit");
        QTest::addColumn<QString>("allowedStart");
        // Text that cannot be parsed, like the list in the next row, gives no members at all, so
        // each setting falls back to its default.
        QTest::newRow("not JSON") << "{daily_limit_min: 0" << 30 << "08:00";
        QTest::newRow("a list") << "[1, 2]" << 30 << "08:00";
        // Each member is judged on its own: the text "off" gives 30 minutes, the number 8 gives
        // "08:00", and "no" leaves the rest reminder on.
        QTest::newRow("members of the wrong type") << R"({"daily_limit_min": "off", "rest_reminder": "no", "allowed_start": 8})"
                                                   << 30 << "08:00";
        // Cut to 20, not rounded to 21. The usage added later is 20 * 60 = 1200 seconds, so a gate
        // that rounded up would still be open and the row would fail.
        QTest::newRow("a fraction of a minute") << R"({"daily_limit_min": 20.9, "allowed_start": "09:00"})" << 20 << "09:00";
    }

    void aDamagedSettingsValueNeverDisablesTheGate()
    {
        QFETCH(QString, stored);
        QFETCH(int, dailyLimit);
        QFETCH(QString, allowedStart);
        auto session = signedIn();
        QVERIFY(session);
        session->store.store->setString(QStringLiteral("eye_care_settings_7"), stored);
        EyeCareSettingsController page;
        page.setUserId(kUser);
        page.setScope(session->scope.get());
        await(page.loadEyeCareSettings());
        QCOMPARE(page.dailyLimit(), dailyLimit);
        QCOMPARE(page.allowedStart(), allowedStart);
        QVERIFY(page.restReminder());
        // The first two characters are the hour, so "09:00" must open the picker at 9.
        QCOMPARE(page.pickerHour(QStringLiteral("start")), allowedStart.left(2).toInt());

        {
            LocalStorageService storage = session->store.service();
            // Uses up exactly the limit the page shows. The gate then locks only if it reads the
            // damaged value the same way as the page does.
            await(storage.addEyeCareUsageSeconds(kUser, dailyLimit * 60));
        }
        EyeCareGateController gate(session->store.store.get());
        await(gate.switchAccount(kUser));
        QCOMPARE(gate.lockReasonName(), QStringLiteral("dailyLimit"));
    }

    void thePickerOpensAtTheStoredTimeOrAtEight()
    {
        // No account is set and nothing loaded, so the page starts from its defaults and the test
        // needs no store.
        EyeCareSettingsController page;
        page.setAllowedTime(QStringLiteral("end"), 9, 45);
        QCOMPARE(page.pickerHour(QStringLiteral("end")), 9);
        QCOMPARE(page.pickerMinute(QStringLiteral("end")), 45);
        QCOMPARE(page.allowedEnd(), QStringLiteral("09:45"));
        // Hours run from 0 to 23. The start was not touched before, so it has to stay at the
        // default 08:00.
        page.setAllowedTime(QStringLiteral("start"), 24, 0); // not a time: nothing changes
        QCOMPARE(page.allowedStart(), QStringLiteral("08:00"));
    }

    // --- The report ---

    // "游戏时长": the seconds as sent, divided by 60 and rounded up; never rounded after cutting
    // the fraction (60.5 s is 2 minutes, not 1).
    void playTimeInMinutes_data()
    {
        // The column holds a QJsonValue so that a row can carry a number, a text or an undefined
        // value to the function under test.
        QTest::addColumn<QJsonValue>("seconds");
        QTest::addColumn<int>("minutes");
        QTest::newRow("61 s") << QJsonValue(61) << 2;
        QTest::newRow("60 s") << QJsonValue(60) << 1;
        QTest::newRow("60.5 s") << QJsonValue(60.5) << 2;
        QTest::newRow("0.5 s") << QJsonValue(0.5) << 1;
        QTest::newRow("120 s") << QJsonValue(120) << 2;
        QTest::newRow("0 s") << QJsonValue(0) << 0;
        QTest::newRow("below zero") << QJsonValue(-30) << 0;
        // A text is not converted, even if it looks like a number: it counts as 0 and not as 2
        // minutes.
        QTest::newRow("a text") << QJsonValue("61") << 0;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << 0;
    }
    void playTimeInMinutes()
    {
        QFETCH(QJsonValue, seconds);
        QFETCH(int, minutes);
        QJsonObject figures;
        // An undefined value stands for a member that is absent, so the key is left out of the
        // object altogether.
        if (!seconds.isUndefined())
            figures.insert("totalPlayTime", seconds);
        QCOMPARE(minutesRoundedUp(figures, "totalPlayTime"), minutes);
    }

    void reportShowsTheFiguresAndTheWeekFromTheFiveReads()
    {
        auto session = signedIn();
        QVERIFY(session);
        // Four characters learned today and nine stars: the 4 comes back below as the week's total
        // and the chart's scale, the 9 in the detail rows.
        answer(3, figuresOf(4, 9));
        auto report = reportOf(*session);
        await(report->loadStats());
        QVERIFY(!report->statsLoading());
        QCOMPARE(report->statsError(), QString());

        QCOMPARE(cardValue(*report, "week"), QStringLiteral("4个"));
        // Both the overview and the game statistics carry totalStudyTime; 42 shows that the
        // overview's value was taken over the 999 of the games.
        QCOMPARE(cardValue(*report, "studyTime"), QStringLiteral("42分钟"));
        QCOMPARE(cardValue(*report, "games"), QStringLiteral("4局"));
        QCOMPARE(cardValue(*report, "playTime"), QStringLiteral("2分钟")); // 61 seconds
        QCOMPARE(cardValue(*report, "mastery"), QStringLiteral("67%"));
        QCOMPARE(cardValue(*report, "streak"), QStringLiteral("3天"));

        QCOMPARE(report->dailyStats().size(), 7);
        QCOMPARE(report->todayIndex(), todayOfWeek());
        QCOMPARE(report->chartScale(), 4);
        const QVariantMap todayBar = report->dailyStatsValue().at(todayOfWeek()).toMap();
        QCOMPARE(todayBar.value("label").toString(), Clock::instance().nowLocal().date().toString("MM-dd"));
        // Today's count of 4 equals the scale of 4, so its bar has the full height.
        QCOMPARE(todayBar.value("ratio").toDouble(), 1.0);
        QVERIFY(todayBar.value("today").toBool());

        // The entry without a character is left out.
        QCOMPARE(report->weakChars().size(), 1);
        QCOMPARE(report->weakCharsValue().at(0).toMap().value("line").toString(),
                 QStringLiteral("错误 3 次 · 正确率 40%"));
        // The last row joins two replies: the 2 unlocked come from the overview, the total of 10
        // from the achievements.
        QCOMPARE(detailValues(*report), (QStringList{"已识字数=12 / 1500", "连续学习=3 天", "获得星星=9 颗", "解锁成就=2 / 10"}));
        QCOMPARE(report->currentChildName(), QStringLiteral("小明"));

        // One request to each endpoint, for the account, with the current child; five weak characters.
        for (const char *route : {"GET /stats/overview", "GET /stats/weekly-trend", "GET /stats/weak-chars",
                                     "GET /games/stats", "GET /achievements/user"}) {
            const QList<ReceivedRequest> sent = requestsTo(*server, route);
            // Exactly one request each, so a load that reads an endpoint twice is caught along
            // with one that leaves it out.
            QCOMPARE(sent.size(), 1);
            QCOMPARE(sent.at(0).query.value("userId"), QStringLiteral("7"));
            QCOMPARE(sent.at(0).query.value("childId"), QStringLiteral("3"));
        }
        QCOMPARE(requestsTo(*server, "GET /stats/weak-chars").at(0).query.value("limit"), QStringLiteral("5"));

        QSignalSpy navigation(report.get(), &ParentReportController::navigationRequested);
        // The controller only announces the route; the test checks the signal and no page has to
        // exist.
        report->openReview();
        QCOMPARE(navigation.takeFirst().at(0).toString(), QStringLiteral("/review"));
    }

    void weeklyTrendReadingRules_data()
    {
        QTest::addColumn<QJsonObject>("trend");
        QTest::addColumn<QStringList>("bars");
        QTest::addColumn<int>("scale");
        // A date without a count is still drawn, with 0, whereas a count of the wrong type fails
        // the whole load, as the test of wrong shapes shows.
        QTest::newRow("fewer counts than dates") << QJsonObject{{"dates", QJsonArray{"2024-05-01", "2024-05-02"}}, {"counts", QJsonArray{3}}}
                                                 << QStringList{"05-01:3", "05-02:0"} << 3;
        // The scale does not fall below 1, so a week without any learning leaves no zero to
        // measure the bars against.
        QTest::newRow("all zero") << QJsonObject{{"dates", QJsonArray{"2024-05-01", "2024-05-02"}}, {"counts", QJsonArray{0, 0}}}
                                  << QStringList{"05-01:0", "05-02:0"} << 1;
        QTest::newRow("no lists") << QJsonObject{} << QStringList{} << 1;
        // Counts are cut, not rounded: 2.7 is drawn as 2, and the scale follows the cut value.
        QTest::newRow("fractions truncated") << QJsonObject{{"dates", QJsonArray{"2024-05-01"}}, {"counts", QJsonArray{2.7}}}
                                             << QStringList{"05-01:2"} << 2;
    }

    void weeklyTrendReadingRules()
    {
        QFETCH(QJsonObject, trend);
        QFETCH(QStringList, bars);
        QFETCH(int, scale);
        auto session = signedIn();
        QVERIFY(session);
        ChildFigures f = figuresOf(0, 0);
        f.trend = trend;
        // Removed in every row, so that each also checks that a missing rate shows as 0% and does
        // not fail the load.
        f.overview.remove("masteryRate");
        answer(3, f);
        auto report = reportOf(*session);
        await(report->loadStats());
        QStringList shown;
        for (const DailyStat &s : report->dailyStats())
            shown << s.label + ":" + QString::number(s.count);
        QCOMPARE(shown, bars);
        QCOMPARE(report->chartScale(), scale);
        QCOMPARE(cardValue(*report, "mastery"), QStringLiteral("0%"));
    }

    void statisticsOfTheWrongShapeEndInTheReportMessage_data()
    {
        // In each row one endpoint gets a bad reply while the other four answer well, so the
        // message can only stem from that reply.
        QTest::addColumn<QString>("path");
        QTest::addColumn<ScriptedReply>("reply");
        QTest::newRow("overview is a list") << "/stats/overview" << ScriptedReply::ok(QJsonArray{1});
        QTest::newRow("overview without data") << "/stats/overview" << ScriptedReply::ok();
        QTest::newRow("dates not a list") << "/stats/weekly-trend" << ScriptedReply::ok(QJsonObject{{"dates", "2024-05-01"}});
        // The text "3" is refused and not read as a number; figures of the wrong type must not
        // reach the chart.
        QTest::newRow("a count that is text")
            << "/stats/weekly-trend" << ScriptedReply::ok(QJsonObject{{"dates", QJsonArray{"2024-05-01"}}, {"counts", QJsonArray{"3"}}});
        QTest::newRow("a date that is a number") << "/stats/weekly-trend" << ScriptedReply::ok(QJsonObject{{"dates", QJsonArray{20240501}}});
        QTest::newRow("weak characters as an object") << "/stats/weak-chars" << ScriptedReply::ok(QJsonObject{});
        QTest::newRow("a weak character that is a number") << "/stats/weak-chars" << ScriptedReply::ok(QJsonArray{1});
        QTest::newRow("game statistics fail") << "/games/stats" << ScriptedReply::envelope(500, false, QJsonValue(), "INTERNAL_ERROR", "出错了");
        QTest::newRow("achievements are a list") << "/achievements/user" << ScriptedReply::ok(QJsonArray{});
    }

    void statisticsOfTheWrongShapeEndInTheReportMessage()
    {
        QFETCH(QString, path);
        QFETCH(ScriptedReply, reply);
        auto session = signedIn();
        QVERIFY(session);
        answer(3, figuresOf(2, 1));
        // Must come after answer(), which sets all five routes and would overwrite the bad reply.
        routes->set("GET", path, reply);
        auto report = reportOf(*session);
        await(report->loadStats());
        QVERIFY(!report->statsLoading());
        QCOMPARE(report->statsError(), QStringLiteral("学习数据加载失败，请检查网络后重试"));
        // One bad read discards the other four as well, so the page does not show a partial
        // report. This session had no good load before, so there are no kept figures to fall back
        // on either.
        QVERIFY(report->dailyStats().isEmpty());
        QVERIFY(report->overview().isEmpty());

        // The retry loads again, and succeeds once the server answers well.
        answer(3, figuresOf(2, 1));
        await(report->loadStats());
        QCOMPARE(report->statsError(), QString());
        QCOMPARE(report->weekTotal(), 2);
    }

    // A load that fails after an earlier good one shows the figures this device kept, marked as
    // such; the next good load replaces them and drops the mark.
    void aFailedLoadShowsTheLastKnownFiguresMarked()
    {
        auto session = signedIn();
        QVERIFY(session);
        answer(3, figuresOf(4, 9));
        auto report = reportOf(*session);
        await(report->loadStats());
        QVERIFY(!report->statsKept());

        // All five reads fail here, so whatever is shown afterwards must come from the figures
        // kept by the first load.
        for (const char *path : {"/stats/overview", "/stats/weekly-trend", "/stats/weak-chars", "/games/stats",
                                 "/achievements/user"})
            routes->set("GET", path, ScriptedReply::envelope(503, false));
        await(report->loadStats());
        // The error text and the kept figures exclude each other: the notice below takes the place
        // of the message.
        QCOMPARE(report->statsError(), QString());
        QVERIFY(report->statsKept());
        QCOMPARE(report->keptNotice(), QStringLiteral("暂时连不上服务器，下面是上次更新的学习数据"));
        QCOMPARE(cardValue(*report, "week"), QStringLiteral("4个"));
        // The clock has not moved since the first load, so today is still found among the kept
        // dates.
        QCOMPARE(report->todayIndex(), todayOfWeek());
        QCOMPARE(report->weakChars().size(), 1);
        QCOMPARE(detailValues(*report), (QStringList{"已识字数=12 / 1500", "连续学习=3 天", "获得星星=9 颗", "解锁成就=2 / 10"}));

        // Different figures from the first load, so a total of 2 proves that the kept 4 was
        // replaced.
        answer(3, figuresOf(2, 1));
        await(report->loadStats());
        QVERIFY(!report->statsKept());
        QCOMPARE(report->weekTotal(), 2);
    }

    void achievementsThatFailWithoutDataCountAsNone()
    {
        auto session = signedIn();
        QVERIFY(session);
        answer(3, figuresOf(1, 1));
        // A status of 500 whose body is a bare JSON text and not the usual envelope. Here the load
        // goes on with a total of 0, while a successful reply holding a list, among the wrong
        // shapes above, fails it.
        routes->set("GET", "/achievements/user", ScriptedReply::json(500, QJsonValue(QStringLiteral("oops"))));
        auto report = reportOf(*session);
        await(report->loadStats());
        QCOMPARE(report->statsError(), QString());
        QCOMPARE(detailValues(*report).last(), QStringLiteral("解锁成就=2 / 0"));
    }

    void withoutAChildTheReportAsksForOne()
    {
        auto session = signedIn(false);
        QVERIFY(session);
        QVERIFY(!session->auth()->state().currentChildId);
        auto report = reportOf(*session);
        // The load must end at once with a message: no child means no request, and the loading
        // state must not stay on.
        await(report->loadStats());
        QCOMPARE(report->statsError(), QStringLiteral("请先选择孩子"));
        QVERIFY(!report->statsLoading());
        QCOMPARE(report->currentChildName(), QStringLiteral("未选择孩子"));
        QVERIFY(requestsTo(*server, "GET /stats/overview").isEmpty());
    }

    // A switch while the previous child's figures are still on their way: only the new child's
    // figures appear, also when the old load ends afterwards.
    void aChildSwitchReloadsAndDropsTheOlderLoad()
    {
        auto session = signedIn();
        QVERIFY(session);
        const ChildFigures first = figuresOf(5, 1), second = figuresOf(2, 20);
        // Replaces the route table, since both children have to be answered within one test. The
        // figures are captured by value because the server outlives this function and may still
        // hold the handler.
        server->setHandler([first, second](const ReceivedRequest &r) {
            const bool other = r.query.value("childId") == QLatin1String("4");
            const ChildFigures &f = other ? second : first;
            const QString route = routeKey(r);
            // The first child's overview is held without an answer, which keeps that load in
            // flight until releaseHeld(), while its other four reads are answered.
            if (route == "GET /stats/overview")
                return other ? ScriptedReply::ok(f.overview) : ScriptedReply::silence();
            if (route == "GET /stats/weekly-trend")
                return ScriptedReply::ok(f.trend);
            if (route == "GET /stats/weak-chars")
                return ScriptedReply::ok(f.weak);
            if (route == "GET /games/stats")
                return ScriptedReply::ok(f.games);
            if (route == "GET /achievements/user")
                return ScriptedReply::ok(f.achievements);
            return ScriptedReply::envelope(404, false, QJsonValue(), "NOT_FOUND", "接口不存在");
        });
        auto report = reportOf(*session);
        auto olderLoad = std::make_shared<bool>(false);
        // The task and the flag are passed as parameters because these are kept in the coroutine's
        // frame. Captures would belong to the temporary lambda, which is gone at the end of this
        // statement, while the coroutine resumes much later.
        auto loading = [](QCoro::Task<void> t, std::shared_ptr<bool> done) -> QCoro::Task<void> {
            co_await std::move(t);
            *done = true;
        }(report->loadStats(), olderLoad);
        // Waits until the held request has reached the server, so that the switch really happens
        // in the middle of a load and not before it.
        QTRY_COMPARE(requestsTo(*server, "GET /stats/overview").size(), 1);
        QVERIFY(report->statsLoading());

        // Awaiting the switch covers the reload too, so the second child's figures can be checked
        // straight away.
        await(report->switchChild(4));
        QCOMPARE(session->auth()->state().currentChildId, std::optional<qint64>(4));
        QVERIFY(!report->switchingChild());
        QCOMPARE(report->statsError(), QString());
        QCOMPARE(report->weekTotal(), 2);
        QCOMPARE(detailValues(*report).at(2), QStringLiteral("获得星星=20 颗"));
        QCOMPARE(report->currentChildName(), QStringLiteral("小红"));

        // The first child's load ends (its held read fails) and changes nothing.
        server->releaseHeld();
        QTRY_VERIFY(*olderLoad);
        QCOMPARE(report->statsError(), QString());
        QCOMPARE(report->weekTotal(), 2);

        // Tapping the current child starts nothing.
        const int serial = report->statsSerial();
        server->clearRequests();
        await(report->switchChild(4));
        QCOMPARE(report->statsSerial(), serial);
        QVERIFY(server->requests().isEmpty());
    }

    void aFailedSwitchSaysSoAndFreesTheSwitcher()
    {
        auto session = signedIn();
        QVERIFY(session);
        answer(3, figuresOf(1, 1));
        auto report = reportOf(*session);
        await(report->loadStats());
        // Makes the write of the chosen child fail in the store itself, so the switch breaks
        // although the server answers well.
        failWritesOf(session->store.path, QStringLiteral("current_child_id"));
        await(report->switchChild(4));
        // Healed before the comparisons, since a failing one leaves the function at once and would
        // skip the repair.
        healWrites(session->store.path);
        QCOMPARE(report->statsError(), QStringLiteral("孩子切换失败，请检查网络后重试"));
        QVERIFY(!report->switchingChild());
        // The choice in memory must stay in step with the store: the write failed, so child 3 is
        // still the current one.
        QCOMPARE(session->auth()->state().currentChildId, std::optional<qint64>(3));
    }
};

// Runs the tests with a QCoreApplication: the awaited calls and the QTRY macros need an event
// loop, but no window system has to be present.
QTEST_GUILESS_MAIN(TestParentCentre)
#include "tst_parent_centre.moc"

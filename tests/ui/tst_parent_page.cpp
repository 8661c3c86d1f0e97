// The parent centre rendered from the real QML module over a real root scope, a SQLite store and
// the scriptable HTTPS server: the PIN lock, the three tabs in the compact and the wide window,
// today's bar of the chart checked pixel by pixel, a child switch through the chips, and the
// eye-care settings saved from the tab.
#include "core/time/clock.h"
#include "presentation/parent/eye_care_settings_controller.h"
#include "presentation/parent/parent_lock_controller.h"
#include "presentation/parent/parent_report_controller.h"
#include "presentation/theme/app_theme.h"
#include "page_session.h"
#include "page_reach.h"
#include "ui_harness.h"

#include <QtQml/qqmlextensionplugin.h>

// Drives the parent centre as a user would, with clicks, typed digits and Tab, and checks the
// outcome in the page, its controllers, the local store and the requests the server received. One
// HTTPS server serves the whole run, while each test sets its own handler, clock and Page. Page
// signs in, picks child 3 and loads the QML; a test then waits for pinLoaded before it touches the
// lock, and reaches the tabs after the unlock. The import links the statically built QML module
// into this program, so the page's types can be found.
Q_IMPORT_QML_PLUGIN(MingtuPlugin)

using namespace mt;
using namespace mt::test;

namespace {

// The account the scripted login answers with, and the key under which the PIN and the settings
// are stored. The QML snippets spell it out as userId: 7, so a change here has to be made there
// too.
constexpr qint64 kUser = 7;

// The ISO dates from Monday to Sunday of the week that holds the clock's today. dayOfWeek() is 1
// for Monday, so a Wednesday (3) goes back two days and a Sunday (7) goes back six.
QJsonArray thisWeek()
{
    const QDate today = Clock::instance().nowLocal().date();
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    QJsonArray dates;
    for (int i = 0; i < 7; ++i)
        dates.append(monday.addDays(i).toString(Qt::ISODate));
    return dates;
}

// Today's index counted from Monday as 0. The counts array and the object names of the chart's
// bars, labels and columns use the same numbering.
int todayOfWeek() { return Clock::instance().nowLocal().date().dayOfWeek() - 1; }

// The server's figures: today's count is the week's largest, so today's bar stands full height.
TestServer::Handler figures()
{
    // The other days hold 1 or 2, so 6 is the maximum on whichever weekday the test runs. The
    // dates and today's index come from the clock at the moment of this call, so the test's clock
    // has to be in place before it.
    QJsonArray counts{1, 2, 1, 2, 1, 2, 1};
    counts[todayOfWeek()] = 6;
    const QJsonObject trend{{"dates", thisWeek()}, {"counts", counts}};
    // The handler keeps its own copy of the trend, because it answers requests long after this
    // function has returned.
    return [trend](const ReceivedRequest &r) {
        // Child 4 differs from child 3 just in the learned characters (9 instead of 36) and the
        // stars (7 instead of 30). Those two figures show whose statistics the page has loaded.
        const bool second = r.query.value("childId") == QLatin1String("4");
        const QString route = routeKey(r);
        if (route == "POST /users/login")
            return ScriptedReply::ok(QJsonObject{{"token", "tok"}, {"userId", kUser}});
        if (route == "GET /users/children")
            return ScriptedReply::ok(QJsonArray{QJsonObject{{"id", 3}, {"name", "小明"}}, QJsonObject{{"id", 4}, {"name", "小红"}}});
        // The mastery rate has a fraction on purpose: the card has to show 72 for 72.4, just as
        // the weak character's 66.7 has to appear as 67%.
        if (route == "GET /stats/overview")
            return ScriptedReply::ok(QJsonObject{{"totalStudyTime", 86}, {"masteryRate", 72.4}, {"studyStreak", 5},
                                                 {"totalLearned", second ? 9 : 36}, {"totalStars", second ? 7 : 30},
                                                 {"achievements", 3}});
        if (route == "GET /stats/weekly-trend")
            return ScriptedReply::ok(trend);
        if (route == "GET /stats/weak-chars")
            return ScriptedReply::ok(QJsonArray{QJsonObject{{"char", "山"}, {"wrongCount", 3}, {"accuracy", 40}},
                                                QJsonObject{{"char", "水"}, {"wrongCount", 2}, {"accuracy", 66.7}}});
        if (route == "GET /games/stats")
            return ScriptedReply::ok(QJsonObject{{"totalGames", 6}, {"totalPlayTime", 250}});
        if (route == "GET /achievements/user")
            return ScriptedReply::ok(QJsonObject{{"totalCount", 10}});
        // A route that is not scripted gets a 404 reply, so an unexpected request fails at once
        // and does not leave the page waiting. Tests that need more routes answer those first and
        // pass the rest on to this handler.
        return ScriptedReply::envelope(404, false, QJsonValue(), "NOT_FOUND", "接口不存在");
    };
}

} // namespace

// The directory, the certificates and the server are made once and shared by the tests; the clock
// is renewed for each. The server is declared after the certificates and the directory, so it is
// destroyed before them.
class TestParentPage : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    TestTls tls;
    std::unique_ptr<TestServer> server;
    std::unique_ptr<ScopedClock> clock;

    // A signed-in session with the page loaded over it. The session is declared before the view,
    // so it is built first and outlives the page that uses it. If the login or the load fails, the
    // controllers stay null, which page() reports as a null result.
    struct Page {
        PageSession session;
        UiView ui;
        // These three belong to the loaded QML page, not to this struct. After a second ui.load
        // they no longer stand for the page on screen, so a test that reloads reads the
        // controllers from the new root.
        ParentLockController *lock = nullptr;
        ParentReportController *report = nullptr;
        EyeCareSettingsController *settings = nullptr;

        Page(const TestServer &server, const TestTls &tls, QSize size) : session(server, tls)
        {
            if (!await(session.auth()->login("mama", "password1")))
                return;
            // Child 3 is 小明 in the scripted list, the name the children tab has to show first.
            await(session.auth()->selectChild(3));
            if (!ui.load("ParentPage { userId: 7 }", size))
                return;
            // The root hands out its controllers as plain QObject pointers in a property. The cast
            // gives null when the property is empty or holds another type.
            lock = qobject_cast<ParentLockController *>(ui.root()->property("lock").value<QObject *>());
            report = qobject_cast<ParentReportController *>(ui.root()->property("report").value<QObject *>());
            settings = qobject_cast<EyeCareSettingsController *>(ui.root()->property("settings").value<QObject *>());
        }
        QQuickItem *item(const QString &name) const { return ui.item(name); }
        // The item has to exist, since its pointer is used unchecked; it need not be visible.
        // Where an item is created late, wait for it before asking for its text.
        QString text(const QString &name) const { return item(name)->property("text").toString(); }
        QString shownMessage() const
        {
            // This is the bar's text, whether or not the bubble is still on screen, so a check
            // does not have to catch the message while it is shown.
            return ui.root()->property("messageBar").value<QObject *>()->property("text").toString();
        }

        // Types the PIN into the entry and presses the button.
        void enter(const QString &pin)
        {
            // The click gives the field the focus but clears nothing. Digits left from an earlier
            // try stay and the new ones are added to them.
            ui.click(item("parent-pin-input"));
            ui.type(pin);
            ui.click(item("parent-unlock"));
        }
        // A first PIN: typed, then typed again to confirm it.
        bool setFirstPin(const QString &pin)
        {
            // Needs a loaded lock without a stored PIN and an empty entry; with a PIN already
            // stored there is no confirming step to wait for. True means that the second entry was
            // sent, not that the lock is open, so callers still wait for unlocked().
            enter(pin);
            // The second entry may start once the lock has moved on to confirming. Typed earlier,
            // its digits would still go into the first entry.
            if (!QTest::qWaitFor([&] { return lock->confirming(); }))
                return false;
            enter(pin);
            return true;
        }
    };

    // The default handler is built anew at each call, so its week and today's count follow the
    // clock that init() has just set.
    std::unique_ptr<Page> page(QSize size = QSize(390, 844), TestServer::Handler handler = figures())
    {
        // The handler has to be in place before Page is built, because the constructor already
        // logs in and loads the page against it.
        server->setHandler(std::move(handler));
        auto p = std::make_unique<Page>(*server, tls, size);
        // A page without all three controllers is given up here, so a test needs a single
        // QVERIFY(p) before it uses them. The move is required: a unique_ptr cannot be copied out
        // of a conditional expression.
        return p->lock && p->report && p->settings ? std::move(p) : nullptr;
    }

private slots:
    void initTestCase()
    {
        initUi();
        withoutSecretService();
        dir = makeTempDir();
        // The certificates are written into the temporary directory, and the server is built from
        // them, which fixes the order of these three steps.
        tls = TestTls::create(dir->path());
        server = std::make_unique<TestServer>(tls);
    }

    void init()
    {
        // The real date at ten in the morning. The day has to be the real one because today's
        // chart label is compared with QDate::currentDate(), while the figures take their date
        // from this clock.
        clock = std::make_unique<ScopedClock>(QDateTime(QDate::currentDate(), QTime(10, 0)));
        // The server and its record of requests are shared, and some tests count requests, so
        // those of the test before must be gone.
        server->clearRequests();
    }

    // The clock goes before the next init() makes a new one. Assigning over it would build the new
    // clock first and destroy the old one afterwards, so that the two would overlap.
    void cleanup() { clock.reset(); }

    void theLockSetsThePinThenTheReportShowsTodaysBar()
    {
        auto p = page();
        QVERIFY(p);
        // Until the store has answered, the page cannot know whether to ask for a new PIN or for
        // the existing one, so the texts are checked after this.
        QTRY_VERIFY(p->lock->pinLoaded());
        QVERIFY(p->item("parent-lock")->isVisible());
        QVERIFY(!p->item("parent-unlocked")->isVisible());
        QCOMPARE(p->text("parent-title"), QStringLiteral("家长中心"));
        QCOMPARE(p->text("parent-lock-prompt"), QStringLiteral("首次进入，请设置家长密码"));
        QCOMPARE(p->item("parent-pin-input")->property("label").toString(), QStringLiteral("设置4–6位数字密码"));
        QCOMPARE(p->text("parent-pin-hint"), QStringLiteral("设置一次后，下次使用同一密码进入"));
        QCOMPARE(p->item("parent-pin-input")->property("maximumLength").toInt(), 6);
        p->ui.grab(QStringLiteral("parent_lock_390"));
        VERIFY_REACHABLE(&p->ui.view);

        // Three digits: refused, the entry stays.
        p->enter(QStringLiteral("246"));
        QTRY_COMPARE(p->shownMessage(), QStringLiteral("请输入 4–6 位数字密码"));
        // A PIN that is too short stays in the entry, so the parent can add the digit that is
        // lacking. A wrong PIN is handled differently: it empties the entry.
        QCOMPARE(p->lock->pinInput(), QStringLiteral("246"));
        QVERIFY(!p->lock->unlocked());

        p->ui.click(p->item("parent-pin-input"));
        p->ui.type(QStringLiteral("8"));
        // The click may put the cursor before or after the digits already there, so the entry can
        // become 2468 or 8246. The test reads back what it is and does not assume either.
        const QString firstEntry = p->lock->pinInput();
        p->ui.click(p->item("parent-unlock"));
        // Asked once more, on an empty entry.
        QTRY_VERIFY(p->lock->confirming());
        QCOMPARE(p->text("parent-lock-prompt"), QStringLiteral("请再次输入家长密码"));
        QCOMPARE(p->item("parent-pin-input")->property("label").toString(), QStringLiteral("再次输入密码"));
        QCOMPARE(p->item("parent-pin-input")->property("text").toString(), QString());
        QCOMPARE(p->item("parent-unlock")->property("label").toString(), QStringLiteral("设置并进入"));
        p->ui.grab(QStringLiteral("parent_lock_confirm_390"));
        VERIFY_REACHABLE(&p->ui.view);
        // A different second entry starts the setting over.
        p->enter(firstEntry == QStringLiteral("1357") ? QStringLiteral("2468") : QStringLiteral("1357"));
        QTRY_COMPARE(p->shownMessage(), QStringLiteral("两次输入的密码不一致，请重新设置"));
        QVERIFY(!p->lock->confirming());
        QCOMPARE(p->text("parent-lock-prompt"), QStringLiteral("首次进入，请设置家长密码"));
        QVERIFY(!p->lock->unlocked());
        // This also proves that the mismatch emptied the entry. With 1357 left in it, typing 2468
        // at its end would give 135724 at the limit of six digits, and the confirming entry 2468
        // would not match.
        QVERIFY(p->setFirstPin(QStringLiteral("2468")));
        QTRY_VERIFY(p->lock->unlocked());
        QTRY_COMPARE(p->shownMessage(), QStringLiteral("家长陪同模式已开启30分钟"));
        QVERIFY(!p->item("parent-lock")->isVisible());
        QVERIFY(p->item("parent-report-tab")->isVisible());
        QCOMPARE(p->item("app-bottom-nav")->property("currentIndex").toInt(), 4);

        // The report: the cards and the bars from the server's figures.
        QTRY_VERIFY(!p->report->statsLoading());
        QCOMPARE(p->report->statsError(), QString());
        // The week {1, 2, 1, 2, 1, 2, 1} with today's count raised to 6.
        QCOMPARE(p->text("parent-card-week-value"), QString::number(10 - (todayOfWeek() % 2 ? 2 : 1) + 6));
        QCOMPARE(p->text("parent-card-playTime-value"), QStringLiteral("5"));
        QCOMPARE(p->text("parent-card-mastery-value"), QStringLiteral("72"));
        QCOMPARE(p->text("parent-weak-0-line"), QStringLiteral("错误 3 次 · 正确率 40%"));
        QCOMPARE(p->text("parent-weak-1-line"), QStringLiteral("错误 2 次 · 正确率 67%"));

        // Today's bar grows to the full 120 pixels and is drawn in the primary colour; the other
        // days in a lighter tint.
        const int today = todayOfWeek();
        QQuickItem *bar = p->item(QStringLiteral("parent-chart-bar-%1").arg(today));
        QVERIFY(bar);
        // The bar reaches its height by an animation, so the check waits for the final value.
        QTRY_COMPARE(bar->height(), 120.0);
        QQuickItem *other = p->item(QStringLiteral("parent-chart-bar-%1").arg(today == 0 ? 1 : 0));
        // Heights are in proportion to the maximum of 6 at 120 px. The bar compared is Monday's,
        // with a count of 1 and so 20 px; if today is Monday it is Tuesday's, with a count of 2
        // and so 40 px.
        QTRY_COMPARE(other->height(), today == 0 ? 40.0 : 20.0);
        settleLayout(&p->ui.view);
        // The chart sits below the cards: bring it into the view.
        QQuickItem *scroller = p->item("parent-report-scroller");
        auto *content = scroller->property("contentItem").value<QQuickItem *>();
        // The bar's foot is measured in the content's own coordinates, which do not change with
        // the scroll position.
        const QPointF inContent = bar->mapToItem(content, QPointF(0, bar->height()));
        // Puts the bar's foot 40 px above the lower edge of the scroller. With the foot at 900 and
        // a scroller 600 high, contentY becomes 340 and the foot stands at 560. The lower bound of
        // 0 keeps a short page from scrolling past its top.
        scroller->setProperty("contentY", std::max(0.0, inContent.y() - scroller->height() + 40));
        settleLayout(&p->ui.view);
        QTest::qWait(50);
        // The pixel checks below read this one picture but take positions from the live items, so
        // the page must not scroll before the last of them.
        const QImage image = p->ui.grab(QStringLiteral("parent_report_390"));
        VERIFY_REACHABLE(&p->ui.view);
        const QColor primary = AppTheme::palette().primary;
        QVERIFY2(sameColor(p->ui.pixelAt(image, p->ui.centre(bar)), primary, 6),
                 qPrintable(p->ui.pixelAt(image, p->ui.centre(bar)).name()));
        const QColor lighter = p->ui.pixelAt(image, p->ui.centre(other));
        // The tolerance is wider here than for today's bar: a tint within 20 of the primary colour
        // would be too close to tell the days apart.
        QVERIFY2(!sameColor(lighter, primary, 20), qPrintable(lighter.name()));
        // Today's label is drawn below the baseline: some of its pixels take the accent's ink.
        QQuickItem *label = p->item(QStringLiteral("parent-chart-label-%1").arg(today));
        QCOMPARE(label->property("text").toString(), QDate::currentDate().toString(QStringLiteral("MM-dd")));
        // Counts the strongly coloured pixels of the text, those with much more red than blue and
        // not much green. The smoothed edges of the glyphs blend into the background and may fall
        // outside these limits, so more than 10 hits are enough.
        int inked = 0;
        const QPointF origin = label->mapToScene(QPointF(0, 0));
        for (int y = 0; y < int(label->height()); ++y) {
            for (int x = 0; x < int(label->width()); ++x) {
                const QColor c = p->ui.pixelAt(image, (origin + QPointF(x, y)).toPoint());
                inked += c.red() - c.blue() > 60 && c.green() < 140;
            }
        }
        QVERIFY2(inked > 10, qPrintable(QString::number(inked)));
        QCOMPARE(UiView::accessibleName(p->item(QStringLiteral("parent-chart-column-%1").arg(today))),
                 Clock::instance().nowLocal().date().toString("MM-dd") + QStringLiteral(" 6 个"));

        // The weak character's shortcut asks for the review page.
        scroller->setProperty("contentY", std::max(0.0, scroller->property("contentHeight").toDouble() - scroller->height()));
        // The signal belongs to the QML root, so it is named by its signature and not by a C++
        // member pointer. The spy has to be connected before the click.
        QSignalSpy navigation(p->ui.root(), SIGNAL(navigationRequested(QString)));
        p->ui.click(p->item("parent-weak-0-practice"));
        QCOMPARE(navigation.size(), 1);
        QCOMPARE(navigation.at(0).at(0).toString(), QStringLiteral("/review"));
        QVERIFY2(p->ui.warnings.isEmpty(), qPrintable(p->ui.warnings.join('\n')));
    }

    void theChildrenTabSwitchesChildAndReloads()
    {
        // The wide window; the other tests of this class use one 390 px wide.
        auto p = page(QSize(1280, 800));
        QVERIFY(p);
        QTRY_VERIFY(p->lock->pinLoaded());
        QVERIFY(p->setFirstPin(QStringLiteral("2468")));
        QTRY_VERIFY(p->lock->unlocked());
        QTRY_VERIFY(!p->report->statsLoading());
        QTRY_COMPARE(p->item(QStringLiteral("parent-chart-bar-%1").arg(todayOfWeek()))->height(), 120.0);
        p->ui.grab(QStringLiteral("parent_report_1280"));
        VERIFY_REACHABLE(&p->ui.view);

        p->ui.click(p->item("parent-tab-children"));
        QVERIFY(p->item("parent-children-tab")->isVisible());
        QCOMPARE(p->text("parent-current-child-name"), QStringLiteral("小明"));
        QCOMPARE(p->text("parent-detail-learned-value"), QStringLiteral("36 / 1500"));
        // The two halves come from different replies: the 3 from the overview's achievements, the
        // 10 from the totalCount of the achievements route.
        QCOMPARE(p->text("parent-detail-achievements-value"), QStringLiteral("3 / 10"));
        // Taken before the click, so that the comparison below proves one reload for one switch,
        // neither none nor two.
        const int loads = p->report->statsSerial();
        p->ui.click(p->item("child-4"));
        QTRY_COMPARE(p->text("parent-current-child-name"), QStringLiteral("小红"));
        // The name can change before the new figures are in, so both flags have to clear before
        // the serial and the values are compared.
        QTRY_VERIFY(!p->report->switchingChild() && !p->report->statsLoading());
        QCOMPARE(p->report->statsSerial(), loads + 1);
        QCOMPARE(p->text("parent-detail-learned-value"), QStringLiteral("9 / 1500"));
        QCOMPARE(p->text("parent-detail-stars-value"), QStringLiteral("7 颗"));
        p->ui.grab(QStringLiteral("parent_children_1280"));
        VERIFY_REACHABLE(&p->ui.view);
        QVERIFY2(p->ui.warnings.isEmpty(), qPrintable(p->ui.warnings.join('\n')));
    }

    // The family managed from the children tab: a child added, one renamed, one removed behind the
    // PIN and a confirmation, and the account signed out after its own confirmation.
    void theChildrenTabManagesTheFamily()
    {
        // The usual figures serve as a fallback, with the routes that change the family answered
        // first. The names come back as they were sent. The list route still answers with 小明 and
        // 小红, so the changes checked below have to come from the replies to the changes
        // themselves; a list fetched again would bring the old names back.
        TestServer::Handler base = figures();
        auto p = page(QSize(390, 1400), [base](const ReceivedRequest &r) {
            const QString route = routeKey(r);
            if (route == "POST /users/children")
                return ScriptedReply::ok(QJsonObject{{"id", 5}, {"name", r.jsonBody().value("name")}});
            if (route == "PUT /users/children/4")
                return ScriptedReply::ok(QJsonObject{{"id", 4}, {"name", r.jsonBody().value("name")}});
            if (route == "DELETE /users/children/4")
                return ScriptedReply::ok(QJsonObject{{"id", 4}, {"removed", true}});
            if (route == "POST /users/logout")
                return ScriptedReply::ok(QJsonValue());
            return base(r);
        });
        QVERIFY(p);
        QTRY_VERIFY(p->lock->pinLoaded());
        QVERIFY(p->setFirstPin(QStringLiteral("2468")));
        QTRY_VERIFY(p->lock->unlocked());
        p->ui.click(p->item("parent-tab-children"));
        QTRY_VERIFY(p->item("parent-family-4"));
        QCOMPARE(p->text("parent-family-3-name"), QStringLiteral("小明"));
        QCOMPARE(UiView::accessibleName(p->item("parent-remove-4")), QStringLiteral("删除小红的档案"));
        // Brings a target to about 100 px below the scroller's top, because a click needs it
        // inside the view. The position is held between 0 and the end of the content; when the
        // content is shorter than the scroller, the end is negative and 0 wins. The layout settles
        // before the caller clicks.
        auto scrollTo = [&](QQuickItem *target) {
            QQuickItem *scroller = p->item("parent-children-scroller");
            auto *content = scroller->property("contentItem").value<QQuickItem *>();
            const qreal y = target->mapToItem(content, QPointF(0, 0)).y();
            scroller->setProperty("contentY", std::max(0.0, std::min(y - 100, scroller->property("contentHeight").toReal() - scroller->height())));
            settleLayout(&p->ui.view);
        };

        // Renamed through its dialog, which opens with the name as it stands.
        scrollTo(p->item("parent-rename-4"));
        p->ui.click(p->item("parent-rename-4"));
        // The dialog's items may not exist before it opens, so existence is tested ahead of
        // visibility. The same pattern serves the other dialogs.
        QTRY_VERIFY(p->item("parent-rename-dialog-input") && p->item("parent-rename-dialog-input")->isVisible());
        QTest::qWait(300); // the dialog fades in
        QCOMPARE(p->item("parent-rename-dialog-input")->property("text").toString(), QStringLiteral("小红"));
        VERIFY_REACHABLE(&p->ui.view);
        // Cleared by property so that the typing replaces the old name. There is no click before
        // the typing, which proves that the dialog opens with the focus in its field.
        p->item("parent-rename-dialog-input")->setProperty("text", QString());
        p->ui.type(QStringLiteral("红红"));
        p->ui.click(p->item("parent-rename-dialog-confirm"));
        QTRY_COMPARE(p->text("parent-family-4-name"), QStringLiteral("红红"));
        QTRY_COMPARE(p->shownMessage(), QStringLiteral("名字已改为红红"));
        // value(0) gives an empty request when none was sent, so the comparison fails cleanly
        // instead of reading past the end of the list.
        QCOMPARE(requestsTo(*server, "PUT /users/children/4").value(0).jsonBody().value("name").toString(), QStringLiteral("红红"));
        // A dialog that is still closing could take the next click, so it has to be gone or hidden
        // first.
        QTRY_VERIFY(!p->item("parent-rename-dialog-input") || !p->item("parent-rename-dialog-input")->isVisible());

        // Removing: a wrong PIN removes nothing; the right one removes the child.
        scrollTo(p->item("parent-remove-4"));
        p->ui.click(p->item("parent-remove-4"));
        QTRY_VERIFY(p->item("parent-remove-dialog-input") && p->item("parent-remove-dialog-input")->isVisible());
        QTest::qWait(300);
        QVERIFY(p->text("parent-remove-dialog-text").contains(QStringLiteral("「红红」")));
        QCOMPARE(p->item("parent-remove-dialog-input")->property("echoMode").toInt(), 2); // TextInput.Password
        p->ui.grab(QStringLiteral("parent_remove_child_390"));
        VERIFY_REACHABLE(&p->ui.view);
        p->ui.type(QStringLiteral("1357"));
        p->ui.click(p->item("parent-remove-dialog-confirm"));
        QTRY_COMPARE(p->shownMessage(), QStringLiteral("密码错误"));
        // Checked after the error message has appeared, when the PIN has been judged. An empty
        // list means that the refusal came before any request.
        QVERIFY(requestsTo(*server, "DELETE /users/children/4").isEmpty());
        QVERIFY(p->item("parent-family-4"));
        p->item("parent-remove-dialog-input")->setProperty("text", QString());
        // The press on the confirm button may have taken the focus away, so the field is clicked
        // again before the second try.
        p->ui.click(p->item("parent-remove-dialog-input"));
        p->ui.type(QStringLiteral("2468"));
        p->ui.click(p->item("parent-remove-dialog-confirm"));
        QTRY_COMPARE(p->shownMessage(), QStringLiteral("孩子档案已删除"));
        QCOMPARE(requestsTo(*server, "DELETE /users/children/4").size(), 1);
        QTRY_VERIFY(!p->item("parent-family-4"));
        // The child removed was not the current one, so the selection stays with 小明.
        QCOMPARE(p->text("parent-current-child-name"), QStringLiteral("小明"));
        QTRY_VERIFY(!p->item("parent-remove-dialog-input")); // closed, its overlay gone

        // Added by name: the new child becomes the current one.
        scrollTo(p->item("parent-new-child-name"));
        p->ui.click(p->item("parent-new-child-name"));
        p->ui.type(QStringLiteral("小刚"));
        scrollTo(p->item("parent-add-child"));
        p->ui.click(p->item("parent-add-child"));
        QTRY_VERIFY(p->item("parent-family-5"));
        QTRY_COMPARE(p->shownMessage(), QStringLiteral("已添加小刚"));
        QCOMPARE(p->text("parent-family-5-name"), QStringLiteral("小刚"));
        VERIFY_REACHABLE(&p->ui.view);
        QCOMPARE(p->item("parent-new-child-name")->property("text").toString(), QString());

        // Signing out asks first; cancelling keeps the session.
        scrollTo(p->item("parent-sign-out"));
        p->ui.click(p->item("parent-sign-out"));
        QTRY_VERIFY(p->item("parent-sign-out-dialog-confirm") && p->item("parent-sign-out-dialog-confirm")->isVisible());
        QTest::qWait(300);
        VERIFY_REACHABLE(&p->ui.view);
        p->ui.click(p->item("parent-sign-out-dialog-cancel"));
        QTRY_VERIFY(!p->item("parent-sign-out-dialog-confirm") || !p->item("parent-sign-out-dialog-confirm")->isVisible());
        QVERIFY(p->session.auth()->isAuthenticated());
        p->ui.click(p->item("parent-sign-out"));
        QTRY_VERIFY(p->item("parent-sign-out-dialog-confirm") && p->item("parent-sign-out-dialog-confirm")->isVisible());
        QTest::qWait(300);
        p->ui.click(p->item("parent-sign-out-dialog-confirm"));
        // The local sign-out and the request are waited for separately, so the test does not
        // depend on which of them is finished first.
        QTRY_VERIFY(!p->session.auth()->isAuthenticated());
        QTRY_COMPARE(requestsTo(*server, "POST /users/logout").size(), 1);
        // The logout has to carry the token of the session it ends, the one from the scripted
        // login, even though the session is no longer signed in at this point.
        QCOMPARE(requestsTo(*server, "POST /users/logout").first().headers.value("authorization"), QStringLiteral("Bearer tok"));
        QVERIFY2(p->ui.warnings.isEmpty(), qPrintable(p->ui.warnings.join('\n')));
    }

    void theEyeCareTabSavesWhatTheParentPicks()
    {
        auto p = page();
        QVERIFY(p);
        QTRY_VERIFY(p->lock->pinLoaded());
        QVERIFY(p->setFirstPin(QStringLiteral("2468")));
        QTRY_VERIFY(p->lock->unlocked());
        p->ui.click(p->item("parent-tab-eye-care"));
        QVERIFY(p->item("parent-eye-care-tab")->isVisible());
        QTRY_VERIFY(p->settings->loaded());
        // Nothing has been saved for the account in this test, so these are the values the page
        // starts with.
        QCOMPARE(p->text("parent-daily-limit-value"), QStringLiteral("30 分钟"));
        QCOMPARE(p->text("parent-session-limit-value"), QStringLiteral("15 分钟"));
        QQuickItem *daily = p->item("parent-daily-limit-slider");
        QCOMPARE(daily->property("from").toDouble(), 10.0);
        QCOMPARE(daily->property("to").toDouble(), 120.0);
        QCOMPARE(daily->property("stepSize").toDouble(), 5.0);
        QVERIFY(p->item("parent-rest-reminder")->property("checked").toBool());

        // The switch turns the reminder off; the end time comes from the picker.
        p->ui.click(p->item("parent-rest-reminder"));
        // The controller takes the change at once, but the eye-care settings are read back from
        // the store after the save button has been pressed.
        QVERIFY(!p->settings->restReminder());

        // The tracing check that follows the strokes is on at first; its switch keeps the parent's
        // lenient choice for the account at once.
        QVERIFY(p->item("parent-stroke-aware")->property("checked").toBool());
        QVERIFY(p->session.store.service().getStrokeAwareTracing(kUser));
        p->ui.click(p->item("parent-stroke-aware"));
        // No save button is involved here: the store itself has to change after the click on the
        // switch.
        QTRY_VERIFY(!p->session.store.service().getStrokeAwareTracing(kUser));
        p->ui.click(p->item("parent-allowed-end"));
        QQuickItem *hours = nullptr;
        // The search starts at the window's content item, so it also covers a popup that lies
        // outside the page. It is repeated with each try and leaves the wheel that was found in
        // hours.
        QTRY_VERIFY((hours = UiView::find(p->ui.view.contentItem(), "parent-time-hours")) && hours->isVisible());
        QCOMPARE(hours->property("currentIndex").toInt(), 21);
        VERIFY_REACHABLE(&p->ui.view);
        // On both wheels the index is the number shown, so 20 and 30 have to give 20:30. The wheel
        // stood at 21 before, which makes the hour a real change.
        hours->setProperty("currentIndex", 20);
        UiView::find(p->ui.view.contentItem(), "parent-time-minutes")->setProperty("currentIndex", 30);
        p->ui.click(UiView::find(p->ui.view.contentItem(), "parent-time-ok"));
        QTRY_COMPARE(p->text("parent-allowed-end"), QStringLiteral("20:30"));
        // Looks the wheel up anew at each call, because closing the picker may destroy it and the
        // pointer kept in hours would then dangle.
        const auto pickerShown = [&p] {
            QQuickItem *wheel = UiView::find(p->ui.view.contentItem(), "parent-time-hours");
            return wheel && wheel->isVisible();
        };
        QTRY_VERIFY(!pickerShown());
        p->ui.grab(QStringLiteral("parent_eye_care_390"));
        VERIFY_REACHABLE(&p->ui.view);

        // The button at the end of the tab.
        QQuickItem *scroller = p->item("parent-eye-care-scroller");
        scroller->setProperty("contentY", std::max(0.0, scroller->property("contentHeight").toDouble() - scroller->height()));
        p->ui.click(p->item("parent-save-settings"));
        QTRY_COMPARE(p->shownMessage(), QStringLiteral("设置已保存到本机"));
        // Read through the storage service and not from the controller, so the check covers what
        // was really written.
        LocalStorageService storage = p->session.store.service();
        const QJsonObject saved = storage.getEyeCareSettings(kUser);
        QCOMPARE(saved.value("allowed_end").toString(), QStringLiteral("20:30"));
        QCOMPARE(saved.value("rest_reminder").toBool(), false);

        // Every control of the tabs has a name for assistive technology.
        for (const char *name : {"parent-tab-report", "parent-tab-children", "parent-tab-eye-care", "parent-rest-reminder", "parent-stroke-aware",
                                 "parent-daily-limit-slider", "parent-session-limit-slider", "parent-allowed-start",
                                 "parent-allowed-end", "parent-save-settings", "nav-item-4"})
            QVERIFY2(!UiView::accessibleName(p->item(name)).isEmpty(), name);
        QVERIFY2(p->ui.warnings.isEmpty(), qPrintable(p->ui.warnings.join('\n')));
    }

    // The parent centre by the keyboard alone: the PIN typed after Tab and sent with Return, a
    // report that failed (also under the children tab's details) retried with Return, the tabs
    // changed with Space and Return.
    void theParentCentreByKeyboard()
    {
        // Shared with the handler, which stays in the server after this test has returned, until
        // another test replaces it. A reference to a local flag would dangle by then. The flag is
        // atomic, so it can be switched while the server is answering.
        auto failing = std::make_shared<std::atomic_bool>(true);
        TestServer::Handler base = figures();
        // Just the overview fails; the login, the children and the other figures are answered as
        // usual, so the page loads normally up to the report's error.
        auto p = page(QSize(390, 844), [base, failing](const ReceivedRequest &r) {
            if (routeKey(r) == "GET /stats/overview" && failing->load())
                return ScriptedReply::envelope(500, false);
            return base(r);
        });
        QVERIFY(p);
        {
            LocalStorageService storage = p->session.store.service();
            // The store belongs to the session inside Page, so the PIN can be written no earlier
            // than this. The page already loaded has found no PIN, which is why it is loaded again
            // below.
            await(storage.saveParentPin(kUser, QStringLiteral("1357")));
        }
        QVERIFY(p->ui.load("ParentPage { userId: 7 }", QSize(390, 844)));
        auto *lock = qobject_cast<ParentLockController *>(p->ui.root()->property("lock").value<QObject *>());
        auto *report = qobject_cast<ParentReportController *>(p->ui.root()->property("report").value<QObject *>());
        QVERIFY(lock && report);
        QTRY_VERIFY(lock->pinLoaded());
        QVERIFY(tabTo(&p->ui.view, "parent-pin-input"));
        p->ui.type(QStringLiteral("1357"));
        QTest::keyClick(&p->ui.view, Qt::Key_Return);
        QTRY_VERIFY(lock->unlocked());
        QTRY_VERIFY(p->item("parent-report-error") && p->item("parent-report-error")->isVisible());
        settleLayout(&p->ui.view);
        VERIFY_REACHABLE(&p->ui.view);
        // The children tab shows the same failure under its details.
        QVERIFY(tabTo(&p->ui.view, "parent-tab-children"));
        QTest::keyClick(&p->ui.view, Qt::Key_Space);
        QTRY_VERIFY(p->item("parent-detail-error") && p->item("parent-detail-error")->isVisible());
        settleLayout(&p->ui.view);
        VERIFY_REACHABLE(&p->ui.view);
        QVERIFY(tabTo(&p->ui.view, "parent-tab-report"));
        QTest::keyClick(&p->ui.view, Qt::Key_Return);
        QTRY_VERIFY(p->item("parent-report-tab")->isVisible());
        // Lifted before the retry, so the next overview request gets real figures.
        failing->store(false);
        QVERIFY(tabTo(&p->ui.view, "parent-report-retry"));
        QTest::keyClick(&p->ui.view, Qt::Key_Return);
        // Both conditions are needed: loading is also over before the retry starts, with the error
        // still set, and an empty error alone could be seen in the middle of the load.
        QTRY_VERIFY(!report->statsLoading() && report->statsError().isEmpty());
        QTRY_COMPARE(p->text("parent-card-mastery-value"), QStringLiteral("72"));
        // The tabs, the report's own controls, then the bottom bar.
        const QString misplaced = outOfOrder(tabOrderFromTop(&p->ui.view),
                                             {"parent-tab-report", "parent-tab-children", "parent-tab-eye-care",
                                              "parent-weak-0-practice", "parent-weak-1-practice", "nav-item-0"});
        QVERIFY2(misplaced.isEmpty(), qPrintable(misplaced));
        QVERIFY(tabTo(&p->ui.view, "parent-tab-eye-care"));
        QTest::keyClick(&p->ui.view, Qt::Key_Space);
        QTRY_VERIFY(p->item("parent-eye-care-tab")->isVisible());
        QVERIFY(tabTo(&p->ui.view, "parent-tab-children"));
        QTest::keyClick(&p->ui.view, Qt::Key_Return);
        QTRY_VERIFY(p->item("parent-children-tab")->isVisible());
        QVERIFY2(p->ui.warnings.isEmpty(), qPrintable(p->ui.warnings.join('\n')));
    }

    void aSecondVisitAsksForThePin()
    {
        auto p = page();
        QVERIFY(p);
        {
            LocalStorageService storage = p->session.store.service();
            await(storage.saveParentPin(kUser, QStringLiteral("1357")));
        }
        // A new page over the same device.
        QVERIFY(p->ui.load("ParentPage { userId: 7 }", QSize(390, 844)));
        // p->lock still comes from the first page, so the controller is read again from the new
        // root.
        auto *lock = qobject_cast<ParentLockController *>(p->ui.root()->property("lock").value<QObject *>());
        QTRY_VERIFY(lock->pinLoaded());
        QCOMPARE(p->text("parent-lock-prompt"), QStringLiteral("请输入家长密码"));
        QCOMPARE(p->item("parent-pin-input")->property("label").toString(), QStringLiteral("家长密码"));
        QVERIFY(!p->item("parent-pin-hint")->isVisible());
        QCOMPARE(p->item("parent-unlock")->property("label").toString(), QStringLiteral("进入"));
        QCOMPARE(UiView::accessibleName(p->item("parent-unlock")), QStringLiteral("进入"));
        QCOMPARE(UiView::accessibleName(p->item("parent-pin-input")), QStringLiteral("家长密码"));
        VERIFY_REACHABLE(&p->ui.view);

        p->ui.click(p->item("parent-pin-input"));
        p->ui.type(QStringLiteral("9999"));
        QTest::keyClick(&p->ui.view, Qt::Key_Return);
        QTRY_COMPARE(p->shownMessage(), QStringLiteral("密码错误"));
        // A wrong PIN empties the entry and leaves the focus in it, so the right one can be typed
        // straight away without another click.
        QCOMPARE(lock->pinInput(), QString());
        p->ui.type(QStringLiteral("1357"));
        QTest::keyClick(&p->ui.view, Qt::Key_Return);
        QTRY_VERIFY(lock->unlocked());
        QVERIFY2(p->ui.warnings.isEmpty(), qPrintable(p->ui.warnings.join('\n')));
    }
};

QTEST_MAIN(TestParentPage)
#include "tst_parent_page.moc"

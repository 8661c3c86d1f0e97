// The daily path's pages rendered for real (offscreen, and under xvfb in the _xcb twin) over the
// scriptable HTTPS server: the home page in its compact and wide layouts, the growth map with its
// lesson sheet, the learn hub and the review page, each pressed as a child would.
#include "app/app_scope.h"
#include "core/router/app_router.h"
#include "presentation/kit/focus_follower.h"
#include "presentation/shell/app_context.h"
#include "presentation/theme/app_theme.h"
#include "support/services_fixture.h"
#include "ui/page_reach.h"
#include "ui/ui_harness.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

using namespace mt;
using namespace mt::test;

namespace {

// Loads the daily pages' QML against scripted server replies and checks their text, layout, focus
// order, accessible names and the routes they ask for. Each test builds a Device, which scripts
// the replies and installs its AppScope, then replaces replies where the case needs it, and only
// then loads a page into a UiView, since a page reads its data once loaded. Navigation is not
// followed: a spy on the root's navigationRequested signal records the route. Each test ends by
// requiring that the view collected no warnings. The date given here stamps the scripted plans
// with the local day, in ISO form.
QString today() { return QDate::currentDate().toString(Qt::ISODate); }

// A device whose scope the pages reach, over a server that knows today's plan (lesson (1, 1, 1)
// with 日 learned), volume 1, the statistics and the review list; the pictures come from the
// view's picture host.
struct Device {
    // Must stay declared before scope, which is built from raw pointers into it. Members are
    // constructed in declaration order and destroyed in reverse, so the client and the store
    // outlive the scope that uses them.
    ServicesEnv env;
    AppScope scope{AppScope::Overrides{env.client.get(), env.store.store.get(), nullptr}};

    Device()
    {
        // The scope is installed through a static call, so it is shared by whatever page is loaded
        // next. The destructor's body clears it before the members are destroyed, which leaves no
        // pointer to a dead scope between tests.
        AppContext::useScope(&scope);
        QJsonObject plan = planJson(ServicesEnv::childId, today());
        // One of the lesson's three characters is done, so the home page has 3 - 1 = 2 new ones
        // left to announce.
        plan.insert("completedNewCharIds", QJsonArray{1});
        env.routes->set("GET", "/daily-plans/current", ScriptedReply::ok(plan));
        // 1 to 3 are the characters of today's lesson; 31 and 32 are the ones the review page is
        // expected to show as chips.
        for (int id : {1, 2, 3, 31, 32})
            env.routes->set("GET", QStringLiteral("/characters/%1").arg(id), ScriptedReply::ok(characterJson(id, "pīn")));
        QJsonObject volume = volumeJson(ServicesEnv::childId, 1);
        // Has to agree with the plan above: character 1 is learned, so the lesson counts 1 and
        // goes on at 2. The global next character below is 2 as well, and the lesson routes the
        // tests expect end in startCharId=2.
        setLesson(volume, 1, 1, QJsonObject{{"learnedCount", 1}, {"nextCharId", 2}});
        volume.insert("globalNextLesson", QJsonObject{{"volume", 1}, {"unit", 1}, {"lesson", 1}});
        volume.insert("globalNextCharId", 2);
        env.routes->set("GET", "/curriculum/lessons", ScriptedReply::ok(volume));
        // These figures come back in the expected texts: 750 learned is the home page's 50% (as
        // 750 of 1500 would be) and the map's 750 字, next to 42 stars and a streak of 3 days.
        // Change them together with those texts.
        env.routes->set("GET", "/stats/overview",
                        ScriptedReply::ok(QJsonObject{{"studyStreak", 3}, {"totalLearned", 750}, {"totalMastered", 20},
                                                      {"totalStars", 42}}));
        env.routes->set("GET", "/stats/daily", ScriptedReply::ok(QJsonObject{{"gamesPlayed", 1}}));
        // Fails for every Device, so each home page test runs with this one read broken and still
        // expects the rest of the page to work.
        env.routes->set("GET", "/stats/weak-chars", ScriptedReply::envelope(500, false));
        // Holds character 31 alone, while the review page is expected to count 2 and show chips
        // for both 31 and 32. This list by itself therefore does not account for what that page
        // shows.
        env.routes->set("GET", "/characters/review/list", ScriptedReply::ok(QJsonArray{characterJson(31)}));
    }
    // Declare the device before the view, so that the view goes first.
    ~Device() { AppContext::useScope(nullptr); }
};

// Gives the QML text of one page filling the view, with a fixed user and child. The review page is
// written out by hand in its tests because it is given a userId only, and the rejected query test
// takes its arguments from the router instead.
QByteArray page(const char *type)
{
    return QByteArray(type) + " { anchors.fill: parent; userId: 3; childId: 7 }";
}

} // namespace

// Qt Test runs each private slot as a test, and one with a matching _data slot once per row. Every
// test makes its own Device and UiView as locals, in that order, so replies, requests and focus do
// not carry over from one test or row to the next.
class TestDailyPages : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test, so the UI set-up is in place before any view
    // is created.
    void initTestCase() { initUi(); }

    void homeLayouts_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("firstStep");
        // The first two rows are one pixel apart, 421 and 422, yet expect different labels. They
        // pin the switch from compact to wide at exactly 390 once 2 * 16 is taken off the window's
        // width.
        QTest::newRow("compact") << 389 + 2 * 16 << "认";
        QTest::newRow("wide") << 390 + 2 * 16 << "认一认";
        QTest::newRow("desktop") << 1024 << "认一认";
    }
    void homeLayouts()
    {
        QFETCH(int, width);
        QFETCH(QString, firstStep);
        Device device;
        UiView ui;
        QVERIFY(ui.load(page("HomePage"), QSize(width, 1900)));
        // The item may not exist until the page has its data, so the null check comes first and
        // the whole condition is tried again for up to ten seconds. The same pattern opens most of
        // the tests below.
        QTRY_VERIFY_WITH_TIMEOUT(ui.item("home-scroll") && ui.item("home-scroll")->isVisible(), 10000);
        // Positions and pixels are read further down, so the layout has to come to rest first.
        settleLayout(&ui.view);
        QCOMPARE(ui.item("home-journey-label-0")->property("text").toString(), firstStep);
        QCOMPARE(ui.item("home-header-line")->property("text").toString(), "今天安排了 2 个新字，先完成这节课。");
        QCOMPARE(ui.item("home-progress-line")->property("text").toString(), "已经点亮 50% 的识字地图");
        // The weak characters alone failed: their figure degrades, the page stays.
        QVERIFY(ui.item("home-figure-note-2")->isVisible());
        QVERIFY(!ui.item("home-error")->isVisible());
        VERIFY_REACHABLE(&ui.view);

        // The bar is lit to half its width.
        const QImage shot = ui.grab(QStringLiteral("home_%1").arg(width));
        QQuickItem *bar = ui.item("home-progress-bar");
        const QColor primary = AppTheme::palette().primary;
        // Samples the bar at mid-height, a quarter and three quarters along: on a bar 400 wide, x
        // = 100 lies in the lit half and x = 300 in the unlit one. The tolerances differ on
        // purpose: the lit point must be within 12 of the primary colour, while the unlit one must
        // be more than 40 away, so a faint difference does not pass.
        QVERIFY(sameColor(ui.pixelAt(shot, bar->mapToScene(QPointF(bar->width() * 0.25, bar->height() / 2)).toPoint()), primary, 12));
        QVERIFY(!sameColor(ui.pixelAt(shot, bar->mapToScene(QPointF(bar->width() * 0.75, bar->height() / 2)).toPoint()), primary, 40));

        // A spy counts only what is emitted after it is made, so it has to come before the click.
        QSignalSpy went(ui.root(), SIGNAL(navigationRequested(QString)));
        ui.click(ui.item("home-main-action"));
        // Compared without waiting: the page must have asked for the route by the time the click
        // returns, and exactly once.
        QCOMPARE(went.size(), 1);
        QCOMPARE(went.first().first().toString(), "/map");
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }

    // Today's characters were all answered and one is still wrong: the first three steps are
    // ticked, the test is not; each row tells assistive technology which.
    void homeStepsTickWhatWasDoneToday()
    {
        Device device;
        // Replaces the whole plan scripted by Device, so everything the page needs from it is
        // built anew here, before the view loads.
        QJsonObject plan = planJson(ServicesEnv::childId, today());
        plan.insert("completedNewCharIds", QJsonArray{1, 3});
        QJsonArray progress;
        // Each tuple is a character with its right and wrong answers today. All three have at
        // least one answer, but 2 has a wrong one and no right one, which keeps the test step
        // open. Character 3, with one of each, does not hold it back.
        for (const auto &[id, right, wrong] : {std::tuple{1, 1, 0}, std::tuple{2, 0, 1}, std::tuple{3, 1, 1}})
            progress.append(QJsonObject{{"charId", id}, {"todayCorrectCount", right}, {"todayWrongCount", wrong},
                                        {"lastResult", QJsonValue::Null}, {"nextReview", QJsonValue::Null}});
        plan.insert("characterProgress", progress);
        device.env.routes->set("GET", "/daily-plans/current", ScriptedReply::ok(plan));
        UiView ui;
        QVERIFY(ui.load(page("HomePage"), QSize(1024, 1900)));
        QTRY_VERIFY_WITH_TIMEOUT(ui.item("home-scroll") && ui.item("home-scroll")->isVisible(), 10000);
        settleLayout(&ui.view);
        const QStringList titles{"认一认", "练一练", "写一写", "测一测"};
        for (int i = 0; i < 4; ++i) {
            QQuickItem *row = ui.item(QStringLiteral("home-journey-step-%1").arg(i));
            QVERIFY(row);
            const bool done = i < 3;
            QCOMPARE(row->property("done").toBool(), done);
            // Every row has a tick under the same object name, so the search starts from the row
            // and not from the whole view.
            QCOMPARE(UiView::find(row, "home-journey-tick")->isVisible(), done);
            QCOMPARE(UiView::accessibleName(row), titles.at(i) + (done ? "，今天已完成" : "，今天还没完成"));
        }
        ui.grab(QStringLiteral("home_steps_today"));
        VERIFY_REACHABLE(&ui.view);
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }

    // The home page by the keyboard alone: Tab goes down the page in reading order (the main
    // action, the activity cards in their order, then the bottom bar), and a key presses what
    // holds the focus.
    void homeByKeyboard_data()
    {
        QTest::addColumn<QString>("target");
        // Kept as an int, and cast back to Qt::Key at the press, because the rows also need a
        // value that stands for no key.
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("route");
        QTest::newRow("the main action, Return") << "home-main-action" << int(Qt::Key_Return) << "/map";
        QTest::newRow("the main action, Space") << "home-main-action" << int(Qt::Key_Space) << "/map";
        QTest::newRow("a card, Enter") << "home-function-game" << int(Qt::Key_Enter) << "/game";
        QTest::newRow("another card, Return") << "home-function-review" << int(Qt::Key_Return) << "/review";
        QTest::newRow("the bottom bar, Space") << "nav-item-3" << int(Qt::Key_Space) << "/map";
        // 0: a screen reader's press action instead of a key.
        QTest::newRow("the main action, a screen reader") << "home-main-action" << 0 << "/map";
        QTest::newRow("a card, a screen reader") << "home-function-book" << 0 << "/book";
        QTest::newRow("the bottom bar, a screen reader") << "nav-item-1" << 0 << "/review";
    }
    void homeByKeyboard()
    {
        QFETCH(QString, target);
        QFETCH(int, key);
        QFETCH(QString, route);
        Device device;
        UiView ui;
        QVERIFY(ui.load(page("HomePage"), QSize(1024, 900)));
        QTRY_VERIFY_WITH_TIMEOUT(ui.item("home-scroll") && ui.item("home-scroll")->isVisible(), 10000);
        settleLayout(&ui.view);
        // Read before anything is focused by the test, so the order is that of a child starting at
        // the top of the page.
        const QStringList order = tabOrderFromTop(&ui.view);
        // Of the bottom bar only items 0 and 4 are listed, so the check places the bar after the
        // cards without spelling out the items between.
        const QStringList expected{"home-main-action", "home-function-game", "home-function-book", "home-function-review",
                                   "home-function-ai-recommend", "home-function-placement-test",
                                   "home-function-learning-analysis", "nav-item-0", "nav-item-4"};
        const QString misplaced = outOfOrder(order, expected);
        QVERIFY2(misplaced.isEmpty(), qPrintable(misplaced));
        QSignalSpy went(ui.root(), SIGNAL(navigationRequested(QString)));
        // The window keeps the focused control in view, as the main window does: the cards lie
        // below the fold of this window.
        MtFocusFollower follower;
        follower.setWindow(&ui.view);
        QVERIFY(tabTo(&ui.view, target));
        settleLayout(&ui.view);
        QQuickItem *focused = ui.item(target);
        // The control's rectangle in window coordinates has to lie wholly inside the window. In
        // this one, 900 high, a card 100 high at y = 880 would fail, since its lower edge falls at
        // 980.
        const QRectF shown = focused->mapRectToScene(QRectF(0, 0, focused->width(), focused->height()));
        QVERIFY2(QRectF(0, 0, ui.view.width(), ui.view.height()).contains(shown),
                 qPrintable(QStringLiteral("%1 at %2,%3").arg(target).arg(shown.x()).arg(shown.y())));
        if (key != 0) {
            QTest::keyClick(&ui.view, Qt::Key(key));
        } else {
            // Asks the item that really holds the focus, not the one looked up by name, so the row
            // also shows that Tab landed on something a screen reader can press. An item without
            // an accessible interface or without actions fails on the next line.
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(ui.view.activeFocusItem());
            QVERIFY(iface && iface->actionInterface());
            iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        }
        // Retried until the signal arrives, since a key or an accessibility action need not have
        // taken effect by the time its call returns.
        QTRY_COMPARE(went.size(), 1);
        QCOMPARE(went.first().first().toString(), route);
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }

    void mapOpensALessonFromItsSheet()
    {
        Device device;
        UiView ui;
        QVERIFY(ui.load(page("GrowthMapPage"), QSize(800, 1400)));
        QTRY_VERIFY_WITH_TIMEOUT(ui.item("growth-map-current-course") && ui.item("growth-map-current-course")->isVisible(), 10000);
        QCOMPARE(ui.item("growth-map-stats")->property("text").toString(), "已识字 750 字  ·  星星 42 颗  ·  连续 3 天");
        // Character 2 is the next one to learn, as 1 is already done.
        QVERIFY(ui.item("growth-map-current-char-2"));
        ui.grab(QStringLiteral("growth_map_800"));
        VERIFY_REACHABLE(&ui.view);

        // The scripted characters are the code points 0x4E00 plus their id. Lesson 1 holds ids 1
        // to 3, so lesson 2 is expected to show 4, 5 and 6, that is U+4E04 to U+4E06.
        QCOMPARE(UiView::accessibleName(ui.item("growth-map-lesson-1-2")),
                 QStringLiteral("第 2 课 %1 · %2 · %3 已解锁").arg(QChar(0x4E00 + 4)).arg(QChar(0x4E00 + 5)).arg(QChar(0x4E00 + 6)));
        // A state pill draws its glyph filled for a lesson under way, as an outline for one only open.
        auto pillGlyphFilled = [&](const char *lesson) {
            // Gives false both for an outlined glyph and for a missing one, so a false result
            // means something only once the glyph is known to exist.
            QQuickItem *glyph = ui.item(lesson)->findChild<QQuickItem *>("pill-glyph");
            return glyph ? glyph->property("filled").toBool() : false;
        };
        QVERIFY(pillGlyphFilled("growth-map-lesson-1-1"));
        // Needed before the negative check below, which would also pass if the pill had no glyph
        // at all.
        QVERIFY(ui.item("growth-map-lesson-1-2")->findChild<QQuickItem *>("pill-glyph"));
        QVERIFY(!pillGlyphFilled("growth-map-lesson-1-2"));
        // Today's lesson, under way.
        QQuickItem *tile = ui.item("growth-map-lesson-1-1");
        QVERIFY(tile);
        ui.click(tile);
        QTRY_VERIFY(ui.item("growth-map-sheet-action") && ui.item("growth-map-sheet-action")->isVisible());
        // The action counts as visible while the sheet is still moving, and both the picture and
        // the click further down depend on where it finally stands.
        QTest::qWait(400); // the sheet slides in
        ui.grab(QStringLiteral("growth_map_sheet_800"));
        VERIFY_REACHABLE(&ui.view);
        QCOMPARE(ui.item("growth-map-sheet-action")->property("label").toString(), "进入本课");
        QSignalSpy went(ui.root(), SIGNAL(navigationRequested(QString)));
        ui.click(ui.item("growth-map-sheet-action"));
        QTRY_COMPARE(went.size(), 1);
        // The query carries the lesson's place and the character to go on from, 2, because 1 is
        // learned.
        QCOMPARE(went.first().first().toString(), "/learn?source=curriculum&volume=1&unit=1&lesson=1&startCharId=2");
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }

    // Today's lesson from the map by the keyboard alone: Tab to its tile, Return opens its sheet,
    // whose action Tab reaches and Space presses.
    void mapByKeyboard()
    {
        Device device;
        UiView ui;
        QVERIFY(ui.load(page("GrowthMapPage"), QSize(1024, 900)));
        QTRY_VERIFY_WITH_TIMEOUT(ui.item("growth-map-current-course") && ui.item("growth-map-current-course")->isVisible(), 10000);
        settleLayout(&ui.view);
        QVERIFY(tabTo(&ui.view, "growth-map-lesson-1-1"));
        QTest::keyClick(&ui.view, Qt::Key_Return);
        QTRY_VERIFY(ui.item("growth-map-sheet-action") && ui.item("growth-map-sheet-action")->isVisible());
        // Tab must get from the tile to the action of the sheet now open. No wait for the slide is
        // needed here, as a key press goes to the focus and not to a position.
        QVERIFY(tabTo(&ui.view, "growth-map-sheet-action"));
        // Made only after the sheet is open, so the count covers the Space press alone.
        QSignalSpy went(ui.root(), SIGNAL(navigationRequested(QString)));
        QTest::keyClick(&ui.view, Qt::Key_Space);
        QTRY_COMPARE(went.size(), 1);
        QCOMPARE(went.first().first().toString(), "/learn?source=curriculum&volume=1&unit=1&lesson=1&startCharId=2");
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }

    // After today's lesson the map says when the next one opens, and the next lesson's sheet
    // says it too instead of offering a way in.
    void mapAfterTodaysLesson()
    {
        Device device;
        QJsonObject plan = planJson(ServicesEnv::childId, today());
        // All three characters of the lesson are done. The volume below has to tell the same
        // story: lesson 1 completed with 3 learned, and the next character 4, the first of lesson
        // 2.
        plan.insert("completedNewCharIds", QJsonArray{1, 2, 3});
        device.env.routes->set("GET", "/daily-plans/current", ScriptedReply::ok(plan));
        QJsonObject volume = volumeJson(ServicesEnv::childId, 1);
        setLesson(volume, 1, 1, QJsonObject{{"learnedCount", 3}, {"completed", true}});
        // Locks lessons 3 to 10 and leaves 2 unlocked. The page must therefore hold lesson 2 back
        // because today's lesson is finished, not because the server marked it locked.
        for (int lesson = 3; lesson <= 10; ++lesson)
            setLesson(volume, 1, lesson, QJsonObject{{"locked", true}});
        volume.insert("globalNextLesson", QJsonObject{{"volume", 1}, {"unit", 1}, {"lesson", 2}});
        volume.insert("globalNextCharId", 4);
        device.env.routes->set("GET", "/curriculum/lessons", ScriptedReply::ok(volume));
        UiView ui;
        QVERIFY(ui.load(page("GrowthMapPage"), QSize(1024, 1400)));
        QTRY_VERIFY_WITH_TIMEOUT(ui.item("growth-map-current-course") && ui.item("growth-map-current-course")->isVisible(), 10000);
        settleLayout(&ui.view);
        QQuickItem *next = ui.item("growth-map-next-lesson");
        QVERIFY(next->isVisible());
        QCOMPARE(next->property("text").toString(), "明天开始学第1册 · 第1单元 · 第2课");
        QVERIFY(!ui.item("growth-map-current-cta")->isEnabled());
        // The same tile reads 已解锁 while today's lesson is still under way; only the ending changes
        // to 明天学.
        QCOMPARE(UiView::accessibleName(ui.item("growth-map-lesson-1-2")),
                 QStringLiteral("第 2 课 %1 · %2 · %3 明天学").arg(QChar(0x4E00 + 4)).arg(QChar(0x4E00 + 5)).arg(QChar(0x4E00 + 6)));
        ui.grab(QStringLiteral("growth_map_after_today"));
        VERIFY_REACHABLE(&ui.view);

        ui.click(ui.item("growth-map-lesson-1-2"));
        QTRY_VERIFY(ui.item("growth-map-sheet-wait") && ui.item("growth-map-sheet-wait")->isVisible());
        QCOMPARE(ui.item("growth-map-sheet-wait")->property("text").toString(), "今天的课学完啦，这一课明天开始学。");
        // The item is still there but hidden: the sheet shows the waiting text in place of its
        // button.
        QVERIFY(!ui.item("growth-map-sheet-action")->isVisible());
        VERIFY_REACHABLE(&ui.view);
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }

    void hubStartsTodaysLesson_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        // The widths stand for the two forms of the grid, one column and three; the exact width of
        // the switch is not tested here.
        QTest::newRow("narrow") << 420 << 1;
        QTest::newRow("wide") << 800 << 3;
    }
    void hubStartsTodaysLesson()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        Device device;
        UiView ui;
        QVERIFY(ui.load(page("LearnHubPage"), QSize(width, 1500)));
        // Waits for the button to be enabled and not merely shown, since a click on a disabled
        // button would ask for no route.
        QTRY_VERIFY_WITH_TIMEOUT(ui.item("learn-hub-start") && ui.item("learn-hub-start")->isEnabled(), 10000);
        settleLayout(&ui.view);
        QCOMPARE(ui.item("learn-hub-grid")->property("cells").toInt(), columns);
        // Counts the whole lesson, 3 characters, whereas the home page announces the 2 still to
        // learn from the same plan.
        QCOMPARE(ui.item("learn-hub-headline")->property("text").toString(), "本课固定 3 个字");
        ui.grab(QStringLiteral("learn_hub_%1").arg(width));
        VERIFY_REACHABLE(&ui.view);
        QSignalSpy went(ui.root(), SIGNAL(navigationRequested(QString)));
        ui.click(ui.item("learn-hub-start"));
        QCOMPARE(went.size(), 1);
        // The hub goes straight to the session, /learn/session, while the map's sheet leads to
        // /learn with the same query.
        QCOMPARE(went.first().first().toString(),
                 "/learn/session?source=curriculum&volume=1&unit=1&lesson=1&startCharId=2");
        ui.click(ui.item("learn-hub-map"));
        // The spy still holds the first route, so the new one is read from its end. The page is
        // still there to be clicked because nothing acts on the signal.
        QCOMPARE(went.last().first().toString(), "/map");
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }

    // A lesson query the route rejects is named on the hub with the way to the map; today's
    // lesson does not take its place.
    void hubNamesARejectedLessonQuery_data()
    {
        QTest::addColumn<QString>("location");
        // The rows cover two ways to be invalid: a proper number outside the range, and a value
        // that is no number.
        QTest::newRow("a volume past the fifth") << "/learn?source=curriculum&volume=6&unit=1&lesson=1";
        QTest::newRow("a lesson that is no number") << "/learn?source=curriculum&volume=1&unit=1&lesson=x";
    }
    void hubNamesARejectedLessonQuery()
    {
        QFETCH(QString, location);
        Device device;
        // Starts from the signed-out state and fills in the session, the user and the current
        // child, so the router resolves the location as it would for a signed-in child.
        AuthState state = AuthState::signedOut();
        state.isAuthenticated = true;
        state.accessToken = QStringLiteral("tok");
        state.userId = ServicesEnv::userId;
        state.currentChildId = ServicesEnv::childId;
        const RouteMatch route = AppRouter::buildRoute(location, state);
        // A bad query still resolves to the hub; it is the page that has to report it.
        QCOMPARE(route.page, "LearnHubPage");
        UiView ui;
        // No ids are written in the QML: the page gets what the router produced, so the test
        // covers the way from the address to the message.
        QVERIFY(ui.load("LearnHubPage { anchors.fill: parent }", QSize(800, 600), route.arguments));
        QTRY_VERIFY_WITH_TIMEOUT(ui.item("learn-hub-error")->isVisible(), 10000);
        QCOMPARE(ui.item("learn-hub-error-text")->property("text").toString(), "课程地址无效");
        QVERIFY(!ui.item("learn-hub-scroll")->isVisible());
        // Named for a retry, but here it carries the map's label and leads to /map, as reading the
        // same address again would not help.
        QQuickItem *button = ui.item("learn-hub-retry");
        QCOMPARE(button->property("label").toString(), "去成长地图看进度");
        ui.grab(QStringLiteral("learn_hub_rejected_query"));
        VERIFY_REACHABLE(&ui.view);
        QSignalSpy went(ui.root(), SIGNAL(navigationRequested(QString)));
        ui.click(button);
        QCOMPARE(went.size(), 1);
        QCOMPARE(went.first().first().toString(), "/map");
        // Goes through the requests the server received during the test, so it stands at the end.
        // The path is matched by its ending, which allows for a prefix before the route.
        for (const ReceivedRequest &request : device.env.server.requests())
            QVERIFY2(!request.path.endsWith(QLatin1String("/daily-plans/current")), "today's plan was loaded instead");
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }

    // A page whose read fails shows its error view, which assistive technology and Tab reach;
    // its retry pressed by the keyboard loads the page once the server answers.
    void errorViewsRetryByKeyboard_data()
    {
        QTest::addColumn<QByteArray>("qml");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("errorView");
        QTest::addColumn<QString>("retry");
        QTest::addColumn<QString>("content");
        // Home and review give the same name for the error view and for the retry: one item is
        // both waited for and pressed. The map is the row that breaks the lessons read instead of
        // the plan.
        QTest::newRow("home") << page("HomePage") << "/daily-plans/current" << "home-error" << "home-error"
                              << "home-main-action";
        QTest::newRow("map") << page("GrowthMapPage") << "/curriculum/lessons" << "growth-map-blocking-error"
                             << "growth-map-reload" << "growth-map-current-course";
        QTest::newRow("learn hub") << page("LearnHubPage") << "/daily-plans/current" << "learn-hub-error"
                                   << "learn-hub-retry" << "learn-hub-start";
        QTest::newRow("review") << QByteArray("ReviewPage { anchors.fill: parent; userId: 3 }")
                                << "/daily-plans/current" << "review-retry" << "review-retry" << "review-start";
    }
    void errorViewsRetryByKeyboard()
    {
        QFETCH(QByteArray, qml);
        QFETCH(QString, route);
        QFETCH(QString, errorView);
        QFETCH(QString, retry);
        QFETCH(QString, content);
        Device device;
        // Keeps the working reply before it is overwritten, so the retry can later be answered
        // with the same data.
        const ScriptedReply good = device.env.routes->replyFor("GET", route);
        device.env.routes->set("GET", route, ScriptedReply::envelope(500, false));
        UiView ui;
        QVERIFY(ui.load(qml, QSize(800, 900)));
        QTRY_VERIFY_WITH_TIMEOUT(ui.item(errorView) && ui.item(errorView)->isVisible(), 10000);
        settleLayout(&ui.view);
        // The row's name goes into the picture's name with its spaces replaced: "learn hub" gives
        // error_view_learn_hub.
        ui.grab(QStringLiteral("error_view_%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_')));
        VERIFY_REACHABLE(&ui.view);
        QVERIFY(tabTo(&ui.view, retry));
        // Restored only once the focus is on the retry, so that the content which follows can be
        // put down to the key press.
        device.env.routes->set("GET", route, good);
        QTest::keyClick(&ui.view, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(ui.item(content) && ui.item(content)->isVisible(), 10000);
        QVERIFY(!ui.item(errorView)->isVisible());
        VERIFY_REACHABLE(&ui.view);
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }

    // The main action of the learn hub and of the review page, reached by Tab and pressed by a key.
    void mainActionsByKeyboard_data()
    {
        QTest::addColumn<QByteArray>("qml");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("route");
        // The rows share out the three keys that press a button: Return, Enter on the keypad, and
        // Space.
        QTest::newRow("the hub's start") << page("LearnHubPage") << "learn-hub-start" << int(Qt::Key_Return)
                                         << "/learn/session?source=curriculum&volume=1&unit=1&lesson=1&startCharId=2";
        QTest::newRow("the hub's map") << page("LearnHubPage") << "learn-hub-map" << int(Qt::Key_Enter) << "/map";
        QTest::newRow("the review's start") << QByteArray("ReviewPage { anchors.fill: parent; userId: 3 }")
                                            << "review-start" << int(Qt::Key_Space) << "/review-session";
    }
    void mainActionsByKeyboard()
    {
        QFETCH(QByteArray, qml);
        QFETCH(QString, action);
        QFETCH(int, key);
        QFETCH(QString, route);
        Device device;
        UiView ui;
        QVERIFY(ui.load(qml, QSize(800, 900)));
        // Also waits for the action to be enabled, because Tab passes over a disabled item and
        // tabTo would not reach it.
        QTRY_VERIFY_WITH_TIMEOUT(ui.item(action) && ui.item(action)->isVisible() && ui.item(action)->isEnabled(), 10000);
        settleLayout(&ui.view);
        QSignalSpy went(ui.root(), SIGNAL(navigationRequested(QString)));
        QVERIFY(tabTo(&ui.view, action));
        QTest::keyClick(&ui.view, Qt::Key(key));
        QTRY_COMPARE(went.size(), 1);
        QCOMPARE(went.first().first().toString(), route);
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }

    void reviewStartsTheReviewSession()
    {
        Device device;
        UiView ui;
        QVERIFY(ui.load("ReviewPage { anchors.fill: parent; userId: 3 }", QSize(420, 800)));
        QTRY_VERIFY_WITH_TIMEOUT(ui.item("review-start") && ui.item("review-start")->isEnabled(), 10000);
        // The 2 are characters 31 and 32, whose chips are checked next.
        QCOMPARE(ui.item("review-count")->property("text").toString(), "2 个字需要复习");
        QVERIFY(ui.item("review-chip-31") && ui.item("review-chip-32"));
        ui.grab(QStringLiteral("review_420"));
        VERIFY_REACHABLE(&ui.view);
        QSignalSpy went(ui.root(), SIGNAL(navigationRequested(QString)));
        ui.click(ui.item("review-start"));
        QCOMPARE(went.size(), 1);
        QCOMPARE(went.first().first().toString(), "/review-session");
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }
};

// Supplies main(), which creates the application object before the tests run. The moc output is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestDailyPages)
#include "tst_daily_pages.moc"

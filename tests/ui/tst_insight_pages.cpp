// The insight screens rendered for real (offscreen, and under xvfb in the _xcb twin) over the
// scriptable HTTPS server: today's recommendation with its strips and notices, its failure and
// retry; the placement test with the built-in questions, its colours while answering, the skip
// dialog, the score ring and the way out; the learning analysis with its bars and the way into
// review. Every text reaches assistive technology and every control carries a name.
#include "app/app_scope.h"
#include "presentation/kit/focus_follower.h"
#include "presentation/insights/placement_test_controller.h"
#include "presentation/shell/app_context.h"
#include "support/services_fixture.h"
#include "ui/accessibility_check.h"
#include "ui/ui_harness.h"

#include <QSignalSpy>
#include <QTest>

using namespace mt;
using namespace mt::test;

namespace {

// The app's services for one test: a scriptable server environment and an AppScope that uses its
// client and store in place of the real ones. The scope holds raw pointers into env, so env must
// stay declared first: members are built in order and destroyed in reverse, and the scope goes
// before what it points to.
struct Device {
    ServicesEnv env;
    AppScope scope{AppScope::Overrides{env.client.get(), env.store.store.get(), nullptr}};

    // AppContext keeps a plain pointer to this scope, which pages created afterwards rely on. The
    // destructor resets it to null so that the next test never sees a scope that is gone.
    Device() { AppContext::useScope(&scope); }
    // Declare the device before the view, so that the view goes first.
    ~Device() { AppContext::useScope(nullptr); }
};

// A reply that fills all five strips. The values are picked for their edges: the reason is too
// long for two lines even on the wide window, the second book title is long, and "puzzle" is a
// game id for which the page has no Chinese name. Tests count on these entries by index, so adding
// or reordering any changes the expected tile names.
QJsonObject recommendation()
{
    return QJsonObject{
        {"newChars", QJsonArray{QJsonObject{{"char", "一"}}, QJsonObject{{"char", "二"}}, QJsonObject{{"char", "三"}}}},
        {"reviewChars", QJsonArray{QJsonObject{{"char", "日"}}, QJsonObject{{"char", "月"}}, QJsonObject{{"char", "山"}}}},
        {"weakChars", QJsonArray{QJsonObject{{"char", "水"}}}},
        {"books", QJsonArray{QJsonObject{{"title", "小猫钓鱼"}}, QJsonObject{{"title", "月亮和星星一起出来玩的晚上"}}}},
        {"games", QJsonArray{QJsonObject{{"gameId", "find_char"}}, QJsonObject{{"gameId", "whack_a_mole"}},
                             QJsonObject{{"gameId", "sort_game"}}, QJsonObject{{"gameId", "puzzle"}}}},
        {"studyPlan", QJsonObject{{"dailyNewChars", 3}, {"dailyReviewChars", 3}, {"estimatedDays", 499},
                                  {"currentLevel", "L2"}, {"weeklyGoal", 21}}},
        {"confidence", 0.875},
        {"reason", "已认识3个字，近7天新学3个，正确率100%，今天还有3个新字、3个复习字。豆豆会陪你一起把它们都学会，"
                   "学完以后还可以去读一本绘本，玩一个识字小游戏。明天再来的时候，豆豆会把今天学过的字再拿出来，"
                   "陪你一起复习一遍，看看你是不是都还记得。"}};
}

// A reply whose figures can be followed by hand. 10 mastered of 40 learned is 25%, which leaves 30
// characters or 75%; 90 minutes are 1.5 hours; the week adds up as 3+6+0+12+3+0+6 = 30. The week
// also has a largest day (12), a day of half that (6) and an empty day, which the bar heights are
// checked against.
QJsonObject analysis()
{
    return QJsonObject{{"totalLearned", 40},
                       {"totalMastered", 10},
                       {"weakCount", 3},
                       {"avgScore", 85},
                       {"studyStreak", 4},
                       {"totalStudyTime", 90},
                       {"weeklyTrend", QJsonArray{3, 6, 0, 12, 3, 0, 6}},
                       {"weakChars", QJsonArray{"日", "月", "山"}},
                       {"suggestions", QJsonArray{"有3个字到了复习的时间，先复习再学新字", "「日」「月」还不太熟，多听多认几次吧"}}};
}

// The "text" property of a named item. A missing item gives "(no name)" instead of a null
// dereference, so a failed QCOMPARE says which item was absent and does not mistake it for an
// empty text.
QString text(const UiView &ui, const char *name)
{
    QQuickItem *item = ui.item(QLatin1String(name));
    return item ? item->property("text").toString() : QStringLiteral("(no %1)").arg(QLatin1String(name));
}

// The text the message bar holds at present, or an empty string when there is no bar. It does not
// look at whether the bar is showing, so callers wait for a specific text rather than for any
// text.
QString messageShown(const UiView &ui)
{
    QQuickItem *bar = ui.item(QStringLiteral("message-bar"));
    return bar ? bar->property("text").toString() : QString();
}

// What assistive technology misses on the window, one line each; empty when nothing.
QString accessibilityGaps(UiView &ui)
{
    // Joined into one string so that comparing it with QString() prints each problem when it
    // fails; an empty list joins to an empty string, which equals a null one.
    return accessibilityProblems(&ui.view).join(QLatin1Char('\n'));
}

// Whether the pixel at a point of an item is near that colour.
bool colourAt(UiView &ui, const QImage &shot, QQuickItem *item, QPointF at, const QColor &colour, int tolerance = 24)
{
    // The point is given in the item's own coordinates and mapped to the scene before the grab is
    // read, so it holds wherever the layout puts the item. The shot must be taken after the last
    // colour change. Pale fills need a tighter tolerance than the default: 0xE3F0FD differs from
    // white by only 28, 15 and 2 in its channels.
    return sameColor(ui.pixelAt(shot, item->mapToScene(at).toPoint()), colour, tolerance);
}

// The pages are given their userId here and start loading by themselves, with no call from the
// test. Replies a page needs at the start must therefore be scripted before ui.load().
const QByteArray kRecommend = "AIRecommendHome { anchors.fill: parent; userId: 3 }";
const QByteArray kPlacement = "PlacementTestScreen { anchors.fill: parent; userId: 3; level: 'L1' }";
const QByteArray kAnalysis = "LearningAnalysisScreen { anchors.fill: parent; userId: 3 }";

} // namespace

// Each private slot is a test of its own, and a slot ending in _data supplies the rows for the
// slot it is named after. Every test builds a new Device and view, so scripted replies, answers
// and focus do not carry over from one to the next.
class TestInsightPages : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once, before the first test, so the shared UI setup is in place before any
    // view is made.
    void initTestCase() { initUi(); }

    // ---- recommendation

    void recommendationWithItsStrips_data()
    {
        // One column, one run per row: a phone-like width and a desktop one. The width also goes
        // into the names of the grabs, so the rows do not overwrite each other's pictures.
        QTest::addColumn<int>("width");
        QTest::newRow("narrow") << 420;
        QTest::newRow("desktop") << 1024;
    }
    void recommendationWithItsStrips()
    {
        QFETCH(int, width);
        Device device;
        device.env.routes->set("GET", "/ai/recommend", ScriptedReply::ok(recommendation()));
        UiView ui;
        // The window is tall because the test clicks tiles down to the games strip and does no
        // scrolling of its own.
        QVERIFY(ui.load(kRecommend, QSize(width, 1400)));
        // The item may not exist on the first tries, so it is tested for null before its
        // visibility is asked for. The scroll area becoming visible is the sign that the reply has
        // arrived and been shown.
        QTRY_VERIFY_WITH_TIMEOUT(ui.item("ai-recommend-scroll") && ui.item("ai-recommend-scroll")->isVisible(), 10000);
        // Positions are read and clicked below, so the layout has to come to rest first.
        settleLayout(&ui.view);
        QCOMPARE(text(ui, "ai-recommend-title-bar-title"), "今日推荐");
        // The percentage is cut, not rounded: 0.875 makes 87.5, shown as 87%, where rounding would
        // give 88%.
        QCOMPARE(text(ui, "ai-recommend-confidence-value"), "87%");
        QQuickItem *reason = ui.item("ai-recommend-reason");
        QVERIFY(reason->property("truncated").toBool()); // a long reason is cut after two lines
        QVERIFY(reason->property("lineCount").toInt() <= 2);
        QCOMPARE(ui.item("ai-recommend-level")->property("label").toString(), "L2");
        QCOMPARE(text(ui, "ai-recommend-plan-new-value"), "3个");
        QCOMPARE(text(ui, "ai-recommend-plan-weekly-value"), "21字");
        QCOMPARE(text(ui, "ai-recommend-plan-days-value"), "499天");
        QCOMPARE(text(ui, "ai-recommend-section-reviewChars-title"), "需要复习");
        QCOMPARE(text(ui, "ai-recommend-section-books-count"), "2本");
        QCOMPARE(text(ui, "ai-recommend-section-games-count"), "4个");
        // The strips stand in the table's order.
        QStringList order;
        // The scene y of each strip is kept as text so that two string lists can be compared and
        // printed. The sort below must turn them back into numbers, because as text "1020" would
        // come before "380".
        for (const char *key : {"newChars", "reviewChars", "weakChars", "books", "games"})
            order << QString::number(ui.item(QStringLiteral("ai-recommend-section-") + QLatin1String(key))->mapToScene(QPointF()).y());
        QStringList sorted = order;
        std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) { return a.toDouble() < b.toDouble(); });
        QCOMPARE(order, sorted);

        QCOMPARE(UiView::accessibleName(ui.item("ai-recommend-tile-reviewChars-0")), "日");
        QCOMPARE(UiView::accessibleName(ui.item("ai-recommend-tile-books-0")), "小猫钓鱼");
        QCOMPARE(UiView::accessibleName(ui.item("ai-recommend-tile-games-1")), "打地鼠");
        // An id without a Chinese name is shown as it came, so a game the page does not know still
        // has a readable tile and an accessible name.
        QCOMPARE(UiView::accessibleName(ui.item("ai-recommend-tile-games-3")), "puzzle");
        QCOMPARE(accessibilityGaps(ui), QString());
        QTest::qWait(200);
        ui.grab(QStringLiteral("ai_recommend_%1").arg(width));

        // Each strip has its own wording, and the three expected texts differ, so no wait can be
        // satisfied by the message a previous click left in the bar. The game's message uses the
        // display name, not the id find_char.
        ui.click(ui.item("ai-recommend-tile-reviewChars-0"));
        QTRY_COMPARE(messageShown(ui), "学习字: 日");
        ui.click(ui.item("ai-recommend-tile-books-0"));
        QTRY_COMPARE(messageShown(ui), "打开绘本: 小猫钓鱼");
        ui.click(ui.item("ai-recommend-tile-games-0"));
        QTRY_COMPARE(messageShown(ui), "开始游戏: 找一找");
        QTest::qWait(250); // the bubble fades in
        ui.grab(QStringLiteral("ai_recommend_notice_%1").arg(width));
        QCOMPARE(accessibilityGaps(ui), QString());

        // The signal is declared in QML and has no C++ member to point at, hence the string form
        // of SIGNAL.
        QSignalSpy went(ui.root(), SIGNAL(navigationRequested(QString)));
        ui.click(ui.item("ai-recommend-title-bar-back"));
        // There is no wait here: the request to navigate must have been made by the time the click
        // returns, and exactly once.
        QCOMPARE(went.size(), 1);
        QCOMPARE(went.first().first().toString(), "/");
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }

    // Tab goes from the way back through the strips' tiles in the page's order; Return on a tile
    // does what a tap does, and on the way back leaves.
    void recommendationByKeyboard()
    {
        Device device;
        device.env.routes->set("GET", "/ai/recommend", ScriptedReply::ok(recommendation()));
        UiView ui;
        // Declared after the view, so it is destroyed while the window it was given still exists.
        MtFocusFollower follower;
        follower.setWindow(&ui.view);
        QVERIFY(ui.load(kRecommend, QSize(420, 800)));
        QTRY_VERIFY_WITH_TIMEOUT(ui.item("ai-recommend-scroll") && ui.item("ai-recommend-scroll")->isVisible(), 10000);
        settleLayout(&ui.view);
        // tabTo gives the names of the stops on the way, the target included. The whole list is
        // compared, so an extra stop, a missing one or a change of order all fail: the way back,
        // then 3+3+1+2+4 tiles.
        const QStringList reached = ui.tabTo("ai-recommend-tile-games-3");
        const QStringList expected{"ai-recommend-title-bar-back", "ai-recommend-tile-newChars-0",
                                   "ai-recommend-tile-newChars-1", "ai-recommend-tile-newChars-2",
                                   "ai-recommend-tile-reviewChars-0", "ai-recommend-tile-reviewChars-1",
                                   "ai-recommend-tile-reviewChars-2", "ai-recommend-tile-weakChars-0",
                                   "ai-recommend-tile-books-0", "ai-recommend-tile-books-1",
                                   "ai-recommend-tile-games-0", "ai-recommend-tile-games-1",
                                   "ai-recommend-tile-games-2", "ai-recommend-tile-games-3"};
        QCOMPARE(reached, expected);
        for (const char *name : {"ai-recommend-title-bar-back", "ai-recommend-tile-newChars-0"})
            QVERIFY2(ui.focusChangesLook(ui.item(name)), name); // the focus ring
        // The look check above dealt with other items, so the focus is put on the last tile
        // explicitly. The Tab reason matters: Qt Quick Controls treat focus as visible keyboard
        // focus only for reasons such as this one.
        ui.item("ai-recommend-tile-games-3")->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&ui.view, Qt::Key_Return);
        QTRY_COMPARE(messageShown(ui), "开始游戏: puzzle");
        QSignalSpy went(ui.root(), SIGNAL(navigationRequested(QString)));
        // The last tile ends the tab chain, so a single Tab wraps round to the way back at the
        // top.
        QCOMPARE(ui.tabThrough(1), QStringList{"ai-recommend-title-bar-back"});
        QTest::keyClick(&ui.view, Qt::Key_Return);
        QCOMPARE(went.size(), 1);
        QCOMPARE(went.first().first().toString(), "/");
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }

    void anEmptyRecommendationShowsTheTwoCards()
    {
        Device device;
        // Only the reason is sent: no lists, no study plan and no confidence. The page has to fill
        // in the rest.
        device.env.routes->set("GET", "/ai/recommend", ScriptedReply::ok(QJsonObject{{"reason", "今天先学新字。"}}));
        UiView ui;
        QVERIFY(ui.load(kRecommend, QSize(420, 900)));
        QTRY_VERIFY_WITH_TIMEOUT(ui.item("ai-recommend-scroll") && ui.item("ai-recommend-scroll")->isVisible(), 10000);
        QVERIFY(ui.item("ai-recommend-reason-card")->isVisible());
        QVERIFY(ui.item("ai-recommend-plan-card")->isVisible());
        // An empty strip is not created at all, so the lookup itself must find nothing; a strip
        // that was merely hidden would fail here.
        for (const char *key : {"newChars", "reviewChars", "weakChars", "books", "games"})
            QVERIFY(!ui.item(QStringLiteral("ai-recommend-section-") + QLatin1String(key)));
        // With no confidence in the reply the page falls back to one half.
        QCOMPARE(text(ui, "ai-recommend-confidence-value"), "50%");
        QCOMPARE(accessibilityGaps(ui), QString());
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }

    void aFailedRecommendationCanBeRetried()
    {
        Device device;
        // The failure carries a message of its own, which the page quotes after "加载失败: ".
        device.env.routes->set("GET", "/ai/recommend", ScriptedReply::envelope(503, false, {}, "BUSY", "服务器忙，请稍后再试"));
        UiView ui;
        QVERIFY(ui.load(kRecommend, QSize(420, 800)));
        QTRY_VERIFY_WITH_TIMEOUT(ui.item("ai-recommend-error") && ui.item("ai-recommend-error")->isVisible(), 10000);
        QCOMPARE(text(ui, "ai-recommend-error-text"), "加载失败: 服务器忙，请稍后再试");
        // The scroll area exists even while the error shows and is only hidden. That is why it can
        // be used here, and again after the retry, without a null check.
        QVERIFY(!ui.item("ai-recommend-scroll")->isVisible());
        QCOMPARE(UiView::accessibleName(ui.item("ai-recommend-retry")), "重试");
        ui.grab(QStringLiteral("ai_recommend_error_420"));
        QCOMPARE(accessibilityGaps(ui), QString());
        // The good reply must be in place before the click, since the click sends the new request.
        device.env.routes->set("GET", "/ai/recommend", ScriptedReply::ok(recommendation()));
        ui.click(ui.item("ai-recommend-retry"));
        QTRY_VERIFY_WITH_TIMEOUT(ui.item("ai-recommend-scroll")->isVisible(), 10000);
        QVERIFY(!ui.item("ai-recommend-error")->isVisible());
        QVERIFY(ui.item("ai-recommend-tile-newChars-0"));
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }

    // ---- placement test

    void placementFromFirstQuestionToResult()
    {
        Device device;
        // The reply agrees with the answers given below: one wrong of twenty leaves 19 right, and
        // 19/20 is a score of 95.
        device.env.routes->set("POST", "/ai/placement-test/complete",
                               ScriptedReply::ok(QJsonObject{{"correctCount", 19}, {"score", 95}, {"resultLevel", "L3"}}));
        UiView ui;
        QVERIFY(ui.load(kPlacement, QSize(420, 900)));
        // The controller is found by its type among the page's children. The test uses it to learn
        // what state the page is in and which option is right, while the answers themselves go
        // through the screen.
        auto *c = ui.root()->findChild<PlacementTestController *>();
        QVERIFY(c);
        QTRY_VERIFY_WITH_TIMEOUT(!c->loading(), 10000);
        QVERIFY(!c->usesServerQuestions()); // the scriptable server has no questions: the built-in ones
        QVERIFY(ui.item("placement-question-view")->isVisible());
        QCOMPARE(text(ui, "placement-title-bar-title"), "入学测试");
        QCOMPARE(text(ui, "placement-progress-text"), "第 1/20 题");
        QCOMPARE(ui.item("placement-correct")->property("label").toString(), "正确: 0");
        QCOMPARE(text(ui, "placement-prompt"), "这个字读什么？");
        QCOMPARE(text(ui, "placement-character"), "一");
        QCOMPARE(UiView::accessibleName(ui.item("placement-option-0")), "yī");
        QCOMPARE(UiView::accessibleName(ui.item("placement-skip")), "跳过");
        QQuickItem *main = ui.item("placement-main-action");
        // One button does three jobs, and its label tells which: confirm the choice, go to the
        // next question, and after the last one show the result. The same item stays through all
        // questions, so this pointer remains good.
        QCOMPARE(main->property("label").toString(), "确认答案");
        QVERIFY(!main->isEnabled());

        // A wrong pick: blue while chosen, red once confirmed, with the right one in green.
        ui.click(ui.item("placement-option-1"));
        QTRY_COMPARE(c->selectedAnswer(), "èr");
        QVERIFY(main->isEnabled());
        QTest::qWait(300); // the box's colour change
        QImage shot = ui.grab(QStringLiteral("placement_selected_420"));
        QQuickItem *picked = ui.item("placement-option-1-box");
        QQuickItem *right = ui.item("placement-option-0-box");
        // Sampled 12 pixels in from the left edge at half height, in the box's fill. The right
        // answer must still be white here, or the page would give it away before the child
        // confirms.
        QVERIFY(colourAt(ui, shot, picked, QPointF(12, picked->height() / 2), QColor(0xE3F0FD), 10));
        QVERIFY(colourAt(ui, shot, right, QPointF(12, right->height() / 2), QColor(Qt::white), 6));
        ui.click(main);
        QTRY_VERIFY(c->answered());
        QCOMPARE(main->property("label").toString(), "下一题");
        // Marks appear on the right option and on the wrong one picked; the options that were
        // neither stay without.
        QVERIFY(ui.item("placement-option-0-mark")->isVisible());
        QVERIFY(ui.item("placement-option-1-mark")->isVisible());
        QVERIFY(!ui.item("placement-option-2-mark")->isVisible());
        QTest::qWait(300);
        shot = ui.grab(QStringLiteral("placement_mid_test_420"));
        QVERIFY(colourAt(ui, shot, picked, QPointF(12, picked->height() / 2), QColor(0xFDE7E4), 10));
        QVERIFY(colourAt(ui, shot, right, QPointF(12, right->height() / 2), QColor(0xE6F4EA), 10));
        QCOMPARE(accessibilityGaps(ui), QString());

        // The rest answered right by tapping, as a child does.
        ui.click(main);
        // Question 0 was answered above, so this covers the indexes 1 to 19, shown to the child as
        // 2 to 20. Waiting for the index first makes sure the tap lands on the new question and
        // not on the one just left.
        for (int i = 1; i < 20; ++i) {
            QTRY_COMPARE(c->currentIndex(), i);
            QCOMPARE(text(ui, "placement-progress-text"), QStringLiteral("第 %1/20 题").arg(i + 1));
            const int answer = c->questions().at(i).correctIndex;
            ui.click(ui.item(QStringLiteral("placement-option-%1").arg(answer)));
            // The button is disabled until an option is chosen; a click sent earlier would be
            // lost.
            QTRY_VERIFY(main->isEnabled());
            ui.click(main);
            QTRY_VERIFY(c->answered());
            // On the last question the next press leads to the result, so the loop stops short of
            // it and the count and the label can be checked first.
            if (i < 19)
                ui.click(main);
        }
        QCOMPARE(ui.item("placement-correct")->property("label").toString(), "正确: 19");
        QCOMPARE(main->property("label").toString(), "查看结果");
        ui.click(main);
        QTRY_VERIFY_WITH_TIMEOUT(ui.item("placement-result-view")->isVisible(), 10000);
        // What was reported is checked apart from what is shown: the scripted reply says 19
        // whatever the page sends.
        QCOMPARE(requestsTo(device.env.server, "POST /ai/placement-test/complete").first().jsonBody().value("correctCount").toInt(), 19);
        QVERIFY(!ui.item("placement-question-view")->isVisible());
        QCOMPARE(text(ui, "placement-title-bar-title"), "测试结果");
        QVERIFY(!ui.item("placement-title-bar-back")->isVisible());
        QVERIFY(!ui.item("placement-skip")->isVisible());
        QCOMPARE(text(ui, "placement-score"), "95");
        QCOMPARE(text(ui, "placement-level"), "L3 衔接营");
        QCOMPARE(text(ui, "placement-level-description"), "基础扎实，可以开始学习小学二年级常用字");
        QCOMPARE(text(ui, "placement-result-correct-value"), "19");
        QCOMPARE(text(ui, "placement-result-wrong-value"), "1");
        QCOMPARE(text(ui, "placement-result-total-value"), "20");
        QCOMPARE(accessibilityGaps(ui), QString());
        shot = ui.grab(QStringLiteral("placement_result_420"));
        // The ring is green and full but for the last twentieth.
        QQuickItem *ring = ui.item("placement-ring");
        // The arc starts at the top and runs clockwise, and 95 fills 0.95 of a turn, or 342
        // degrees. Both samples lie in its first quarter: just right of the top, and at the
        // rightmost point. Each is 8 pixels in from the edge, on the ring's stroke.
        QVERIFY(colourAt(ui, shot, ring, QPointF(ring->width() / 2 + 4, 8), QColor(0x2E8B57)));
        QVERIFY(colourAt(ui, shot, ring, QPointF(ring->width() - 8, ring->height() / 2), QColor(0x2E8B57)));

        QSignalSpy went(ui.root(), SIGNAL(navigationRequested(QString)));
        ui.click(ui.item("placement-start"));
        QCOMPARE(went.size(), 1);
        QCOMPARE(went.first().first().toString(), "/");
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }

    // The placement test without a pointer: Tab reaches the options and the main button, Space
    // chooses an option and Return confirms it and goes on; Tab reaches "跳过", whose dialog
    // Tab and Return close again.
    void placementByKeyboard()
    {
        Device device;
        UiView ui;
        QVERIFY(ui.load(kPlacement, QSize(420, 780))); // within the X screen, whose pixels a grab reads
        auto *c = ui.root()->findChild<PlacementTestController *>();
        QVERIFY(c);
        QTRY_VERIFY_WITH_TIMEOUT(!c->loading(), 10000);
        // Two questions are enough to show that the keyboard also works after the step to the next
        // one, when the focus starts from the main button and has to find its way back to the
        // options.
        for (int question = 0; question < 2; ++question) {
            const QString answer = QStringLiteral("placement-option-%1").arg(c->questions().at(question).correctIndex);
            QStringList reached = ui.tabTo(answer);
            QCOMPARE(reached.constLast(), answer);
            QVERIFY(ui.focusChangesLook(ui.item(answer))); // the focus ring
            // The key goes to whatever has the focus, so this relies on the look check leaving it
            // on the option. The comparison below would show if it had not.
            QTest::keyClick(&ui.view, Qt::Key_Space);
            const auto &asked = c->questions().at(question);
            QCOMPARE(c->selectedAnswer(), std::optional<QString>(asked.options.at(asked.correctIndex)));
            reached = ui.tabTo("placement-main-action");
            QCOMPARE(reached.constLast(), QStringLiteral("placement-main-action"));
            QTest::keyClick(&ui.view, Qt::Key_Return);
            QTRY_VERIFY(c->answered());
            // A screen reader hears what the green box shows.
            QCOMPARE(QAccessible::queryAccessibleInterface(ui.item(answer))->text(QAccessible::Description),
                     QStringLiteral("正确答案"));
            // No Tab is needed in between: the focus stays on the button while its job changes
            // from confirming to going on.
            QTest::keyClick(&ui.view, Qt::Key_Return);
            QTRY_COMPARE(c->currentIndex(), question + 1);
        }
        QCOMPARE(ui.item("placement-correct")->property("label").toString(), "正确: 2");

        // A Qt Quick popup is a QObject and not an item, so it is taken from the page's property
        // instead of being looked up among the items.
        QObject *dialog = ui.root()->property("skipDialog").value<QObject *>();
        QSignalSpy opened(dialog, SIGNAL(opened()));
        QSignalSpy closed(dialog, SIGNAL(closed()));
        QCOMPARE(ui.tabTo("placement-skip").constLast(), QStringLiteral("placement-skip"));
        QTest::keyClick(&ui.view, Qt::Key_Return);
        // wait() counts only signals that arrive after it is called. The opening must still be
        // under way when the key press returns, which holds as long as the dialog does not open at
        // once.
        QVERIFY(opened.wait(5000));
        QCOMPARE(ui.tabTo("placement-skip-cancel", 4).constLast(), QStringLiteral("placement-skip-cancel"));
        QTest::keyClick(&ui.view, Qt::Key_Return);
        QVERIFY(closed.wait(5000));
        // Cancelling must leave no trace: nothing is reported, and the test is still at the third
        // question, index 2.
        QVERIFY(requestsTo(device.env.server, "POST /ai/placement-test/complete").isEmpty());
        QCOMPARE(c->currentIndex(), 2);
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }

    // The two rows sit on either side of the border: a score of 69 is still orange, 70 is the
    // first green one.
    void theRingsColourFollowsTheScore_data()
    {
        QTest::addColumn<int>("score");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("69 orange") << 69 << QColor(0xF28C28);
        QTest::newRow("70 green") << 70 << QColor(0x2E8B57);
    }
    void theRingsColourFollowsTheScore()
    {
        QFETCH(int, score);
        QFETCH(QColor, colour);
        Device device;
        // The score comes from the row and has nothing to do with the answers, which are all right
        // below. A ring at 69 therefore shows that the page displays the server's score and not
        // one it worked out itself.
        device.env.routes->set("POST", "/ai/placement-test/complete",
                               ScriptedReply::ok(QJsonObject{{"correctCount", 14}, {"score", score}, {"resultLevel", "L2"}}));
        UiView ui;
        QVERIFY(ui.load(kPlacement, QSize(420, 900)));
        auto *c = ui.root()->findChild<PlacementTestController *>();
        QTRY_VERIFY_WITH_TIMEOUT(c && !c->loading(), 10000);
        for (int i = 0; i < 20; ++i) {
            // The controller is driven directly, which is quicker than tapping. The first
            // mainAction confirms the choice and the second goes on; after the twentieth question
            // the second one asks for the result. Nothing is waited for between the calls, so each
            // must take effect at once.
            c->selectOption(c->questions().at(i).correctIndex);
            c->mainAction();
            c->mainAction();
        }
        QTRY_VERIFY_WITH_TIMEOUT(ui.item("placement-result-view")->isVisible(), 10000);
        settleLayout(&ui.view);
        const QImage shot = ui.grab(QStringLiteral("placement_result_%1").arg(score));
        QQuickItem *ring = ui.item("placement-ring");
        const QPointF centre(ring->width() / 2, ring->height() / 2);
        // Eight pixels in from the outer edge, so that the samples fall on the ring's stroke.
        const double radius = ring->width() / 2 - 8;
        // Turns a fraction of a full turn into a point on the ring, clockwise from the top. The
        // cosine is negated because y grows downwards. For 0.25 the sine is 1 and the cosine 0,
        // which gives the rightmost point.
        const auto at = [&](double turn) {
            const double a = turn * 2 * M_PI;
            return centre + QPointF(radius * std::sin(a), -radius * std::cos(a));
        };
        // 0.3 and 0.65 lie inside the arc for both rows, which end at 0.69 and 0.70.
        QVERIFY(colourAt(ui, shot, ring, at(0.3), colour));
        QVERIFY(colourAt(ui, shot, ring, at(0.65), colour));
        // Beyond the score: the track.
        QVERIFY(!colourAt(ui, shot, ring, at(0.85), colour, 60));
        QCOMPARE(text(ui, "placement-score"), QString::number(score));
        QCOMPARE(text(ui, "placement-level"), "L2 进阶营");
    }

    void theSkipDialog()
    {
        Device device;
        // Every report fails in this test. The first half does not notice, as cancelling sends
        // none.
        device.env.routes->set("POST", "/ai/placement-test/complete", ScriptedReply::envelope(500, false));
        UiView ui;
        QVERIFY(ui.load(kPlacement, QSize(420, 900)));
        auto *c = ui.root()->findChild<PlacementTestController *>();
        QTRY_VERIFY_WITH_TIMEOUT(c && !c->loading(), 10000);
        QObject *dialog = ui.root()->property("skipDialog").value<QObject *>();
        QVERIFY(dialog);

        // "继续测试" closes it and sends nothing.
        QSignalSpy opened(dialog, SIGNAL(opened()));
        QSignalSpy closed(dialog, SIGNAL(closed()));
        ui.click(ui.item("placement-skip"));
        QVERIFY(opened.wait(5000));
        QCOMPARE(text(ui, "placement-skip-title"), "跳过测试");
        QCOMPARE(text(ui, "placement-skip-text"), "跳过测试将使用默认级别（L1启蒙营），确定要跳过吗？");
        QCOMPARE(UiView::accessibleName(ui.item("placement-skip-cancel")), "继续测试");
        QCOMPARE(UiView::accessibleName(ui.item("placement-skip-confirm")), "确定跳过");
        ui.grab(QStringLiteral("placement_skip_dialog_420"));
        QCOMPARE(accessibilityGaps(ui), QString());
        ui.click(ui.item("placement-skip-cancel"));
        QVERIFY(closed.wait(5000));
        QVERIFY(requestsTo(device.env.server, "POST /ai/placement-test/complete").isEmpty());

        // "确定跳过" reports a skip; the server fails it, so the test stays with the notice.
        ui.click(ui.item("placement-skip"));
        QVERIFY(opened.wait(5000));
        // Set up before the click, so the end of the report cannot be missed. The signal comes for
        // a failed report too, which is what this test waits for.
        QSignalSpy ended(c, &PlacementTestController::reportEnded);
        ui.click(ui.item("placement-skip-confirm"));
        QVERIFY(ended.wait(10000));
        const QList<ReceivedRequest> sent = requestsTo(device.env.server, "POST /ai/placement-test/complete");
        // Exactly one request shows both that the cancelled dialog sent nothing and that the
        // failed report had not been repeated by itself.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().jsonBody().value("skipped").toBool(), true);
        QTRY_COMPARE(messageShown(ui), "测评结果保存失败，请重试");
        QVERIFY(ui.item("placement-question-view")->isVisible());
        // The first question is still there, so the child can carry on with the test after the
        // failed skip.
        QCOMPARE(text(ui, "placement-character"), "一");
        QTest::qWait(250);
        ui.grab(QStringLiteral("placement_skip_failed_420"));
        QCOMPARE(accessibilityGaps(ui), QString());
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }

    // A skipped test is shown as skipped: no score and no "错误 20" of questions never answered.
    void aSkippedTestShowsAsSkipped()
    {
        Device device;
        // The reply holds a score of 0 and no right answers, which would read as a failed test if
        // shown as figures; the skipped flag goes with them.
        device.env.routes->set("POST", "/ai/placement-test/complete",
                               ScriptedReply::ok(QJsonObject{{"correctCount", 0}, {"score", 0}, {"resultLevel", "L1"},
                                                             {"skipped", true}}));
        UiView ui;
        QVERIFY(ui.load(kPlacement, QSize(420, 900)));
        auto *c = ui.root()->findChild<PlacementTestController *>();
        QTRY_VERIFY_WITH_TIMEOUT(c && !c->loading(), 10000);
        // Skips without going through the dialog, which theSkipDialog covers.
        c->confirmSkip();
        QTRY_VERIFY_WITH_TIMEOUT(ui.item("placement-result-view")->isVisible(), 10000);
        QVERIFY(c->skipped());
        QVERIFY(ui.item("placement-result-skipped")->isVisible());
        QVERIFY(!ui.item("placement-result-figures")->isVisible());
        QCOMPARE(text(ui, "placement-score"), "—");
        QCOMPARE(text(ui, "placement-score-unit"), "已跳过");
        QCOMPARE(UiView::accessibleName(ui.item("placement-score-ring")), "测试已跳过");
        QCOMPARE(text(ui, "placement-level"), "L1 启蒙营");
        ui.grab(QStringLiteral("placement_skipped_420"));

        // A test taken afterwards shows its figures again.
        device.env.routes->set("POST", "/ai/placement-test/complete",
                               ScriptedReply::ok(QJsonObject{{"correctCount", 20}, {"score", 100}, {"resultLevel", "L3"}}));
        c->reload();
        // Both conditions are needed. Before the reload takes effect loading is false as well, but
        // the old result is still showing, so the wait cannot end on the state left by the skipped
        // test.
        QTRY_VERIFY_WITH_TIMEOUT(!c->loading() && !c->showResult(), 10000);
        QVERIFY(!c->skipped());
        for (int i = 0; i < 20; ++i) {
            c->selectOption(c->questions().at(i).correctIndex);
            c->mainAction();
            c->mainAction();
        }
        QTRY_VERIFY_WITH_TIMEOUT(ui.item("placement-result-view")->isVisible(), 10000);
        // Checked once after the reload and once more after the result, since either step could
        // bring the old flag back.
        QVERIFY(!c->skipped());
        QVERIFY(ui.item("placement-result-figures")->isVisible());
        QCOMPARE(text(ui, "placement-result-wrong-value"), "0");
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }

    // ---- learning analysis

    void analysisWithItsCards_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("narrow") << 420;
        QTest::newRow("desktop") << 1024;
    }
    void analysisWithItsCards()
    {
        QFETCH(int, width);
        Device device;
        device.env.routes->set("GET", "/ai/analysis", ScriptedReply::ok(analysis()));
        UiView ui;
        QVERIFY(ui.load(kAnalysis, QSize(width, 2000)));
        QTRY_VERIFY_WITH_TIMEOUT(ui.item("analysis-scroll") && ui.item("analysis-scroll")->isVisible(), 10000);
        settleLayout(&ui.view);
        QCOMPARE(text(ui, "analysis-title-bar-title"), "学习分析");
        QCOMPARE(text(ui, "analysis-figure-learned-value"), "40");
        // The average always gets one decimal here, so the whole number 85 reads 85.0, while the
        // study time of 90 minutes is turned into hours.
        QCOMPARE(text(ui, "analysis-figure-score-value"), "85.0");
        QCOMPARE(text(ui, "analysis-figure-time-value"), "1.5时");
        QCOMPARE(UiView::accessibleName(ui.item("analysis-figure-streak")), "连续学习 4天");
        QCOMPARE(text(ui, "analysis-mastery-rate"), "25%");
        // The fill is 10/40 of the bar's actual width, so the check holds for both window widths.
        QCOMPARE(ui.item("analysis-mastery-fill")->width(), ui.item("analysis-mastery-bar")->width() * 0.25);
        // The heights follow the counts: 12 characters give 120, 6 give 60 and a day without study
        // gives 0.
        QCOMPARE(ui.item("analysis-week-bar-3")->height(), 120.0);
        QCOMPARE(ui.item("analysis-week-bar-1")->height(), 60.0);
        QCOMPARE(ui.item("analysis-week-bar-2")->height(), 0.0);
        // The bars stand on one line.
        const auto bottom = [&ui](int day) {
            QQuickItem *bar = ui.item(QStringLiteral("analysis-week-bar-%1").arg(day));
            return bar->mapToScene(QPointF(0, bar->height())).y();
        };
        QCOMPARE(bottom(1), bottom(3));
        QCOMPARE(bottom(2), bottom(3));
        QCOMPARE(text(ui, "analysis-week-total"), "本周共学习 30 个字");
        // Level 0 takes the characters learned but not mastered, 40 - 10 = 30, and level 5 the 10
        // mastered. The percentages are of all 40.
        QCOMPARE(text(ui, "analysis-level-0-text"), "30字 (75%)");
        QCOMPARE(text(ui, "analysis-level-5-text"), "10字 (25%)");
        QCOMPARE(text(ui, "analysis-suggestion-1-text"), "「日」「月」还不太熟，多听多认几次吧");
        QCOMPARE(UiView::accessibleName(ui.item("analysis-weak-0")), "日");
        QCOMPARE(accessibilityGaps(ui), QString());
        ui.grab(QStringLiteral("learning_analysis_%1").arg(width));

        QSignalSpy went(ui.root(), SIGNAL(navigationRequested(QString)));
        // The page only asks for the navigation and nothing here carries it out, so it stays in
        // place and can be clicked three times in a row. A single weak character leads to the same
        // "/review" as the button for all of them.
        ui.click(ui.item("analysis-weak-1"));
        ui.click(ui.item("analysis-review-all"));
        ui.click(ui.item("analysis-title-bar-back"));
        QCOMPARE(went.size(), 3);
        QCOMPARE(went.at(0).first().toString(), "/review");
        QCOMPARE(went.at(1).first().toString(), "/review");
        QCOMPARE(went.at(2).first().toString(), "/");
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }

    // More mastered than learned: the text shows the rate beyond 100 %, the bar is full and no more.
    void aMasteryRateBeyondAHundred()
    {
        Device device;
        // 12/10 is 120%. The other fields are left out, and the page must cope with that without a
        // warning.
        device.env.routes->set("GET", "/ai/analysis", ScriptedReply::ok(QJsonObject{{"totalLearned", 10}, {"totalMastered", 12}}));
        UiView ui;
        QVERIFY(ui.load(kAnalysis, QSize(420, 1600)));
        QTRY_VERIFY_WITH_TIMEOUT(ui.item("analysis-scroll") && ui.item("analysis-scroll")->isVisible(), 10000);
        settleLayout(&ui.view);
        QCOMPARE(text(ui, "analysis-mastery-rate"), "120%");
        QCOMPARE(UiView::accessibleName(ui.item("analysis-mastery-rate")), "掌握率 120%");
        QCOMPARE(ui.item("analysis-mastery-fill")->width(), ui.item("analysis-mastery-bar")->width());
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }

    // Tab reaches the weak characters and "去复习"; Return or Space on either opens review.
    void analysisByKeyboard()
    {
        Device device;
        device.env.routes->set("GET", "/ai/analysis", ScriptedReply::ok(analysis()));
        UiView ui;
        MtFocusFollower follower;
        follower.setWindow(&ui.view);
        QVERIFY(ui.load(kAnalysis, QSize(420, 800)));
        QTRY_VERIFY_WITH_TIMEOUT(ui.item("analysis-scroll") && ui.item("analysis-scroll")->isVisible(), 10000);
        settleLayout(&ui.view);
        QSignalSpy went(ui.root(), SIGNAL(navigationRequested(QString)));
        // The button for reviewing all comes before the characters in the tab order, right after
        // the way back.
        QCOMPARE(ui.tabTo("analysis-weak-2"),
                 (QStringList{"analysis-title-bar-back", "analysis-review-all", "analysis-weak-0", "analysis-weak-1",
                              "analysis-weak-2"}));
        QVERIFY(ui.focusChangesLook(ui.item("analysis-weak-1"))); // the focus ring
        ui.item("analysis-weak-2")->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&ui.view, Qt::Key_Return);
        // The button lies before the weak characters, so going on with Tab has to wrap round past
        // the end of the page to reach it.
        QCOMPARE(ui.tabTo("analysis-review-all").constLast(), QStringLiteral("analysis-review-all"));
        QTest::keyClick(&ui.view, Qt::Key_Space);
        QCOMPARE(went.size(), 2);
        QCOMPARE(went.at(0).first().toString(), "/review");
        QCOMPARE(went.at(1).first().toString(), "/review");
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }

    void anEmptyAnalysis()
    {
        Device device;
        // Seven zeros and no totals: neither the bars, which have no largest day, nor the mastery
        // rate, which has nothing learned to divide by, may produce anything but zero.
        device.env.routes->set("GET", "/ai/analysis", ScriptedReply::ok(QJsonObject{{"weeklyTrend", QJsonArray{0, 0, 0, 0, 0, 0, 0}}}));
        UiView ui;
        QVERIFY(ui.load(kAnalysis, QSize(420, 1600)));
        QTRY_VERIFY_WITH_TIMEOUT(ui.item("analysis-scroll") && ui.item("analysis-scroll")->isVisible(), 10000);
        settleLayout(&ui.view);
        QVERIFY(ui.item("analysis-week")->isVisible());
        QCOMPARE(ui.item("analysis-week-bar-0")->height(), 0.0);
        QCOMPARE(text(ui, "analysis-week-total"), "本周共学习 0 个字");
        // The card for weak characters exists but is hidden when there are none, unlike the strips
        // of the recommendation page, which are not created.
        QVERIFY(!ui.item("analysis-weak")->isVisible());
        // With no suggestions in the reply the page puts in one of its own, so the list is never
        // blank.
        QCOMPARE(text(ui, "analysis-suggestion-0-text"), "暂无学习数据，完成一次学习后再来看吧");
        QCOMPARE(text(ui, "analysis-mastery-rate"), "0%");
        ui.grab(QStringLiteral("learning_analysis_empty_420"));
        QCOMPARE(accessibilityGaps(ui), QString());
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }

    void aFailedAnalysisCanBeRetried()
    {
        Device device;
        // No message is scripted for this failure, and the page shows its own fixed text.
        device.env.routes->set("GET", "/ai/analysis", ScriptedReply::envelope(500, false));
        UiView ui;
        QVERIFY(ui.load(kAnalysis, QSize(420, 800)));
        QTRY_VERIFY_WITH_TIMEOUT(ui.item("analysis-error") && ui.item("analysis-error")->isVisible(), 10000);
        QCOMPARE(text(ui, "analysis-error-text"), "学习分析加载失败，请检查网络后重试");
        ui.grab(QStringLiteral("learning_analysis_error_420"));
        QCOMPARE(accessibilityGaps(ui), QString());
        // Replaced before the click, which sends the second request; the figure 40 then proves
        // that the new reply has reached the page.
        device.env.routes->set("GET", "/ai/analysis", ScriptedReply::ok(analysis()));
        ui.click(ui.item("analysis-retry"));
        QTRY_VERIFY_WITH_TIMEOUT(ui.item("analysis-scroll")->isVisible(), 10000);
        QCOMPARE(text(ui, "analysis-figure-learned-value"), "40");
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }
};

QTEST_MAIN(TestInsightPages)
#include "tst_insight_pages.moc"

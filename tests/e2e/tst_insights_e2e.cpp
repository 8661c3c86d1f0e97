// The insight screens end to end: the application's own window against the reference server. A
// new child takes the placement test from the home page's card with the server's twenty questions,
// answering by tapping, and reaches the server's score and level, which the server keeps. The
// child then learns the first lesson; on the next server day the recommendation names exactly the
// characters that have fallen due and the next lesson's new ones, under the level of the test, and
// the learning analysis counts what was learned.

#include "app_e2e.h"

#include "data/api/character_api.h"
#include "data/local/preferences_store.h"
#include "presentation/insights/ai_recommend_home_controller.h"
#include "presentation/insights/learning_analysis_controller.h"
#include "presentation/insights/placement_test_controller.h"

#include <QtQml/qqmlextensionplugin.h>

// The QML module is linked statically, so this import pulls its plugin into the executable;
// without it the engine could not find the module's types.
Q_IMPORT_QML_PLUGIN(MingtuPlugin)

using namespace mt;
using namespace mt::test;
using namespace mt::test::e2e;

namespace {

// Looks the controller up by type among the descendants of the page item, so one helper serves the
// three pages below. The result is null when the page is not on screen or holds no such
// controller, which is why each caller checks it before use.
template <typename Controller>
Controller *pageController(App &app, const QString &page)
{
    QQuickItem *item = app.item(page);
    return item ? item->findChild<Controller *>() : nullptr;
}

// The stored placement results of the server: "correct/total skipped score level" per row.
QStringList storedPlacements(const QString &serverDir)
{
    QStringList rows;
    sqlite3 *db = nullptr;
    // The file is opened read-only because the server is still running on it. If the open or the
    // query fails, the list stays empty and the caller's comparison fails, so no error is reported
    // here.
    if (sqlite3_open_v2(qPrintable(serverDir + "/mingtu.sqlite3"), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // If the server holds a lock at this moment, SQLite retries for up to five seconds before
        // it gives up with a busy error.
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db,
                               "SELECT correct_count, total_questions, skipped, score, result_level FROM placement_results ORDER BY id",
                               -1, &stmt, nullptr)
            == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                // A test with 17 of 20 right, none skipped, score 85 and level L3 becomes "17/20 0
                // 85 L3".
                rows << QStringLiteral("%1/%2 %3 %4 %5")
                            .arg(sqlite3_column_int(stmt, 0))
                            .arg(sqlite3_column_int(stmt, 1))
                            .arg(sqlite3_column_int(stmt, 2))
                            .arg(sqlite3_column_int(stmt, 3))
                            .arg(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 4))));
            }
        }
        // Finalizing a null statement does nothing, so this also holds when the prepare failed.
        sqlite3_finalize(stmt);
    }
    // SQLite can hand back a handle even when opening fails, so the close stands outside the
    // success branch.
    sqlite3_close(db);
    return rows;
}

// The texts of a strip's tiles, in order.
QStringList tiles(App &app, const QString &section)
{
    QStringList texts;
    // The tile count is not known here: the index runs from 0 until no item has that name, so an
    // absent strip gives an empty list.
    for (int i = 0;; ++i) {
        QQuickItem *tile = app.item(QStringLiteral("ai-recommend-tile-%1-%2").arg(section).arg(i));
        if (!tile)
            return texts;
        texts << UiView::accessibleName(tile);
    }
}

} // namespace

// One long scenario whose steps build on each other: the placement result sets the level the
// recommendation shows, and the answers recorded on the first day decide what is due on the
// second.
class TestInsightsEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        useDaytimeZone();
        initUi();
    }

    void placementThenTheNextDaysRecommendation()
    {
        // Declared before the server and the application, so it is destroyed after both and their
        // files outlive them.
        std::unique_ptr<QTemporaryDir> dir = makeTempDir();
        // Set before the application is created, so that it works on a store inside this run's
        // temporary directory.
        PreferencesStore::setProcessPath(dir->filePath("prefs.sqlite"));
        const QString serverDir = dir->filePath("server");
        ReferenceServer server(serverDir);
        QVERIFY(server.start(0) > 0);

        App app(server);
        QVERIFY(app.open());
        app.registerParentWithChild(server);
        if (QTest::currentTestFailed())
            return;
        app.window->resize(1024, 1100);
        const qint64 userId = app.auth()->state().userId.value_or(0);
        QVERIFY(userId > 0);

        // The home page's "识字测评" card, scrolled into the window first.
        QTRY_VERIFY_WITH_TIMEOUT(app.item("home-function-placement-test"), 20000);
        QQuickItem *card = app.item("home-function-placement-test");
        QQuickItem *scroll = app.item("home-scroll");
        QTRY_VERIFY_WITH_TIMEOUT(scroll->isVisible(), 20000);
        settleLayout(app.window);
        // The card's position is taken in the scrolled content, and the view stops 200 pixels
        // above it. A card at 900 scrolls to 700; one at 150 would give -50, which is held at 0.
        scroll->setProperty("contentY", std::max(0.0, card->mapToItem(scroll->childItems().first(), QPointF()).y() - 200));
        app.click("home-function-placement-test");
        QTRY_COMPARE(app.router()->location(), QStringLiteral("/placement-test"));
        QTRY_COMPARE(app.title(), QStringLiteral("识字测评"));

        // The server's questions, answered by tapping: 17 right, 3 wrong.
        auto *test = pageController<PlacementTestController>(app, "placement-test-page");
        QVERIFY(test);
        QTRY_VERIFY_WITH_TIMEOUT(!test->loading(), 20000);
        QVERIFY(test->usesServerQuestions());
        QCOMPARE(test->questionCount(), 20);
        for (int i = 0; i < 20; ++i) {
            // The second click of the previous round moves the test on, so each round first waits
            // for its own index before reading the question.
            QTRY_COMPARE(test->currentIndex(), i);
            const TestQuestion q = test->questions().at(i);
            QCOMPARE(app.text("placement-character"), q.character);
            // A wrong pick is the option after the right one, wrapping at the end: with four
            // options and the right one at 3, it is 0.
            const int pick = i < 17 ? q.correctIndex : (q.correctIndex + 1) % int(q.options.size());
            app.click(QStringLiteral("placement-option-%1").arg(pick));
            QTRY_VERIFY(test->mainActionEnabled());
            if (i == 4)
                app.grab(QStringLiteral("e2e_placement_question"));
            // The same button serves twice: this click submits the chosen option, and the next one
            // leaves the answered question, after the last of which the result appears.
            app.click("placement-main-action");
            QTRY_VERIFY(test->answered());
            app.click("placement-main-action");
        }
        QTRY_VERIFY_WITH_TIMEOUT(test->showResult(), 20000);
        // 17 right of 20 is 85 percent.
        QCOMPARE(app.text("placement-score"), QStringLiteral("85"));
        QCOMPARE(app.text("placement-level"), QStringLiteral("L3 衔接营"));
        QCOMPARE(app.text("placement-result-correct-value"), QStringLiteral("17"));
        QCOMPARE(app.text("placement-result-wrong-value"), QStringLiteral("3"));
        app.grab(QStringLiteral("e2e_placement_result"));
        QCOMPARE(storedPlacements(serverDir), QStringList{QStringLiteral("17/20 0 85 L3")});
        app.click("placement-start");
        QTRY_COMPARE(app.router()->location(), QStringLiteral("/"));

        // The child learns the first lesson, 日, 月 and 山, answered right, as today's plan's learn task.
        CharacterApi characters = app.scope->characterApi();
        // The plan is fetched again for each character because the answer carries the plan version
        // it expects, and recording an answer may change that version.
        for (qint64 id = 1; id <= 3; ++id) {
            const ApiResponse today = await(app.client->get(QStringLiteral("/daily-plans/current")));
            QVERIFY(today.isAccepted());
            const QJsonObject current = today.data.toObject();
            LearningAnswer answer;
            for (const QJsonValue &task : current.value("tasks").toArray()) {
                if (task.toObject().value("type").toString() == QLatin1String("learn")) {
                    answer.taskId = task.toObject().value("taskId").toString();
                    QVERIFY(task.toObject().value("charIds").toArray().contains(QJsonValue(id)));
                }
            }
            answer.planId = current.value("planId").toString();
            answer.expectedPlanVersion = current.value("version").toInt();
            answer.curriculumVersion = current.value("curriculumVersion").toString();
            answer.contentVersion = current.value("contentVersion").toString();
            answer.charId = id;
            answer.isCorrect = true;
            answer.quality = 4;
            answer.durationSeconds = 8;
            answer.userId = userId;
            const SyncResult result = await(characters.recordLearning(answer));
            // Only a synced answer has reached the server; one merely queued on the device would
            // leave the next day's review without its character.
            QVERIFY2(result.state == SyncState::synced, qPrintable(result.message));
        }

        // The next server day: the three fall due.
        const int port = server.port();
        server.stop();
        QVERIFY(server.start(port, {"--clock-shift-seconds", QString::number(24 * 3600)}) == port);
        const ApiResponse plan = await(app.client->get(QStringLiteral("/daily-plans/current")));
        QVERIFY(plan.isAccepted());
        QStringList due;
        // The expected tiles come from the server's own review task, with ids turned into
        // characters in plan order.
        for (const QJsonValue &task : plan.data.toObject().value("tasks").toArray()) {
            if (task.toObject().value("type").toString() == QLatin1String("review")) {
                for (const QJsonValue &id : task.toObject().value("charIds").toArray()) {
                    const std::optional<Character> c = await(characters.getCharacter(id.toInteger()));
                    QVERIFY(c);
                    due << c->character;
                }
            }
        }
        // Pinning the list to known characters keeps the later comparison with the page from
        // passing on two empty lists.
        QCOMPARE(due, (QStringList{QStringLiteral("日"), QStringLiteral("月"), QStringLiteral("山")}));

        app.router()->go(QStringLiteral("/ai-recommend"));
        QTRY_COMPARE(app.title(), QStringLiteral("今日推荐"));
        auto *recommend = pageController<AIRecommendHomeController>(app, "ai-recommend-page");
        QVERIFY(recommend);
        QTRY_VERIFY_WITH_TIMEOUT(!recommend->loading(), 20000);
        QCOMPARE(recommend->error(), QString());
        QCOMPARE(tiles(app, "reviewChars"), due);
        QCOMPARE(tiles(app, "newChars"), (QStringList{QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")}));
        QCOMPARE(app.text("ai-recommend-section-reviewChars-count"), QStringLiteral("3个"));
        QCOMPARE(app.item("ai-recommend-level")->property("label").toString(), QStringLiteral("L3"));
        // Tile indexes start at 0, so this is the second due character, 月.
        app.click("ai-recommend-tile-reviewChars-1");
        QTRY_COMPARE(app.item("message-bar")->property("text").toString(), QStringLiteral("学习字: 月"));
        app.grab(QStringLiteral("e2e_ai_recommend"));

        // The analysis counts the three.
        app.router()->go(QStringLiteral("/learning-analysis"));
        QTRY_COMPARE(app.title(), QStringLiteral("学习分析"));
        auto *analysis = pageController<LearningAnalysisController>(app, "learning-analysis-page");
        QVERIFY(analysis);
        QTRY_VERIFY_WITH_TIMEOUT(!analysis->loading(), 20000);
        QCOMPARE(analysis->error(), QString());
        // The three new characters the recommendation showed have not been answered, so the count
        // is 3 and not 6.
        QCOMPARE(app.text("analysis-figure-learned-value"), QStringLiteral("3"));
        app.grab(QStringLiteral("e2e_learning_analysis"));
        app.click("analysis-title-bar-back");
        QTRY_COMPARE(app.router()->location(), QStringLiteral("/"));
        // Checked last, so that it covers warnings from every page visited.
        QVERIFY2(app.warnings.isEmpty(), qPrintable(app.warnings.join('\n')));
    }
};

QTEST_MAIN(TestInsightsEndToEnd)
#include "tst_insights_e2e.moc"

// The learn session page from the real QML module, its controller fed by the scriptable HTTPS
// server through a root scope over a real store, voices played by scripted players: one lesson
// walked through the four steps and the summary by clicking the real controls (for the second and
// third characters the meaning, the word card and the answer by Tab and a key) and tracing on the
// grid with real mouse events, a body text in place of the steps, and a narrow window; the write
// step's guided trace and the parent's basic rule, and its ink and layout in the pixels of small
// and default windows.

#include "app/app_scope.h"
#include "core/audio/audio_player_manager.h"
#include "data/local/credential_store.h"
#include "presentation/learn/learn_session_controller.h"
#include "presentation/shell/app_context.h"
#include "presentation/theme/app_theme.h"
#include "presentation/widgets/stroke_tracing_setting.h"
#include "state/auth_notifier.h"
#include "support/learn_server.h"
#include "support/scripted_player.h"
#include "support/test_env.h"
#include "ui/pen_input.h"
#include "page_reach.h"
#include "ui_harness.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QUuid>
#include <QtQml/qqmlextensionplugin.h>

// Runs the learn page end to end: each test builds its own LearnPageEnv, adjusts the served
// characters if it needs to, and calls open(), which loads the QML page and finds its controller.
// From then on a test clicks or drags on named items, ends scripted voices by hand, and checks
// both the controller's state and the text on screen. Network replies, voices and step changes
// arrive through the event loop, so checks that depend on them use the waiting QTRY macros, while
// plain checks demand an immediate result. The macro below links in the statically built QML
// module that LearnPage comes from.
Q_IMPORT_QML_PLUGIN(MingtuPlugin)

using namespace mt;
using namespace mt::test;

namespace {

// The golden lesson's characters, as the server describes them.
QJsonObject goldenCharacter(int id)
{
    // The initializers below are positional, so the order of these members must match the order of
    // the values in each row, with the stroke count last.
    struct Entry {
        const char *ch, *pinyin, *radical, *theme, *ziLi, *word0, *word1, *sentence;
        int strokes;
    };
    static const Entry entries[] = {
        {"日", "rì", "日", "自然", "像太阳的样子，中间一点是太阳的光。", "日出", "太阳", "日出东方，天亮了。", 4},
        {"月", "yuè", "月", "自然", "像弯弯的月牙。", "月亮", "月光", "月亮弯弯挂天上。", 4},
        {"山", "shān", "山", "自然", "像三座连在一起的山峰。", "山羊", "高山", "山上有一只小山羊。", 3},
    };
    // The id is 1-based and must be 1, 2 or 3; id 3 reads entries[2], which is 山.
    const Entry &e = entries[id - 1];
    // Starts from the helper's complete character and overwrites only the fields the tests look
    // at. QJsonObject::insert replaces the value of a key that is already there.
    QJsonObject c = fullCharacter(id);
    c.insert("char", QString::fromUtf8(e.ch));
    c.insert("pinyin", QString::fromUtf8(e.pinyin));
    c.insert("radical", QString::fromUtf8(e.radical));
    c.insert("theme", QString::fromUtf8(e.theme));
    c.insert("ziLi", QString::fromUtf8(e.ziLi));
    c.insert("strokes", e.strokes);
    // Both words are needed: with only one, the page shows the content issue text that
    // bodyTextReplacesTheSteps checks.
    c.insert("words", QJsonArray{QString::fromUtf8(e.word0), QString::fromUtf8(e.word1)});
    c.insert("sentence", QString::fromUtf8(e.sentence));
    return c;
}

// A device with child 7 selected, its root scope over the test server and a real store, the
// voices over scripted players, and the page in a view.
struct LearnPageEnv : ServicesEnv {
    // Shared with the server's handlers through serveLearnSession, so a test can read afterwards
    // which characters were posted.
    std::shared_ptr<PlanServer> plans = std::make_shared<PlanServer>();
    std::shared_ptr<std::shared_future<void>> learnGate = std::make_shared<std::shared_future<void>>();
    // Declared before audio, whose players come from this script's factory. Members are destroyed
    // in reverse order, so the manager goes before the script.
    PlayerScript script;
    std::unique_ptr<AudioPlayerManager> audio;
    // The random UUID gives each environment a credential store name of its own, so entries left
    // by one run can't be picked up by another.
    CredentialStore credentials{QStringLiteral("mingtu-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces)};
    std::unique_ptr<AppScope> scope;
    std::unique_ptr<UiView> ui;
    // Not owned here. Null until open() has read it from the loaded page.
    LearnSessionController *controller = nullptr;
    std::unique_ptr<QSignalSpy> navigation;

    LearnPageEnv()
    {
        serveLearnSession(*this, plans, learnGate);
        // Registered after serveLearnSession. A later set() for the same path wins, which is how
        // two of the tests swap character 1 before they call open().
        for (int id = 1; id <= 3; ++id)
            routes->set("GET", QStringLiteral("/characters/%1").arg(id), ScriptedReply::ok(goldenCharacter(id)));
        audio = std::make_unique<AudioPlayerManager>(script.factory());
        // The scope borrows the client, the store and the credentials by raw pointer. The first
        // two belong to the base class and credentials is declared above scope, so they outlive
        // it.
        scope = std::make_unique<AppScope>(AppScope::Overrides{client.get(), store.store.get(), &credentials});
        AppContext::useScope(scope.get());
        // The restore has to finish before the token and child are set, or its outcome could come
        // in after them.
        await(scope->auth()->waitForRestore());
        // Nobody signed in through this scope: the client keeps the fixture's token and child.
        client->setToken(QStringLiteral("tok"));
        client->setChildId(childId);
    }

    ~LearnPageEnv()
    {
        // Goes from user to used: the spy watches the page's root, the page works on the scope,
        // and AppContext must drop its pointer before the scope member itself is destroyed after
        // this body.
        navigation.reset();
        ui.reset();
        AppContext::useScope(nullptr);
        server.releaseHeld();
    }

    // The daily session's page; true once its body has left the loading state.
    bool open(QSize size)
    {
        ui = std::make_unique<UiView>();
        if (!ui->load("LearnPage { userId: 3 }", size))
            return false;
        // The cast gives null when the property is missing or holds another type, and open() then
        // reports failure instead of crashing later.
        controller = qobject_cast<LearnSessionController *>(ui->root()->property("controller").value<QObject *>());
        if (!controller)
            return false;
        // The controller exists only once the page is loaded, so the scripted voices are put in
        // here, before a test can click a sound button.
        controller->setAudio(audio.get());
        // The signal is named by string because it is reached through the QML root object, for
        // which there is no C++ member pointer to give.
        navigation = std::make_unique<QSignalSpy>(ui->root(), SIGNAL(navigationRequested(QString)));
        // Any state other than "loading" ends the wait, an error state included, so true does not
        // mean the lesson is showing. Callers check bodyState() themselves.
        return QTest::qWaitFor([this] { return controller->bodyState() != QLatin1String("loading"); }, 10000);
    }

    // Searched from the window's content item, which also holds the popups' overlay.
    QQuickItem *item(const QString &name) const { return UiView::find(ui->view.contentItem(), name); }
    QString text(const QString &name) const
    {
        // A missing item yields a marker such as "<missing learn-title>", so a failed comparison
        // names the item, and a QTRY check can keep polling until the item is created.
        QQuickItem *found = item(name);
        return found ? found->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }
    bool click(const QString &name)
    {
        // False means the item is absent or hidden. Whether it is enabled is not looked at, so
        // true only says that the mouse event was sent.
        QQuickItem *found = item(name);
        if (!found || !found->isVisible())
            return false;
        ui->click(found);
        return true;
    }

    // Lets the voice that is playing now reach its end.
    bool endVoice()
    {
        // Only the newest player is watched. A voice must therefore have been started by a click
        // or by entering a step, and this waits up to 10 seconds for it to be playing.
        const bool playing = QTest::qWaitFor(
            [this] { return !script.players.empty() && script.players.back()->isPlaying(); }, 10000);
        if (playing)
            script.players.back()->endPlayback();
        return playing;
    }

    // One stroke with the mouse from `from` through `to`, in grid coordinates, lasting 4 × 100 ms
    // of event time.
    void trace(QPointF from, QPointF through, QPointF to)
    {
        QQuickItem *grid = item(QStringLiteral("learn-write-canvas"));
        const auto at = [grid](QPointF p) { return grid->mapToScene(p).toPoint(); };
        // Layout must be at rest before points are mapped, otherwise the press could land where
        // the grid used to be.
        settleLayout(&ui->view);
        QTest::mousePress(&ui->view, Qt::LeftButton, {}, at(from), 20);
        // The extra point halfway makes the path less of a jump. For a side of 300, going from x =
        // 150 through x = 340 passes x = 245 first.
        QTest::mouseMove(&ui->view, at((from + through) / 2), 100);
        QTest::mouseMove(&ui->view, at(through), 100);
        QTest::mouseMove(&ui->view, at(to), 100);
        QTest::mouseRelease(&ui->view, Qt::LeftButton, {}, at(to), 100);
    }

    // Pen strokes drawn with the mouse on the writing grid.
    void draw(const QList<PenStroke> &strokes)
    {
        drawOnGrid(&ui->view, item(QStringLiteral("learn-write-canvas")), strokes);
    }
    // The current character's strokes along the guide, in order (`reversed`: 1-based strokes drawn
    // from their end), or only stroke `only` (1-based) when given.
    void traceAlongGuide(QList<int> reversed = {}, int only = 0)
    {
        const QString character = controller->currentCharacter().value("char").toString();
        QList<PenStroke> strokes = strokesAlongGuide(character, item(QStringLiteral("learn-write-canvas"))->width(), reversed);
        if (only > 0)
            strokes = {strokes.value(only - 1)};
        draw(strokes);
    }

    // Recognize and practice of the current character, through the page's actions, up to the
    // write step.
    bool walkToWrite()
    {
        controller->playChar();
        if (!endVoice() || !QTest::qWaitFor([this] { return controller->pronunciationPlayed(); }, 10000))
            return false;
        controller->understandMeaning();
        controller->nextStep();
        controller->tapWord(targetWordCard());
        if (!endVoice() || !QTest::qWaitFor([this] { return controller->wordChosen(); }, 10000))
            return false;
        controller->nextStep();
        return QTest::qWaitFor([this] { return item(QStringLiteral("learn-write-canvas")) != nullptr; }, 10000);
    }

    int targetWordCard() const
    {
        // Returns the card's own "index" value, which is what the item names end with, rather than
        // its position in this list. If no card is marked as the target the result is -1.
        for (const QVariant &card : controller->wordOptions()) {
            if (card.toMap().value("isTarget").toBool())
                return card.toMap().value("index").toInt();
        }
        return -1;
    }
};

} // namespace

class TestLearnPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        initUi();
        // Points the session bus at a socket that does not exist, so code in this process that
        // connects through this variable can't reach the desktop's real bus. It is set before the
        // first environment is built.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/mingtu-test-bus");
    }

    void lessonThroughTheFourStepsToTheSummary();
    void bodyTextReplacesTheSteps_data();
    void bodyTextReplacesTheSteps();
    void narrowWindow();
    void writeStepFollowsTheStrokesUnlessTheParentChoseTheBasicRule();
    void writeStepInk_data();
    void writeStepInk();
};

// The write step of 山 (packaged stroke data) follows the strokes unless the parent chose otherwise:
// a reversed first stroke is named, the three strokes in order pass; with the parent's basic rule
// one line is enough again.
void TestLearnPage::writeStepFollowsTheStrokesUnlessTheParentChoseTheBasicRule()
{
    LearnPageEnv env;
    QJsonObject shan = goldenCharacter(3);
    shan.insert("id", 1);
    env.routes->set("GET", QStringLiteral("/characters/1"), ScriptedReply::ok(shan));
    QVERIFY(env.open(QSize(1024, 720)));
    auto *setting = env.ui->root()->findChild<StrokeTracingSetting *>();
    QVERIFY(setting);
    QVERIFY(setting->strokeAware());
    QVERIFY(env.controller->strokeAwareTracing());

    QTRY_COMPARE(env.text("learn-character-glyph"), QStringLiteral("山"));
    QVERIFY(env.walkToWrite());
    QVERIFY(env.controller->strokeCheckActive());
    QCOMPARE(env.text("learn-write-feedback-text"), QStringLiteral("按笔顺一笔一笔描这个字"));
    QCOMPARE(env.item("learn-write-next-stroke")->property("strokeIndex").toInt(), 0);

    env.traceAlongGuide({1}, 1);
    QVERIFY(!env.controller->traced());
    QCOMPARE(env.text("learn-write-feedback-text"), QStringLiteral("第 1 笔再试一次"));
    QCOMPARE(env.item("learn-write-next-stroke")->property("strokeIndex").toInt(), 0);
    env.traceAlongGuide({}, 1);
    QCOMPARE(env.text("learn-write-feedback-text"), QStringLiteral("第 1 笔写对了，接着写第 2 笔"));
    QCOMPARE(env.item("learn-write-next-stroke")->property("strokeIndex").toInt(), 1);
    env.traceAlongGuide({}, 2);
    env.traceAlongGuide({}, 3);
    QVERIFY(env.controller->traced());
    QVERIFY(!env.item("learn-write-next-stroke")->isVisible());
    QCOMPARE(env.text("learn-write-feedback-text"), QStringLiteral("已经描过一遍"));
    QCOMPARE(UiView::accessibleName(env.item("learn-write-canvas-semantics")), QStringLiteral("田字格，已经描过一遍"));
    env.ui->grab(QStringLiteral("learn_page_write_strokes"));
    VERIFY_REACHABLE(&env.ui->view);

    // The parent's basic rule: one line is enough, and no stroke is hinted.
    setting->setStrokeAware(false);
    QVERIFY(!env.controller->strokeAwareTracing());
    QVERIFY(env.click("learn-write-clear"));
    QVERIFY(!env.controller->traced());
    QVERIFY(!env.item("learn-write-next-stroke")->isVisible());
    const double side = env.item("learn-write-canvas")->width();
    env.trace(QPointF(side * 0.3, side * 0.3), QPointF(side * 0.5, side * 0.5), QPointF(side * 0.7, side * 0.6));
    QVERIFY(env.controller->traced());
    QCOMPARE(env.text("learn-write-feedback-text"), QStringLiteral("已经描过一遍"));
    QVERIFY2(env.ui->warnings.isEmpty(), qPrintable(env.ui->warnings.join('\n')));
}

void TestLearnPage::lessonThroughTheFourStepsToTheSummary()
{
    LearnPageEnv env;
    QVERIFY(env.open(QSize(1024, 1100)));
    QCOMPARE(env.controller->bodyState(), QStringLiteral("content"));
    QCOMPARE(env.text("learn-title"), QStringLiteral("学习 1"));

    const QStringList chars{QStringLiteral("日"), QStringLiteral("月"), QStringLiteral("山")};
    for (int n = 0; n < 3; ++n) {
        const bool first = n == 0;
        QTRY_COMPARE(env.text("learn-character-glyph"), chars[n]);
        QCOMPARE(env.controller->step(), QStringLiteral("recognize"));
        QCOMPARE(UiView::accessibleName(env.item("learn-step-0")), QStringLiteral("第1步 认识"));
        QCOMPARE(UiView::accessibleName(env.item("learn-character-audio")), QStringLiteral("播放") + chars[n] + QStringLiteral("的读音"));

        // Recognize: "继续" refuses before the sound and the meaning.
        QVERIFY(env.click("learn-primary-action"));
        QCOMPARE(env.ui->root()->property("messageBar").value<QObject *>()->property("text").toString(),
                 QStringLiteral("先听读音，再理解这个字的意思"));
        QVERIFY(env.click("learn-character-audio"));
        QVERIFY(env.endVoice());
        QTRY_VERIFY(env.controller->pronunciationPlayed());
        QCOMPARE(env.text("learn-meaning"), QStringLiteral("点场景理解字义"));
        if (first) {
            QVERIFY(env.click("learn-meaning"));
        } else {
            QVERIFY(tabTo(&env.ui->view, QStringLiteral("learn-meaning")));
            QTest::keyClick(&env.ui->view, n == 1 ? Qt::Key_Enter : Qt::Key_Space);
        }
        QCOMPARE(env.text("learn-meaning"), QStringLiteral("字义已理解"));
        if (first) {
            QVERIFY(env.item("learn-scene-frame")->property("pictureShown").toBool());
            QCOMPARE(UiView::accessibleName(env.item("learn-info-strokes")), QStringLiteral("笔画 4画"));
            env.ui->grab(QStringLiteral("learn_page_recognize"));
            VERIFY_REACHABLE(&env.ui->view);
        }
        QVERIFY(env.click("learn-primary-action"));

        // Practice: the spoken word's card.
        QTRY_COMPARE(env.controller->step(), QStringLiteral("practice"));
        QTRY_VERIFY(env.item("learn-use-section") != nullptr);
        QCOMPARE(env.text("learn-use-section"), QStringLiteral("用一用 · 两个词语"));
        QCOMPARE(env.text("learn-practice-sentence"), goldenCharacter(n + 1).value("sentence").toString());
        const int target = env.targetWordCard();
        QVERIFY(target >= 0);
        if (first) {
            QVERIFY(env.click(QStringLiteral("learn-practice-word-%1").arg(target)));
        } else {
            QVERIFY(tabTo(&env.ui->view, QStringLiteral("learn-practice-word-%1").arg(target)));
            QTest::keyClick(&env.ui->view, n == 1 ? Qt::Key_Return : Qt::Key_Space);
        }
        QVERIFY(env.endVoice());
        QTRY_VERIFY(env.controller->wordChosen());
        if (first) {
            env.ui->grab(QStringLiteral("learn_page_practice"));
            VERIFY_REACHABLE(&env.ui->view);
        }
        QVERIFY(env.click("learn-primary-action"));

        // Write: a stroke that leaves the grid and comes back is still followed, and is named for
        // another try; the strokes in order along the guide pass.
        QTRY_COMPARE(env.controller->step(), QStringLiteral("write"));
        QTRY_VERIFY(env.item("learn-write-canvas") != nullptr);
        const double side = env.item("learn-write-canvas")->width();
        QCOMPARE(UiView::accessibleName(env.item("learn-write-canvas-semantics")), QStringLiteral("田字格，尚未开始描写"));
        QVERIFY(!env.item("learn-write-clear")->isEnabled());
        env.trace(QPointF(side / 2, side / 2), QPointF(side + 40, side / 2), QPointF(side / 2, side / 3));
        QVERIFY(!env.controller->traced());
        QCOMPARE(env.text("learn-write-feedback-text"), QStringLiteral("第 1 笔再试一次"));
        env.traceAlongGuide();
        QVERIFY(env.controller->traced());
        QCOMPARE(env.text("learn-write-feedback-text"), QStringLiteral("已经描过一遍"));
        QCOMPARE(UiView::accessibleName(env.item("learn-write-canvas-semantics")), QStringLiteral("田字格，已经描过一遍"));
        QVERIFY(env.item("learn-write-clear")->isEnabled());
        if (first) {
            env.ui->grab(QStringLiteral("learn_page_write"));
            VERIFY_REACHABLE(&env.ui->view);
        }
        QVERIFY(env.click("learn-primary-action"));

        // Test: the prompt plays on entry; the right tile is saved.
        QTRY_COMPARE(env.controller->step(), QStringLiteral("test"));
        QCOMPARE(env.text("learn-primary-action"), QStringLiteral("完成学习"));
        QVERIFY(env.item("learn-test-hint")->isVisible());
        QVERIFY(env.endVoice());
        QTRY_VERIFY(env.controller->testPromptPlayed());
        QVERIFY(!env.item("learn-test-hint")->isVisible());
        const qint64 id = env.controller->currentChar()->id;
        if (first) {
            // A wrong tile turns red, the band says so, and the child goes back to practice.
            qint64 wrongId = 0;
            for (const QVariant &option : env.controller->testOptions()) {
                if (option.toMap().value("id").toLongLong() != id)
                    wrongId = option.toMap().value("id").toLongLong();
            }
            QVERIFY(env.click(QStringLiteral("learn-test-option-%1").arg(wrongId)));
            QTRY_COMPARE(env.text("learn-test-feedback-text"), QStringLiteral("这个答案不对，马上回到练习再读一遍"));
            QObject *tile = env.item(QStringLiteral("learn-test-option-%1").arg(wrongId));
            QObject *face = tile->property("background").value<QObject *>();
            QCOMPARE(face->property("color").value<QColor>(), QColor(0xFFFFE9E4));
            QCOMPARE(face->property("border").value<QObject *>()->property("color").value<QColor>(), QColor(0xFFEF5350));
            QCOMPARE(face->property("border").value<QObject *>()->property("width").toInt(), 3);
            env.ui->grab(QStringLiteral("learn_page_test_wrong"));
            VERIFY_REACHABLE(&env.ui->view);
            QTRY_COMPARE(env.controller->step(), QStringLiteral("practice"));
            QTRY_VERIFY(env.item(QStringLiteral("learn-practice-word-%1").arg(env.targetWordCard())));
            QVERIFY(env.click(QStringLiteral("learn-practice-word-%1").arg(env.targetWordCard())));
            QVERIFY(env.endVoice());
            QTRY_VERIFY(env.controller->wordChosen());
            QVERIFY(env.click("learn-primary-action"));
            QTRY_COMPARE(env.controller->step(), QStringLiteral("write"));
            QVERIFY(env.click("learn-primary-action"));
            QTRY_COMPARE(env.controller->step(), QStringLiteral("test"));
            QVERIFY(env.endVoice());
            QTRY_VERIFY(env.controller->testPromptPlayed());
        }
        QCOMPARE(UiView::accessibleName(env.item(QStringLiteral("learn-test-option-%1").arg(id))),
                 QStringLiteral("选择汉字 ") + chars[n]);
        if (first) {
            QVERIFY(env.click(QStringLiteral("learn-test-option-%1").arg(id)));
        } else {
            // By the keyboard: Tab goes from the replay button through the tiles in their
            // order to the primary action; Tab to the right tile, then Return (the second
            // character) or Space (the third).
            QStringList expected{QStringLiteral("learn-test-audio")};
            for (const QVariant &option : env.controller->testOptions())
                expected << QStringLiteral("learn-test-option-%1").arg(option.toMap().value("id").toLongLong());
            expected << QStringLiteral("learn-primary-action");
            const QString misplaced = outOfOrder(tabOrderFromTop(&env.ui->view), expected);
            QVERIFY2(misplaced.isEmpty(), qPrintable(misplaced));
            QVERIFY(tabTo(&env.ui->view, QStringLiteral("learn-test-option-%1").arg(id)));
            // The focused tile is ringed in the primary colour.
            QObject *face = env.item(QStringLiteral("learn-test-option-%1").arg(id))->property("background").value<QObject *>();
            QCOMPARE(face->property("border").value<QObject *>()->property("color").value<QColor>(), AppTheme::palette().primary);
            QTest::keyClick(&env.ui->view, n == 1 ? Qt::Key_Return : Qt::Key_Space);
        }
        QTRY_VERIFY(env.controller->resultSaved());
        QTRY_COMPARE(env.text("learn-test-feedback-text"), QStringLiteral("答对了，学习记录已保存"));
        if (first) {
            env.ui->grab(QStringLiteral("learn_page_test"));
            VERIFY_REACHABLE(&env.ui->view);
        }
        QVERIFY(env.click("learn-primary-action"));
    }

    QTRY_VERIFY(env.controller->summaryVisible());
    QObject *dialog = env.ui->root()->property("summaryDialog").value<QObject *>();
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("太棒了！"));
    QVERIFY(env.item("learn-summary-text")->isVisible());
    const QString summary = env.text("learn-summary-text");
    QVERIFY2(summary.startsWith(QStringLiteral("今天的学习任务完成啦！\n本课用时 ")), qPrintable(summary));
    QVERIFY2(summary.contains(QStringLiteral("\n错题 1 次\n")), qPrintable(summary));
    QVERIFY2(summary.endsWith(QStringLiteral("本次新增 3 颗星")), qPrintable(summary));
    QCOMPARE(env.text("learn-summary-action"), QStringLiteral("返回成长地图"));
    env.ui->grab(QStringLiteral("learn_page_summary"));
    VERIFY_REACHABLE(&env.ui->view);
    QVERIFY(env.click("learn-summary-action"));
    QCOMPARE(env.navigation->size(), 1);
    QCOMPARE(env.navigation->at(0).at(0).toString(), QStringLiteral("/map"));
    QCOMPARE(env.plans->learnPosts, (QList<int>{1, 1, 2, 3}));
    QVERIFY2(env.ui->warnings.isEmpty(), qPrintable(env.ui->warnings.join('\n')));
}

void TestLearnPage::bodyTextReplacesTheSteps_data()
{
    QTest::addColumn<bool>("failing"); // the character's read fails; else its content is thin
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("textItem");
    QTest::addColumn<QString>("text");
    QTest::newRow("thin content") << false << "contentIssue" << "learn-content-contract-error"
                                  << "本字讲解内容不完整，请返回课程页重试";
    QTest::newRow("a failed read") << true << "failure" << "learn-body-text" << "加载失败: 本课汉字详情没有完整加载";
}

// The body text in place of the steps, reached by assistive technology; the way back by the
// keyboard.
void TestLearnPage::bodyTextReplacesTheSteps()
{
    QFETCH(bool, failing);
    QFETCH(QString, state);
    QFETCH(QString, textItem);
    QFETCH(QString, text);
    LearnPageEnv env;
    QJsonObject thin = goldenCharacter(1);
    thin.insert("words", QJsonArray{QStringLiteral("日出")});
    env.routes->set("GET", "/characters/1", failing ? ScriptedReply::envelope(500, false) : ScriptedReply::ok(thin));
    QVERIFY(env.open(QSize(800, 700)));
    QCOMPARE(env.controller->bodyState(), state);
    QQuickItem *shown = env.item(textItem);
    QVERIFY(shown && shown->isVisible());
    QCOMPARE(shown->property("text").toString(), text);
    QCOMPARE(env.item("learn-primary-action"), nullptr);
    QCOMPARE(env.item("learn-step-indicator"), nullptr);
    env.ui->grab(QStringLiteral("learn_page_") + state);
    VERIFY_REACHABLE(&env.ui->view);
    QVERIFY(tabTo(&env.ui->view, QStringLiteral("learn-back")));
    QTest::keyClick(&env.ui->view, Qt::Key_Return);
    QTRY_COMPARE(env.navigation->size(), 1);
    QCOMPARE(env.navigation->at(0).at(0).toString(), QStringLiteral("/learn"));
    QVERIFY2(env.ui->warnings.isEmpty(), qPrintable(env.ui->warnings.join('\n')));
}

void TestLearnPage::writeStepInk_data()
{
    QTest::addColumn<QSize>("window");
    QTest::newRow("1024 x 600") << QSize(1024, 600);
    QTest::newRow("1024 x 720") << QSize(1024, 720);
    QTest::newRow("1280 x 800") << QSize(1280, 800);
}

// The write step of 日 in a small and in desktop windows: the character, the guide, the whole grid,
// its controls and the primary action are in view without scrolling. On the grid: the first
// stroke's start is hinted; a stroke pulled out of the grid is inked inside it only; a recorded
// honest trace leaves the theme's ink along the finger's way, and "清除重描" takes it away.
void TestLearnPage::writeStepInk()
{
    QFETCH(QSize, window);
    LearnPageEnv env;
    QVERIFY(env.open(window));
    QTRY_COMPARE(env.text("learn-character-glyph"), QStringLiteral("日"));
    QVERIFY(env.walkToWrite());
    settleLayout(&env.ui->view);
    const auto sceneRect = [&env](const QString &name) {
        QQuickItem *found = env.item(name);
        return found ? QRectF(found->mapToScene(QPointF(0, 0)), found->size()) : QRectF();
    };
    const QString size = QStringLiteral("%1x%2").arg(window.width()).arg(window.height());
    QQuickItem *step = env.item(QStringLiteral("learn-write-step"));
    QVERIFY(step->property("contentHeight").toDouble() <= step->height() + 1);
    const QRectF stepArea = sceneRect(QStringLiteral("learn-write-step"));
    for (const QString &name : {QStringLiteral("learn-write-header"), QStringLiteral("stroke-guide-box"),
                                QStringLiteral("learn-write-canvas"), QStringLiteral("learn-write-feedback"),
                                QStringLiteral("learn-write-clear")}) {
        const QRectF r = sceneRect(name);
        QVERIFY2(!r.isEmpty() && stepArea.adjusted(-0.5, -0.5, 0.5, 0.5).contains(r),
                 qPrintable(name + QStringLiteral(" at %1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
    }
    const QRectF primary = sceneRect(QStringLiteral("learn-primary-action"));
    QVERIFY(QRectF(QPointF(0, 0), QSizeF(window)).contains(primary));
    QVERIFY(stepArea.bottom() <= primary.top());
    QQuickItem *grid = env.item(QStringLiteral("learn-write-canvas"));
    const double side = grid->width();
    QVERIFY2(side >= 240, qPrintable(QString::number(side)));

    const QPointF origin = grid->mapToScene(QPointF(0, 0));
    const QRectF box = writingModelBox(side);
    const auto at = [&](double x, double y) { return origin + box.topLeft() + QPointF(x * box.width(), y * box.height()); };
    const auto pixel = [&env](const QImage &image, QPointF scenePoint) {
        return env.ui->pixelAt(image, scenePoint.toPoint());
    };
    const QColor ink(0xE9, 0x5B, 0x3F);
    const auto isInk = [&ink](const QColor &c) { return sameColor(c, ink, 12); };

    // The first stroke's start point is marked, faintly; no ink yet.
    const QImage hinted = env.ui->grab(QStringLiteral("learn_page_write_hint_") + size);
    const QColor start = pixel(hinted, at(0.25, 0.15));
    QVERIFY2(start.red() > 200 && start.green() > 110 && start.green() < 200 && !isInk(start), qPrintable(start.name()));

    // A stroke pulled out of the grid: while the finger is down its ink reaches the edge and stops.
    const double y = origin.y() + side * 0.32;
    QTest::mousePress(&env.ui->view, Qt::LeftButton, {}, QPoint(int(origin.x() + side * 0.6), int(y)), 20);
    for (int k = 1; k <= 8; ++k)
        QTest::mouseMove(&env.ui->view, QPoint(int(origin.x() + side * 0.6 + k * (side * 0.4 + 40) / 8), int(y)), 30);
    QTRY_VERIFY(isInk(pixel(env.ui->grab(QStringLiteral("learn_page_write_out_") + size), QPointF(origin.x() + side * 0.85, y))));
    const QImage pulled = env.ui->grab(QStringLiteral("learn_page_write_out_") + size);
    QVERIFY(!isInk(pixel(pulled, QPointF(origin.x() + side + 20, y))));
    // The grid's border stays drawn over by no ink.
    QVERIFY(!isInk(pixel(pulled, QPointF(origin.x() + side - 1, y))));
    QTest::mouseRelease(&env.ui->view, Qt::LeftButton, {}, QPoint(int(origin.x() + side + 40), int(y)), 30);
    QCOMPARE(env.text("learn-write-feedback-text"), QStringLiteral("第 1 笔再试一次"));

    // The recorded honest trace: inked along the finger's way, in the theme's colour.
    const RecordedTrace honest = loadRecordedTrace(QStringLiteral("ri-honest"));
    QVERIFY(!honest.strokes.isEmpty());
    const QList<PenStroke> strokes = onGrid(honest, side);
    env.draw(strokes);
    QVERIFY(env.controller->traced());
    QTRY_COMPARE(env.item("learn-write-rejected-ink")->opacity(), 0.0);
    const QImage inked = env.ui->grab(QStringLiteral("learn_page_write_ink_") + size);
    int points = 0;
    int onInk = 0;
    for (const PenStroke &stroke : strokes) {
        for (qsizetype i = 0; i < stroke.size(); i += 6) {
            ++points;
            // On the line or at its antialiased edge (a pointer position rounds to whole pixels).
            onInk += sameColor(pixel(inked, origin + stroke[i].at), ink, 40) ? 1 : 0;
        }
    }
    QVERIFY(points > 40);
    QCOMPARE(onInk, points);
    // Inside the upper box of 日 there is no ink, nor where the pulled stroke left the grid.
    QVERIFY(!isInk(pixel(inked, at(0.5, 0.32))));
    QVERIFY(!isInk(pixel(inked, QPointF(origin.x() + side * 0.85, y))));

    QVERIFY(env.click("learn-write-clear"));
    const QImage cleared = env.ui->grab(QStringLiteral("learn_page_write_cleared_") + size);
    QVERIFY(!isInk(pixel(cleared, origin + strokes[2][strokes[2].size() / 2].at)));
    QVERIFY(!env.controller->traced());
    QVERIFY2(env.ui->warnings.isEmpty(), qPrintable(env.ui->warnings.join('\n')));
}

void TestLearnPage::narrowWindow()
{
    LearnPageEnv env;
    QVERIFY(env.open(QSize(360, 760)));
    QCOMPARE(env.controller->bodyState(), QStringLiteral("content"));
    settleLayout(&env.ui->view);
    // The gutter of a narrow window is 14 on both sides.
    QQuickItem *primary = env.item("learn-primary-action");
    QCOMPARE(primary->mapToScene(QPointF(0, 0)).x(), 14.0);
    QCOMPARE(primary->width(), 360.0 - 28);
    QCOMPARE(primary->height(), 52.0);
    QQuickItem *scene = env.item("learn-scene-frame");
    QCOMPARE(scene->mapToScene(QPointF(0, 0)).x(), 14.0);
    QCOMPARE(scene->width(), 360.0 - 28);
    env.ui->grab(QStringLiteral("learn_page_narrow"));
    VERIFY_REACHABLE(&env.ui->view);
    QVERIFY2(env.ui->warnings.isEmpty(), qPrintable(env.ui->warnings.join('\n')));
}

// Supplies main() and runs the slots. The moc include after it is required because a class with
// Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestLearnPage)
#include "tst_learn_page.moc"

// The learn session page's controller against the scriptable HTTPS server, a real store, the
// learning state holder and scripted voice players: the step gate and its refusals, whole
// sessions ending in the summary, answers recorded online and through the queue, answers that no
// longer count (child switched, page reloaded), the return to practice after a wrong answer, the
// curriculum resume point, the content check, the summary labels and the tracing rules.

#include "data/strokes/stroke_data_repository.h"
#include "presentation/learn/learn_rules.h"
#include "presentation/learn/learn_session_controller.h"
#include "state/character_notifier.h"
#include "support/learn_session_env.h"
#include "support/store_faults.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <future>
#include <mutex>

using namespace mt;
using namespace mt::test;

namespace {

// Takes the day from the learn fixture's helper, so that the plan built for the body texts and the
// store key made to fail name the same day.
QString today() { return learnToday(); }

const QString kNextReview = kLearnNextReview;

using SessionEnv = LearnSessionEnv;

// Leaves the start character unset, so the session opens at the beginning of the lesson rather
// than at a chosen character.
CurriculumLessonSelection lessonOne()
{
    CurriculumLessonSelection s;
    s.volume = 1;
    s.unit = 1;
    s.lesson = 1;
    return s;
}

// A text fit to show a child: the system's own words, no English, no storage statement.
bool childFacing(const QString &text)
{
    // A single Latin letter is enough to fail, so a server text such as "Bad state" would be
    // caught if it got through. Digits and Chinese punctuation pass, and an empty text fails.
    return !text.isEmpty() && !text.contains(QRegularExpression(QStringLiteral("[A-Za-z]")));
}

// Turns the instant into local time before taking its date, because the label shows the child's
// local day. A fixed text would fail in time zones where that instant falls on another date. Month
// and day carry no leading zero.
QString nextReviewLabel()
{
    const QDate day = QDateTime::fromString(kNextReview, Qt::ISODateWithMs).toLocalTime().date();
    return QStringLiteral("%1月%2日复习").arg(day.month()).arg(day.day());
}

} // namespace

// Each test owns a SessionEnv and drives the page it opens through recognize, practice, write and
// test. walkToTest does the first three steps, endVoice finishes a scripted voice by hand, and
// await waits for a page task to end. Outcomes are read from the page, from the messages and
// locations the environment collects, and from the posts its plan server counts.
class TestLearnSession : public QObject {
    Q_OBJECT

private slots:
    void gateRefusesEachStepUntilItsConditionHolds();
    void dailySessionOnlineEndsInTheSummary();
    void reviewSessionEndsAtHome();
    void answerOfflineIsQueuedAndCountsAsSaved();
    void childSwitchedWhileTheAnswerIsOnItsWay();
    void failuresReachTheChildInTheSystemsWords_data();
    void failuresReachTheChildInTheSystemsWords();
    void answerOvertakenByAReloadMarksNothing();
    void wrongAnswerGoesBackToPractice();
    void curriculumResumePoint();
    void bodyTexts_data();
    void bodyTexts();
    void durationLabels_data();
    void durationLabels();
    void rewardLabels_data();
    void rewardLabels();
    void tracing_data();
    void tracing();
    void strokeAwareTracing_data();
    void strokeAwareTracing();
    void practiceWithoutASecondWordOffersTheSpokenWord();
    void aVoiceCutShortByTheNextShowsNoError();
};

// Tries to leave each step too early, checks the refusal, then meets the condition and moves on.
// The steps are taken one by one here because walkToTest would hide the states between them.
void TestLearnSession::gateRefusesEachStepUntilItsConditionHolds()
{
    SessionEnv env;
    LearnSessionController &page = env.open();
    QCOMPARE(page.bodyState(), QStringLiteral("content"));
    QCOMPARE(page.step(), QStringLiteral("recognize"));

    // The sound alone does not open the gate.
    auto hearing = page.playCharTask();
    // The task ends when its voice does, and a scripted voice waits to be ended. Awaiting the task
    // before this line would wait for a voice that nobody finishes.
    QVERIFY(env.endVoice());
    await(std::move(hearing));
    QVERIFY(page.pronunciationPlayed());
    page.nextStep();
    QCOMPARE(page.step(), QStringLiteral("recognize"));
    // takeLast removes the message, so a later refusal that stayed silent could not pass on this
    // one.
    QCOMPARE(env.messages.takeLast(), QStringLiteral("先听读音，再理解这个字的意思"));
    page.understandMeaning();
    QCOMPARE(page.meaningButtonLabel(), QStringLiteral("字义已理解"));
    page.nextStep();
    QCOMPARE(page.step(), QStringLiteral("practice"));
    QCOMPARE(page.mascotMood(), QStringLiteral("idle")); // animations off: back at once

    page.nextStep();
    QCOMPARE(env.messages.takeLast(), QStringLiteral("先跟读一下吧"));
    // A failed word voice does not earn the step.
    env.script.failingSources.insert(page.currentChar()->audioWord0.value());
    // No endVoice is needed here, because a failing source ends the task by itself.
    await(page.tapWordTask(env.targetWordCard()));
    QVERIFY(!page.wordChosen());
    QCOMPARE(page.audioError(), QStringLiteral("词语音频播放失败，请重试"));
    // The same word is tapped again below, so its source has to work again.
    env.script.failingSources.clear();
    auto tapping = page.tapWordTask(env.targetWordCard());
    QVERIFY(env.endVoice());
    await(std::move(tapping));
    QVERIFY(page.wordChosen());
    page.nextStep();
    QCOMPARE(page.step(), QStringLiteral("write"));
    // The text of the failed voice must not follow the child into the write step.
    QCOMPARE(page.audioError(), QString());

    page.nextStep();
    QCOMPARE(env.messages.takeLast(), QStringLiteral("先描一描这个字吧"));
    // The character has stroke data: one line is not enough, the strokes in order are.
    QVERIFY(page.strokeCheckActive());
    // A straight line of 100 pixels in 400 ms would satisfy the basic tracing rule. It is refused
    // here because the stroke check compares it with the character's own strokes.
    page.traceDown(20, 20, 0);
    page.traceMove(120, 20, 100);
    page.traceUp(120, 20, 400);
    QVERIFY(!page.traced());
    page.nextStep();
    QCOMPARE(env.messages.takeLast(), QStringLiteral("先描一描这个字吧"));
    page.clearTrace();
    env.traceCurrentCharacter();
    QVERIFY(page.traced());
    // Clearing takes back an earned trace as well, so the gate closes again and the character must
    // be traced once more.
    page.clearTrace();
    QVERIFY(!page.traced());
    page.nextStep();
    QCOMPARE(env.messages.takeLast(), QStringLiteral("先描一描这个字吧"));
    env.traceCurrentCharacter();
    page.nextStep();
    QCOMPARE(page.step(), QStringLiteral("test"));
    // This is still the first of the lesson's characters, so the label depends on the step and not
    // on reaching the last one.
    QCOMPARE(page.primaryActionLabel(), QStringLiteral("完成学习"));

    // The prompt plays on entering the step; a tile tapped before it ends records nothing.
    QVERIFY(!page.testPromptPlayed());
    // Taps the right answer on purpose: even that counts for nothing until the prompt has been
    // heard. The call is refused without waiting for the voice.
    await(page.handleTestSelect(page.currentChar()->id));
    QCOMPARE(env.messages.takeLast(), QStringLiteral("先听清题目读音，再选择汉字"));
    QCOMPARE(page.testResult(), QString());
    page.nextStep();
    QCOMPARE(env.messages.takeLast(), QStringLiteral("请先选择正确答案"));
    QVERIFY(env.endVoice());
    // The page notes the end of the prompt a little after the player reports it, hence the
    // retrying check.
    QTRY_VERIFY(page.testPromptPlayed());
    // Nothing was answered in this test, so no refusal along the way may have reached the server.
    QCOMPARE(env.planServer->learnPosts.size(), 0);
}

// Walks three characters with one wrong answer on the second, then checks three counts of the same
// work: the posts at the server, the plan held on the device and the summary the child sees.
void TestLearnSession::dailySessionOnlineEndsInTheSummary()
{
    SessionEnv env;
    env.planServer->wrong[2] = 1; // a wrong answer given earlier today on another device
    LearnSessionController &page = env.open();
    QCOMPARE(page.characterCount(), 3);
    QCOMPARE(page.title(), QStringLiteral("学习 1"));
    QCOMPARE(page.backTarget(), QStringLiteral("/learn"));
    QVERIFY(page.isPrimaryDaily());
    // The end of the key tells kinds of session apart: learn:daily here, review:review for a
    // review, and the session location for a curriculum lesson.
    QCOMPARE(page.telemetrySessionKey(), QStringLiteral("3:7:7:plan-1:learn:daily"));

    for (int i = 0; i < 3; ++i) {
        QCOMPARE(page.currentIndex(), i);
        // Leaves the page on the test step with the prompt already heard, which the answers below
        // need in order to count.
        QVERIFY(env.walkToTest());
        if (i == 1) {
            // One wrong answer: back to practice, then through the steps again.
            await(page.handleTestSelect(env.wrongOption()));
            QCOMPARE(page.step(), QStringLiteral("practice"));
            // The wrong answer cleared the chosen word, so the practice gate has to be earned
            // again before the page moves on.
            auto tapping = page.tapWordTask(env.targetWordCard());
            QVERIFY(env.endVoice());
            await(std::move(tapping));
            page.nextStep();
            page.nextStep(); // the trace of the first pass still counts
            QVERIFY(env.endVoice());
            QTRY_VERIFY(page.testPromptPlayed());
        }
        // The clock is moved by hand, once for each character: 3 times 25 seconds is 75, shown in
        // the summary as 1分15秒.
        env.clock->advanceSecs(25);
        await(page.handleTestSelect(page.currentChar()->id));
        QCOMPARE(page.testResult(), QStringLiteral("correct"));
        QVERIFY(page.resultSaved());
        QCOMPARE(page.testFeedback(), QStringLiteral("答对了，学习记录已保存"));
        QCOMPARE(page.lastSyncState(), SyncState::synced);
        // The right answer alone does not open the summary, not even on the last character; the
        // nextStep after it does.
        QVERIFY(!page.summaryVisible());
        page.nextStep();
    }
    // Wrong answers are posted too, which is why character 2 appears twice.
    QCOMPARE(env.planServer->learnPosts, (QList<int>{1, 2, 2, 3}));
    QCOMPARE(env.queued(), 0);
    QCOMPARE(env.state->currentPlan()->completedNewCharIds, (QList<qint64>{1, 2, 3}));

    QVERIFY(page.summaryVisible());
    QCOMPARE(page.summaryStars(), 3);
    // The server began with 1 wrong answer for character 2 and counted the one given here, which
    // makes 2. Adding the page's own 1 would show 3.
    QCOMPARE(page.wrongCounts().value(2), 1);
    QCOMPARE(page.summaryWrongCount(), 2); // the plan's count of today; the page's own is not added
    QCOMPARE(page.summaryText(), QStringLiteral("今天的学习任务完成啦！\n本课用时 1分15秒\n错题 2 次\n") + nextReviewLabel()
                                     + QStringLiteral("\n本次新增 3 颗星"));
    QCOMPARE(page.summaryActionLabel(), QStringLiteral("返回成长地图"));
    // Dismissed, the page stays; "完成学习" opens it again.
    page.dismissSummary();
    QVERIFY(!page.summaryVisible());
    page.nextStep();
    QVERIFY(page.summaryVisible());
    // Leaving from the summary leads to the map, although the back target of the same page is the
    // course page.
    page.summaryAction();
    QCOMPARE(env.locations, QStringList{QStringLiteral("/map")});
}

// The same page in review mode: other titles, back target and session key, and a way home from the
// summary instead of to the map.
void TestLearnSession::reviewSessionEndsAtHome()
{
    SessionEnv env;
    QJsonObject second = fullCharacter(32);
    // Gives character 32 an explanation voice, which the page starts by itself on reaching it. It
    // has to be served before the page opens and loads its characters.
    second.insert("audioZili", QStringLiteral("/audio/zili/32.mp3"));
    env.routes->set("GET", "/characters/32", ScriptedReply::ok(second));
    LearnSessionController &page = env.open(true);
    QCOMPARE(page.title(), QStringLiteral("复习 1"));
    QCOMPARE(page.backTarget(), QStringLiteral("/review"));
    QVERIFY(!page.isPrimaryDaily());
    QCOMPARE(page.telemetrySessionKey(), QStringLiteral("3:7:7:plan-1:review:review"));

    QVERIFY(env.walkToTest());
    await(page.handleTestSelect(31));
    QVERIFY(page.resultSaved());
    page.nextStep();
    QCOMPARE(page.currentIndex(), 1);
    QCOMPARE(page.title(), QStringLiteral("复习 2"));
    QCOMPARE(page.mascotMood(), QStringLiteral("talk"));
    // The next character's explanation plays with the music lowered, which comes back after it.
    QTRY_COMPARE(env.audio->currentBgmVolume(), AudioPlayerManager::duckedBgmVolume);
    // The last entry in the player log shows that the voice really started, so the lowered music
    // is not the only sign of it.
    QVERIFY(env.script.log.last().endsWith(QStringLiteral("play")));
    // The music comes back when the voice ends, and a scripted voice needs this call to end.
    QVERIFY(env.endVoice());
    QTRY_COMPARE(env.audio->currentBgmVolume(), AudioPlayerManager::bgmVolume);

    QVERIFY(env.walkToTest());
    await(page.handleTestSelect(32));
    QVERIFY(page.resultSaved());
    page.nextStep();
    // Review answers use the same learn request as new characters; the server then lists them
    // under the completed reviews.
    QCOMPARE(env.planServer->learnPosts, (QList<int>{31, 32}));
    QCOMPARE(env.planServer->completedReview, (QJsonArray{31, 32}));
    QVERIFY(page.summaryVisible());
    // This test does not move the clock, so the session takes no measurable time and the label
    // shows its lowest value, one second. The two stars match the two characters answered.
    QCOMPARE(page.summaryText(), QStringLiteral("今天的学习任务完成啦！\n本课用时 1秒\n错题 0 次\n") + nextReviewLabel()
                                     + QStringLiteral("\n本次新增 2 颗星"));
    QCOMPARE(page.summaryActionLabel(), QStringLiteral("返回首页"));
    page.summaryAction();
    QCOMPARE(env.locations, QStringList{QStringLiteral("/")});
}

// The answer meets a dropped connection and goes to the queue. For the child it counts as saved:
// the praise is the same as online, and only a message and the sync state tell the difference.
void TestLearnSession::answerOfflineIsQueuedAndCountsAsSaved()
{
    SessionEnv env;
    LearnSessionController &page = env.open();
    QVERIFY(env.walkToTest());
    // Set after walkToTest, so the plan and the characters load normally and the answer alone
    // meets the dropped connection.
    env.routes->set("POST", "/characters/learn", ScriptedReply::drop());
    await(page.handleTestSelect(page.currentChar()->id));

    QCOMPARE(page.testResult(), QStringLiteral("correct"));
    QVERIFY(page.resultSaved());
    QCOMPARE(page.testFeedback(), QStringLiteral("答对了，学习记录已保存"));
    QCOMPARE(page.lastSyncState(), SyncState::pending);
    // Compares the whole list, so the notice about later syncing must be the sole message of the
    // session.
    QCOMPARE(env.messages, QStringList{QStringLiteral("记录已保存，将在网络恢复后同步")});
    QCOMPARE(env.queued(), 1);
    // The plan the page holds already counts the answer.
    QVERIFY(env.state->currentPlan()->localPendingCompletedIds.contains(1));
    // Moving on proves that the gate accepts an answer that is still waiting in the queue.
    page.nextStep();
    QCOMPARE(page.currentIndex(), 1);
}

void TestLearnSession::failuresReachTheChildInTheSystemsWords_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("shown"); // the body text, or the message of the answer
    // The first column picks the branch in the test: this row fails while the page loads, the
    // other two fail when an answer is given.
    QTest::newRow("today's plan cannot be kept on the device") << "plan store" << "加载失败: 请稍后重试";
    QTest::newRow("the answer cannot be queued") << "queue store" << "记录同步失败：请稍后重试";
    QTest::newRow("the server refuses in English") << "server" << "记录同步失败：请稍后重试";
}

void TestLearnSession::failuresReachTheChildInTheSystemsWords()
{
    QFETCH(QString, fault);
    QFETCH(QString, shown);
    SessionEnv env;
    if (fault == "plan store") {
        // Must come before the page opens, because loading is what writes the plan. The key is
        // built from user, child and day and has to match the stored one exactly, or the load
        // would succeed.
        failWritesOf(env.store.path,
                     QStringLiteral("daily_plan_%1_%2_%3").arg(ServicesEnv::userId).arg(ServicesEnv::childId).arg(today()));
        LearnSessionController &page = env.open();
        QCOMPARE(page.bodyState(), QStringLiteral("failure"));
        QCOMPARE(page.bodyText(), shown);
        return;
    }
    LearnSessionController &page = env.open();
    QVERIFY(env.walkToTest());
    // Applied after walkToTest so that the load is not affected. The server still answers in this
    // row, so the expected failure shows that recording an answer needs the queue store even when
    // online.
    if (fault == "queue store")
        failWritesOf(env.store.path, QStringLiteral("pending_sync"));
    else
        env.routes->set("POST", "/characters/learn",
                        ScriptedReply::envelope(422, false, {}, "INVALID", "Bad state: charId must be an integer"));
    await(page.handleTestSelect(page.currentChar()->id));
    QVERIFY(!env.messages.isEmpty());
    // Checks every message and not just the last, since an English text shown earlier would reach
    // the child as well.
    for (const QString &text : std::as_const(env.messages))
        QVERIFY2(childFacing(text), qPrintable(text));
    QCOMPARE(env.messages.last(), shown);
    // Unlike a dropped connection, which leaves the answer queued, these faults must not be shown
    // as saved.
    QVERIFY(!page.resultSaved());
}

// An answer is held at the server while the client changes to another child. When the reply
// arrives it must not mark anything on the page, and the question is open again.
void TestLearnSession::childSwitchedWhileTheAnswerIsOnItsWay()
{
    SessionEnv env;
    LearnSessionController &page = env.open();
    QVERIFY(env.walkToTest());
    // The server holds its reply to the learn request until this promise is fulfilled, which gives
    // the test a window for the switch. Without set_value the awaited answer would not finish.
    std::promise<void> release;
    *env.learnGate = release.get_future().share();

    auto answering = page.handleTestSelect(page.currentChar()->id);
    // Read while the reply is still held, so this is the text the child sees during saving.
    QCOMPARE(page.testFeedback(), QStringLiteral("答对了，正在保存学习记录…"));
    // The switch must come after the request has reached the server. Earlier, the test would cover
    // an answer not yet sent instead of one on its way.
    QVERIFY(QTest::qWaitFor([&env] { return !requestsTo(env.server, "POST /characters/learn").isEmpty(); }, 10000));
    env.client->setChildId(8);
    release.set_value();
    await(std::move(answering));

    QCOMPARE(page.testResult(), QString());
    QCOMPARE(page.selectedOptionId(), QVariant());
    QVERIFY(!page.resultSaved());
    QCOMPARE(env.messages, QStringList{QStringLiteral("已切换孩子，本次结果不用于当前进度")});
    QVERIFY(page.responses().isEmpty());
    QCOMPARE(page.step(), QStringLiteral("test"));
    // The step stays on the test, but the gate asks for an answer again because the first one was
    // taken back.
    page.nextStep();
    QCOMPARE(env.messages.last(), QStringLiteral("请先选择正确答案"));
}

// Here the page itself is reloaded while an answer is held at the server. The server counts that
// answer, yet the reloaded page must start fresh.
void TestLearnSession::answerOvertakenByAReloadMarksNothing()
{
    SessionEnv env;
    LearnSessionController &page = env.open();
    QVERIFY(env.walkToTest());
    std::promise<void> release;
    *env.learnGate = release.get_future().share();

    auto first = page.handleTestSelect(page.currentChar()->id);
    QVERIFY(QTest::qWaitFor([&env] { return !requestsTo(env.server, "POST /characters/learn").isEmpty(); }, 10000));
    auto reload = page.loadCharacters();
    // The reload resets the step at once, before its own requests finish and while the old answer
    // is still held.
    QCOMPARE(page.step(), QStringLiteral("recognize"));
    release.set_value();
    // The old answer is finished first, so that its late handling runs against a page whose reload
    // has already begun.
    await(std::move(first));
    await(std::move(reload));

    // The late answer neither saves nor resets what the reloaded page shows.
    QVERIFY(!page.resultSaved());
    QCOMPARE(page.testResult(), QString());
    QVERIFY(page.responses().isEmpty());
    // Index 0 now points at character 2, because the new plan has character 1 completed.
    QCOMPARE(page.currentIndex(), 0);
    QCOMPARE(env.state->characters().first().id, 2); // the server counted the first answer

    *env.learnGate = std::shared_future<void>();
    // The gate above has been emptied, so this second answer is not held at the server and the
    // reloaded page can finish its test step normally.
    QVERIFY(env.walkToTest());
    await(page.handleTestSelect(page.currentChar()->id));
    QVERIFY(page.resultSaved());
    // Character 1 is missing although the server accepted its answer, since that reply belonged to
    // the page before the reload.
    QCOMPARE(page.responses().keys(), (QList<qint64>{2}));
}

// Runs once with animations off and once with them on. Both end on the practice step in the same
// state; with animations the wrong tile stays visible for a pause first.
void TestLearnSession::wrongAnswerGoesBackToPractice()
{
    for (const bool animationsOff : {true, false}) {
        SessionEnv env;
        LearnSessionController &page = env.open(false, {}, animationsOff);
        QVERIFY(env.walkToTest());
        // Kept in a variable because the chosen tile is looked up again after the answer.
        const qint64 wrong = env.wrongOption();
        await(page.handleTestSelect(wrong));
        QCOMPARE(page.wrongCounts().value(1), 1);
        // The prompt counts as unheard again, so the second attempt has to listen to it once more.
        QVERIFY(!page.testPromptPlayed());
        if (!animationsOff) {
            // The answer stays on screen for the feedback pause.
            QCOMPARE(page.step(), QStringLiteral("test"));
            QCOMPARE(page.testFeedback(), QStringLiteral("这个答案不对，马上回到练习再读一遍"));
            const QVariantList tiles = page.testOptions();
            const auto chosen = std::find_if(tiles.begin(), tiles.end(), [wrong](const QVariant &t) {
                return t.toMap().value("id").toLongLong() == wrong;
            });
            // The tapped tile is marked by its role and a wider border, so the mistake can be seen
            // while the pause lasts.
            QCOMPARE(chosen->toMap().value("role").toString(), QStringLiteral("wrong"));
            QCOMPARE(chosen->toMap().value("borderWidth").toInt(), 3);
            QTRY_COMPARE(page.step(), QStringLiteral("practice"));
        }
        QCOMPARE(page.step(), QStringLiteral("practice"));
        QCOMPARE(page.testResult(), QString());
        // Only the word has to be chosen again. The trace and the meaning stay earned, so the
        // child passes the write step without tracing a second time.
        QVERIFY(!page.wordChosen());
        QVERIFY(page.traced());
        QVERIFY(page.meaningUnderstood());
        QCOMPARE(env.planServer->learnPosts, QList<int>{1});
    }
}

// A curriculum lesson keeps a resume point in the store, which names the next character to learn
// and moves on right answers alone.
void TestLearnSession::curriculumResumePoint()
{
    SessionEnv env;
    LearnSessionController &page = env.open(false, lessonOne());
    QCOMPARE(page.title(), QStringLiteral("第1册 · 1-1课"));
    QCOMPARE(page.telemetrySessionKey(),
             QStringLiteral("3:7:7:plan-1:learn:/learn/session?source=curriculum&volume=1&unit=1&lesson=1"));
    QCOMPARE(page.backTarget(), QStringLiteral("/map"));
    // Reads the store afresh at each call, so the checks see what was really written and not what
    // the page remembers.
    const auto cursor = [&env] {
        return env.storage().getCurriculumCursor(ServicesEnv::userId, ServicesEnv::childId, 1, 1, 1);
    };
    for (int i = 0; i < 3; ++i) {
        QVERIFY(env.walkToTest());
        if (i == 2) {
            // A wrong answer on the last character leaves the resume point where it is.
            await(page.handleTestSelect(env.wrongOption()));
            // The right answer to character 2 had moved the resume point to 3, and the wrong
            // answer to 3 must leave it there.
            QCOMPARE(cursor(), std::optional<qint64>(3));
            auto tapping = page.tapWordTask(env.targetWordCard());
            QVERIFY(env.endVoice());
            await(std::move(tapping));
            page.nextStep();
            page.nextStep();
            QVERIFY(env.endVoice());
            QTRY_VERIFY(page.testPromptPlayed());
        }
        await(page.handleTestSelect(page.currentChar()->id));
        QVERIFY(page.resultSaved());
        // With i at 0 the point moves to character 2, with i at 1 to character 3. After the last
        // character it becomes -1, which marks the lesson as finished.
        QCOMPARE(cursor(), std::optional<qint64>(i < 2 ? i + 2 : -1));
        page.nextStep();
    }
    QVERIFY(page.summaryVisible());
    // A curriculum lesson has its own opening line in the summary, because finishing it is not the
    // same as finishing today's task.
    QVERIFY(page.summaryText().startsWith(QStringLiteral("本课学习完成啦！\n")));
    QCOMPARE(page.summaryActionLabel(), QStringLiteral("返回成长地图"));
}

// Each row gives the reply for the first character and, if needed, another plan. An empty
// character object means a 404 and an empty plan keeps the fixture's own. One defect is made at a
// time, so each text can be traced to its cause.
void TestLearnSession::bodyTexts_data()
{
    QTest::addColumn<bool>("review");
    QTest::addColumn<QJsonObject>("first");
    QTest::addColumn<QJsonObject>("plan");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("back");

    // Complete content needs at least two words, so a single one already counts as an issue.
    QJsonObject oneWord = fullCharacter(1);
    oneWord.insert("words", QJsonArray{"日子"});
    QJsonObject noPinyin = fullCharacter(1);
    // Blanks alone must count as missing pinyin, not as a value.
    noPinyin.insert("pinyin", "  ");
    QJsonObject noSentence = fullCharacter(1);
    noSentence.remove("sentence");
    QJsonObject noReview = planJson(ServicesEnv::childId, today());
    QJsonArray tasks = noReview.value("tasks").toArray();
    // The review task is the last one in the plan, so removing it leaves a review session with
    // nothing to show: an empty state, not a failure.
    tasks.removeLast();
    noReview.insert("tasks", tasks);

    QTest::newRow("complete") << false << fullCharacter(1) << QJsonObject() << "content" << "" << "/learn";
    QTest::newRow("one word") << false << oneWord << QJsonObject() << "contentIssue"
                              << "本字讲解内容不完整，请返回课程页重试" << "/learn";
    QTest::newRow("no sentence") << false << noSentence << QJsonObject() << "contentIssue"
                                 << "本字讲解内容不完整，请返回课程页重试" << "/learn";
    QTest::newRow("blank pinyin") << false << noPinyin << QJsonObject() << "contentIssue"
                                  << "本字字形或拼音内容不完整，请返回课程页重试" << "/learn";
    QTest::newRow("no review task") << true << fullCharacter(1) << noReview << "empty" << "今天没有待复习的字"
                                    << "/review";
    QTest::newRow("missing character") << false << QJsonObject() << QJsonObject() << "failure"
                                        << "加载失败: 本课汉字详情没有完整加载" << "/learn";
}

void TestLearnSession::bodyTexts()
{
    QFETCH(bool, review);
    QFETCH(QJsonObject, first);
    QFETCH(QJsonObject, plan);
    QFETCH(QString, state);
    QFETCH(QString, text);
    QFETCH(QString, back);

    SessionEnv env;
    // The replies are set before the page opens, since opening it performs the load under test.
    if (first.isEmpty())
        env.routes->set("GET", "/characters/1", ScriptedReply::envelope(404, false, {}, "NOT_FOUND", "汉字不存在"));
    else
        env.routes->set("GET", "/characters/1", ScriptedReply::ok(first));
    if (!plan.isEmpty())
        env.routes->set("GET", "/daily-plans/current", ScriptedReply::ok(plan));
    LearnSessionController &page = env.open(review);
    QCOMPARE(page.bodyState(), state);
    QCOMPARE(page.bodyText(), text);
    // The way back has to work from each of these states, failures included, and goes to the
    // review or the course page according to the session.
    page.goBack();
    QCOMPARE(env.locations, QStringList{back});
}

void TestLearnSession::durationLabels_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("label");
    // Anything under a second is raised to one second, so a summary does not show zero.
    QTest::newRow("under a second") << qint64(400) << "1秒";
    QTest::newRow("40 s") << qint64(40'000) << "40秒";
    // Seconds are cut off and not rounded: 59.9 stays 59 and does not turn into a minute.
    QTest::newRow("59.9 s") << qint64(59'900) << "59秒";
    QTest::newRow("75 s") << qint64(75'000) << "1分15秒";
    // After a minute part the seconds take two digits: 125 seconds is 2 minutes and 5 seconds,
    // written 05.
    QTest::newRow("125 s") << qint64(125'000) << "2分05秒";
    // The label stops at 60 minutes, so three hours show as 60分00秒 instead of 180 minutes.
    QTest::newRow("3 h") << qint64(3 * 3600'000) << "60分00秒";
}

void TestLearnSession::durationLabels()
{
    QFETCH(qint64, ms);
    QFETCH(QString, label);
    QCOMPARE(lessonDurationLabel(ms), label);
}

// While an answer is pending or waits for sign-in, the label says that rewards may still come.
// Without any answer, or when synced or failed, it states the number of stars as it is.
void TestLearnSession::rewardLabels_data()
{
    QTest::addColumn<int>("state"); // -1: none
    QTest::addColumn<int>("stars");
    QTest::addColumn<QString>("label");
    QTest::newRow("no answer") << -1 << 0 << "本次新增 0 颗星";
    QTest::newRow("synced, none") << int(SyncState::synced) << 0 << "本次新增 0 颗星";
    QTest::newRow("synced") << int(SyncState::synced) << 3 << "本次新增 3 颗星";
    QTest::newRow("failed") << int(SyncState::failed) << 2 << "本次新增 2 颗星";
    QTest::newRow("pending, none") << int(SyncState::pending) << 0 << "本次奖励待同步";
    QTest::newRow("pending, some") << int(SyncState::pending) << 2 << "本次已确认 2 颗星，其余奖励待同步";
    QTest::newRow("signed out, none") << int(SyncState::authRequired) << 0 << "本次奖励待同步";
}

void TestLearnSession::rewardLabels()
{
    QFETCH(int, state);
    QFETCH(int, stars);
    QFETCH(QString, label);
    // A test data column holds a plain int, so -1 stands for a session without an answer and
    // becomes nullopt before the call.
    const std::optional<SyncState> s = state < 0 ? std::nullopt : std::optional<SyncState>(SyncState(state));
    QCOMPARE(lessonRewardLabel(s, stars), label);
    // A missing review time and one that is no date give the same text, so a value that cannot be
    // read is not shown to the child.
    QCOMPARE(reviewTimeLabel(std::nullopt), QStringLiteral("同步后生成复习时间"));
    QCOMPARE(reviewTimeLabel(QStringLiteral("明天")), QStringLiteral("同步后生成复习时间"));
}

void TestLearnSession::tracing_data()
{
    // Each event: kind (d, m, u, c), x, y, time in ms.
    QTest::addColumn<QString>("events");
    QTest::addColumn<bool>("tracedBefore");
    QTest::addColumn<bool>("traced");
    // This row and the next share a length of 30 pixels and differ in time: 200 ms is too short,
    // 300 ms is enough. The third row has plenty of time but just 20 pixels, so both conditions
    // must hold.
    QTest::newRow("30 px in 200 ms") << "d 10 10 0; m 40 10 100; u 40 10 200" << false << false;
    QTest::newRow("30 px in 300 ms") << "d 10 10 0; m 40 10 100; u 40 10 300" << false << true;
    QTest::newRow("20 px in a second") << "d 10 10 0; m 30 10 500; u 30 10 1000" << false << false;
    // The pen reaches x = 300 on a grid of 260. Coming back inside does not repair the trace,
    // although its length and time would do.
    QTest::newRow("leaves the grid and comes back") << "d 10 10 0; m 300 10 100; m 40 10 200; u 40 10 900" << false
                                                    << false;
    QTest::newRow("starts outside") << "d -5 10 0; m 100 10 200; u 100 10 900" << false << false;
    // The edges belong to the grid: 0 and 260 are inside, while -5 in the row above is outside.
    QTest::newRow("on the edges") << "d 0 0 0; m 260 0 200; u 260 0 900" << false << true;
    // Without a pen down there is no trace to judge, so the flag keeps whatever value it had.
    QTest::newRow("up without down") << "u 40 10 300" << true << true;
    QTest::newRow("up without down, untraced") << "m 40 10 100; u 40 10 300" << false << false;
    QTest::newRow("an invalid trace clears a valid one") << "d 10 10 0; m 12 10 100; u 12 10 300" << true << false;
    // The cancel drops the running trace, so the pen up after it has nothing to judge and the
    // earlier flag stays.
    QTest::newRow("cancel keeps the flag, drops the trace") << "d 10 10 0; m 100 10 100; c 0 0 0; u 100 10 400"
                                                            << true << true;
}

// The basic rule, which the parent's lenient choice restores for every character.
void TestLearnSession::tracing()
{
    QFETCH(QString, events);
    QFETCH(bool, tracedBefore);
    QFETCH(bool, traced);
    SessionEnv env;
    LearnSessionController &page = env.open();
    // Coordinates are judged against this side length, so the rows with 260 and 300 depend on it.
    page.setWritingGridSide(260);
    page.setStrokeAwareTracing(false);
    // Earns the flag first with a valid line of 90 pixels in 400 ms, so the row can show whether
    // its own events keep or clear it.
    if (tracedBefore) {
        page.traceDown(10, 10, 0);
        page.traceMove(100, 10, 100);
        page.traceUp(100, 10, 400);
        QVERIFY(page.traced());
    }
    for (const QString &event : events.split(QLatin1Char(';'))) {
        const QStringList p = event.trimmed().split(QLatin1Char(' '));
        // Each event needs all four fields because they are read before the kind is looked at.
        // That is why a cancel is written with three zeros.
        const double x = p[1].toDouble(), y = p[2].toDouble(), t = p[3].toDouble();
        if (p[0] == QLatin1String("d"))
            page.traceDown(x, y, t);
        else if (p[0] == QLatin1String("m"))
            page.traceMove(x, y, t);
        else if (p[0] == QLatin1String("u"))
            page.traceUp(x, y, t);
        else
            page.traceCancel();
    }
    QCOMPARE(page.traced(), traced);
    QCOMPARE(page.writeFeedback(), traced ? QStringLiteral("已经描过一遍") : QStringLiteral("用手指沿着浅色字描一遍"));
}

namespace {

// A pen stroke along stroke `number` (1-based) of the character, in the pixels of a grid of side
// 260 (the stroke data's unit square is its model box); reversed when asked.
QString penAlong(const QString &character, int number, bool reverse, double startMs, double durationMs)
{
    // The character must have stroke data and the number must lie within its strokes, since both
    // are used without a check.
    const Stroke &stroke = StrokeDataRepository::getStrokeData(character)->strokes[number - 1];
    const QRectF box = writingModelBox(260);
    QList<QPointF> points;
    for (const StrokePoint &p : stroke.points)
        points.append(box.topLeft() + QPointF(box.width() * p.x, box.height() * p.y));
    if (reverse)
        std::reverse(points.begin(), points.end());
    QStringList events;
    for (qsizetype i = 0; i < points.size(); ++i) {
        // Spreads the points evenly over the duration: five points in 300 ms fall at 0, 75, 150,
        // 225 and 300. The stroke needs at least two points, because the divisor is their count
        // less one.
        const double t = startMs + durationMs * double(i) / double(points.size() - 1);
        const QString kind = i == 0 ? QStringLiteral("d") : QStringLiteral("m");
        events << QStringLiteral("%1 %2 %3 %4").arg(kind).arg(points[i].x()).arg(points[i].y()).arg(t);
    }
    // The pen lifts where the last move ended, at the full duration, so the stroke gains no extra
    // length.
    events << QStringLiteral("u %1 %2 %3").arg(points.last().x()).arg(points.last().y()).arg(startMs + durationMs);
    return events.join(QStringLiteral("; "));
}

// Feeds a string of events in the form penAlong writes to the page. Times pass through unchanged,
// so strokes played in a row need rising start times from the caller.
void play(LearnSessionController &page, const QString &events)
{
    for (const QString &event : events.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList p = event.trimmed().split(QLatin1Char(' '));
        const double x = p[1].toDouble(), y = p[2].toDouble(), t = p[3].toDouble();
        if (p[0] == QLatin1String("d"))
            page.traceDown(x, y, t);
        else if (p[0] == QLatin1String("m"))
            page.traceMove(x, y, t);
        else if (p[0] == QLatin1String("u"))
            page.traceUp(x, y, t);
        else
            page.traceCancel();
    }
}

} // namespace

void TestLearnSession::strokeAwareTracing_data()
{
    QTest::addColumn<bool>("strokeAware");
    // Strokes of 山 by number, "r" reversed, "x" leaving the grid, "fast" drawn all in 60 ms.
    QTest::addColumn<QString>("strokes");
    QTest::addColumn<bool>("traced");
    QTest::addColumn<int>("matched");
    QTest::addColumn<QString>("feedback");
    // The third column after the strokes is how many were accepted in order, and the feedback
    // names the stroke that is due next or has to be repeated.
    QTest::newRow("in order") << true << "1 2 3" << true << 3 << "已经描过一遍";
    QTest::newRow("first stroke reversed") << true << "1r" << false << 0 << "第 1 笔再试一次";
    // Stroke 3 is drawn while 2 is due. It is not accepted early, and the count stays at 1.
    QTest::newRow("second stroke missing") << true << "1 3" << false << 1 << "第 2 笔再试一次";
    QTest::newRow("one right so far") << true << "1" << false << 1 << "第 1 笔写对了，接着写第 2 笔";
    // A miss costs no progress: after the reversed stroke 2 the count is still 1, and a proper 2
    // and 3 complete the character.
    QTest::newRow("tried again after a miss") << true << "1 2r 2 3" << true << 3 << "已经描过一遍";
    QTest::newRow("a stroke leaving the grid") << true << "1 2x" << false << 1 << "第 2 笔再试一次";
    // Three strokes of 20 ms take 60 ms in all, less than the basic rule asks for. The strokes
    // match, yet the count returns to 0 and the child begins again.
    QTest::newRow("too quick for the basic rule, starts over") << true << "fast" << false << 0 << "按笔顺一笔一笔描这个字";
    QTest::newRow("a stroke after the last is not taken") << true << "1 2 3 1r" << true << 3 << "已经描过一遍";
    // With stroke checking off nothing is counted, so the number stays 0 although the trace is
    // accepted.
    QTest::newRow("basic rule: one reversed stroke is enough") << false << "1r" << true << 0 << "已经描过一遍";
}

// The write step following the strokes of 山 (packaged stroke data), which the page does unless told
// otherwise, and the basic rule when the parent chose it.
void TestLearnSession::strokeAwareTracing()
{
    QFETCH(bool, strokeAware);
    QFETCH(QString, strokes);
    QFETCH(bool, traced);
    QFETCH(int, matched);
    QFETCH(QString, feedback);
    SessionEnv env;
    QJsonObject shan = fullCharacter(1);
    // Keeps the id the plan asks for but changes the character shown, so the page looks up the
    // strokes that penAlong draws.
    shan.insert("char", QStringLiteral("山"));
    env.routes->set("GET", QStringLiteral("/characters/1"), ScriptedReply::ok(shan));
    LearnSessionController &page = env.open();
    QCOMPARE(page.currentCharacter().value("char").toString(), QStringLiteral("山"));
    page.setWritingGridSide(260);
    // Checked before the row sets its own value, since following the strokes is what a new page
    // does by default.
    QVERIFY(page.strokeAwareTracing());
    page.setStrokeAwareTracing(strokeAware);
    QCOMPARE(page.strokeCheckActive(), strokeAware);
    double t = 0;
    if (strokes == QLatin1String("fast")) {
        // Each stroke starts at the moment the last one ends, so the whole drawing stays within 60
        // ms.
        for (int n = 1; n <= 3; ++n, t += 20)
            play(page, penAlong(QStringLiteral("山"), n, false, t, 20));
    } else {
        for (const QString &s : strokes.split(QLatin1Char(' '))) {
            // The first character of the entry is the stroke number; a letter after it changes how
            // that stroke is drawn.
            const int n = s.left(1).toInt();
            QString events = penAlong(QStringLiteral("山"), n, s.endsWith(QLatin1Char('r')), t, 300);
            // Slips in a move to x = 300, outside the grid of 260, just before the pen lifts. The
            // rest of the stroke is correct, so leaving the grid is the reason for the refusal.
            if (s.endsWith(QLatin1Char('x')))
                events.replace(QStringLiteral("; u "), QStringLiteral("; m 300 130 %1; u ").arg(t + 299));
            play(page, events);
            // A stroke lasts 300 ms, which leaves a pause of 200 ms before the next one.
            t += 500;
        }
    }
    QCOMPARE(page.traced(), traced);
    QCOMPARE(page.tracedStrokeCount(), matched);
    QCOMPARE(page.writeFeedback(), feedback);
}

// The practice step normally offers another word beside the right one. When the lesson has no
// fitting word, the right one stands alone and the step can still be passed.
void TestLearnSession::practiceWithoutASecondWordOffersTheSpokenWord()
{
    SessionEnv env;
    // Every other word of the lesson holds the character itself.
    for (int id : {1, 2, 3}) {
        QJsonObject c = fullCharacter(id);
        // This is character 1 for all three ids, not each one's own. Every word of the lesson then
        // contains the character being practised, and none can serve as the other choice.
        const QString own = QString(QChar(0x4E00 + 1));
        c.insert("words", QJsonArray{own + QStringLiteral("甲%1").arg(id), own + QStringLiteral("乙%1").arg(id)});
        env.routes->set("GET", QStringLiteral("/characters/%1").arg(id), ScriptedReply::ok(c));
    }
    LearnSessionController &page = env.open();
    QCOMPARE(page.wordOptions().size(), 1);
    QCOMPARE(page.wordOptions().first().toMap().value("isTarget").toBool(), true);
    auto hearing = page.playCharTask();
    QVERIFY(env.endVoice());
    await(std::move(hearing));
    page.understandMeaning();
    page.nextStep();
    // Index 0 is the only card, so there is no need to look for the target.
    auto tapping = page.tapWordTask(0);
    QVERIFY(env.endVoice());
    await(std::move(tapping));
    QVERIFY(page.wordChosen());
    page.nextStep();
    QCOMPARE(page.step(), QStringLiteral("write"));
}

// A word voice cut short by the next tap is no failure: no error band on the practice step. A
// voice that fails on its own still shows one.
void TestLearnSession::aVoiceCutShortByTheNextShowsNoError()
{
    SessionEnv env;
    LearnSessionController &page = env.open();
    auto hearing = page.playCharTask();
    QVERIFY(env.endVoice());
    await(std::move(hearing));
    page.understandMeaning();
    page.nextStep();
    QCOMPARE(page.step(), QStringLiteral("practice"));
    auto first = page.tapWordTask(env.targetWordCard());
    // The first voice must really be playing before the second tap, otherwise there would be
    // nothing to cut short.
    QVERIFY(QTest::qWaitFor([&] { return !env.script.players.empty() && env.script.players.back()->isPlaying(); }, 5000));
    const std::size_t before = env.script.players.size();
    auto second = page.tapWordTask(env.targetWordCard());
    // Ends without endVoice: the second tap stops the first voice, and the first task has to
    // finish quietly because of it.
    await(std::move(first));
    QCOMPARE(page.audioError(), QString());
    // Accepts a new player as well as the old one playing again, so the test does not depend on
    // how the page handles its players.
    QVERIFY(QTest::qWaitFor([&] { return env.script.players.size() > before || env.script.players.back()->isPlaying(); }, 5000));
    QVERIFY(env.endVoice());
    await(std::move(second));
    QVERIFY(page.wordChosen());
    QCOMPARE(page.audioError(), QString());

    // The counterpart to the cut voice: the same word now fails by itself, and the error must
    // appear.
    env.script.failingSources.insert(page.currentChar()->audioWord0.value());
    await(page.tapWordTask(env.targetWordCard()));
    QCOMPARE(page.audioError(), QStringLiteral("词语音频播放失败，请重试"));
}

// Runs under QCoreApplication without a window; the page's tasks and the retrying checks need just
// its event loop.
QTEST_GUILESS_MAIN(TestLearnSession)
#include "tst_learn_session.moc"


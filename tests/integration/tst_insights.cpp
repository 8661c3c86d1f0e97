// The insight screens' controllers against the scriptable HTTPS server: the placement test with
// the server's questions or the built-in ones (checked against the curriculum's reviewed
// content), its answering, skipping and report; today's recommendation and the learning analysis
// with their failures, empty answers and figures out of range.
#include "app/app_scope.h"
#include "presentation/insights/ai_recommend_home_controller.h"
#include "presentation/insights/insights_rules.h"
#include "presentation/insights/learning_analysis_controller.h"
#include "presentation/insights/placement_test_controller.h"
#include "support/services_fixture.h"

#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace mt;
using namespace mt::test;

// Needed for the data tables below, which carry whole scripted replies as cells next to the
// results expected from them.
Q_DECLARE_METATYPE(ScriptedReply)

namespace {

// A controller of a page over the scriptable server (or over a port where nothing listens),
// signed in as account 3 with child 7.
template <typename Controller>
struct Page {
    // Declared first and therefore destroyed last: the scope uses the client and store inside env,
    // and the controller uses the scope.
    ServicesEnv env;
    std::unique_ptr<AppScope> scope;
    std::unique_ptr<Controller> controller = std::make_unique<Controller>();

    // With online false the scope gets the client of the dead port, while the scripted server
    // still exists. Routes can then be set as usual, but no request reaches them.
    explicit Page(bool online = true)
        : scope(std::make_unique<AppScope>(
              AppScope::Overrides{online ? env.client.get() : env.offline.get(), env.store.store.get(), nullptr}))
    {
        // Just the scope and account are set here. The requests are still expected to carry
        // childId 7, so the child comes from the signed-in state and not from a setter of the
        // page.
        controller->setScope(scope.get());
        controller->setUserId(ServicesEnv::userId);
    }
    // Ends the controller before any member is destroyed. The member order gives the same result
    // today, and the explicit reset keeps it so if the members are moved. Resetting twice is
    // harmless, which the tests that close the page early rely on.
    ~Page() { controller.reset(); }

    // Must not be called after controller.reset(), since it dereferences the pointer without a
    // check.
    Controller &c() { return *controller; }
    // Starts the page as the view does and waits for its first load.
    bool open()
    {
        // The spy is made before the load starts so that no signal is lost. The result says that
        // the load ended, not that it succeeded: the failure tests also expect true here and then
        // look at the error.
        QSignalSpy loaded(controller.get(), &Controller::loaded);
        controller->componentComplete();
        return loaded.wait(15000);
    }
    // The same wait for a retry on a page that is already open; the fresh spy counts just the
    // signals of this load.
    bool reload()
    {
        QSignalSpy loaded(controller.get(), &Controller::loaded);
        controller->reload();
        return loaded.wait(15000);
    }
};

// ---- placement test

QJsonObject questionJson(const QString &character, const QStringList &options, int correctIndex)
{
    // The reading is taken from the options. value() returns an empty string for an index outside
    // the list, so the rows with index -1, or 3 of three options, can be built without a failed
    // assertion here.
    return QJsonObject{{"char", character},
                       {"pinyin", options.value(correctIndex)},
                       {"options", QJsonArray::fromStringList(options)},
                       {"correctIndex", correctIndex}};
}

// n questions over the characters 〇一二…, four options each, the right one moving along.
QJsonArray serverQuestions(int n)
{
    QJsonArray questions;
    for (int i = 0; i < n; ++i) {
        const QString k = QString::number(i);
        // The options carry the question's number and the right index runs 0, 1, 2, 3, 0 and so
        // on. Question 5 has a5 to d5 with index 1, so a mixed-up question or index shows at once.
        questions.append(questionJson(QString(QChar(0x4E00 + i)), {"a" + k, "b" + k, "c" + k, "d" + k}, i % 4));
    }
    return questions;
}

// The data part of a questions reply. The list is passed in as it is, so tests can hand over sets
// of the wrong length or with broken entries.
QJsonObject placementData(const QJsonArray &questions)
{
    return QJsonObject{{"level", "L1"}, {"questions", questions}};
}

// The numbers are doubles and the level is any JSON value, so rows can send fractions, figures out
// of range or a level of the wrong type.
ScriptedReply placementResult(double correctCount, double score, const QJsonValue &level)
{
    return ScriptedReply::ok(QJsonObject{{"correctCount", correctCount}, {"score", score}, {"resultLevel", level}});
}

const QString kQuestionsRoute = QStringLiteral("/ai/placement-test");
const QString kCompleteRoute = QStringLiteral("/ai/placement-test/complete");

// Answers the shown question: the right option when `right`, else the first wrong one.
void answer(PlacementTestController &c, bool right)
{
    // Takes a copy of the question, then picks option 0 as the wrong one, or option 1 when 0 is
    // right. This needs at least two options, which the accepted sets have.
    const TestQuestion q = c.questions().at(c.currentIndex());
    const int wrong = q.correctIndex == 0 ? 1 : 0;
    c.selectOption(right ? q.correctIndex : wrong);
    c.mainAction(); // confirm
}

// Answers every question, the first `rightCount` right, ending on the last one confirmed.
void answerAll(PlacementTestController &c, int rightCount)
{
    for (int i = 0; i < c.questionCount(); ++i) {
        // Checks that each step really moved on to the next question. A failing QCOMPARE returns
        // from this helper and not from the test that called it, though the test is still marked
        // as failed.
        QCOMPARE(c.currentIndex(), i);
        answer(c, i < rightCount);
        // The last question is confirmed but not left, because the next press there sends the
        // report. Tests can thus install their spies before pressing it.
        if (i + 1 < c.questionCount())
            c.mainAction(); // next
    }
}

// The curriculum's reviewed characters: character → reading, and the readings they have.
struct ReviewedContent {
    QHash<QString, QString> readingOf;
    QSet<QString> readings;
};

// Reads the curriculum from the source tree named by the environment variable. When the file
// cannot be opened the result is empty, and the calling test has to check for that.
ReviewedContent reviewedContent()
{
    ReviewedContent content;
    QFile file(qEnvironmentVariable("MINGTU_TEST_SOURCE_DIR") + QStringLiteral("/server/content/curriculum.json"));
    if (!file.open(QIODevice::ReadOnly))
        return content;
    const QJsonObject curriculum = QJsonDocument::fromJson(file.readAll()).object();
    QSet<int> reviewedVolumes;
    for (const QJsonValue &v : curriculum.value("reviewedVolumes").toArray())
        reviewedVolumes.insert(v.toInt());
    for (const QJsonValue &value : curriculum.value("characters").toArray()) {
        const QJsonObject c = value.toObject();
        // A character counts only when it is marked as reviewed itself and its volume is in the
        // list of reviewed volumes; either one alone is not enough.
        if (!c.value("reviewed").toBool() || !reviewedVolumes.contains(c.value("volume").toInt()))
            continue;
        // A character found twice keeps its last reading here, while the set of readings keeps
        // both.
        content.readingOf.insert(c.value("char").toString(), c.value("pinyin").toString());
        content.readings.insert(c.value("pinyin").toString());
    }
    return content;
}

// ---- recommendation

QJsonObject fullRecommendation()
{
    return QJsonObject{
        {"newChars", QJsonArray{QJsonObject{{"char", "一"}}, QJsonObject{{"char", "二"}}, "三"}},
        {"reviewChars", QJsonArray{QJsonObject{{"charId", 1}, {"char", "日"}}, QJsonObject{{"char", "月"}}}},
        {"weakChars", QJsonArray{QJsonObject{{"char", "山"}}}},
        {"books", QJsonArray{QJsonObject{{"bookId", "b1"}, {"title", "小猫钓鱼"}}}},
        {"games", QJsonArray{QJsonObject{{"gameId", "find_char"}}, QJsonObject{{"gameId", "whack_a_mole"}},
                             QJsonObject{{"gameId", "sort_game"}}, QJsonObject{{"gameId", "puzzle"}}}},
        {"studyPlan", QJsonObject{{"dailyNewChars", 3}, {"dailyReviewChars", 2}, {"estimatedDays", 499},
                                  {"currentLevel", "L2"}, {"weeklyGoal", 21}}},
        {"confidence", 0.875},
        {"reason", "已认识3个字，今天还有3个新字。"}};
}

// Collects one member from every strip in screen order. A strip without that member adds an empty
// string, so positions in the list still match the strips.
QStringList sectionValues(const AIRecommendHomeController &c, const char *member)
{
    QStringList out;
    for (const QVariant &s : c.sections())
        out << s.toMap().value(QLatin1String(member)).toString();
    return out;
}

// Gives an empty map for an unknown key. Reading a value from it gives nothing, but calling
// first() on its missing tiles would fail, so use it that way only for strips the answer surely
// has.
QVariantMap sectionOf(const AIRecommendHomeController &c, const QString &key)
{
    for (const QVariant &s : c.sections()) {
        if (s.toMap().value("key").toString() == key)
            return s.toMap();
    }
    return {};
}

// The figures as shown, with their units, in the order new, review, week, days.
QStringList planValues(const AIRecommendHomeController &c)
{
    QStringList out;
    for (const QVariant &f : c.planFigures())
        out << f.toMap().value("value").toString();
    return out;
}

// ---- analysis

QJsonObject fullAnalysis()
{
    return QJsonObject{{"totalLearned", 40},
                       {"totalMastered", 10},
                       {"weakCount", 3},
                       {"avgScore", 85},
                       {"studyStreak", 4},
                       {"totalStudyTime", 90},
                       {"weeklyTrend", QJsonArray{3, 6, 0, 12, 3, 0, 6}},
                       {"weakChars", QJsonArray{"日", "月", "山"}},
                       {"suggestions", QJsonArray{"先复习再学新字", "多听几遍读音"}}};
}

// Joins value and unit as the screen shows them. A key that is not there gives "(none)", so a
// missing figure cannot be mistaken for an empty one.
QString figureValue(const LearningAnalysisController &c, const QString &key)
{
    for (const QVariant &f : c.overviewFigures()) {
        if (f.toMap().value("key").toString() == key)
            return f.toMap().value("value").toString() + f.toMap().value("unit").toString();
    }
    return QStringLiteral("(none)");
}

// The texts of the level rows from lowest to highest, so a comparison also fixes their number and
// order.
QStringList levelTexts(const LearningAnalysisController &c)
{
    QStringList out;
    for (const QVariant &row : c.distribution())
        out << row.toMap().value("text").toString();
    return out;
}

} // namespace

// Routes are set before open(), and a test changes them later only to script the next request.
// Placement tests that leave the questions route unset are played with the built-in set.
class TestInsights : public QObject {
    Q_OBJECT

private slots:
    // ---- placement: the questions

    void builtInQuestionsComeFromTheReviewedCurriculum()
    {
        const ReviewedContent content = reviewedContent();
        // Checked first, because with empty content every later check would fail with a message
        // blaming the questions.
        QVERIFY2(!content.readingOf.isEmpty(), "the curriculum's reviewed characters could not be read");
        const QList<TestQuestion> &questions = builtInPlacementQuestions();
        QCOMPARE(questions.size(), AIRecommendService::kPlacementQuestions);
        QSet<QString> characters;
        for (const TestQuestion &q : questions) {
            QVERIFY2(content.readingOf.contains(q.character), qPrintable(q.character + " is not a reviewed character"));
            QVERIFY2(!characters.contains(q.character), qPrintable(q.character + " is asked twice"));
            characters.insert(q.character);
            QCOMPARE(q.options.size(), 4);
            QVERIFY(q.isAnswerable());
            // The right option has to match the curriculum's own reading, tone marks included, as
            // this is a plain text comparison.
            QCOMPARE(q.options.at(q.correctIndex), content.readingOf.value(q.character));
            // The wrong options are checked too: each must be the reading of some reviewed
            // character, and none may occur twice, or a question would have two equal answers.
            for (const QString &option : q.options) {
                QVERIFY2(content.readings.contains(option),
                         qPrintable(option + " (" + q.character + ") is no reading of a reviewed character"));
                QCOMPARE(q.options.count(option), 1);
            }
        }
    }

    // The built-in set, question by question: the character, its four readings in their order on
    // screen and the right one.
    void theBuiltInSetAsReviewed()
    {
        // The brackets mark the right option and are not part of its text. Changing a character,
        // an option, their order or the right index makes one of these rows fail.
        const QList<QPair<QString, QStringList>> expected{
            {"一", {"[yī]", "èr", "sān", "sì"}},      {"大", {"xiǎo", "[dà]", "duō", "shǎo"}},
            {"人", {"[rén]", "kǒu", "shǒu", "mù"}},    {"日", {"yuè", "xīng", "[rì]", "tiān"}},
            {"月", {"rì", "[yuè]", "xīng", "yún"}},    {"水", {"huǒ", "shān", "[shuǐ]", "tǔ"}},
            {"火", {"shuǐ", "[huǒ]", "fēng", "yǔ"}},   {"山", {"shuǐ", "tián", "[shān]", "shí"}},
            {"木", {"[mù]", "huā", "cǎo", "shù"}},     {"口", {"yǎn", "ěr", "[kǒu]", "bí"}},
            {"手", {"zú", "[shǒu]", "tóu", "xīn"}},    {"目", {"ěr", "kǒu", "[mù]", "yá"}},
            {"心", {"[xīn]", "gān", "fèi", "wèi"}},    {"上", {"xià", "[shàng]", "zuǒ", "yòu"}},
            {"下", {"shàng", "[xià]", "qián", "hòu"}}, {"中", {"wài", "nèi", "[zhōng]", "biān"}},
            {"天", {"dì", "[tiān]", "rì", "yuè"}},     {"地", {"tiān", "[dì]", "shān", "shuǐ"}},
            {"春", {"[chūn]", "xià", "qiū", "dōng"}},  {"花", {"cǎo", "shù", "[huā]", "yè"}},
        };
        const QList<TestQuestion> &questions = builtInPlacementQuestions();
        // The sizes are compared before the loop, because at() would fail on a shorter expected
        // list.
        QCOMPARE(questions.size(), expected.size());
        for (qsizetype i = 0; i < questions.size(); ++i) {
            QStringList shown = questions.at(i).options;
            // Puts the brackets on a copy of the options, so that one list comparison checks both
            // the order and the right index.
            shown[questions.at(i).correctIndex] = "[" + shown.at(questions.at(i).correctIndex) + "]";
            QCOMPARE(questions.at(i).character, expected.at(i).first);
            QCOMPARE(shown, expected.at(i).second);
        }
    }

    void theServersFullSetIsUsed()
    {
        Page<PlacementTestController> page;
        page.env.routes->set("GET", kQuestionsRoute, ScriptedReply::ok(placementData(serverQuestions(20))));
        // Before the page is started it already counts as loading, yet it holds the built-in
        // questions, so the view has something valid to read from the beginning.
        QVERIFY(page.c().loading());
        QCOMPARE(page.c().questions(), builtInPlacementQuestions()); // before the answer
        QVERIFY(page.open());
        QVERIFY(!page.c().loading());
        QVERIFY(page.c().usesServerQuestions());
        QCOMPARE(page.c().questionCount(), 20);
        QCOMPARE(page.c().character(), QString(QChar(0x4E00)));
        // Question 5 was built with the options a5 to d5 and the index 5 % 4 = 1; finding both
        // intact shows that the server's questions are used unchanged.
        QCOMPARE(page.c().questions().at(5).options, (QStringList{"a5", "b5", "c5", "d5"}));
        QCOMPARE(page.c().questions().at(5).correctIndex, 1);
        // One request is expected, carrying the account, the starting level and the child as query
        // values.
        const QList<ReceivedRequest> asked = requestsTo(page.env.server, "GET " + kQuestionsRoute);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().query.value("userId"), "3");
        QCOMPARE(asked.first().query.value("level"), "L1");
        QCOMPARE(asked.first().query.value("childId"), "7");
    }

    void otherSetsLeaveTheBuiltInOne_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<bool>("used");
        // Replaces a single question of an otherwise good set, so a rejected row shows that one
        // bad question is enough to refuse all twenty.
        const auto with = [](int index, const QJsonValue &question) {
            QJsonArray set = serverQuestions(20);
            set.replace(index, question);
            return ScriptedReply::ok(placementData(set));
        };
        // Takes one member away from question 7 and leaves the other nineteen whole.
        const auto without = [](const char *member) {
            QJsonArray set = serverQuestions(20);
            QJsonObject q = set.at(7).toObject();
            q.remove(QLatin1String(member));
            set.replace(7, q);
            return ScriptedReply::ok(placementData(set));
        };
        // The set must have exactly twenty questions; one fewer or one more is refused, not filled
        // up or cut.
        QTest::newRow("19 questions") << ScriptedReply::ok(placementData(serverQuestions(19))) << false;
        QTest::newRow("21 questions") << ScriptedReply::ok(placementData(serverQuestions(21))) << false;
        QTest::newRow("no questions") << ScriptedReply::ok(QJsonObject{{"level", "L1"}}) << false;
        QTest::newRow("questions not a list") << ScriptedReply::ok(QJsonObject{{"questions", "20"}}) << false;
        QTest::newRow("data a list") << ScriptedReply::ok(serverQuestions(20)) << false;
        QTest::newRow("a question without options") << without("options") << false;
        QTest::newRow("a question without pinyin") << without("pinyin") << false;
        QTest::newRow("a question without its right answer") << without("correctIndex") << false;
        QTest::newRow("a question that is a text") << with(3, QJsonValue("日")) << false;
        QTest::newRow("an empty question") << with(3, QJsonObject{}) << false;
        QTest::newRow("one option only") << with(3, questionJson("日", {"rì"}, 0)) << false;
        QTest::newRow("no options") << with(3, questionJson("日", {}, 0)) << false;
        // With three options the last valid index is 2, so 3 is the first one beyond the list.
        QTest::newRow("right answer beyond the options") << with(3, questionJson("日", {"rì", "yuè", "shān"}, 3)) << false;
        QTest::newRow("right answer below the options") << with(3, questionJson("日", {"rì", "yuè"}, -1)) << false;
        // The option is a single space, so text counts as empty when nothing but white space is in
        // it.
        QTest::newRow("an empty option") << with(3, questionJson("日", {"rì", " ", "shān", "tián"}, 0)) << false;
        QTest::newRow("an empty character") << with(3, questionJson("", {"rì", "yuè", "shān", "tián"}, 0)) << false;
        QTest::newRow("the server fails") << ScriptedReply::envelope(500, false) << false;
        QTest::newRow("the connection drops") << ScriptedReply::drop() << false;
        // Two options are the smallest number accepted; the row with a single option above is
        // refused.
        QTest::newRow("two options are enough") << with(3, questionJson("日", {"rì", "yuè"}, 1)) << true;
        QTest::newRow("three options are enough") << with(3, questionJson("日", {"yuè", "rì", "shān"}, 1)) << true;
        // 1.7 becomes index 1, which is rì, the right reading; it is cut and not rounded to 2,
        // which would lie beyond the two options.
        QTest::newRow("a fractional index is truncated") << with(3, QJsonObject{{"char", "日"}, {"pinyin", "rì"},
                                                                                  {"options", QJsonArray{"yuè", "rì"}},
                                                                                  {"correctIndex", 1.7}})
                                                         << true;
        // Whatever the envelope says, a full set in the data is used.
        QTest::newRow("a refusal with a full set") << ScriptedReply::envelope(200, false, placementData(serverQuestions(20)))
                                                   << true;
    }
    void otherSetsLeaveTheBuiltInOne()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(bool, used);
        Page<PlacementTestController> page;
        page.env.routes->set("GET", kQuestionsRoute, reply);
        // The load ends normally for each row, also when the server fails. A refused set is
        // replaced quietly by the built-in one.
        QVERIFY(page.open());
        QVERIFY(!page.c().loading());
        QCOMPARE(page.c().usesServerQuestions(), used);
        if (!used) {
            QCOMPARE(page.c().questions(), builtInPlacementQuestions());
            QCOMPARE(page.c().character(), "一");
        }
    }

    void aQuestionOfTwoOptionsIsPlayedLikeAnyOther()
    {
        Page<PlacementTestController> page;
        QJsonArray set = serverQuestions(20);
        set.replace(0, questionJson("日", {"yuè", "rì"}, 1));
        page.env.routes->set("GET", kQuestionsRoute, ScriptedReply::ok(placementData(set)));
        QVERIFY(page.open());
        QCOMPARE(page.c().options().size(), 2);
        // With two options the indexes are 0 and 1. Selecting 2 must neither set an answer nor
        // enable the button, or an empty choice could be confirmed.
        page.c().selectOption(2); // no such option
        QVERIFY(!page.c().selectedAnswer());
        QVERIFY(!page.c().mainActionEnabled());
        page.c().selectOption(1);
        page.c().mainAction();
        QCOMPARE(page.c().correctCount(), 1);
        QCOMPARE(page.c().options().at(1).toMap().value("state").toString(), "right");
    }

    void offlineTheBuiltInSetRunsUpToTheReport()
    {
        Page<PlacementTestController> page(false);
        QVERIFY(page.open());
        QVERIFY(!page.c().usesServerQuestions());
        QCOMPARE(page.c().questionCount(), 20);
        // Twelve right and eight wrong, with the last question confirmed. The button now offers
        // the result instead of a next question.
        answerAll(page.c(), 12);
        QCOMPARE(page.c().correctCount(), 12);
        QCOMPARE(page.c().mainActionLabel(), "查看结果");
        QSignalSpy notices(&page.c(), &PlacementTestController::notice);
        QSignalSpy ended(&page.c(), &PlacementTestController::reportEnded);
        // This press sends the report. saving is set at once, before any answer, which is what
        // holds back a second press.
        page.c().mainAction();
        QVERIFY(page.c().saving());
        // reportEnded is emitted for a failed report as well, so the test can wait for it here and
        // then look for the notice.
        QVERIFY(ended.wait(15000));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), "测评结果保存失败，请重试");
        // Still on the last question, answered, with its count; another attempt may follow.
        QVERIFY(!page.c().showResult());
        QVERIFY(!page.c().saving());
        QCOMPARE(page.c().currentIndex(), 19);
        QVERIFY(page.c().answered());
        QCOMPARE(page.c().correctCount(), 12);
        QVERIFY(page.c().mainActionEnabled());
    }

    // ---- placement: answering

    void answeringStepByStep()
    {
        Page<PlacementTestController> page;
        page.env.routes->set("GET", kQuestionsRoute, ScriptedReply::envelope(500, false));
        QVERIFY(page.open());
        PlacementTestController &c = page.c();
        // The text counts from 1 while currentIndex counts from 0. The bar includes the current
        // question, so it starts at 1 / 20 = 0.05.
        QCOMPARE(c.progressText(), "第 1/20 题");
        QCOMPARE(c.progress(), 0.05);
        QCOMPARE(c.correctText(), "正确: 0");
        QCOMPARE(c.mainActionLabel(), "确认答案");
        QVERIFY(!c.mainActionEnabled());
        c.mainAction(); // nothing selected: nothing happens
        QVERIFY(!c.answered());

        // 一: [yī], èr, sān, sì. A wrong pick, changed to another before confirming.
        c.selectOption(1);
        QCOMPARE(c.selectedAnswer(), "èr");
        QCOMPARE(c.options().at(1).toMap().value("state").toString(), "selected");
        c.selectOption(2);
        QCOMPARE(c.selectedAnswer(), "sān");
        QCOMPARE(c.options().at(1).toMap().value("state").toString(), "plain");
        QVERIFY(c.mainActionEnabled());
        c.mainAction();
        QVERIFY(c.answered());
        QCOMPARE(c.correctCount(), 0);
        QCOMPARE(c.mainActionLabel(), "下一题");
        // After confirming, the right option is revealed although it was not chosen, the chosen
        // one is marked wrong, and the others stay plain without a mark. Right and wrong differ by
        // icon as well as by state.
        const QVariantList shown = c.options();
        QCOMPARE(shown.at(0).toMap().value("state").toString(), "right");
        QCOMPARE(shown.at(0).toMap().value("mark").toString(), "checkCircle");
        QCOMPARE(shown.at(2).toMap().value("state").toString(), "wrong");
        QCOMPARE(shown.at(2).toMap().value("mark").toString(), "cancelCircle");
        QCOMPARE(shown.at(3).toMap().value("state").toString(), "plain");
        QCOMPARE(shown.at(3).toMap().value("mark").toString(), QString());
        // Confirmed: taps change nothing.
        c.selectOption(0);
        QCOMPARE(c.selectedAnswer(), "sān");

        // The same action that confirmed the answer now moves on, and clears both the choice and
        // the answered state for the new question.
        c.mainAction();
        QCOMPARE(c.currentIndex(), 1);
        QVERIFY(!c.answered());
        QVERIFY(!c.selectedAnswer());
        QCOMPARE(c.character(), "大");
        QCOMPARE(c.progressText(), "第 2/20 题");
        c.selectOption(1); // dà
        c.mainAction();
        QCOMPARE(c.correctCount(), 1);
        QCOMPARE(c.correctText(), "正确: 1");
        QCOMPARE(c.options().at(1).toMap().value("state").toString(), "right");
    }

    void twoOptionsOfOneTextAreBothHighlighted()
    {
        Page<PlacementTestController> page;
        QJsonArray set = serverQuestions(20);
        // Two options have the same text. The choice is matched by its text and not by its
        // position, so picking index 2 also marks index 1, and confirming turns both wrong while
        // the right one at index 0 is shown.
        set.replace(0, questionJson("日", {"rì", "yuè", "yuè", "shān"}, 0));
        page.env.routes->set("GET", kQuestionsRoute, ScriptedReply::ok(placementData(set)));
        QVERIFY(page.open());
        page.c().selectOption(2);
        QStringList states;
        for (const QVariant &o : page.c().options())
            states << o.toMap().value("state").toString();
        QCOMPARE(states, (QStringList{"plain", "selected", "selected", "plain"}));
        page.c().mainAction();
        states.clear();
        for (const QVariant &o : page.c().options())
            states << o.toMap().value("state").toString();
        QCOMPARE(states, (QStringList{"right", "wrong", "wrong", "plain"}));
    }

    void theResultIsReportedAndShown()
    {
        Page<PlacementTestController> page;
        page.env.routes->set("GET", kQuestionsRoute, ScriptedReply::ok(placementData(serverQuestions(20))));
        page.env.routes->set("POST", kCompleteRoute, placementResult(15, 75, "L2"));
        QVERIFY(page.open());
        PlacementTestController &c = page.c();
        answerAll(c, 15);
        QCOMPARE(c.mainActionLabel(), "查看结果");
        QSignalSpy ended(&c, &PlacementTestController::reportEnded);
        c.mainAction();
        QVERIFY(ended.wait(15000));
        // The body is compared as a whole object, so an extra or missing member fails as well as a
        // wrong value.
        const QList<ReceivedRequest> sent = requestsTo(page.env.server, "POST " + kCompleteRoute);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().jsonBody(), (QJsonObject{{"userId", 3}, {"correctCount", 15}, {"totalQuestions", 20},
                                                       {"skipped", false}, {"childId", 7}}));
        QVERIFY(c.showResult());
        QVERIFY(!c.saving());
        // Score, level and right answers come from the reply, and the wrong ones are the rest of
        // the twenty: 20 - 15 = 5. The ratio for the drawing is 75 / 100.
        QCOMPARE(c.score(), 75);
        QCOMPARE(c.scoreRatio(), 0.75);
        QVERIFY(!c.scoreLow());
        QCOMPARE(c.correctCount(), 15);
        QCOMPARE(c.wrongCount(), 5);
        QCOMPARE(c.resultLevel(), "L2");
        QCOMPARE(c.levelLine(), "L2 进阶营");
        QCOMPARE(c.levelDescription(), "有一定基础，可以学习小学一年级常用字");
        // Nothing more to answer on the result.
        c.mainAction();
        c.confirmSkip();
        QCOMPARE(requestsTo(page.env.server, "POST " + kCompleteRoute).size(), 1);

        QSignalSpy finished(&c, &PlacementTestController::finished);
        QSignalSpy went(&c, &PlacementTestController::navigationRequested);
        // Leaving the result emits two signals: the level reached, for whoever opened the test,
        // and the way back to the start page.
        c.finish();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toString(), "L2");
        QCOMPARE(went.first().first().toString(), "/");
    }

    void theServersFiguresAreShownWithinTheTest_data()
    {
        QTest::addColumn<double>("correct");
        QTest::addColumn<double>("score");
        QTest::addColumn<QJsonValue>("level");
        QTest::addColumn<int>("shownCorrect");
        QTest::addColumn<int>("shownWrong");
        QTest::addColumn<int>("shownScore");
        QTest::addColumn<bool>("low");
        QTest::addColumn<QString>("levelLine");
        // The device counted 15 right answers but the server says 14, and the server's figure is
        // the one shown, with 20 - 14 = 6 wrong.
        QTest::newRow("the server's own count") << 14.0 << 70.0 << QJsonValue("L2") << 14 << 6 << 70 << false << "L2 进阶营";
        // 70 in the row above is still a good score and 69 is the first low one, so the limit lies
        // between them.
        QTest::newRow("69 is orange") << 14.0 << 69.0 << QJsonValue("L2") << 14 << 6 << 69 << true << "L2 进阶营";
        // Fractions are cut, not rounded: 17.9 becomes 17 and 89.6 becomes 89. The wrong count is
        // taken from the cut figure, 20 - 17 = 3.
        QTest::newRow("numbers truncated") << 17.9 << 89.6 << QJsonValue("L3") << 17 << 3 << 89 << false << "L3 衔接营";
        // Right answers are held between 0 and 20 and the score between 0 and 100. Without that,
        // 30 right answers would leave -10 wrong ones.
        QTest::newRow("more right than asked") << 30.0 << 150.0 << QJsonValue("L3") << 20 << 0 << 100 << false << "L3 衔接营";
        QTest::newRow("below zero") << -3.0 << -10.0 << QJsonValue("L1") << 0 << 20 << 0 << true << "L1 启蒙营";
        // A level that is not known, or is empty, is shown as L1 and does not make the report
        // fail.
        QTest::newRow("an unknown level") << 5.0 << 25.0 << QJsonValue("L9") << 5 << 15 << 25 << true << "L1 启蒙营";
        QTest::newRow("an empty level") << 5.0 << 25.0 << QJsonValue("") << 5 << 15 << 25 << true << "L1 启蒙营";
    }
    void theServersFiguresAreShownWithinTheTest()
    {
        QFETCH(double, correct);
        QFETCH(double, score);
        QFETCH(QJsonValue, level);
        QFETCH(int, shownCorrect);
        QFETCH(int, shownWrong);
        QFETCH(int, shownScore);
        QFETCH(bool, low);
        QFETCH(QString, levelLine);
        Page<PlacementTestController> page(true);
        page.env.routes->set("POST", kCompleteRoute, placementResult(correct, score, level));
        QVERIFY(page.open());
        // Every row answers 15 right, a number that none of the replies contains, so a count kept
        // from the device would be noticed.
        answerAll(page.c(), 15);
        QSignalSpy ended(&page.c(), &PlacementTestController::reportEnded);
        page.c().mainAction();
        QVERIFY(ended.wait(15000));
        QVERIFY(page.c().showResult());
        QCOMPARE(page.c().correctCount(), shownCorrect);
        QCOMPARE(page.c().wrongCount(), shownWrong);
        QCOMPARE(page.c().score(), shownScore);
        QCOMPARE(page.c().scoreLow(), low);
        QCOMPARE(page.c().levelLine(), levelLine);
    }

    void placementLevels_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("camp");
        QTest::addColumn<QString>("description");
        QTest::newRow("L1") << "L1" << "启蒙营" << "适合零基础的小朋友，从最基础的常用字开始学习";
        QTest::newRow("L2") << "L2" << "进阶营" << "有一定基础，可以学习小学一年级常用字";
        QTest::newRow("L3") << "L3" << "衔接营" << "基础扎实，可以开始学习小学二年级常用字";
        // The comparison is case-sensitive: l3 is not L3 and gets the texts of the first level.
        QTest::newRow("another text") << "l3" << "启蒙营" << "适合零基础的小朋友，从最基础的常用字开始学习";
    }
    void placementLevels()
    {
        QFETCH(QString, level);
        QFETCH(QString, camp);
        QFETCH(QString, description);
        QCOMPARE(placementCampName(level), camp);
        QCOMPARE(placementLevelDescription(level), description);
    }

    void aFailedReportCanBeSentAgain_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::newRow("server error") << ScriptedReply::envelope(500, false, {}, "ERR", "服务器忙");
        // The data is complete but the envelope reports a refusal, so the result must not be
        // shown. The questions are treated differently: a full set is used even from a refused
        // reply.
        QTest::newRow("refused") << ScriptedReply::envelope(200, false, QJsonObject{{"correctCount", 15}, {"score", 75},
                                                                                    {"resultLevel", "L2"}});
        QTest::newRow("no data") << ScriptedReply::ok();
        // A missing score, a score sent as text and a level sent as a number all fail the report;
        // they are not filled with defaults, since the child would see a wrong result.
        QTest::newRow("no score") << ScriptedReply::ok(QJsonObject{{"correctCount", 15}, {"resultLevel", "L2"}});
        QTest::newRow("a score as text")
            << ScriptedReply::ok(QJsonObject{{"correctCount", 15}, {"score", "75"}, {"resultLevel", "L2"}});
        QTest::newRow("a level as number") << placementResult(15, 75, 2);
        QTest::newRow("the connection drops") << ScriptedReply::drop();
    }
    void aFailedReportCanBeSentAgain()
    {
        QFETCH(ScriptedReply, reply);
        Page<PlacementTestController> page;
        page.env.routes->set("POST", kCompleteRoute, reply);
        QVERIFY(page.open());
        answerAll(page.c(), 15);
        QSignalSpy notices(&page.c(), &PlacementTestController::notice);
        QSignalSpy ended(&page.c(), &PlacementTestController::reportEnded);
        page.c().mainAction();
        QVERIFY(ended.wait(15000));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), PlacementTestController::kSaveFailed);
        QVERIFY(!page.c().showResult());
        QCOMPARE(page.c().currentIndex(), 19);
        QCOMPARE(page.c().correctCount(), 15);

        // The same page sends again, with no new answers in between. The second wait needs a new
        // reportEnded signal, and the count of notices staying at 1 shows that the success adds
        // none.
        page.env.routes->set("POST", kCompleteRoute, placementResult(15, 75, "L2"));
        page.c().mainAction();
        QVERIFY(ended.wait(15000));
        QVERIFY(page.c().showResult());
        QCOMPARE(page.c().score(), 75);
        QCOMPARE(notices.size(), 1);
    }

    void pressingTwiceSendsOneReport()
    {
        Page<PlacementTestController> page;
        // The held reply keeps the report on its way while the further presses are made.
        page.env.routes->set("POST", kCompleteRoute, ScriptedReply::silence());
        QVERIFY(page.open());
        answerAll(page.c(), 20);
        page.c().mainAction();
        page.c().mainAction();
        page.c().confirmSkip(); // a skip while the report is on its way is no second report
        QTRY_COMPARE(requestsTo(page.env.server, "POST " + kCompleteRoute).size(), 1);
        QVERIFY(page.c().saving());
        QVERIFY(!page.c().mainActionEnabled());
        // Waits a little longer, because a second request might arrive just after the first was
        // counted.
        QTest::qWait(200);
        QCOMPARE(requestsTo(page.env.server, "POST " + kCompleteRoute).size(), 1);
        QSignalSpy ended(&page.c(), &PlacementTestController::reportEnded);
        // Ends the held request. The count afterwards shows that none of the presses was queued to
        // be sent later.
        page.env.server.releaseHeld();
        QVERIFY(ended.wait(30000));
        QCOMPARE(requestsTo(page.env.server, "POST " + kCompleteRoute).size(), 1);
    }

    void aSkipReportsASkippedTest()
    {
        Page<PlacementTestController> page;
        page.env.routes->set("POST", kCompleteRoute, placementResult(0, 0, "L1"));
        QVERIFY(page.open());
        // Two questions are answered right before the skip. The report must still say 0 right
        // answers together with skipped true, so a skipped test does not pass on a partial score.
        answer(page.c(), true);
        page.c().mainAction();
        answer(page.c(), true);
        QSignalSpy ended(&page.c(), &PlacementTestController::reportEnded);
        page.c().confirmSkip();
        QVERIFY(ended.wait(15000));
        const QList<ReceivedRequest> sent = requestsTo(page.env.server, "POST " + kCompleteRoute);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().jsonBody(), (QJsonObject{{"userId", 3}, {"correctCount", 0}, {"totalQuestions", 20},
                                                       {"skipped", true}, {"childId", 7}}));
        QVERIFY(page.c().showResult());
        QCOMPARE(page.c().score(), 0);
        QCOMPARE(page.c().correctCount(), 0);
        QCOMPARE(page.c().levelLine(), "L1 启蒙营");
    }

    void aSkipThatFailsLeavesTheQuestion()
    {
        Page<PlacementTestController> page;
        page.env.routes->set("POST", kCompleteRoute, ScriptedReply::envelope(503, false));
        QVERIFY(page.open());
        // Leaves the test in the middle: one question right, the second open with a choice not yet
        // confirmed. After the failed skip all of this must be unchanged, so the child can go on
        // from the same point.
        answer(page.c(), true);
        page.c().mainAction();
        page.c().selectOption(0); // 大: a wrong pick, not yet confirmed
        QSignalSpy notices(&page.c(), &PlacementTestController::notice);
        QSignalSpy ended(&page.c(), &PlacementTestController::reportEnded);
        page.c().confirmSkip();
        QVERIFY(ended.wait(15000));
        QCOMPARE(notices.size(), 1);
        QVERIFY(!page.c().showResult());
        QCOMPARE(page.c().currentIndex(), 1);
        QCOMPARE(page.c().selectedAnswer(), "xiǎo");
        QVERIFY(!page.c().answered());
        QCOMPARE(page.c().correctCount(), 1);
    }

    // A page closed while its request is out: the late answer must touch nothing of it (this
    // fails as a crash, or as a report of the sanitizer build).
    void aPageClosedDuringItsReportIsLeftAlone()
    {
        Page<PlacementTestController> page;
        // The 300 ms delay leaves time to close the page while the report is out.
        page.env.routes->set("POST", kCompleteRoute, delayed(placementResult(20, 100, "L3"), 300));
        QVERIFY(page.open());
        answerAll(page.c(), 20);
        page.c().mainAction();
        // The request must have reached the server before the page closes; otherwise nothing would
        // be on its way and the test would prove nothing.
        QTRY_COMPARE(requestsTo(page.env.server, "POST " + kCompleteRoute).size(), 1);
        // Destroys the controller alone. The scope, client and server live on, so the answer is
        // still received and its handler runs without a page.
        page.controller.reset();
        QTest::qWait(800); // the answer arrives
    }

    void aPageClosedDuringItsLoadIsLeftAlone()
    {
        Page<AIRecommendHomeController> page;
        page.env.routes->set("GET", "/ai/recommend", delayed(ScriptedReply::ok(fullRecommendation()), 300));
        // Started directly and not with open(), which would wait for the answer this test wants to
        // outlive.
        page.c().componentComplete();
        QTRY_COMPARE(requestsTo(page.env.server, "GET /ai/recommend").size(), 1);
        page.controller.reset();
        QTest::qWait(800); // the answer arrives
    }

    // ---- recommendation

    void theRecommendationAsShown()
    {
        Page<AIRecommendHomeController> page;
        page.env.routes->set("GET", "/ai/recommend", ScriptedReply::ok(fullRecommendation()));
        QVERIFY(page.c().loading());
        QVERIFY(page.open());
        AIRecommendHomeController &c = page.c();
        QVERIFY(!c.loading());
        QCOMPARE(c.error(), QString());
        QCOMPARE(c.errorLine(), QString());
        QCOMPARE(c.reason(), "已认识3个字，今天还有3个新字。");
        // 0.875 is shown as 87% and not 88%, because the percentage is cut.
        QCOMPARE(c.confidenceText(), "87%");
        QCOMPARE(c.currentLevel(), "L2");
        QCOMPARE(planValues(c), (QStringList{"3个", "2个", "21字", "499天"}));
        QCOMPARE(sectionValues(c, "title"), (QStringList{"今日新字", "需要复习", "薄弱字加强", "推荐绘本", "推荐游戏"}));
        QCOMPARE(sectionValues(c, "countText"), (QStringList{"3个", "2个", "1个", "1本", "4个"}));
        QCOMPARE(sectionValues(c, "accent"), (QStringList{"#3F956C", "#F28C28", "#E4572E", "#8E6BBF", "#42A5F5"}));
        QCOMPARE(sectionValues(c, "kind"), (QStringList{"char", "char", "char", "book", "game"}));

        const QVariantList games = sectionOf(c, "games").value("tiles").toList();
        QStringList names, glyphs;
        for (const QVariant &t : games) {
            names << t.toMap().value("text").toString();
            glyphs << t.toMap().value("glyph").toString();
        }
        // Known game ids get a name and an icon of their own. An unknown one such as puzzle shows
        // its id with the general gamepad icon, so a new game on the server still appears.
        QCOMPARE(names, (QStringList{"找一找", "打地鼠", "分类游戏", "puzzle"}));
        QCOMPARE(glyphs, (QStringList{"search", "face", "sortLines", "gamepad"}));
        const QVariantMap book = sectionOf(c, "books").value("tiles").toList().first().toMap();
        QCOMPARE(book.value("text").toString(), "小猫钓鱼");
        QCOMPARE(book.value("glyph").toString(), "book");

        const QStringList all{"newChars", "reviewChars", "weakChars", "books", "games"};
        QSignalSpy notices(&c, &AIRecommendHomeController::notice);
        // Tile positions count from 0. Index 2 of the new characters is the one sent as plain
        // text, so both shapes must lead to the same notice.
        c.openTile("newChars", 2);
        c.openTile("reviewChars", 0);
        c.openTile("books", 0);
        c.openTile("games", 1);
        c.openTile("games", 3);
        c.openTile("games", 4);   // no such tile
        c.openTile("nothing", 0); // no such strip
        QStringList shown;
        // Seven taps were made and five notices are expected: the position beyond the four games
        // and the unknown strip are ignored without a message.
        for (const QList<QVariant> &n : notices)
            shown << n.first().toString();
        QCOMPARE(shown, (QStringList{"学习字: 三", "学习字: 日", "打开绘本: 小猫钓鱼", "开始游戏: 打地鼠", "开始游戏: puzzle"}));
        QCOMPARE(requestsTo(page.env.server, "GET /ai/recommend").first().query.value("userId"), "3");
    }

    void anEmptyRecommendationShowsOnlyTheCards()
    {
        Page<AIRecommendHomeController> page;
        page.env.routes->set("GET", "/ai/recommend", ScriptedReply::ok(QJsonObject{}));
        QVERIFY(page.open());
        // An empty object is a valid answer and not a failure. Strips without content are left
        // out, and the plan cards show default figures.
        QVERIFY(page.c().hasResult());
        QVERIFY(page.c().sections().isEmpty());
        // The defaults of an empty answer.
        QCOMPARE(page.c().confidenceText(), "50%");
        QCOMPARE(page.c().currentLevel(), "L1");
        QCOMPARE(planValues(page.c()), (QStringList{"3个", "2个", "35字", "0天"}));
        QCOMPARE(page.c().reason(), QString());
    }

    void confidence_data()
    {
        QTest::addColumn<QJsonValue>("confidence");
        QTest::addColumn<QString>("shown");
        QTest::newRow("0.875") << QJsonValue(0.875) << "87%";
        // In binary floating point 0.29 * 100 is slightly below 29, so plain cutting would show
        // 28%. The small error has to be evened out first, but without rounding up real fractions:
        // 0.999 stays at 99%.
        QTest::newRow("0.29 is not 28") << QJsonValue(0.29) << "29%";
        QTest::newRow("0.57") << QJsonValue(0.57) << "57%";
        QTest::newRow("0.999") << QJsonValue(0.999) << "99%";
        QTest::newRow("1") << QJsonValue(1) << "100%";
        QTest::newRow("0") << QJsonValue(0) << "0%";
        QTest::newRow("above one") << QJsonValue(1.7) << "100%";
        // Values are taken as a share between 0 and 1. 87 is not read as a percentage but held at
        // the upper limit, which gives 100%.
        QTest::newRow("a whole percentage sent as such") << QJsonValue(87) << "100%";
        QTest::newRow("below zero") << QJsonValue(-0.3) << "0%";
        QTest::newRow("huge") << QJsonValue(1e300) << "100%";
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << "50%";
    }
    void confidence()
    {
        QFETCH(QJsonValue, confidence);
        QFETCH(QString, shown);
        Page<AIRecommendHomeController> page;
        QJsonObject answer = fullRecommendation();
        // An undefined value stands for a member that is not in the answer at all, so it is
        // removed here; the page then uses its default of one half.
        if (confidence.isUndefined())
            answer.remove("confidence");
        else
            answer.insert("confidence", confidence);
        page.env.routes->set("GET", "/ai/recommend", ScriptedReply::ok(answer));
        QVERIFY(page.open());
        QCOMPARE(page.c().confidenceText(), shown);
    }

    void planFiguresBelowZeroShowZero()
    {
        Page<AIRecommendHomeController> page;
        QJsonObject answer = fullRecommendation();
        // Negative figures are raised to 0. 2000000000 still fits an int and is shown in full, so
        // just the lower side is limited in this range.
        answer.insert("studyPlan", QJsonObject{{"dailyNewChars", -3}, {"dailyReviewChars", 0}, {"estimatedDays", -1},
                                               {"weeklyGoal", 2000000000}});
        page.env.routes->set("GET", "/ai/recommend", ScriptedReply::ok(answer));
        QVERIFY(page.open());
        QCOMPARE(planValues(page.c()), (QStringList{"0个", "0个", "2000000000字", "0天"}));
    }

    void recommendationFailures_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("line");
        // The line has a fixed beginning, followed by the server's own message when there is one.
        // Without a message, or when the data has the wrong shape, the page's general text takes
        // its place.
        QTest::newRow("the server's message") << true << ScriptedReply::envelope(500, false, {}, "BUSY", "服务器忙，请稍后再试")
                                              << "加载失败: 服务器忙，请稍后再试";
        QTest::newRow("a refusal without a message") << true << ScriptedReply::envelope(200, false)
                                                     << "加载失败: 今日推荐加载失败";
        QTest::newRow("no data") << true << ScriptedReply::ok() << "加载失败: 今日推荐加载失败";
        QTest::newRow("a list of the wrong type") << true << ScriptedReply::ok(QJsonObject{{"newChars", "日月"}})
                                                  << "加载失败: 今日推荐加载失败";
        QTest::newRow("a plan of the wrong type") << true << ScriptedReply::ok(QJsonObject{{"studyPlan", QJsonObject{{"weeklyGoal", "35"}}}})
                                                  << "加载失败: 今日推荐加载失败";
        // The scripted reply is a good one but is not reached in this row. The different text
        // shows that a network failure is told apart from a failure of the server.
        QTest::newRow("offline") << false << ScriptedReply::ok(fullRecommendation()) << "加载失败: 网络错误，请稍后重试";
    }
    void recommendationFailures()
    {
        QFETCH(bool, online);
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, line);
        Page<AIRecommendHomeController> page(online);
        page.env.routes->set("GET", "/ai/recommend", reply);
        QVERIFY(page.open());
        QVERIFY(!page.c().loading());
        QVERIFY(!page.c().hasResult());
        QCOMPARE(page.c().errorLine(), line);
        // The offline row ends here, because its client cannot reach the server and a retry would
        // fail again.
        if (!online)
            return;
        // The retry loads again and shows what comes.
        page.env.routes->set("GET", "/ai/recommend", ScriptedReply::ok(fullRecommendation()));
        QVERIFY(page.reload());
        QCOMPARE(page.c().error(), QString());
        QVERIFY(page.c().hasResult());
        QCOMPARE(page.c().sections().size(), 5);
    }

    void onlyTheLatestLoadIsShown()
    {
        Page<AIRecommendHomeController> page;
        page.env.routes->set("GET", "/ai/recommend", ScriptedReply::silence());
        QSignalSpy loaded(&page.c(), &AIRecommendHomeController::loaded);
        page.c().componentComplete();
        // The first request must have arrived before the route is changed, or it might get the
        // good answer meant for the second one.
        QTRY_COMPARE(requestsTo(page.env.server, "GET /ai/recommend").size(), 1);
        page.env.routes->set("GET", "/ai/recommend", ScriptedReply::ok(fullRecommendation()));
        page.c().reload();
        QVERIFY(loaded.wait(15000));
        QCOMPARE(page.c().sections().size(), 5);
        // The first request ends now; its failure changes nothing.
        page.env.server.releaseHeld();
        // Time for the ended first request to do harm. A page that did not tell its loads apart
        // would now replace the result with an error, or emit loaded a second time.
        QTest::qWait(300);
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(page.c().error(), QString());
        QVERIFY(page.c().hasResult());
    }

    // ---- analysis

    void theAnalysisAsShown()
    {
        Page<LearningAnalysisController> page;
        page.env.routes->set("GET", "/ai/analysis", ScriptedReply::ok(fullAnalysis()));
        QVERIFY(page.open());
        LearningAnalysisController &c = page.c();
        QCOMPARE(c.error(), QString());
        QCOMPARE(figureValue(c, "learned"), "40个");
        QCOMPARE(figureValue(c, "mastered"), "10个");
        QCOMPARE(figureValue(c, "weak"), "3个");
        // The score has one decimal even when it is whole, unlike the counts.
        QCOMPARE(figureValue(c, "score"), "85.0分");
        QCOMPARE(figureValue(c, "streak"), "4天");
        QCOMPARE(figureValue(c, "time"), "1.5时");
        // 10 * 100 / 40 = 25.
        QCOMPARE(c.masteryRate(), 25);
        QCOMPARE(c.masteryRateText(), "25%");
        QStringList heights, labels;
        for (const QVariant &bar : c.weekBars()) {
            heights << QString::number(bar.toMap().value("height").toDouble());
            labels << bar.toMap().value("label").toString();
        }
        // The best day fills the full height of 120 and the others are in proportion: 3 of 12
        // gives 30, and 6 of 12 gives 60.
        QCOMPARE(heights, (QStringList{"30", "60", "0", "120", "30", "0", "60"}));
        QCOMPARE(labels, (QStringList{"一", "二", "三", "四", "五", "六", "日"}));
        QCOMPARE(c.weekTotalLine(), "本周共学习 30 个字");
        // The analysis carries no finer levels, so mastered characters go to the top row, the
        // remaining 40 - 10 = 30 to the lowest, and the four rows between stay at zero.
        QCOMPARE(levelTexts(c), (QStringList{"30字 (75%)", "0字 (0%)", "0字 (0%)", "0字 (0%)", "0字 (0%)", "10字 (25%)"}));
        QCOMPARE(c.distribution().at(5).toMap().value("label").toString(), "精通");
        QCOMPARE(c.distribution().at(0).toMap().value("ratio").toDouble(), 0.75);
        QCOMPARE(c.weakChars(), (QStringList{"日", "月", "山"}));
        QCOMPARE(c.suggestions(), (QStringList{"先复习再学新字", "多听几遍读音"}));

        QSignalSpy went(&c, &LearningAnalysisController::navigationRequested);
        c.openReview();
        QCOMPARE(went.first().first().toString(), "/review");
    }

    void analysisAnswers_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("learned");
        QTest::addColumn<QString>("mastered");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QStringList>("levels");
        QTest::addColumn<QString>("weekTotal");
        QTest::addColumn<QStringList>("suggestions");
        // The text shown when there is no suggestion. It is expected both for a missing list and
        // for an empty one.
        const QStringList none{"暂无学习数据，完成一次学习后再来看吧"};
        const QStringList zeros{"0字 (0%)", "0字 (0%)", "0字 (0%)", "0字 (0%)", "0字 (0%)", "0字 (0%)"};
        QTest::newRow("empty") << QJsonObject{} << "0个" << "0个" << "0%" << zeros << "本周共学习 0 个字" << none;
        // The rate may pass 100%: 12 of 10 is 120%. The lowest row would be 10 - 12 = -2 and is
        // held at 0, so the 12 mastered are the whole and make 100%.
        QTest::newRow("more mastered than learned")
            << QJsonObject{{"totalLearned", 10}, {"totalMastered", 12}} << "10个" << "12个" << "120%"
            << QStringList{"0字 (0%)", "0字 (0%)", "0字 (0%)", "0字 (0%)", "0字 (0%)", "12字 (100%)"}
            << "本周共学习 0 个字" << none;
        // 1e300 is first cut to 2147483647. That times 100 no longer fits 32 bits, so the rate
        // must be computed in a wider type, or it would turn into a wrong or negative figure.
        QTest::newRow("far more mastered than learned")
            << QJsonObject{{"totalLearned", 1}, {"totalMastered", 1e300}} << "1个" << "2147483647个" << "214748364700%"
            << QStringList{"0字 (0%)", "0字 (0%)", "0字 (0%)", "0字 (0%)", "0字 (0%)", "2147483647字 (100%)"}
            << "本周共学习 0 个字" << none;
        // Each negative day counts as 0 before adding, so -4 and 2 give 2 and not -2.
        QTest::newRow("counts below zero")
            << QJsonObject{{"totalLearned", -5}, {"totalMastered", -2}, {"weeklyTrend", QJsonArray{-4, 2}}} << "0个"
            << "0个" << "0%" << zeros << "本周共学习 2 个字" << none;
        // The counts are cut first and the shares are computed from the cut values: 3 of 9 is 33%
        // and the other 6 are 66%. Since both are cut, they need not add up to 100.
        QTest::newRow("fractions truncated")
            << QJsonObject{{"totalLearned", 9.9}, {"totalMastered", 3.5}} << "9个" << "3个" << "33%"
            << QStringList{"6字 (66%)", "0字 (0%)", "0字 (0%)", "0字 (0%)", "0字 (0%)", "3字 (33%)"}
            << "本周共学习 0 个字" << none;
        QTest::newRow("huge counts")
            << QJsonObject{{"totalLearned", 1e300}, {"totalMastered", 1e300}} << "2147483647个" << "2147483647个"
            << "100%" << QStringList{"0字 (0%)", "0字 (0%)", "0字 (0%)", "0字 (0%)", "0字 (0%)", "2147483647字 (100%)"}
            << "本周共学习 0 个字" << none;
        QTest::newRow("an empty list of suggestions")
            << QJsonObject{{"suggestions", QJsonArray{}}} << "0个" << "0个" << "0%" << zeros << "本周共学习 0 个字" << none;
        // Seven zeros make the best day 0, and the bar heights must not be divided by it. The
        // empty suggestion is dropped and the other one stays.
        QTest::newRow("a week of zeros")
            << QJsonObject{{"weeklyTrend", QJsonArray{0, 0, 0, 0, 0, 0, 0}}, {"suggestions", QJsonArray{"加油", ""}}}
            << "0个" << "0个" << "0%" << zeros << "本周共学习 0 个字" << QStringList{"加油"};
        // The first seven days are used, giving 7; with the two extra days the total would be 107.
        QTest::newRow("more than seven days")
            << QJsonObject{{"weeklyTrend", QJsonArray{1, 1, 1, 1, 1, 1, 1, 50, 50}}} << "0个" << "0个" << "0%" << zeros
            << "本周共学习 7 个字" << none;
    }
    void analysisAnswers()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, learned);
        QFETCH(QString, mastered);
        QFETCH(QString, rate);
        QFETCH(QStringList, levels);
        QFETCH(QString, weekTotal);
        QFETCH(QStringList, suggestions);
        Page<LearningAnalysisController> page;
        page.env.routes->set("GET", "/ai/analysis", ScriptedReply::ok(answer));
        QVERIFY(page.open());
        LearningAnalysisController &c = page.c();
        QCOMPARE(c.error(), QString());
        QCOMPARE(figureValue(c, "learned"), learned);
        QCOMPARE(figureValue(c, "mastered"), mastered);
        QCOMPARE(c.masteryRateText(), rate);
        // A rate that overflowed would usually show up as a negative number here.
        QVERIFY(c.masteryRate() >= 0);
        QCOMPARE(c.masteryFill(), std::min(1.0, c.masteryRate() / 100.0)); // the bar is full beyond 100 %
        QCOMPARE(levelTexts(c), levels);
        QCOMPARE(c.weekTotalLine(), weekTotal);
        QCOMPARE(c.suggestions(), suggestions);
        // Bounds that must hold for every row whatever the server sends, so that the drawing
        // cannot leave its area: at most seven bars, heights up to kBarHeight and shares between 0
        // and 1.
        QVERIFY(c.weekBars().size() <= 7);
        for (const QVariant &bar : c.weekBars()) {
            const double height = bar.toMap().value("height").toDouble();
            QVERIFY2(height >= 0 && height <= LearningAnalysisController::kBarHeight, qPrintable(QString::number(height)));
        }
        for (const QVariant &row : c.distribution()) {
            const double ratio = row.toMap().value("ratio").toDouble();
            QVERIFY(ratio >= 0 && ratio <= 1);
        }
    }

    // Below 60 minutes the text is in minutes, from 60 on in hours with at most one decimal, and
    // none for whole hours. 100 / 60 = 1.67 is rounded to 1.7, unlike the percentages, which are
    // cut.
    void studyTime_data()
    {
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "0分";
        QTest::newRow("45") << qint64(45) << "45分";
        QTest::newRow("59") << qint64(59) << "59分";
        QTest::newRow("60") << qint64(60) << "1时";
        QTest::newRow("90") << qint64(90) << "1.5时";
        QTest::newRow("100") << qint64(100) << "1.7时";
        QTest::newRow("120") << qint64(120) << "2时";
        QTest::newRow("below zero") << qint64(-30) << "0分";
    }
    void studyTime()
    {
        QFETCH(qint64, minutes);
        QFETCH(QString, text);
        QCOMPARE(studyTimeText(minutes), text);
    }

    void averageScore_data()
    {
        QTest::addColumn<QJsonValue>("score");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << QJsonValue(85) << "85.0分";
        QTest::newRow("one decimal") << QJsonValue(85.5) << "85.5分";
        // 66.7 has no exact binary form; the text must not show the digits of that error.
        QTest::newRow("shortest form") << QJsonValue(66.7) << "66.7分";
        QTest::newRow("zero") << QJsonValue(0) << "0.0分";
        // The score is held between 0 and 100, so 250 shows as 100.0 and -3 as 0.0.
        QTest::newRow("above 100") << QJsonValue(250) << "100.0分";
        QTest::newRow("below zero") << QJsonValue(-3) << "0.0分";
        // A number this small could be printed with an exponent; the screen must show 0.0 instead.
        QTest::newRow("tiny") << QJsonValue(1e-7) << "0.0分";
        // A null score is treated as no score and shows zero, while analysisFailures_data expects
        // a score sent as text to fail the load.
        QTest::newRow("absent") << QJsonValue(QJsonValue::Null) << "0.0分";
    }
    void averageScore()
    {
        QFETCH(QJsonValue, score);
        QFETCH(QString, text);
        Page<LearningAnalysisController> page;
        page.env.routes->set("GET", "/ai/analysis", ScriptedReply::ok(QJsonObject{{"avgScore", score}}));
        QVERIFY(page.open());
        QCOMPARE(figureValue(page.c(), "score"), text);
    }

    void analysisFailures_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<ScriptedReply>("reply");
        QTest::newRow("server error") << true << ScriptedReply::envelope(500, false, {}, "ERR", "服务器忙");
        // The data is complete, but the refusal in the envelope decides, so none of it may be
        // shown.
        QTest::newRow("refused") << true << ScriptedReply::envelope(200, false, fullAnalysis());
        QTest::newRow("data a list") << true << ScriptedReply::ok(QJsonArray{});
        QTest::newRow("no data") << true << ScriptedReply::ok();
        QTest::newRow("a count as text") << true << ScriptedReply::ok(QJsonObject{{"totalLearned", "很多"}});
        QTest::newRow("a score as text") << true << ScriptedReply::ok(QJsonObject{{"avgScore", "85"}});
        QTest::newRow("a week as text") << true << ScriptedReply::ok(QJsonObject{{"weeklyTrend", "1,2,3"}});
        // The entries inside the lists are checked as well: a single day sent as text fails the
        // whole analysis, and so does a weak character sent as a number.
        QTest::newRow("a day as text") << true << ScriptedReply::ok(QJsonObject{{"weeklyTrend", QJsonArray{1, "2"}}});
        QTest::newRow("a weak character as number") << true << ScriptedReply::ok(QJsonObject{{"weakChars", QJsonArray{1}}});
        QTest::newRow("offline") << false << ScriptedReply::ok(fullAnalysis());
    }
    void analysisFailures()
    {
        QFETCH(bool, online);
        QFETCH(ScriptedReply, reply);
        Page<LearningAnalysisController> page(online);
        page.env.routes->set("GET", "/ai/analysis", reply);
        QVERIFY(page.open());
        QVERIFY(!page.c().loading());
        // Every failure shows the same text here, even when the server sent a message of its own;
        // the recommendation page, in contrast, passes that message on.
        QCOMPARE(page.c().error(), "学习分析加载失败，请检查网络后重试");
        if (!online)
            return;
        // The retry on the same page must clear the error and show the new figures.
        page.env.routes->set("GET", "/ai/analysis", ScriptedReply::ok(fullAnalysis()));
        QVERIFY(page.reload());
        QCOMPARE(page.c().error(), QString());
        QCOMPARE(figureValue(page.c(), "learned"), "40个");
    }
};

// These controllers are tested without their views, so a core application with its event loop is
// enough.
QTEST_GUILESS_MAIN(TestInsights)
#include "tst_insights.moc"

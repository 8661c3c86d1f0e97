// Lesson locations: rendering and parsing of the lesson query, and the growth map's choices of
// start character and call-to-action texts.
#include "core/errors/errors.h"
#include "core/router/curriculum_lesson_selection.h"

#include <QTest>
#include <QUrl>

using namespace mt;

namespace {

// Goes through QUrl as the router text would, then hands over just the query. The path plays no
// part in parsing, so the session and the hub location can both be read back this way.
std::optional<CurriculumLessonSelection> parseLocation(const QString &location)
{
    return CurriculumLessonSelection::fromQuery(QUrlQuery(QUrl(location)));
}

// The state defaults to pending, so rows that depend on learned or due characters have to say so.
CurriculumChar ch(int id, const QString &text, CurriculumCharState state = CurriculumCharState::pending)
{
    CurriculumChar c;
    c.id = id;
    c.character = text;
    c.state = state;
    return c;
}

// Volume 2, unit 3, lesson 4 are fixed. The learned count and the next id are taken as given and
// not derived from chars, so a row can combine values that disagree, such as a next id in a lesson
// without characters.
CurriculumLesson lesson(QList<CurriculumChar> chars, bool locked = false, bool completed = false, int learned = 0,
                        std::optional<int> next = std::nullopt)
{
    CurriculumLesson l;
    l.volume = 2;
    l.unit = 3;
    l.lesson = 4;
    l.chars = chars;
    l.locked = locked;
    l.completed = completed;
    l.learnedCount = learned;
    l.nextCharId = next;
    return l;
}

// Character with id and text alone, which is what the plan's call to action needs to look up a
// name.
Character character(int id, const QString &text)
{
    Character c;
    c.id = id;
    c.character = text;
    return c;
}

} // namespace

class TestLessonSelection : public QObject {
    Q_OBJECT

private slots:
    void rendersTheDocumentedTexts()
    {
        // The parameters have a fixed order: source, volume, unit, lesson, then startCharId and
        // review. The two locations differ in the path alone.
        CurriculumLessonSelection s{1, 2, 3, 57, true};
        QCOMPARE(s.location(), QStringLiteral("/learn/session?source=curriculum&volume=1&unit=2&lesson=3&startCharId=57&review=1"));
        QCOMPARE(s.hubLocation(), QStringLiteral("/learn?source=curriculum&volume=1&unit=2&lesson=3&startCharId=57&review=1"));
        CurriculumLessonSelection plain{1, 2, 3, std::nullopt, false};
        QCOMPARE(plain.hubLocation(), QStringLiteral("/learn?source=curriculum&volume=1&unit=2&lesson=3"));
        // The four are source, volume, unit and lesson. Unset options are left out altogether, not
        // written as empty or as review=0.
        QCOMPARE(QUrlQuery(QUrl(plain.location())).queryItems().size(), 4);
        CurriculumLessonSelection reviewOnly{5, 10, 10, std::nullopt, true};
        QCOMPARE(reviewOnly.location(), QStringLiteral("/learn/session?source=curriculum&volume=5&unit=10&lesson=10&review=1"));
        // A start id of 0 is still written: what counts is whether the optional holds a value, not
        // whether that value is zero.
        CurriculumLessonSelection startOnly{1, 1, 1, 0, false};
        QCOMPARE(startOnly.location(), QStringLiteral("/learn/session?source=curriculum&volume=1&unit=1&lesson=1&startCharId=0"));
    }

    void everySelectionInRangeRoundTrips()
    {
        // Covers all 5 * 10 * 10 lessons with three start ids and both review settings: 3000
        // selections, each parsed from two texts. The id -3 is included because start ids have no
        // lower limit in the query.
        for (int v = 1; v <= 5; ++v)
            for (int u = 1; u <= 10; ++u)
                for (int l = 1; l <= 10; ++l)
                    for (std::optional<int> start : {std::optional<int>(), std::optional<int>(57),
                                                     std::optional<int>(-3)})
                        for (bool review : {false, true}) {
                            const CurriculumLessonSelection s{v, u, l, start, review};
                            for (const QString &text : {s.location(), s.hubLocation()}) {
                                const auto back = parseLocation(text);
                                // The empty result is tested first, since the other two conditions
                                // dereference it. Rendering again must also give the session
                                // location, even when the text parsed was the hub one. QFAIL
                                // returns from the whole function, so the first broken text ends
                                // all the loops.
                                if (!back || !(*back == s) || back->location() != s.location())
                                    QFAIL(qPrintable(QStringLiteral("round trip broke for ") + text));
                            }
                        }
    }

    void parsing_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("expected"); // "none", "error", or the location of the result

        const QString base = QStringLiteral("source=curriculum&volume=1&unit=2&lesson=3");
        QTest::newRow("no source") << "volume=1&unit=2&lesson=3" << "none";
        QTest::newRow("other source") << "source=plan&volume=1&unit=2&lesson=3" << "none";
        QTest::newRow("source case differs") << "source=Curriculum&volume=1&unit=2&lesson=3" << "none";
        // The source is judged first. volume=x would be an error for a curriculum location, but
        // here it is not looked at and the result is simply no selection.
        QTest::newRow("source alone is not examined further") << "source=today&volume=x" << "none";
        QTest::newRow("volume 6") << "source=curriculum&volume=6&unit=2&lesson=3" << "error";
        QTest::newRow("volume 0") << "source=curriculum&volume=0&unit=2&lesson=3" << "error";
        QTest::newRow("unit 0") << "source=curriculum&volume=1&unit=0&lesson=3" << "error";
        QTest::newRow("unit 11") << "source=curriculum&volume=1&unit=11&lesson=3" << "error";
        QTest::newRow("lesson 11") << "source=curriculum&volume=1&unit=2&lesson=11" << "error";
        QTest::newRow("lesson missing") << "source=curriculum&volume=1&unit=2" << "error";
        QTest::newRow("lesson x") << "source=curriculum&volume=1&unit=2&lesson=x" << "error";
        // An empty value is treated like a missing one or a word: the lesson address is invalid.
        // There is no default lesson to fall back to.
        QTest::newRow("lesson empty") << "source=curriculum&volume=1&unit=2&lesson=" << "error";
        QTest::newRow("lesson fraction") << "source=curriculum&volume=1&unit=2&lesson=3.0" << "error";
        // The number does not fit a 32-bit int and must be refused, not wrapped into some volume
        // that might be in range.
        QTest::newRow("volume beyond int") << "source=curriculum&volume=99999999999&unit=2&lesson=3" << "error";
        QTest::newRow("minimal") << base << "/learn/session?" + base;
        // QUrlQuery does not turn a plus sign into a blank, so the number parser sees "+3" and
        // accepts it. Rendering then drops the sign.
        QTest::newRow("signed lesson") << "source=curriculum&volume=1&unit=2&lesson=+3" << "/learn/session?" + base;
        // An unreadable start id is dropped and the lesson still opens, unlike volume, unit and
        // lesson, whose bad values make the whole address fail.
        QTest::newRow("startCharId abc") << base + "&startCharId=abc" << "/learn/session?" + base;
        QTest::newRow("startCharId empty") << base + "&startCharId=" << "/learn/session?" + base;
        QTest::newRow("startCharId has no range") << base + "&startCharId=900000" << "/learn/session?" + base + "&startCharId=900000";
        // The flag is set by the text 1. Other spellings, such as true, count as no review and
        // raise no error.
        QTest::newRow("review true") << base + "&review=true" << "/learn/session?" + base;
        QTest::newRow("review 0") << base + "&review=0" << "/learn/session?" + base;
        QTest::newRow("review 1") << base + "&review=1" << "/learn/session?" + base + "&review=1";
        // Input order does not matter and x is ignored. The rendered result is back in the fixed
        // order and without the extra parameter.
        QTest::newRow("other order, extra parameter") << "review=1&lesson=3&x=y&unit=2&startCharId=8&volume=1&source=curriculum"
                                                      << "/learn/session?" + base + "&startCharId=8&review=1";
    }

    void parsing()
    {
        QFETCH(QString, query);
        QFETCH(QString, expected);
        const QUrlQuery q(query);
        if (expected == QLatin1String("error")) {
            // QFAIL is reached when nothing was thrown. An exception of another type is not caught
            // here, so it fails the test as well.
            try {
                CurriculumLessonSelection::fromQuery(q);
                QFAIL("no format error");
            } catch (const FormatError &e) {
                QCOMPARE(e.message(), QStringLiteral("课程地址无效"));
            }
            return;
        }
        const auto s = CurriculumLessonSelection::fromQuery(q);
        if (expected == QLatin1String("none")) {
            QVERIFY(!s);
            return;
        }
        // Must stand before the comparison, because a missing selection would otherwise be
        // dereferenced.
        QVERIFY(s);
        QCOMPARE(s->location(), expected);
    }

    void lessonStart_data()
    {
        QTest::addColumn<CurriculumLesson>("lesson");
        QTest::addColumn<bool>("review");
        QTest::addColumn<int>("expected"); // 0: none

        // One learned character followed by two due ones, so that the first due is neither the
        // first in the list nor the last.
        const QList<CurriculumChar> chars{ch(11, "大", CurriculumCharState::learned),
                                          ch(12, "小", CurriculumCharState::review),
                                          ch(13, "多", CurriculumCharState::review)};
        const QList<CurriculumChar> noneDue{ch(21, "上", CurriculumCharState::learned), ch(22, "下")};
        // The next id 12 is a valid choice, yet the lock wins: a locked lesson has no start in
        // either mode.
        QTest::newRow("locked") << lesson(chars, true, false, 0, 12) << false << 0;
        QTest::newRow("locked even in review") << lesson(chars, true) << true << 0;
        // The next id 5 is set but there is no character to go with it, so nothing is returned.
        QTest::newRow("no characters") << lesson({}, false, false, 0, 5) << false << 0;
        QTest::newRow("no characters in review") << lesson({}) << true << 0;
        // The next id decides, not the state of the characters: 13 is taken although 12 comes
        // earlier in the list and is due too.
        QTest::newRow("learning takes next") << lesson(chars, false, false, 1, 13) << false << 13;
        // Without a next id there is no start. Learning does not fall back to the first character
        // the way review does.
        QTest::newRow("learning without next") << lesson(chars) << false << 0;
        // Review ignores the next id 11 and walks the list: 11 is learned, 12 is the first in
        // state review.
        QTest::newRow("review takes first due") << lesson(chars, false, true, 3, 11) << true << 12;
        QTest::newRow("review with none due takes first") << lesson(noneDue) << true << 21;
    }

    void lessonStart()
    {
        QFETCH(CurriculumLesson, lesson);
        QFETCH(bool, review);
        QFETCH(int, expected);
        // None is mapped to 0 for the comparison, so the rows must not use 0 as a real character
        // id.
        QCOMPARE(curriculumLessonStart(lesson, review).value_or(0), expected);
    }

    void selectionForLesson()
    {
        const auto s = curriculumLessonSelectionFor(lesson({ch(1, "大")}), true, 1);
        QCOMPARE(s.location(), QStringLiteral("/learn/session?source=curriculum&volume=2&unit=3&lesson=4&startCharId=1&review=1"));
        // Taken as they are: no range applies outside parsing.
        CurriculumLesson odd = lesson({});
        odd.volume = 9;
        // Parsing would refuse volume 9. Built directly from a lesson, the selection carries it
        // unchanged.
        QCOMPARE(curriculumLessonSelectionFor(odd, false, std::nullopt).volume, 9);
    }

    void lessonCta_data()
    {
        QTest::addColumn<CurriculumLesson>("lesson");
        QTest::addColumn<int>("charId"); // 0: none
        QTest::addColumn<QString>("expected");

        const QList<CurriculumChar> chars{ch(11, "大"), ch(12, "小")};
        // Completion is checked before the id. That is why 99, which the lesson does not contain,
        // still gives the review text and not the data error.
        QTest::newRow("completed with any id") << lesson(chars, false, true, 2) << 99 << "复习本课";
        QTest::newRow("completed without id") << lesson(chars, false, true, 2) << 0 << "复习本课";
        QTest::newRow("id not in lesson") << lesson(chars) << 99 << "课程数据有误";
        QTest::newRow("no id") << lesson(chars) << 0 << "课程数据有误";
        // The learned count picks the wording: 0 gives the start text, 1 gives the continue text.
        // The quoted character is the one found by id, here 12.
        QTest::newRow("nothing learned") << lesson(chars) << 12 << "开始学“小”";
        QTest::newRow("some learned") << lesson(chars, false, false, 1) << 12 << "从“小”继续";
    }

    void lessonCta()
    {
        QFETCH(CurriculumLesson, lesson);
        QFETCH(int, charId);
        QFETCH(QString, expected);
        QCOMPARE(curriculumLessonCta(lesson, charId ? std::optional<int>(charId) : std::nullopt), expected);
    }

    void planCta_data()
    {
        QTest::addColumn<QList<qint64>>("completed");
        QTest::addColumn<QList<qint64>>("pending");
        QTest::addColumn<QString>("expected");

        QTest::newRow("nothing done") << QList<qint64>{} << QList<qint64>{} << "开始学“一”";
        QTest::newRow("one confirmed") << QList<qint64>{1} << QList<qint64>{} << "从“二”继续";
        // A completion not yet confirmed moves the plan on just like a confirmed one, so 2 is next
        // in this row and in the one above.
        QTest::newRow("one pending") << QList<qint64>{} << QList<qint64>{1} << "从“二”继续";
        QTest::newRow("all confirmed") << QList<qint64>{1, 2, 3} << QList<qint64>{} << "今日课程已完成";
        // All three ids are done, but 2 and 3 are merely pending, so the text speaks of waiting
        // for sync. The finished text needs every id confirmed.
        QTest::newRow("rest waits for sync") << QList<qint64>{1} << QList<qint64>{2, 3} << "学习记录待同步";
        // The next id is 3, for which the test passes no character. The result is the data error
        // and not a text with an empty name.
        QTest::newRow("next not among characters") << QList<qint64>{1, 2} << QList<qint64>{} << "课程数据有误";
    }

    void planCta()
    {
        QFETCH(QList<qint64>, completed);
        QFETCH(QList<qint64>, pending);
        QFETCH(QString, expected);
        // The task lists new characters 1, 2 and 3 in learning order; the next one is the first
        // that is in neither the confirmed nor the pending list.
        DailyPlanTask task{QStringLiteral("t1"), QStringLiteral("learn"), {1, 2, 3}};
        DailyPlan plan;
        plan.tasks = {task};
        plan.completedNewCharIds = completed;
        plan.localPendingCompletedIds = pending;
        // Character 3 is left out for the last row. The rows where nothing is left to learn do not
        // need it.
        const QList<Character> characters{character(1, "一"), character(2, "二")};
        QCOMPARE(dailyPlanCta(plan, task, characters), expected);
    }
};

QTEST_GUILESS_MAIN(TestLessonSelection)
#include "tst_lesson_selection.moc"

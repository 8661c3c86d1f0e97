// The learn session's pure rules: the stable hash, the test step's options, the practice step's
// word cards, the tracing check, the gutter and the built-in assets.

#include "presentation/learn/learn_rules.h"

#include <QTest>

using namespace mt;

namespace {

// Fills in id, text and words and leaves the rest at their defaults. The order of the words
// matters: in the word card rows the first word of the character is the target.
Character ch(qint64 id, const QString &text, const QStringList &words = {})
{
    Character c;
    c.id = id;
    c.character = text;
    c.words = words;
    return c;
}

// Flattens the options to their ids in order, so one string comparison checks membership, order
// and count together: options 2, 3, 1 become "2,3,1".
QString ids(const QList<Character> &list)
{
    QStringList out;
    for (const Character &c : list)
        out << QString::number(c.id);
    return out.join(QLatin1Char(','));
}

// Puts an asterisk before the target word, so a row checks both the order of the cards and which
// of them is marked. An empty list gives an empty string, which is what the rows without cards
// expect.
QString words(const QList<LessonWordOption> &list)
{
    QStringList out;
    for (const LessonWordOption &o : list)
        out << (o.isTarget ? QStringLiteral("*") : QString()) + o.word;
    return out.join(QLatin1Char(','));
}

// The words overlap on purpose of the skip rule: 日月, the second word of 月, also contains 日, so it
// cannot serve as the other word for either of the two characters.
const Character ri = ch(1, QStringLiteral("日"), {"日出", "生日"});
const Character yue = ch(2, QStringLiteral("月"), {"月亮", "日月"});
const Character shan = ch(3, QStringLiteral("山"), {"高山", "山羊"});

} // namespace

class TestLearnRules : public QObject {
    Q_OBJECT

private slots:
    void stableHash_data();
    void stableHash();
    void testOptions_data();
    void testOptions();
    void wordOptions_data();
    void wordOptions();
    void writingTrace_data();
    void writingTrace();
    void gutterAndAssets();
};

void TestLearnRules::stableHash_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("hash");
    QTest::newRow("empty") << QString() << qint64(0);
    QTest::newRow("one unit") << QStringLiteral("a") << qint64(97);
    // Each unit multiplies the sum so far by 31 and then adds its own code: 97 * 31 + 98 = 3105.
    // Swapping the letters would give another number, so order counts.
    QTest::newRow("two units") << QStringLiteral("ab") << qint64(97 * 31 + 98);
    // The sum over "review-session" without any reduction, taken modulo 2^31 at the end, agrees.
    QTest::newRow("kept below 2^31") << QStringLiteral("review-session") << qint64(1372816673);
    // A single unit hashes to its own UTF-16 code, so a character outside ASCII gives its full
    // 16-bit value and not the sum of its UTF-8 bytes.
    QTest::newRow("Chinese") << QStringLiteral("日") << qint64(0x65E5);
}

void TestLearnRules::stableHash()
{
    QFETCH(QString, text);
    QFETCH(qint64, hash);
    QCOMPARE(stableLessonHash(text), hash);
}

void TestLearnRules::testOptions_data()
{
    QTest::addColumn<Character>("current");
    QTest::addColumn<QList<Character>>("source");
    QTest::addColumn<QString>("seed");
    QTest::addColumn<QString>("expected");

    // The hash row above fixes this value at 1372816673, which leaves 2 when divided by 3. The
    // expected orders below are computed from it, so a changed hash function shows up in
    // stableHash first.
    const qint64 h = stableLessonHash(QStringLiteral("review-session"));
    const QList<Character> three{ri, yue, shan};
    // The answer slot is (h + index) mod 3; the others keep their order around it.
    const auto order = [](qint64 slot, const QStringList &current, const QStringList &others) {
        QStringList out = others;
        out.insert(slot, current.first());
        return out.join(QLatin1Char(','));
    };
    QTest::newRow("first of three, review seed") << ri << three << "review-session"
                                                 << order(h % 3, {"1"}, {"2", "3"});
    // Index 2 gives slot (2 + 2) mod 3 = 1, so the expected text is "1,3,2": the answer moves,
    // while 1 and 2 stay in source order.
    QTest::newRow("last of three") << shan << three << "review-session" << order((h + 2) % 3, {"3"}, {"1", "2"});
    QTest::newRow("single character gives one option") << ri << QList<Character>{ri} << "plan-7" << "1";
    // The current character is offered even when the source has nothing, so the answer is never
    // missing from its own question.
    QTest::newRow("empty source") << ri << QList<Character>{} << "plan-7" << "1";
    // Not in the list: its id stands for its place.
    const Character other = ch(10, QStringLiteral("木"));
    // Slot (2 + 10) mod 3 = 0 gives "10,1,2". The modulus stays 3 and character 3 is dropped: four
    // candidates are cut to three options, and the answer is not the one that goes.
    QTest::newRow("current not in source") << other << three << "review-session"
                                           << order((h + 10) % 3, {"10"}, {"1", "2"});
    const Character two = ch(4, QStringLiteral("水"));
    // With two candidates the modulus shrinks to 2. The seed "ab" hashes to 3105, which is odd, so
    // the answer takes slot 1 and the order is "4,1".
    QTest::newRow("two candidates") << ri << QList<Character>{ri, two} << "ab" << order((97 * 31 + 98) % 2, {"1"}, {"4"});
}

void TestLearnRules::testOptions()
{
    QFETCH(Character, current);
    QFETCH(QList<Character>, source);
    QFETCH(QString, seed);
    QFETCH(QString, expected);
    QCOMPARE(ids(buildTestCharacterOptions(current, source, seed)), expected);
    // A redraw gives the same order.
    QCOMPARE(ids(buildTestCharacterOptions(current, source, seed)), expected);
}

void TestLearnRules::wordOptions_data()
{
    QTest::addColumn<Character>("character");
    QTest::addColumn<QList<Character>>("source");
    QTest::addColumn<QString>("seed");
    QTest::addColumn<QString>("expected");

    // "" hashes to 0, "a" to 97: the seed number's parity is the position's, or flipped.
    QTest::newRow("even seed number: target first") << ri << QList<Character>{ri, yue, shan} << ""
                                                    << "*日出,月亮";
    // The seed gives 97 and 日 stands at position 0, so the sum is odd and the target comes second.
    // The cards are the same two as in the row above.
    QTest::newRow("odd seed number: target second") << ri << QList<Character>{ri, yue, shan} << "a"
                                                    << "月亮,*日出";
    // 月's words: 月亮 and 日月; 日月 contains 月 and is skipped where 月 is the character.
    QTest::newRow("word containing the character is skipped")
        << yue << QList<Character>{ch(5, "明", {"明月", "光明"}), yue} << "" << "光明,*月亮";
    // The one candidate, 明月, contains 月. A target without a partner is not shown alone; the whole
    // list comes back empty.
    QTest::newRow("no second word: no cards")
        << yue << QList<Character>{ch(5, "明", {"明月"}), yue} << "" << "";
    QTest::newRow("no words: no cards") << ch(6, "土") << QList<Character>{ri, yue} << "" << "";
    // 日出 belongs to another character here but equals the target, so 元旦 is taken. With 日 at
    // position 1 and seed number 0 the target is second.
    QTest::newRow("the target itself is not the second word")
        << ri << QList<Character>{ch(7, "旦", {"日出", "元旦"}), ri} << "" << "元旦,*日出";
}

void TestLearnRules::wordOptions()
{
    QFETCH(Character, character);
    QFETCH(QList<Character>, source);
    QFETCH(QString, seed);
    QFETCH(QString, expected);
    QCOMPARE(words(buildUseWordOptions(character, source, seed)), expected);
}

void TestLearnRules::writingTrace_data()
{
    QTest::addColumn<qint64>("durationMs");
    QTest::addColumn<bool>("inside");
    QTest::addColumn<double>("length");
    QTest::addColumn<bool>("valid");
    QTest::newRow("30 px in 200 ms: too quick") << qint64(200) << true << 30.0 << false;
    QTest::newRow("30 px in 300 ms") << qint64(300) << true << 30.0 << true;
    // Both values must pass as they stand, so the limits are inclusive and a change from "at
    // least" to "more than" at either one breaks this row.
    QTest::newRow("exactly 24 px in 250 ms") << qint64(250) << true << 24.0 << true;
    QTest::newRow("a dot") << qint64(800) << true << 3.0 << false;
    // Time and length are ample here, so the row shows that leaving the grid alone is enough to
    // reject a trace.
    QTest::newRow("left the grid") << qint64(2000) << false << 400.0 << false;
}

void TestLearnRules::writingTrace()
{
    QFETCH(qint64, durationMs);
    QFETCH(bool, inside);
    QFETCH(double, length);
    QFETCH(bool, valid);
    QCOMPARE(isValidWritingTrace(durationMs, inside, length), valid);
}

void TestLearnRules::gutterAndAssets()
{
    // Wide pages get no gutter, and 768 already counts as wide. The narrower widths step from 16
    // down to 14 somewhere between 390 and 360; the exact switch points are not fixed here.
    QCOMPARE(learningPageGutterForWidth(1024), 0);
    QCOMPARE(learningPageGutterForWidth(768), 0);
    QCOMPARE(learningPageGutterForWidth(500), 16);
    QCOMPARE(learningPageGutterForWidth(390), 16);
    QCOMPARE(learningPageGutterForWidth(360), 14);

    // The guide is a square whose edges belong to it: 0 and 240 are inside, while half a pixel
    // beyond either end is outside.
    QVERIFY(insideWritingGuide(0, 0, 240));
    QVERIFY(insideWritingGuide(240, 240, 240));
    QVERIFY(!insideWritingGuide(-0.5, 10, 240));
    QVERIFY(!insideWritingGuide(10, 240.5, 240));

    QCOMPARE(builtInPronunciationAsset(QStringLiteral("月")), QStringLiteral("assets/audio/golden/yue_char.mp3"));
    QCOMPARE(learningSceneAssetFor(QStringLiteral("山")),
             QStringLiteral("assets/images/ui/v3/golden_lesson/char_003_shan_scene.webp"));
    QCOMPARE(learningSceneAssetFor(QStringLiteral("木")), std::nullopt);
    // The lookup takes the whole text: 日月 finds nothing although 月 alone has a recording. Absence
    // is reported as nullopt, not as an empty path.
    QCOMPARE(builtInPronunciationAsset(QStringLiteral("日月")), std::nullopt);
}

// Runs on a core application without a GUI, so no display is needed. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestLearnRules)
#include "tst_learn_rules.moc"

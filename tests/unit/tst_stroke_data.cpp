// The built-in stroke table: exact lookups, the records it shares, and the shape of its data.

#include "data/strokes/stroke_data_repository.h"

#include <QSet>
#include <QTest>

using namespace mt;

class TestStrokeData : public QObject {
    Q_OBJECT

private slots:
    void singleStroke();
    void strokeNamesInOrder();
    void onlyExactKeysAreFound_data();
    void onlyExactKeysAreFound();
    void lookupsShareOneRecord();
    void tableShape();
};

void TestStrokeData::singleStroke()
{
    const CharacterStrokeData *yi = StrokeDataRepository::getStrokeData(QStringLiteral("一"));
    QVERIFY(yi);
    QCOMPARE(yi->totalStrokes(), 1);
    QCOMPARE(yi->strokes[0].name, QStringLiteral("横"));
    QCOMPARE(yi->strokes[0].points, (QList<StrokePoint>{{0.1, 0.5}, {0.5, 0.48}, {0.9, 0.5}}));
}

void TestStrokeData::strokeNamesInOrder()
{
    const CharacterStrokeData *yu = StrokeDataRepository::getStrokeData(QStringLiteral("鱼"));
    QVERIFY(yu);
    QStringList names;
    for (const Stroke &stroke : yu->strokes)
        names << stroke.name;
    QCOMPARE(names.join(QLatin1Char(' ')), QStringLiteral("撇 横折 横 横 竖 横 横 撇 捺"));
}

void TestStrokeData::onlyExactKeysAreFound_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("not in the table") << QStringLiteral("山");
    QTest::newRow("empty") << QString();
    QTest::newRow("leading blank") << QStringLiteral(" 一");
    QTest::newRow("two characters") << QStringLiteral("一二");
}

void TestStrokeData::onlyExactKeysAreFound()
{
    QFETCH(QString, text);
    QCOMPARE(StrokeDataRepository::getStrokeData(text), nullptr);
}

void TestStrokeData::lookupsShareOneRecord()
{
    QCOMPARE(StrokeDataRepository::getStrokeData(QStringLiteral("木")),
             StrokeDataRepository::getStrokeData(QStringLiteral("木")));
}

void TestStrokeData::tableShape()
{
    static const QSet<QString> names{"横", "竖", "撇", "捺", "点", "横折", "横折钩", "横撇", "竖钩", "竖弯钩"};
    const QStringList characters = StrokeDataRepository::characters();
    QCOMPARE(characters.join(QString()), QStringLiteral("一二三十人大小口日月水火木土田牛羊鱼鸟花草林石米禾虫"));
    int strokes = 0;
    int points = 0;
    for (const QString &character : characters) {
        const CharacterStrokeData *data = StrokeDataRepository::getStrokeData(character);
        QVERIFY(data);
        for (const Stroke &stroke : data->strokes) {
            QVERIFY2(names.contains(stroke.name), qPrintable(character + stroke.name));
            QVERIFY2(stroke.points.size() >= 2 && stroke.points.size() <= 5, qPrintable(character + stroke.name));
            for (const StrokePoint &p : stroke.points)
                QVERIFY2(p.x >= 0.05 && p.x <= 0.98 && p.y >= 0.05 && p.y <= 0.98, qPrintable(character));
            points += int(stroke.points.size());
        }
        strokes += data->totalStrokes();
    }
    QCOMPARE(strokes, 120);
    QCOMPARE(points, 363);
    // Counts of the table that differ from a dictionary's.
    QCOMPARE(StrokeDataRepository::getStrokeData(QStringLiteral("鸟"))->totalStrokes(), 8);
    QCOMPARE(StrokeDataRepository::getStrokeData(QStringLiteral("虫"))->totalStrokes(), 7);
}

QTEST_GUILESS_MAIN(TestStrokeData)
#include "tst_stroke_data.moc"

// The built-in stroke table: exact lookups, the records it shares, and the shape of its data; the
// packaged resource behind it: read on the first miss only, converted in the right order and
// direction, and covering every character of the curriculum.

#include "data/strokes/stroke_data_repository.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineF>
#include <QSet>
#include <QTest>

using namespace mt;

class TestStrokeData : public QObject {
    Q_OBJECT

private slots:
    // First, while nothing has missed the table yet.
    void tableLookupsLeaveTheResourceUnread();
    void singleStroke();
    void strokeNamesInOrder();
    void onlyExactKeysAreFound_data();
    void onlyExactKeysAreFound();
    void lookupsShareOneRecord();
    void tableShape();
    void firstMissReadsTheResource();
    void tableCharactersKeepTheirValues();
    void convertedCharacters_data();
    void convertedCharacters();
    void resourceShape();
    void everyCurriculumCharacterHasStrokes();
};

void TestStrokeData::tableLookupsLeaveTheResourceUnread()
{
    for (const QString &character : StrokeDataRepository::characters())
        QVERIFY(StrokeDataRepository::getStrokeData(character));
    QVERIFY(!StrokeDataRepository::packagedResourceLoaded());
}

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
    QTest::newRow("in neither the table nor the resource") << QStringLiteral("龘");
    QTest::newRow("not a character") << QStringLiteral("A");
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

void TestStrokeData::firstMissReadsTheResource()
{
    const CharacterStrokeData *shan = StrokeDataRepository::getStrokeData(QStringLiteral("山"));
    QVERIFY(StrokeDataRepository::packagedResourceLoaded());
    QVERIFY(shan);
    QCOMPARE(shan->totalStrokes(), 3);
    // Decoded once, then shared.
    QCOMPARE(StrokeDataRepository::getStrokeData(QStringLiteral("山")), shan);
    QCOMPARE(StrokeDataRepository::packagedStrokeData(QStringLiteral("山")), shan);
}

// The resource has its own record of the 26 characters too; the table's values win.
void TestStrokeData::tableCharactersKeepTheirValues()
{
    for (const QString &character : StrokeDataRepository::characters()) {
        const CharacterStrokeData *answered = StrokeDataRepository::getStrokeData(character);
        const CharacterStrokeData *packaged = StrokeDataRepository::packagedStrokeData(character);
        QVERIFY2(packaged, qPrintable(character));
        QVERIFY2(answered != packaged, qPrintable(character));
    }
    const CharacterStrokeData *huo = StrokeDataRepository::getStrokeData(QStringLiteral("火"));
    QCOMPARE(huo->strokes[1].name, QStringLiteral("点"));
    QCOMPARE(huo->strokes[0].points, (QList<StrokePoint>{{0.3, 0.35}, {0.28, 0.42}}));
    // The resource follows the mainland order: 点 撇 撇 捺.
    QCOMPARE(StrokeDataRepository::packagedStrokeData(QStringLiteral("火"))->strokes[1].name, QStringLiteral("撇"));
}

namespace {

QString namesOf(const CharacterStrokeData &data)
{
    QStringList names;
    for (const Stroke &stroke : data.strokes)
        names << stroke.name;
    return names.join(QLatin1Char(' '));
}

// The way from a stroke's start to its end, y downwards.
QPointF overallWay(const Stroke &stroke)
{
    return QPointF(stroke.points.last().x - stroke.points.first().x, stroke.points.last().y - stroke.points.first().y);
}

} // namespace

void TestStrokeData::convertedCharacters_data()
{
    QTest::addColumn<QString>("character");
    QTest::addColumn<QString>("names");
    // The first stroke's way from start to end: +1 right or down, -1 left or up, 0 either.
    QTest::addColumn<int>("firstDx");
    QTest::addColumn<int>("firstDy");
    QTest::newRow("日") << "日" << "竖 横折 横 横" << 0 << 1;
    QTest::newRow("月") << "月" << "撇 横折钩 横 横" << -1 << 1;
    QTest::newRow("山") << "山" << "竖 竖弯 竖" << 0 << 1;
    QTest::newRow("猫") << "猫" << "撇 弯钩 撇 横 竖 竖 竖 横折 横 竖 横" << -1 << 1;
    QTest::newRow("我") << "我" << "撇 横 竖钩 提 斜钩 撇 点" << -1 << 0;
    QTest::newRow("火") << "火" << "点 撇 撇 捺" << 1 << 1;
}

void TestStrokeData::convertedCharacters()
{
    QFETCH(QString, character);
    QFETCH(QString, names);
    QFETCH(int, firstDx);
    QFETCH(int, firstDy);
    const CharacterStrokeData *data = StrokeDataRepository::packagedStrokeData(character);
    QVERIFY(data);
    QCOMPARE(namesOf(*data), names);
    const QPointF way = overallWay(data->strokes.first());
    if (firstDx != 0)
        QVERIFY2(way.x() * firstDx > 0.03, qPrintable(QStringLiteral("dx %1").arg(way.x())));
    if (firstDy != 0)
        QVERIFY2(way.y() * firstDy > 0.03, qPrintable(QStringLiteral("dy %1").arg(way.y())));
    // A 竖 runs down more than sideways; a 横 runs right more than up or down.
    for (const Stroke &stroke : data->strokes) {
        const QPointF w = overallWay(stroke);
        if (stroke.name == QStringLiteral("竖"))
            QVERIFY2(w.y() > 2 * std::abs(w.x()), qPrintable(character));
        if (stroke.name == QStringLiteral("横"))
            QVERIFY2(w.x() > 2 * std::abs(w.y()), qPrintable(character));
    }
}

// Every stroke of the resource: a reviewed stroke name (the header shows it to the child), 2 to 8
// points inside the box, and a pen path that goes somewhere.
void TestStrokeData::resourceShape()
{
    static const QSet<QString> approvedNames{
        "横", "竖", "撇", "捺", "点", "提", "横折", "横撇", "横钩", "横折钩", "横折提", "横折弯", "横折折",
        "横折弯钩", "横撇弯钩", "横折折撇", "横折折折钩", "横斜钩", "竖钩", "竖提", "竖折", "竖弯", "竖弯钩",
        "竖折撇", "竖折折", "竖折折钩", "撇点", "撇折", "斜钩", "弯钩", "卧钩"};
    const QStringList characters = StrokeDataRepository::packagedCharacters();
    QVERIFY(characters.size() >= 1500);
    for (const QString &character : characters) {
        const CharacterStrokeData *data = StrokeDataRepository::packagedStrokeData(character);
        QVERIFY2(data && data->totalStrokes() > 0, qPrintable(character));
        for (const Stroke &stroke : data->strokes) {
            QVERIFY2(approvedNames.contains(stroke.name), qPrintable(character + stroke.name));
            QVERIFY2(stroke.points.size() >= 2 && stroke.points.size() <= 8, qPrintable(character + stroke.name));
            double length = 0;
            for (qsizetype i = 0; i < stroke.points.size(); ++i) {
                const StrokePoint &p = stroke.points[i];
                QVERIFY2(p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1, qPrintable(character));
                if (i > 0)
                    length += QLineF(stroke.points[i - 1].x, stroke.points[i - 1].y, p.x, p.y).length();
            }
            QVERIFY2(length > 0.01, qPrintable(character + stroke.name));
        }
    }
}

// The resource is made from the curriculum: after the curriculum changes, tools/strokes must run
// again, or some characters would have no animation.
void TestStrokeData::everyCurriculumCharacterHasStrokes()
{
    QFile file(qEnvironmentVariable("MINGTU_TEST_SOURCE_DIR") + QStringLiteral("/server/content/curriculum.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonArray characters = QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("characters")).toArray();
    QVERIFY(!characters.isEmpty());
    QStringList missing;
    for (const QJsonValue &entry : characters) {
        const QString character = entry.toObject().value(QLatin1String("char")).toString();
        if (!StrokeDataRepository::getStrokeData(character))
            missing << character;
    }
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("no stroke data: ") + missing.join(QString())));
}

QTEST_GUILESS_MAIN(TestStrokeData)
#include "tst_stroke_data.moc"

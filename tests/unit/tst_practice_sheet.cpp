// The printable practice sheet: a real PDF file, read back with poppler's tools the way a viewer
// reads it (its text, its pages rendered to pictures), checked for the right characters, their
// readings and words, the stroke order step by step from the stroke data, the faint copies, the
// pages, and a refusal when the file cannot be written.
#include "data/strokes/stroke_data_repository.h"
#include "presentation/parent/practice_sheet.h"
#include "support/test_env.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTest>

using namespace mt;
using namespace mt::test;

namespace {

constexpr int kDpi = 144; // the rendered pictures: 2 pixels per point

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(program, QString::fromLocal8Bit(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The text a viewer finds in the file. Qt's PDF writer names some glyphs by the Kangxi radical that
// shares them (⽇ for 日): compatibility normalisation reads them as the characters again.
QString pdfText(const QString &pdf)
{
    return run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).normalized(QString::NormalizationForm_KC);
}

QImage renderPage(const QString &pdf, int page, const QString &prefix)
{
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(kDpi), QStringLiteral("-png"),
                                     QStringLiteral("-f"), QString::number(page + 1), QStringLiteral("-l"),
                                     QString::number(page + 1), QStringLiteral("-singlefile"), pdf, prefix});
    return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

QRect pixels(const QRectF &points)
{
    const double s = kDpi / 72.0;
    return QRectF(points.x() * s, points.y() * s, points.width() * s, points.height() * s).toAlignedRect();
}

bool isNewStrokeRed(QRgb c) { return qRed(c) > 170 && qGreen(c) < 110 && qBlue(c) < 110; }
bool isNeutralInk(QRgb c, int darkest, int lightest)
{
    const int r = qRed(c), g = qGreen(c), b = qBlue(c);
    return std::abs(r - g) < 12 && std::abs(g - b) < 12 && r >= darkest && r <= lightest;
}

struct Ink {
    int count = 0;
    QPointF centre; // in the cell's unit square
};

// The pixels of a cell that pass `is`, and where they lie on average.
template <typename Pred>
Ink inkIn(const QImage &image, const QRect &cell, Pred is)
{
    Ink ink;
    double sx = 0, sy = 0;
    // Leave out the cell's border lines.
    for (int y = cell.top() + 3; y < cell.bottom() - 2; ++y) {
        for (int x = cell.left() + 3; x < cell.right() - 2; ++x) {
            if (is(image.pixel(x, y))) {
                ++ink.count;
                sx += x;
                sy += y;
            }
        }
    }
    if (ink.count > 0)
        ink.centre = QPointF((sx / ink.count - cell.left()) / cell.width(), (sy / ink.count - cell.top()) / cell.height());
    return ink;
}

// The middle of a stroke's points, weighted by the length of its segments (a dot: its point).
QPointF strokeCentre(const Stroke &stroke)
{
    if (stroke.points.size() == 1)
        return {stroke.points.first().x, stroke.points.first().y};
    double sx = 0, sy = 0, total = 0;
    for (qsizetype i = 1; i < stroke.points.size(); ++i) {
        const auto &a = stroke.points[i - 1], &b = stroke.points[i];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        sx += (a.x + b.x) / 2 * length;
        sy += (a.y + b.y) / 2 * length;
        total += length;
    }
    return total > 0 ? QPointF(sx / total, sy / total) : QPointF(stroke.points.first().x, stroke.points.first().y);
}

// A made-up reading of its own for each entry: "pīnaa", "pīnab", ...
QString readingOf(int index)
{
    return QStringLiteral("pīn") + QChar(u'a' + index / 26) + QChar(u'a' + index % 26);
}

PracticeSheet sheetOf(const QStringList &characters)
{
    PracticeSheet sheet;
    sheet.title = QStringLiteral("小明的练习纸");
    sheet.subtitle = QStringLiteral("本周学的字");
    for (const QString &c : characters)
        sheet.entries << PracticeSheetEntry{c, readingOf(int(sheet.entries.size())),
                                            {c + QStringLiteral("字"), c + QStringLiteral("词"), c + QStringLiteral("不印")}};
    return sheet;
}

} // namespace

class TestPracticeSheet : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { dir_ = makeTempDir(); }

    // Each character's rows: its reading and two words as text, one numbered cell per stroke in
    // which the new stroke is red where the stroke data puts it and the earlier ones turn grey,
    // and faint copies in the first cells of the tracing row only.
    void strokesAreShownInWritingOrder_data()
    {
        QTest::addColumn<QString>("character");
        for (const char *c : {"日", "山", "木", "你", "家"})
            QTest::newRow(c) << QString::fromUtf8(c);
    }

    void strokesAreShownInWritingOrder()
    {
        QFETCH(QString, character);
        const CharacterStrokeData *data = StrokeDataRepository::getStrokeData(character);
        QVERIFY(data);
        const QString pdf = dir_->filePath(QStringLiteral("steps.pdf"));
        PracticeSheetLayout layout;
        QCOMPARE(sheetOf({QStringLiteral("大"), character}).writePdf(pdf, &layout), QString());
        QCOMPARE(layout.blocks.size(), 2);
        const PracticeSheetLayout::Block &block = layout.blocks[1];
        QCOMPARE(block.character, character);
        QCOMPARE(block.steps.size(), data->totalStrokes());

        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(readingOf(1)), qPrintable(text));
        QVERIFY2(text.contains(character + QStringLiteral("字")) && text.contains(character + QStringLiteral("词")),
                 qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("不印")), "only two words are printed");
        QVERIFY2(text.contains(QStringLiteral("小明的练习纸")), qPrintable(text));

        const QImage page = renderPage(pdf, block.page, dir_->filePath(QStringLiteral("steps")));
        QVERIFY(!page.isNull());
        int grey = -1;
        for (int i = 0; i < data->totalStrokes(); ++i) {
            const QRect cell = pixels(block.steps[i]);
            const Ink red = inkIn(page, cell, isNewStrokeRed);
            QVERIFY2(red.count > 5, qPrintable(QStringLiteral("step %1 shows no new stroke").arg(i + 1)));
            const QPointF expected = strokeCentre(data->strokes[i]);
            QVERIFY2(QLineF(red.centre, expected).length() < 0.12,
                     qPrintable(QStringLiteral("step %1: the red stroke lies at (%2, %3), stroke %1 at (%4, %5)")
                                    .arg(i + 1)
                                    .arg(red.centre.x(), 0, 'f', 2)
                                    .arg(red.centre.y(), 0, 'f', 2)
                                    .arg(expected.x(), 0, 'f', 2)
                                    .arg(expected.y(), 0, 'f', 2)));
            // The strokes written before are grey: more of them at each step.
            const Ink written = inkIn(page, cell, [](QRgb c) { return isNeutralInk(c, 120, 200); });
            if (i == 0)
                QVERIFY2(written.count < 10, "the first step shows no earlier stroke");
            else
                QVERIFY2(written.count > grey, qPrintable(QStringLiteral("step %1 shows no more grey").arg(i + 1)));
            grey = written.count;
        }
        // The model is written whole in dark ink.
        QVERIFY(inkIn(page, pixels(block.model), [](QRgb c) { return isNeutralInk(c, 0, 90); }).count > 50);
        // Faint copies first, then cells left empty for the child.
        QCOMPARE(block.faintCopies, 4);
        for (int i = 0; i < block.copies.size(); ++i) {
            const Ink faint = inkIn(page, pixels(block.copies[i]), [](QRgb c) { return isNeutralInk(c, 195, 230); });
            if (i < block.faintCopies)
                QVERIFY2(faint.count > 40, qPrintable(QStringLiteral("copy %1 is empty").arg(i + 1)));
            else
                QVERIFY2(faint.count < 5, qPrintable(QStringLiteral("cell %1 is not left empty").arg(i + 1)));
        }
    }

    // A week's thirty characters run over several A4 pages, each character whole on one page,
    // every one of them in the file's text.
    void aWeekFillsSeveralPages()
    {
        const QStringList characters = StrokeDataRepository::packagedCharacters().mid(0, 30);
        QCOMPARE(characters.size(), 30);
        const QString pdf = dir_->filePath(QStringLiteral("week.pdf"));
        PracticeSheetLayout layout;
        QCOMPARE(sheetOf(characters).writePdf(pdf, &layout), QString());
        QVERIFY(layout.pages >= 2);
        const QString info = run(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\b").arg(layout.pages))), qPrintable(info));
        QVERIFY2(info.contains(QStringLiteral("(A4)")), qPrintable(info));
        const QString text = pdfText(pdf);
        for (int i = 0; i < characters.size(); ++i)
            QVERIFY2(text.contains(readingOf(i)), qPrintable(characters[i]));
        for (const PracticeSheetLayout::Block &block : layout.blocks) {
            QVERIFY(block.page >= 0 && block.page < layout.pages);
            for (const QRectF &cell : block.copies)
                QVERIFY2(cell.bottom() < 841.89 - 30, qPrintable(block.character + QStringLiteral(" runs off its page")));
        }
    }

    // A character the stroke data does not know is still printed, from the font, without steps.
    void aCharacterWithoutStrokeDataIsPrintedWhole()
    {
        const QString unknown = QStringLiteral("龘");
        QVERIFY(!StrokeDataRepository::getStrokeData(unknown));
        const QString pdf = dir_->filePath(QStringLiteral("unknown.pdf"));
        PracticeSheetLayout layout;
        QCOMPARE(sheetOf({unknown}).writePdf(pdf, &layout), QString());
        QVERIFY(layout.blocks.constFirst().steps.isEmpty());
        const QImage page = renderPage(pdf, 0, dir_->filePath(QStringLiteral("unknown")));
        QVERIFY(inkIn(page, pixels(layout.blocks.constFirst().model), [](QRgb c) { return isNeutralInk(c, 0, 90); }).count
                > 50);
    }

    void aFileThatCannotBeWrittenIsRefused()
    {
        const QString error = sheetOf({QStringLiteral("日")}).writePdf(dir_->filePath(QStringLiteral("no/such/folder/x.pdf")));
        QCOMPARE(error, QStringLiteral("练习纸保存失败，请换一个位置再试"));
    }

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

QTEST_MAIN(TestPracticeSheet)
#include "tst_practice_sheet.moc"

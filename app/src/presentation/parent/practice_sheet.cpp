/*
 * Lays a list of characters out as rows of practice cells and paints them into an A4 PDF with
 * QPainter. The writer runs at 72 units per inch with no page margins, so each size here is in
 * points from the page's top left corner. One running y goes down the page: the height of a block
 * is worked out before it is drawn, and a block that would cross the bottom margin starts a new
 * page with its own heading. The cell rectangles are recorded while they are drawn and reach the
 * caller only once the PDF has been finished.
 */
#include "presentation/parent/practice_sheet.h"

#include "data/strokes/stroke_data_repository.h"
#include "presentation/widgets/stroke_geometry.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>

namespace mt {

namespace {

// Sizes in points on an A4 page.
constexpr double kMargin = 36;
constexpr double kModelSide = 80;
constexpr double kStepSide = 34;
// From the left edge of one step cell to the next: the 34 points of the cell and a gap of 4.5.
constexpr double kStepPitch = 38.5;
constexpr double kStepLabel = 12;
// The copy cells share the width between the margins, so their side follows from this count: about
// 523 / 11 = 47.5 points on A4.
constexpr int kCopyCells = 11;
// Has to stay within kCopyCells; with 4 of 11, seven cells are left empty.
constexpr int kFaintCopies = 4;
// Added after a block but not counted in blockHeight, so the last block of a page may end right at
// the margin.
constexpr double kBlockGap = 16;

const QColor kGrid(0xE5, 0x8E, 0x8E);
const QColor kInk(0x21, 0x21, 0x21);
const QColor kWritten(0xA6, 0xA6, 0xA6);
const QColor kNewStroke(0xD3, 0x2F, 0x2F);
const QColor kFaint(0xD4, 0xD4, 0xD4);
const QColor kLabel(0x61, 0x61, 0x61);

QFont sheetFont(double pointSize, QFont::Weight weight = QFont::Normal)
{
    // Qt takes the first of these families that is installed, so the look of the text and of the
    // font-drawn characters depends on the machine.
    QFont font;
    font.setFamilies({QStringLiteral("PingFang SC"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("Source Han Sans SC"), QStringLiteral("Microsoft YaHei")});
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    return font;
}

// A 田字格: the square in solid lines, its two middle lines dashed.
void drawGrid(QPainter &p, const QRectF &cell)
{
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kGrid, 0.9));
    p.drawRect(cell);
    QPen dashed(kGrid, 0.5, Qt::DashLine);
    // Dash lengths are in units of the pen's width: 3 at a width of 0.5 gives dashes and gaps of
    // 1.5 points.
    dashed.setDashPattern({3, 3});
    p.setPen(dashed);
    p.drawLine(QPointF(cell.center().x(), cell.top()), QPointF(cell.center().x(), cell.bottom()));
    p.drawLine(QPointF(cell.left(), cell.center().y()), QPointF(cell.right(), cell.center().y()));
    p.restore();
}

// Strokes [0, upTo) of a character in a cell, the last of them in `last` when given.
void drawStrokes(QPainter &p, const QRectF &cell, const CharacterStrokeData &data, int upTo, const QColor &colour,
                 const QColor &last = QColor())
{
    // Only the width sets the scale, so the cell has to be square.
    const double side = cell.width();
    p.save();
    p.translate(cell.topLeft());
    p.setPen(Qt::NoPen);
    for (int i = 0; i < upTo && i < data.totalStrokes(); ++i) {
        // The default `last` is an invalid colour, which leaves all strokes in `colour`. The
        // stroke in `last` is painted after the others and so lies on top of them.
        p.setBrush(last.isValid() && i == upTo - 1 ? last : colour);
        p.drawPath(strokes::shapedPath(data.strokes[i], side, side * 0.085, 1.0));
    }
    p.restore();
}

// The character from the font, for one without stroke data.
void drawGlyph(QPainter &p, const QRectF &cell, const QString &character, const QColor &colour)
{
    // The save and restore keep the caller's font and pen, which this changes.
    p.save();
    p.setFont(sheetFont(cell.height() * 0.62));
    p.setPen(colour);
    p.drawText(cell, Qt::AlignCenter, character);
    p.restore();
}

// How many stroke cells stand in a line beside the model, and the height of the steps' lines.
int stepsPerLine(double width)
{
    // The last cell of a line needs no gap after it, so one gap is added to the width before
    // dividing: (523 - 80 - 16 + 4.5) / 38.5 gives 11 cells. At least 1 keeps the divisions by
    // this result valid.
    return std::max(1, int((width - kModelSide - 16 + (kStepPitch - kStepSide)) / kStepPitch));
}

// Never less than the model's side, as the model stands beside the steps. With 11 cells in a line,
// 11 strokes need one line of 48 points and take 80; 12 strokes need two lines and take 96; no
// strokes also take 80.
double stepsHeight(int steps, double width)
{
    const int lines = (steps + stepsPerLine(width) - 1) / stepsPerLine(width);
    return std::max(kModelSide, lines * (kStepSide + kStepLabel + 2));
}

// The sum of the steps writePdf moves y by for one block: reading, model and steps, copies, words.
// A change to the drawing there has to be made here too, or blocks break at the wrong place. On A4
// a character of up to 11 strokes takes about 175.5 points, so three of them fit on a page.
double blockHeight(const PracticeSheetEntry &entry, double width)
{
    const CharacterStrokeData *data = StrokeDataRepository::getStrokeData(entry.character);
    return 16 + stepsHeight(data ? data->totalStrokes() : 0, width) + 8 + width / kCopyCells + 8 + 16;
}

} // namespace

QString PracticeSheet::writePdf(const QString &path, PracticeSheetLayout *layout) const
{
    QPdfWriter writer(path);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("明途识字"));
    // One unit of the painter is one point, which the constants and the recorded layout rely on.
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                     QPageLayout::Point));
    QPainter p;
    // Fails when the file cannot be opened for writing; nothing has been drawn by then.
    if (!p.begin(&writer))
        return QStringLiteral("练习纸保存失败，请换一个位置再试");
    p.setRenderHint(QPainter::Antialiasing);

    const QSizeF page = writer.pageLayout().fullRectPoints().size();
    const double width = page.width() - 2 * kMargin;
    const double copySide = width / kCopyCells;
    const int perLine = stepsPerLine(width);
    PracticeSheetLayout drawn;
    int pageIndex = 0;
    double y = kMargin;

    // Works on the current y and pageIndex by reference, so both have to be set for the new page
    // before it is called.
    const auto heading = [&] {
        p.setPen(kInk);
        p.setFont(sheetFont(16, QFont::Bold));
        p.drawText(QRectF(kMargin, y, width, 24), Qt::AlignLeft | Qt::AlignVCenter, title);
        p.setPen(kLabel);
        p.setFont(sheetFont(9));
        p.drawText(QRectF(kMargin, y, width, 24), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("%1 · 第 %2 页").arg(subtitle).arg(pageIndex + 1));
        y += 32;
    };
    heading();

    for (const PracticeSheetEntry &entry : entries) {
        const double height = blockHeight(entry, width);
        // The second condition holds a block back from breaking a page that has only its heading
        // (y is then kMargin + 32). Without it, a block taller than a page would leave an empty
        // page before it.
        if (y + height > page.height() - kMargin && y > kMargin + 40) {
            writer.newPage();
            ++pageIndex;
            y = kMargin;
            heading();
        }
        PracticeSheetLayout::Block block;
        block.character = entry.character;
        block.page = pageIndex;
        const CharacterStrokeData *data = StrokeDataRepository::getStrokeData(entry.character);

        // The reading above the model.
        p.setPen(kInk);
        p.setFont(sheetFont(11, QFont::Medium));
        QRectF reading;
        // Qt returns the rectangle the text really took in `reading`, and the character is placed
        // 10 points to the right of it.
        p.drawText(QRectF(kMargin, y, width, 16), Qt::AlignLeft | Qt::AlignVCenter, entry.pinyin, &reading);
        p.drawText(QRectF(reading.right() + 10, y, width, 16), Qt::AlignLeft | Qt::AlignVCenter, entry.character);
        y += 16;

        block.model = QRectF(kMargin, y, kModelSide, kModelSide);
        drawGrid(p, block.model);
        if (data)
            drawStrokes(p, block.model, *data, data->totalStrokes(), kInk);
        else
            drawGlyph(p, block.model, entry.character, kInk);

        // The stroke order, one numbered cell per stroke.
        const double stepsLeft = kMargin + kModelSide + 16;
        const int steps = data ? data->totalStrokes() : 0;
        p.setFont(sheetFont(7));
        for (int i = 0; i < steps; ++i) {
            // Cells fill a line from left to right, then wrap. With 11 in a line the 13th stroke
            // (i = 12) is in the second column of the second line, at x = 132 + 38.5 and 48 points
            // below y.
            const QRectF cell(stepsLeft + (i % perLine) * kStepPitch,
                              y + (i / perLine) * (kStepSide + kStepLabel + 2), kStepSide, kStepSide);
            drawGrid(p, cell);
            drawStrokes(p, cell, *data, i + 1, kWritten, kNewStroke);
            p.setPen(kLabel);
            p.drawText(QRectF(cell.left(), cell.bottom(), cell.width(), kStepLabel), Qt::AlignCenter,
                       QString::number(i + 1));
            block.steps << cell;
        }
        y += stepsHeight(steps, width) + 8;

        // Faint copies to trace, then empty cells to write in.
        block.faintCopies = kFaintCopies;
        for (int i = 0; i < kCopyCells; ++i) {
            const QRectF cell(kMargin + i * copySide, y, copySide, copySide);
            drawGrid(p, cell);
            if (i < kFaintCopies) {
                if (data)
                    drawStrokes(p, cell, *data, data->totalStrokes(), kFaint);
                else
                    drawGlyph(p, cell, entry.character, kFaint);
            }
            block.copies << cell;
        }
        y += copySide + 8;

        const QStringList words = entry.words.mid(0, 2);
        if (!words.isEmpty()) {
            p.setPen(kInk);
            p.setFont(sheetFont(10));
            p.drawText(QRectF(kMargin, y, width, 16), Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("词语：%1").arg(words.join(QStringLiteral("　"))));
        }
        // The line for the words is passed even when there are none, as blockHeight counts it in
        // any case.
        y += 16 + kBlockGap;
        drawn.blocks << block;
    }
    // At least 1: without entries the sheet is a single page with its heading.
    drawn.pages = pageIndex + 1;
    // Ending the painter completes the document, so an error here also counts as a failed save and
    // leaves `layout` untouched.
    if (!p.end())
        return QStringLiteral("练习纸保存失败，请换一个位置再试");
    if (layout)
        *layout = drawn;
    return {};
}

} // namespace mt

/*
 * Paints one layer of a character-writing box, chosen by layer_. The setters ignore an unchanged
 * value; otherwise they store it, emit its signal and ask for a repaint where the picture may
 * change, and paint() then picks the drawing method for the layer. Apart from the grid, the layers
 * read the stroke data that setCharacter() looked up and draw nothing while there is none. Their
 * shapes come from the strokes helpers, which scale both axes by the item's width.
 */
#include "presentation/widgets/stroke_canvas.h"

#include "data/strokes/stroke_data_repository.h"
#include "presentation/widgets/stroke_geometry.h"

#include <QPainter>

namespace mt {

namespace {

const QColor gridColor = QColor::fromRgba(0x80FF8C68); // 0xFFFF8C68 at 50 % opacity
const QColor inkColor = QColor::fromRgba(0xFF302824);
const QColor penColor = QColor::fromRgba(0xFFE95B3F);
const QColor penTipColor = QColor::fromRgba(0xFFB83F2B);
// The finished strokes' pen, as a share of the box's side.
constexpr double kFinishedWidth = 0.04;

} // namespace

StrokeCanvas::StrokeCanvas(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void StrokeCanvas::setPart(Layer layer)
{
    if (layer == layer_)
        return;
    layer_ = layer;
    emit partChanged();
    update();
}

void StrokeCanvas::setCharacter(const QString &character)
{
    if (character == character_)
        return;
    character_ = character;
    // Looked up before the signal, because hasData shares characterChanged and must already answer
    // for the new character. The pointer is borrowed: it is not deleted here and is read again at
    // each paint.
    data_ = StrokeDataRepository::getStrokeData(character);
    emit characterChanged();
    update();
}

void StrokeCanvas::setStrokeIndex(int index)
{
    if (index == strokeIndex_)
        return;
    strokeIndex_ = index;
    emit strokeIndexChanged();
    update();
}

void StrokeCanvas::setProgress(double progress)
{
    // The pen layer repaints exactly when the progress it shows changes.
    if (progress == progress_)
        return;
    progress_ = progress;
    emit progressChanged();
    if (layer_ == Current)
        update();
}

void StrokeCanvas::setColor(const QColor &color)
{
    if (color == color_)
        return;
    color_ = color;
    emit colorChanged();
    update();
}

void StrokeCanvas::setFont(const QFont &font)
{
    if (font == font_)
        return;
    font_ = font;
    emit fontChanged();
    update();
}

void StrokeCanvas::paint(QPainter *painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    switch (layer_) {
    case Grid:
        paintGrid(painter);
        break;
    case Finished:
        paintFinished(painter);
        break;
    case Current:
        paintCurrent(painter);
        break;
    case Model:
        paintModel(painter);
        break;
    case NextStroke:
        paintNextStroke(painter);
        break;
    }
}

void StrokeCanvas::paintGrid(QPainter *painter) const
{
    const double w = width();
    const double h = height();
    painter->setPen(QPen(gridColor, 1));
    painter->drawLine(QPointF(0, h / 2), QPointF(w, h / 2));
    painter->drawLine(QPointF(w / 2, 0), QPointF(w / 2, h));
    painter->drawLine(QPointF(0, 0), QPointF(w, h));
    painter->drawLine(QPointF(w, 0), QPointF(0, h));
}

void StrokeCanvas::paintFinished(QPainter *painter) const
{
    if (!data_)
        return;
    const double size = width();
    painter->setPen(Qt::NoPen);
    // An index past the end shows the whole character, and a negative one shows nothing. With
    // index 3 of 5, strokes 0, 1 and 2 are filled.
    const int finished = std::min(strokeIndex_, data_->totalStrokes());
    for (int i = 0; i < finished; ++i)
        painter->fillPath(strokes::shapedPath(data_->strokes[i], size, kFinishedWidth * size, 1.0), inkColor);
}

void StrokeCanvas::paintCurrent(QPainter *painter) const
{
    // An index equal to the stroke count is a normal state: the character is complete and no
    // stroke is left to draw.
    if (!data_ || strokeIndex_ < 0 || strokeIndex_ >= data_->totalStrokes())
        return;
    const Stroke &stroke = data_->strokes[strokeIndex_];
    const double size = width();
    painter->setPen(Qt::NoPen);
    if (progress_ > 0)
        painter->fillPath(strokes::shapedPath(stroke, size, 0.05 * size, progress_), penColor);
    // The tip is shown only while the stroke is under way, so it disappears once progress reaches
    // 1.
    if (progress_ > 0 && progress_ < 1) {
        // pointAtLength wants pixels, not a fraction: a stroke 120 pixels long at progress 0.5
        // puts the tip 60 pixels along.
        const double drawn = strokes::pathLength(stroke, size) * progress_;
        painter->setBrush(penTipColor);
        painter->drawEllipse(strokes::pointAtLength(stroke, size, drawn), 0.03 * size, 0.03 * size);
    }
}

// The glyph is stretched onto the box the finished strokes cover, so that the faint model and the
// strokes drawn over it line up whatever the font's own margins are.
void StrokeCanvas::paintModel(QPainter *painter) const
{
    if (!data_)
        return;
    const double size = width();
    // The pen width must be the one paintFinished uses, or the model and the strokes over it would
    // cover different boxes.
    const QRectF ink = strokes::inkBounds(*data_, size, kFinishedWidth * size);
    painter->setPen(Qt::NoPen);
    painter->fillPath(strokes::fittedGlyph(character_, font_, ink), color_);
}

// The stroke to write next, faintly: its pen line, a dot on its start and an arrow along its first
// part, the way the pen should go.
void StrokeCanvas::paintNextStroke(QPainter *painter) const
{
    if (!data_ || strokeIndex_ < 0 || strokeIndex_ >= data_->totalStrokes())
        return;
    const Stroke &stroke = data_->strokes[strokeIndex_];
    const double size = width();
    const QList<QPointF> line = strokes::centreline(stroke, size);
    if (line.isEmpty())
        return;
    QColor faint = color_;
    // The alpha is scaled, not replaced, so a colour that is already half transparent ends at 0.1.
    faint.setAlphaF(0.2 * color_.alphaF());
    painter->setPen(QPen(faint, 0.05 * size, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->drawPath(strokes::fullPath(stroke, size));

    QColor mark = color_;
    mark.setAlphaF(0.5 * color_.alphaF());
    const double length = strokes::pathLength(stroke, size);
    // The arrow covers 30 % of the stroke, but at least 0.12 of the box and never more than the
    // stroke. In a box of 200, a 60 pixel stroke gets 24 (18 is too short), and a 20 pixel one
    // gets 20.
    const double reach = std::min(length, std::max(0.3 * length, 0.12 * size));
    const QPointF tip = strokes::pointAtLength(stroke, size, reach);
    // The direction is taken from a point slightly behind the tip on the stroke itself, so the
    // arrowhead follows a curve.
    const QPointF back = strokes::pointAtLength(stroke, size, std::max(0.0, reach - 0.05 * size));
    const QLineF way(back, tip);
    // A stroke without length has no direction, and the division below would fail; it gets just
    // the dot.
    if (way.length() > 0) {
        painter->setPen(QPen(mark, 0.018 * size, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->drawPath(strokes::partialPath(stroke, size, length > 0 ? reach / length : 0));
        // The arrowhead: two short wings behind the tip.
        const QPointF unit = (tip - back) / way.length();
        const QPointF normal(-unit.y(), unit.x());
        const double wing = 0.045 * size;
        painter->drawLine(tip, tip - unit * wing + normal * wing * 0.8);
        painter->drawLine(tip, tip - unit * wing - normal * wing * 0.8);
    }
    painter->setPen(Qt::NoPen);
    // The pen was cleared first, so that the dot does not get the arrow's outline.
    painter->setBrush(mark);
    painter->drawEllipse(line.first(), 0.04 * size, 0.04 * size);
}

} // namespace mt

/*
 * Paints one of three layers of a character's writing box, chosen by layer_. Setters ignore an
 * unchanged value, otherwise store it, signal it and schedule a repaint, and paint() then reads
 * the stored state. Stroke shapes come from the strokes functions, which scale the stroke points
 * by the item's width on both axes, so the box is expected to be square.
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
    // The item keeps a plain pointer and does not delete it; the data must outlive its use here.
    // With null, the Finished and Current layers paint nothing.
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
    // Other layers still store and signal the progress; a later setPart(Current) repaints and
    // shows it.
    if (layer_ == Current)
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
    // Caps the count: index 7 on a character of five strokes draws five. A negative index draws
    // none, as the loop does not start.
    const int finished = std::min(strokeIndex_, data_->totalStrokes());
    for (int i = 0; i < finished; ++i)
        painter->fillPath(strokes::shapedPath(data_->strokes[i], size, 0.04 * size, 1.0), inkColor);
}

void StrokeCanvas::paintCurrent(QPainter *painter) const
{
    if (!data_ || strokeIndex_ < 0 || strokeIndex_ >= data_->totalStrokes())
        return;
    const Stroke &stroke = data_->strokes[strokeIndex_];
    const double size = width();
    painter->setPen(Qt::NoPen);
    // Pen widths are fractions of the box: at a width of 300 the stroke being drawn is 15 pixels
    // wide before shaping, a finished one 12.
    if (progress_ > 0)
        painter->fillPath(strokes::shapedPath(stroke, size, 0.05 * size, progress_), penColor);
    // The tip is painted after the ink so that it lies on top, and it is gone once the stroke is
    // complete. Both measure progress along the same polyline, so the tip sits where the ink ends.
    if (progress_ > 0 && progress_ < 1) {
        const double drawn = strokes::pathLength(stroke, size) * progress_;
        painter->setBrush(penTipColor);
        painter->drawEllipse(strokes::pointAtLength(stroke, size, drawn), 0.03 * size, 0.03 * size);
    }
}

} // namespace mt

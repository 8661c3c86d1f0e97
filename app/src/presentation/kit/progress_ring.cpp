/*
 * Draws the ring with QPainter: each paint lays a full track circle first and then the arc for the
 * value on top. A setter returns early when nothing changed; otherwise it emits its signal and
 * calls update(), which schedules the next paint.
 */
#include "presentation/kit/progress_ring.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace mt {

MtProgressRing::MtProgressRing(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitSize(160, 160);
}

void MtProgressRing::setValue(qreal value)
{
    // NaN and infinities become 0, since std::clamp would let NaN through.
    value = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
    // qFuzzyCompare is relative and useless near 0, so both sides are shifted by 1.
    if (qFuzzyCompare(value_ + 1, value + 1))
        return;
    value_ = value;
    emit valueChanged();
    update();
}

void MtProgressRing::setColor(const QColor &color)
{
    if (color_ == color)
        return;
    color_ = color;
    emit colorChanged();
    update();
}

void MtProgressRing::setTrackColor(const QColor &color)
{
    if (trackColor_ == color)
        return;
    trackColor_ = color;
    emit trackColorChanged();
    update();
}

void MtProgressRing::setThickness(qreal thickness)
{
    if (qFuzzyCompare(thickness_, thickness))
        return;
    thickness_ = thickness;
    emit thicknessChanged();
    update();
}

void MtProgressRing::paint(QPainter *painter)
{
    const qreal side = std::min(width(), height());
    if (side <= thickness_)
        return;
    // The pen is centred on the outline, so the circle is inset by half the thickness: a 160 by
    // 160 item with thickness 12 gives a circle at (6, 6) of size 148.
    const QRectF ring((width() - side + thickness_) / 2, (height() - side + thickness_) / 2, side - thickness_,
                      side - thickness_);
    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen(trackColor_, thickness_, Qt::SolidLine, Qt::RoundCap);
    painter->setPen(pen);
    painter->drawEllipse(ring);
    // Round caps would show a dot even for an empty arc.
    if (value_ <= 0)
        return;
    pen.setColor(color_);
    painter->setPen(pen);
    // Qt's angles are sixteenths of a degree, counter-clockwise from three o'clock.
    painter->drawArc(ring, 90 * 16, -int(std::round(value_ * 360 * 16)));
}

} // namespace mt

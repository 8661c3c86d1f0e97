#include "presentation/game/meadow_backdrop.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace mt {

namespace {

constexpr qreal kHorizon = 0.30; // where the sky meets the meadow, as a share of the height

} // namespace

MeadowBackdrop::MeadowBackdrop(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // Every pixel is covered, so the renderer need not blend what lies beneath.
    setOpaquePainting(true);
    setAcceptedMouseButtons(Qt::NoButton);
}

void MeadowBackdrop::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

void MeadowBackdrop::paint(QPainter *painter)
{
    const qreal w = width();
    const qreal h = height();
    if (w <= 0 || h <= 0)
        return;
    ++paintCount_;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);

    const qreal horizon = h * kHorizon;
    const qreal soil = h * soilTop();
    const qreal unit = std::min(w, h);

    // Sky, lighter towards the horizon.
    QLinearGradient sky(0, 0, 0, soil);
    sky.setColorAt(0, QColor(0x8E, 0xD0, 0xF2));
    sky.setColorAt(kHorizon / soilTop(), QColor(0xDD, 0xF3, 0xFB));
    painter->fillRect(QRectF(0, 0, w, soil), sky);

    // The sun in the top right corner with a soft halo, and a cloud in the top left, both
    // clear of the score and instruction bars at the usual widths.
    const qreal sunRadius = unit * 0.07;
    const QPointF sun(w - sunRadius * 1.2, sunRadius * 1.3);
    painter->setBrush(QColor(0xFF, 0xEB, 0xA6, 150));
    painter->drawEllipse(sun, sunRadius * 1.5, sunRadius * 1.5);
    painter->setBrush(QColor(0xFF, 0xCF, 0x40));
    painter->drawEllipse(sun, sunRadius, sunRadius);

    const qreal puff = unit * 0.04;
    const QPointF cloud(puff * 3.0, h * 0.11);
    painter->setBrush(Qt::white);
    painter->drawEllipse(cloud + QPointF(-1.6 * puff, 0.35 * puff), 1.2 * puff, 0.95 * puff);
    painter->drawEllipse(cloud + QPointF(-0.3 * puff, -0.35 * puff), 1.45 * puff, 1.3 * puff);
    painter->drawEllipse(cloud + QPointF(1.1 * puff, 0.0), 1.2 * puff, 1.05 * puff);
    painter->drawRoundedRect(QRectF(cloud.x() - 2.5 * puff, cloud.y() + 0.1 * puff, 4.7 * puff, 1.2 * puff),
                             0.6 * puff, 0.6 * puff);

    // A far hill behind the meadow, whose own top edge rises gently to the right as a near hill.
    QPainterPath hill;
    hill.moveTo(-w * 0.05, horizon + h * 0.06);
    hill.cubicTo(w * 0.10, horizon - h * 0.17, w * 0.38, horizon - h * 0.18, w * 0.66, horizon + h * 0.06);
    hill.closeSubpath();
    painter->setBrush(QColor(0xAF, 0xDB, 0x76));
    painter->drawPath(hill);

    QPainterPath meadow;
    meadow.moveTo(0, horizon + h * 0.03);
    meadow.cubicTo(w * 0.35, horizon + h * 0.01, w * 0.62, horizon - h * 0.11, w, horizon - h * 0.07);
    meadow.lineTo(w, soil);
    meadow.lineTo(0, soil);
    meadow.closeSubpath();
    QLinearGradient grass(0, horizon - h * 0.11, 0, soil);
    grass.setColorAt(0, QColor(0x9C, 0xD0, 0x60));
    grass.setColorAt(1, QColor(0x83, 0xBE, 0x4A));
    painter->setBrush(grass);
    painter->drawPath(meadow);

    // The soil band with a few pebbles at fixed places.
    painter->fillRect(QRectF(0, soil, w, h - soil), QColor(0xB0, 0x7B, 0x4E));
    painter->setBrush(QColor(0x9A, 0x68, 0x40));
    static constexpr struct { qreal x, y, r; } pebbles[] = {
        {0.07, 0.70, 0.010}, {0.23, 0.90, 0.008}, {0.41, 0.76, 0.007}, {0.58, 0.93, 0.011},
        {0.74, 0.72, 0.009}, {0.91, 0.86, 0.010}, {0.15, 0.80, 0.006}, {0.83, 0.97, 0.007},
    };
    for (const auto &p : pebbles)
        painter->drawEllipse(QPointF(w * p.x, h * p.y), unit * p.r * 1.4, unit * p.r);

    // The grass strip along the soil's top edge, scalloped on its lower side.
    const qreal strip = std::max<qreal>(10, h * 0.03);
    painter->setBrush(QColor(0x6C, 0xA8, 0x35));
    painter->drawRect(QRectF(0, soil - strip * 0.5, w, strip));
    const qreal step = strip * 1.3;
    for (qreal x = step * 0.5; x < w + step; x += step)
        painter->drawEllipse(QPointF(x, soil + strip * 0.5), step * 0.5, strip * 0.45);
}

} // namespace mt

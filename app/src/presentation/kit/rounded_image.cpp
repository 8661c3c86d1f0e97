/*
 * Loads a local or resource picture synchronously and paints it as a brush that fills a rounded
 * rectangle. A new source goes through load(), which replaces the image and settles the status;
 * paint() then asks coverSourceRect() which part of the image to show. Painting does nothing until
 * an image is there.
 */
#include "presentation/kit/rounded_image.h"

#include <QImageReader>
#include <QPainter>
#include <QQmlContext>
#include <QQmlEngine>

namespace mt {

MtRoundedImage::MtRoundedImage(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void MtRoundedImage::setSource(const QUrl &source)
{
    if (source_ == source)
        return;
    source_ = source;
    emit sourceChanged();
    // Before completion the load is left to componentComplete(), so the source set in QML is read
    // once.
    if (isComponentComplete())
        load();
}

void MtRoundedImage::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius_, radius))
        return;
    radius_ = radius;
    emit radiusChanged();
    update();
}

void MtRoundedImage::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    load();
}

void MtRoundedImage::load()
{
    const Status before = status_;
    image_ = QImage();
    if (source_.isEmpty()) {
        status_ = Null;
    } else {
        QUrl url = source_;
        if (url.isRelative()) {
            if (const QQmlContext *context = qmlContext(this))
                url = context->resolvedUrl(url);
        }
        QString path;
        // QImageReader opens resources by a ":/" path, so qrc:/a.png becomes :/a.png. Other
        // schemes leave the path empty and end as Error.
        if (url.scheme() == QLatin1String("qrc"))
            path = QLatin1Char(':') + url.path();
        else if (url.isLocalFile())
            path = url.toLocalFile();
        if (!path.isEmpty()) {
            QImageReader reader(path);
            image_ = reader.read();
        }
        status_ = image_.isNull() ? Error : Ready;
    }
    // Ready to Ready still signals, because sourceSize shares this signal and may have changed.
    if (status_ != before || status_ == Ready)
        emit statusChanged();
    update();
}

QRectF MtRoundedImage::coverSourceRect(const QSizeF &image, const QSizeF &box)
{
    if (image.isEmpty() || box.isEmpty())
        return {};
    // The larger ratio leaves no gap. A 200 by 100 image in a 100 by 100 box gives scale 1 and the
    // part from x 50, 100 by 100.
    const qreal scale = qMax(box.width() / image.width(), box.height() / image.height());
    const QSizeF shown(box.width() / scale, box.height() / scale);
    return QRectF(QPointF((image.width() - shown.width()) / 2, (image.height() - shown.height()) / 2), shown);
}

void MtRoundedImage::paint(QPainter *painter)
{
    if (image_.isNull() || width() <= 0 || height() <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // An image brush over a rounded rectangle keeps the corners antialiased (a clip path would not).
    const QRectF box(0, 0, width(), height());
    const QRectF src = coverSourceRect(image_.size(), box.size());
    // Points pass through the last added step first: the visible part moves to the origin, then is
    // scaled to the box.
    QTransform transform;
    transform.scale(box.width() / src.width(), box.height() / src.height());
    transform.translate(-src.x(), -src.y());
    QBrush brush(image_);
    brush.setTransform(transform);
    painter->setPen(Qt::NoPen);
    painter->setBrush(brush);
    painter->drawRoundedRect(box, radius_, radius_);
}

} // namespace mt

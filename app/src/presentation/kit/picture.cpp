/*
 * Shows a picture from the web, the Qt resources or a local file, fitted into an item with rounded
 * corners. Web pictures go through one store for the whole process, which caches decoded images
 * and runs one download per address; its settled signal reaches every item, and each picks out its
 * own by key. Other pictures are read directly while loading. An item's status and image change
 * together, and painting works from the image alone.
 */
#include "presentation/kit/picture.h"

#include "presentation/kit/rounded_image.h"

#include <QBuffer>
#include <QCache>
#include <QHash>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>

namespace mt {

namespace {

// Limits the bytes as downloaded, while the cache limit below counts decoded pixels, which usually
// take far more room.
constexpr qint64 kMaxPictureBytes = 16 * 1024 * 1024;
constexpr qsizetype kCacheBytes = 48 * 1024 * 1024;
constexpr int kTransferTimeoutMs = 20000;

// The fragment never reaches the server, so addresses differing only in it share one download and
// one cache entry.
QString keyOf(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveFragment).toString(QUrl::FullyEncoded);
}

// The format is recognised from the bytes themselves. Unreadable data gives a null image, which
// later becomes the Error status.
QImage decode(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QImage image = reader.read();
    return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Decoded pictures by address, and the downloads under way (one per address, whichever items
// want it). Lives for the process; downloads go through the network of the engine that asked.
class PictureStore : public QObject {
    Q_OBJECT
public:
    static PictureStore &instance()
    {
        static PictureStore store;
        return store;
    }

    // The returned copy shares its pixels and stays valid when the cache drops its own.
    std::optional<QImage> cached(const QString &key) const
    {
        if (const QImage *image = images_.object(key))
            return *image;
        return std::nullopt;
    }
    void clear() { images_.clear(); }

    // Returns at once; the answer comes through settled. A second request for a pending key just
    // waits for the first one's signal.
    void fetch(QNetworkAccessManager *network, const QUrl &url, const QString &key)
    {
        if (pending_.contains(key))
            return;
        QNetworkRequest request(url.adjusted(QUrl::RemoveFragment));
        // A redirect is an answer like any other: nothing is fetched from where it points.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // A stalled transfer is aborted after this time and ends as a failed download, so items do
        // not stay in Loading.
        request.setTransferTimeout(kTransferTimeoutMs);
        QNetworkReply *reply = network->get(request);
        pending_.insert(key, reply);
        connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
            // The total is -1 when the server does not announce it, so the received count has to
            // be checked as well.
            if (received > kMaxPictureBytes || total > kMaxPictureBytes)
                reply->abort();
        });
        connect(reply, &QNetworkReply::finished, this, [this, reply, key] { arrived(reply, key); });
        // The engine's network may go first (a window closed mid-download): the wait ends too.
        // Only while this reply is still the one awaited: a finished reply goes later, when a new
        // download of the same picture may be under way.
        connect(reply, &QObject::destroyed, this, [this, reply, key] {
            if (pending_.value(key) != reply)
                return;
            pending_.remove(key);
            emit settled(key, QImage());
        });
    }

signals:
    // The picture of that address has arrived (null when it could not be had).
    void settled(const QString &key, const QImage &image);

private:
    void arrived(QNetworkReply *reply, const QString &key)
    {
        if (pending_.value(key) != reply)
            return;
        // Removed before the signal, so a handler may request the same picture again, and the
        // reply's later destruction is not reported as a second result.
        pending_.remove(key);
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        QImage image;
        if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300)
            image = decode(reply->readAll());
        // The cache owns the new image and counts its bytes: a 1000 by 1000 picture costs
        // 4,000,000, so twelve of them fit.
        if (!image.isNull())
            images_.insert(key, new QImage(image), qMax<qsizetype>(1, image.sizeInBytes()));
        // The items keep their own copies: a picture larger than the cache is still shown.
        emit settled(key, image);
    }

    QCache<QString, QImage> images_{kCacheBytes};
    // Compared by address only: a reply may be gone when its entry is looked at.
    QHash<QString, QNetworkReply *> pending_;
};

} // namespace

MtPicture::MtPicture(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(&PictureStore::instance(), &PictureStore::settled, this, &MtPicture::settle);
}

void MtPicture::setSource(const QUrl &source)
{
    if (source_ == source)
        return;
    source_ = source;
    emit sourceChanged();
    // During creation the properties arrive in no fixed order, so loading waits for
    // componentComplete().
    if (isComponentComplete())
        load();
}

void MtPicture::setFit(Fit fit)
{
    if (fit_ == fit)
        return;
    fit_ = fit;
    emit fitChanged();
    emit statusChanged(); // the painted rectangle moves
    update();
}

void MtPicture::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius_, radius))
        return;
    radius_ = radius;
    emit radiusChanged();
    update();
}

void MtPicture::setRoundBottom(bool round)
{
    if (roundBottom_ == round)
        return;
    roundBottom_ = round;
    emit radiusChanged();
    update();
}

bool MtPicture::isCached(const QUrl &url)
{
    return PictureStore::instance().cached(keyOf(url)).has_value();
}

void MtPicture::clearCache()
{
    PictureStore::instance().clear();
}

void MtPicture::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    load();
}

void MtPicture::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size() && status_ == Ready)
        emit statusChanged(); // the painted rectangle moves
}

void MtPicture::setStatus(Status status)
{
    const bool moved = status_ != status;
    status_ = status;
    // Ready is announced even after Ready, because switching between two cached pictures can
    // change the painted rectangle.
    if (moved || status == Ready)
        emit statusChanged();
    update();
}

void MtPicture::load()
{
    // Forgetting the old key first makes settle() ignore a late answer for the previous source.
    image_ = QImage();
    key_.clear();
    if (source_.isEmpty()) {
        setStatus(Null);
        return;
    }
    QUrl url = source_;
    if (url.isRelative()) {
        if (const QQmlContext *context = qmlContext(this))
            url = context->resolvedUrl(url);
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https") || scheme == QLatin1String("http")) {
        key_ = keyOf(url);
        if (const std::optional<QImage> kept = PictureStore::instance().cached(key_)) {
            image_ = *kept;
            setStatus(Ready);
            return;
        }
        QQmlEngine *engine = qmlEngine(this);
        QNetworkAccessManager *network = engine ? engine->networkAccessManager() : nullptr;
        if (!network) {
            setStatus(Error);
            return;
        }
        // Must come before the fetch, since settle() accepts a picture only while the status is
        // Loading.
        setStatus(Loading);
        PictureStore::instance().fetch(network, url, key_);
        return;
    }
    QString path;
    if (scheme == QLatin1String("qrc"))
        path = QLatin1Char(':') + url.path();
    else if (url.isLocalFile())
        path = url.toLocalFile();
    if (!path.isEmpty()) {
        QImageReader reader(path);
        image_ = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    setStatus(image_.isNull() ? Error : Ready);
}

void MtPicture::settle(const QString &key, const QImage &image)
{
    // The signal reports every address, so an item without a key, with another key or no longer
    // waiting must ignore it.
    if (key_.isEmpty() || key != key_ || status_ != Loading)
        return;
    image_ = image;
    setStatus(image_.isNull() ? Error : Ready);
}

// Cover fills the whole box. Otherwise the picture is fitted inside and centred: 400 by 200 in a
// box of 100 by 100 gives 100 by 50, 25 from the top.
QRectF MtPicture::paintedRect() const
{
    const QRectF box(0, 0, width(), height());
    if (image_.isNull() || box.isEmpty())
        return {};
    if (fit_ == Cover)
        return box;
    QSizeF shown = QSizeF(image_.size()).scaled(box.size(), Qt::KeepAspectRatio);
    return QRectF(QPointF((box.width() - shown.width()) / 2, (box.height() - shown.height()) / 2), shown);
}

void MtPicture::paint(QPainter *painter)
{
    const QRectF target = paintedRect();
    if (target.isEmpty())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF src = fit_ == Cover ? MtRoundedImage::coverSourceRect(image_.size(), target.size())
                                     : QRectF(QPointF(0, 0), QSizeF(image_.size()));
    if (src.isEmpty())
        return;
    // An image brush over the rounded outline keeps the corners antialiased (a clip path would not).
    QTransform transform;
    // Applied to a point in reverse order: the source corner moves to the origin, is scaled, then
    // moves to the target. With a 100 by 100 source at (50, 0) and a 200 by 200 target at the
    // origin, pixel (150, 100) lands on (200, 200).
    transform.translate(target.x(), target.y());
    transform.scale(target.width() / src.width(), target.height() / src.height());
    transform.translate(-src.x(), -src.y());
    QBrush brush(image_);
    brush.setTransform(transform);
    // Capped at half the shorter side so that the arcs cannot overlap: 40 becomes 25 on a 100 by
    // 50 target.
    const qreal r = qMin(radius_, qMin(target.width(), target.height()) / 2);
    QPainterPath outline;
    if (roundBottom_ || r <= 0) {
        outline.addRoundedRect(target, r, r);
    } else {
        // Only the top is rounded here: up the left side, a clockwise quarter turn at each upper
        // corner, then down to a square bottom.
        outline.moveTo(target.left(), target.bottom());
        outline.lineTo(target.left(), target.top() + r);
        outline.arcTo(QRectF(target.left(), target.top(), 2 * r, 2 * r), 180, -90);
        outline.lineTo(target.right() - r, target.top());
        outline.arcTo(QRectF(target.right() - 2 * r, target.top(), 2 * r, 2 * r), 90, -90);
        outline.lineTo(target.right(), target.bottom());
        outline.closeSubpath();
    }
    painter->setPen(Qt::NoPen);
    painter->setBrush(brush);
    painter->drawPath(outline);
}

} // namespace mt

#include "picture.moc"

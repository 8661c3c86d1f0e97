#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace mt {

// A picture from the asset host (through the engine's network, which trusts the family server's
// authority) or from the package, scaled to cover or to fit inside the item and clipped to rounded
// corners (the top ones only, unless `roundBottom`). Pictures that arrived are kept decoded in a
// small process-wide cache: an item whose picture was fetched ahead (by an invisible item with the
// same address) shows it at once. A failed load is never kept, so a new attempt fetches the
// address again; the cache knows a picture by its address without the fragment.
class MtPicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(Fit fit READ fit WRITE setFit NOTIFY fitChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(bool roundBottom READ roundBottom WRITE setRoundBottom NOTIFY radiusChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QSize sourceSize READ sourceSize NOTIFY statusChanged)
    // The rectangle the picture is drawn in, in item coordinates (empty before it is ready).
    Q_PROPERTY(QRectF paintedRect READ paintedRect NOTIFY statusChanged)
public:
    enum Fit { Cover, Contain };
    Q_ENUM(Fit)
    enum Status { Null, Loading, Ready, Error };
    Q_ENUM(Status)

    explicit MtPicture(QQuickItem *parent = nullptr);

    QUrl source() const { return source_; }
    void setSource(const QUrl &source);
    Fit fit() const { return fit_; }
    void setFit(Fit fit);
    qreal radius() const { return radius_; }
    void setRadius(qreal radius);
    bool roundBottom() const { return roundBottom_; }
    void setRoundBottom(bool round);
    Status status() const { return status_; }
    QSize sourceSize() const { return image_.size(); }
    QRectF paintedRect() const;

    void paint(QPainter *painter) override;

    // Whether the picture at this address is kept decoded.
    static bool isCached(const QUrl &url);
    // Forgets every kept picture (benchmarks and tests that measure a first load).
    static void clearCache();

signals:
    void sourceChanged();
    void fitChanged();
    void radiusChanged();
    void statusChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void load();
    void settle(const QString &key, const QImage &image);
    void setStatus(Status status);

    QUrl source_;
    QString key_;
    Fit fit_ = Cover;
    qreal radius_ = 0;
    bool roundBottom_ = true;
    Status status_ = Null;
    QImage image_;
};

} // namespace mt

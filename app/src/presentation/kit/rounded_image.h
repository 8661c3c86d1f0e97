#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace mt {

// A packaged picture scaled to cover the item and clipped to a rounded rectangle. Reads local
// files and resources only (qrc:/, file:, or a path relative to the QML file that sets it).
class MtRoundedImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QSize sourceSize READ sourceSize NOTIFY statusChanged)
public:
    enum Status { Null, Ready, Error };
    Q_ENUM(Status)

    explicit MtRoundedImage(QQuickItem *parent = nullptr);

    QUrl source() const { return source_; }
    void setSource(const QUrl &source);
    qreal radius() const { return radius_; }
    void setRadius(qreal radius);
    Status status() const { return status_; }
    QSize sourceSize() const { return image_.size(); }

    void paint(QPainter *painter) override;

    // The part of an image of this size that covers a box of that size, centred.
    static QRectF coverSourceRect(const QSizeF &image, const QSizeF &box);

signals:
    void sourceChanged();
    void radiusChanged();
    void statusChanged();

protected:
    void componentComplete() override;

private:
    void load();

    QUrl source_;
    qreal radius_ = 0;
    Status status_ = Null;
    QImage image_;
};

} // namespace mt

#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace mt {

// A circular progress: a round track and, from twelve o'clock clockwise, an arc with round caps
// filled to `value` (0 to 1; values outside are held to that range).
class MtProgressRing : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(QColor trackColor READ trackColor WRITE setTrackColor NOTIFY trackColorChanged)
    Q_PROPERTY(qreal thickness READ thickness WRITE setThickness NOTIFY thicknessChanged)
public:
    explicit MtProgressRing(QQuickItem *parent = nullptr);

    qreal value() const { return value_; }
    void setValue(qreal value);
    QColor color() const { return color_; }
    void setColor(const QColor &color);
    QColor trackColor() const { return trackColor_; }
    void setTrackColor(const QColor &color);
    qreal thickness() const { return thickness_; }
    void setThickness(qreal thickness);

    void paint(QPainter *painter) override;

signals:
    void valueChanged();
    void colorChanged();
    void trackColorChanged();
    void thicknessChanged();

private:
    qreal value_ = 0;
    QColor color_ = Qt::black;
    QColor trackColor_ = Qt::lightGray;
    qreal thickness_ = 12;
};

} // namespace mt

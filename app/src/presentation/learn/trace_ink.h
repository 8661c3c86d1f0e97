#pragma once

#include <QColor>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("presentation/learn/trace_controller.h")

namespace mt {

class TraceController;

// The child's ink on the writing grid, drawn over the whole grid and clipped to its rounded
// square: smooth, thick lines with round caps and joins. The Kept part draws the strokes that stay
// and the stroke being drawn; the Rejected part draws the last stroke named for another try (the
// view fades it out).
class TraceInk : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(mt::TraceController *controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(Part part READ part WRITE setPart NOTIFY partChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    // Corner radius of the grid the ink is clipped to, and the grid's border the ink stays inside.
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(double border READ border WRITE setBorder NOTIFY borderChanged)

public:
    enum Part { Kept, Rejected };
    Q_ENUM(Part)

    // The pen's width as a share of the model box's side.
    static constexpr double kWidthShare = 0.055;

    explicit TraceInk(QQuickItem *parent = nullptr);

    TraceController *controller() const { return controller_; }
    void setController(TraceController *controller);
    Part part() const { return part_; }
    void setPart(Part part);
    QColor color() const { return color_; }
    void setColor(const QColor &color);
    double radius() const { return radius_; }
    void setRadius(double radius);
    double border() const { return border_; }
    void setBorder(double border);

    void paint(QPainter *painter) override;

signals:
    void controllerChanged();
    void partChanged();
    void colorChanged();
    void radiusChanged();
    void borderChanged();

private:
    QPointer<TraceController> controller_;
    Part part_ = Kept;
    QColor color_ = QColor::fromRgba(0xFFE95B3F);
    double radius_ = 24;
    double border_ = 0;
};

} // namespace mt

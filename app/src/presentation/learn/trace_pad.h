#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("presentation/learn/trace_controller.h")

namespace mt {

class TraceController;

// The touch surface of the writing grid: a pointer that goes down on it is followed until it is
// released, also outside the grid, and each event reaches the controller's trace with its own time
// stamp and the position in the grid's coordinates (the pad covers the grid, and tells the trace
// the grid's side as each trace begins). A grab taken away cancels the trace.
class TracePad : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(mt::TraceController *controller READ controller WRITE setController NOTIFY controllerChanged)

public:
    explicit TracePad(QQuickItem *parent = nullptr);

    TraceController *controller() const { return controller_; }
    void setController(TraceController *controller);

signals:
    void controllerChanged();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;
    void touchEvent(QTouchEvent *event) override;
    void touchUngrabEvent() override;

private:
    QPointer<TraceController> controller_;
    bool tracing_ = false;
};

} // namespace mt

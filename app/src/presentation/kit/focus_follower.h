#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace mt {

// Keeps the control that has the keyboard focus in view: whenever the focus moves (Tab, a page's
// own focus), every scrolling area around the control scrolls just enough to show it whole, with
// a little room. Nothing moves when it is already in view, as after a click.
class MtFocusFollower : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)

public:
    static constexpr qreal kRoom = 16;

    explicit MtFocusFollower(QObject *parent = nullptr) : QObject(parent) {}

    QQuickWindow *window() const { return window_; }
    void setWindow(QQuickWindow *window);

    // Scrolls the areas around `item` so that it is shown; for the window's focus changes and tests.
    static void reveal(QQuickItem *item);

signals:
    void windowChanged();

private:
    QPointer<QQuickWindow> window_;
    QMetaObject::Connection connection_;
};

} // namespace mt

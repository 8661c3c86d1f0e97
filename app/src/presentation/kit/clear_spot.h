#pragma once

#include <QAccessible>
#include <QObject>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace mt {

// Finds where a transient bubble (the message bar's) can stand without covering a control of the
// window: a button, a field, a switch, a tab. The message bar asks it each time it shows a
// message, so the control that caused the message stays in reach.
class MtClearSpot : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit MtClearSpot(QObject *parent = nullptr) : QObject(parent) {}

    // The distance from the bottom of `bar` to the bottom of a bubble of that size, centred in the
    // bar's width: `preferred` when the bubble covers no control there, else the nearest larger
    // distance (in steps of 8) at which it covers none, else `preferred`. The bar and its own items
    // do not count.
    Q_INVOKABLE qreal bottomMargin(QQuickItem *bar, qreal bubbleWidth, qreal bubbleHeight, qreal preferred) const;

    // Whether an item of this accessible role is a control a person presses, types into or moves.
    static bool isControlRole(QAccessible::Role role);

    // The rectangles, in the window's coordinates, of the controls a bubble must not cover: those
    // shown (not hidden, not transparent, not clipped away by a scrolling ancestor), outside `except`.
    static QList<QRectF> controlRects(QQuickItem *root, const QQuickItem *except);
};

} // namespace mt

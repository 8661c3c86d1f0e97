/*
 * Gathers the scene rectangles of the window's visible controls by walking the item tree, then
 * tries bubble positions upwards from the preferred one until none of those rectangles is in the
 * way. An item's accessible role decides whether it is a control; other items are only walked
 * through. All comparisons are made in scene coordinates, and each call measures afresh, so
 * nothing has to be kept up to date between calls.
 */
#include "presentation/kit/clear_spot.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>

namespace mt {

namespace {

constexpr qreal kAir = 6;

bool isControl(QQuickItem *item)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
    return iface && MtClearSpot::isControlRole(iface->role());
}

void collect(QQuickItem *item, const QQuickItem *except, QRectF clip, QList<QRectF> &rects)
{
    // Returning here drops the whole subtree, which fits because a hidden or transparent parent
    // hides its children too.
    if (!item || item == except || !item->isVisible() || item->opacity() <= 0.01)
        return;
    const QRectF own = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    // Only a clipping item narrows the area. The parameter is a copy, so siblings of this item
    // keep the wider one.
    if (item->clip())
        clip = clip.intersected(own);
    if (clip.isEmpty())
        return;
    if (isControl(item)) {
        const QRectF shown = own.intersected(clip);
        if (!shown.isEmpty())
            rects << shown;
        // A control's own parts (its label, its indicator) are the control.
        return;
    }
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        collect(child, except, clip, rects);
}

} // namespace

bool MtClearSpot::isControlRole(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::ComboBox:
    case QAccessible::PageTab:
    case QAccessible::Link:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::MenuItem:
    case QAccessible::Dial:
        return true;
    default:
        return false;
    }
}

QList<QRectF> MtClearSpot::controlRects(QQuickItem *root, const QQuickItem *except)
{
    QList<QRectF> rects;
    if (!root)
        return rects;
    const QRectF all = root->window() ? QRectF(QPointF(0, 0), root->window()->size())
                                      : root->mapRectToScene(QRectF(0, 0, root->width(), root->height()));
    collect(root, except, all, rects);
    return rects;
}

qreal MtClearSpot::bottomMargin(QQuickItem *bar, qreal bubbleWidth, qreal bubbleHeight, qreal preferred) const
{
    if (!bar || !bar->window())
        return preferred;
    const QList<QRectF> controls = controlRects(bar->window()->contentItem(), bar);
    const qreal left = (bar->width() - bubbleWidth) / 2;
    const auto bubbleAt = [&](qreal margin) {
        return bar->mapRectToScene(QRectF(left, bar->height() - margin - bubbleHeight, bubbleWidth, bubbleHeight));
    };
    const auto clear = [&](const QRectF &bubble) {
        // A little air between the bubble and a control, so the two never look joined.
        for (const QRectF &c : controls) {
            // Rectangles that merely touch do not intersect: a control whose top is at 500 is
            // passed by a bubble ending at 494.
            if (c.adjusted(-kAir, -kAir, kAir, kAir).intersects(bubble))
                return false;
        }
        return true;
    };
    for (qreal margin = preferred;; margin += 8) {
        // For a bar 800 high at the scene's top, a bubble 40 high and a margin of 24, the tops
        // tried are 736, 728, 720 and so on; falling below 0 ends the search.
        const QRectF bubble = bubbleAt(margin);
        if (bubble.top() < 0)
            break;
        if (clear(bubble))
            return margin;
    }
    return preferred;
}

} // namespace mt

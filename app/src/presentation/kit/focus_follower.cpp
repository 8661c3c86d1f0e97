/*
 * Follows a window's active focus item and, for each new one, climbs its parents, adjusting the
 * scroll position of the flickables it meets. These are recognised by class name and driven
 * through their properties, because Qt has no public C++ header for them.
 */
#include "presentation/kit/focus_follower.h"

#include <QQuickItem>
#include <algorithm>

namespace mt {

void MtFocusFollower::setWindow(QQuickWindow *window)
{
    if (window_ == window)
        return;
    // Without this, focus changes in the previous window would go on triggering scrolls in the new
    // one.
    if (connection_)
        disconnect(connection_);
    window_ = window;
    if (window_) {
        connection_ = connect(window_, &QQuickWindow::activeFocusItemChanged, this, [this] {
            if (window_)
                reveal(window_->activeFocusItem());
        });
    }
    emit windowChanged();
}

void MtFocusFollower::reveal(QQuickItem *item)
{
    if (!item || item == (item->window() ? item->window()->contentItem() : nullptr))
        return;
    // From the innermost scrolling area outwards, so an inner list is scrolled before its page.
    for (QQuickItem *area = item->parentItem(); area; area = area->parentItem()) {
        if (!area->inherits("QQuickFlickable"))
            continue;
        // The item is mapped again for each area, after the inner ones have moved.
        auto *content = area->property("contentItem").value<QQuickItem *>();
        if (!content)
            continue;
        // The control in the content's coordinates, and what the area shows of the content now.
        const QRectF wanted = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()))
                                  .adjusted(-kRoom, -kRoom, kRoom, kRoom);
        const qreal x = area->property("contentX").toReal(), y = area->property("contentY").toReal();
        const qreal w = area->width(), h = area->height();
        const qreal maxY = std::max(0.0, area->property("contentHeight").toReal() - h);
        const qreal maxX = std::max(0.0, area->property("contentWidth").toReal() - w);
        qreal newY = y, newX = x;
        // With y at 100 and h at 300, a span from 380 to 450 ends beyond 400, so newY becomes 150.
        // A span taller than the area is aligned by its top.
        if (wanted.height() > h || wanted.top() < y)
            newY = wanted.top();
        else if (wanted.bottom() > y + h)
            newY = wanted.bottom() - h;
        if (wanted.width() > w || wanted.left() < x)
            newX = wanted.left();
        else if (wanted.right() > x + w)
            newX = wanted.right() - w;
        // The added room can reach past the content: a control at 5 asks for -11 and gets 0.
        newY = std::clamp(newY, 0.0, maxY);
        newX = std::clamp(newX, 0.0, maxX);
        if (newY != y)
            area->setProperty("contentY", newY);
        if (newX != x)
            area->setProperty("contentX", newX);
    }
}

} // namespace mt

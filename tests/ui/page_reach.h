#pragma once

// A page test's checks at each new screen: nothing on the window that assistive technology cannot
// reach (see accessibility_check.h), and every control reached by Tab.
#include "accessibility_check.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTest>

namespace mt::test {

// Makes the window the active one, which the keys go to (under xcb a window shown is not).
inline bool activateForKeys(QQuickWindow *window)
{
    if (!window->isActive()) {
        window->requestActivate();
        if (!QTest::qWaitForWindowActive(window))
            return false;
    }
    return true;
}

// The items that take the focus, in Tab order, once round from the one after the focused one (at
// most `limit` presses); the focus goes back where it was.
inline QList<QQuickItem *> tabCycle(QQuickWindow *window, int limit = 200)
{
    activateForKeys(window);
    const QPointer<QQuickItem> start = window->activeFocusItem();
    const auto restore = qScopeGuard([&] {
        if (start)
            start->forceActiveFocus(Qt::OtherFocusReason);
    });
    QList<QQuickItem *> order;
    for (int i = 0; i < limit; ++i) {
        QTest::keyClick(window, Qt::Key_Tab);
        QQuickItem *now = window->activeFocusItem();
        if (!now || now == window->contentItem() || (!order.isEmpty() && now == order.constFirst()))
            break;
        if (order.contains(now))
            break; // a loop that never comes back to the first
        order << now;
    }
    return order;
}

// The names of the items Tab goes through, from the top of the window (nothing focused) once
// round.
inline QStringList tabOrderFromTop(QQuickWindow *window)
{
    for (int i = 0; i < 20 && window->activeFocusItem() && window->activeFocusItem() != window->contentItem(); ++i)
        window->activeFocusItem()->setFocus(false);
    QStringList names;
    for (QQuickItem *item : tabCycle(window))
        names << item->objectName();
    return names;
}

// Whether `names` come in `order` one after another (others may lie between); empty when they
// do, else which one is out of place.
inline QString outOfOrder(const QStringList &order, const QStringList &names)
{
    int last = -1;
    for (const QString &name : names) {
        const int at = order.indexOf(name);
        if (at <= last)
            return name + QStringLiteral(" out of place in: ") + order.join(QStringLiteral(", "));
        last = at;
    }
    return {};
}

// Presses Tab until the item named `name` holds the focus (at most `limit` presses).
inline bool tabTo(QQuickWindow *window, const QString &name, int limit = 200)
{
    if (!activateForKeys(window))
        return false;
    for (int i = 0; i < limit; ++i) {
        QTest::keyClick(window, Qt::Key_Tab);
        if (window->activeFocusItem() && window->activeFocusItem()->objectName() == name)
            return true;
    }
    return false;
}

namespace detail {

inline bool shownAndEnabled(QQuickItem *item)
{
    for (QQuickItem *i = item; i; i = i->parentItem()) {
        if (!i->isVisible() || i->opacity() <= 0.01)
            return false;
    }
    return item->isEnabled();
}

} // namespace detail

// The controls of the window (buttons, switches, fields … that assistive technology lists and that
// are shown and enabled) that Tab never reaches: each control whose item, or an item inside it
// (a spin box's field), takes the focus on the way round.
inline QStringList controlsTabMisses(QQuickWindow *window)
{
    QAccessible::setActive(true);
    QCoreApplication::processEvents();
    QList<QPointer<QQuickItem>> reached;
    for (QQuickItem *item : tabCycle(window))
        reached << item;
    QCoreApplication::processEvents();
    // The tree as it stands after the round (going by may have built or dropped items).
    QHash<QObject *, QString> nodes;
    detail::collectTree(QAccessible::queryAccessibleInterface(window), nodes);
    // An open popup (a dialog, a sheet) keeps Tab to itself while it holds the focus: the page
    // behind is not reached then.
    QQuickItem *within = nullptr;
    if (!reached.isEmpty()) {
        for (QQuickItem *i = reached.constFirst().data(); i; i = i->parentItem()) {
            if (i->inherits("QQuickOverlay"))
                within = i;
        }
    }
    QStringList missed;
    for (auto it = nodes.constBegin(); it != nodes.constEnd(); ++it) {
        auto *item = qobject_cast<QQuickItem *>(it.key());
        if (!item || !detail::shownAndEnabled(item) || (within && !within->isAncestorOf(item)))
            continue;
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
        if (!iface || !MtClearSpot::isControlRole(iface->role()))
            continue;
        bool found = false;
        for (const QPointer<QQuickItem> &focused : reached) {
            for (QQuickItem *i = focused.data(); i && !found; i = i->parentItem())
                found = i == item;
        }
        if (!found)
            missed << detail::describe(item) + QStringLiteral(" \"") + it.value() + QLatin1Char('"');
    }
    missed.sort();
    if (!missed.isEmpty()) {
        QStringList names;
        for (const QPointer<QQuickItem> &item : reached)
            names << (item ? item->objectName() : QStringLiteral("<gone>"));
        missed.prepend(QStringLiteral("Tab went through: ") + names.join(QStringLiteral(", ")));
    }
    return missed;
}

} // namespace mt::test

#define VERIFY_REACHABLE(window)                                                                     \
    do {                                                                                             \
        const QStringList reachProblems = ::mt::test::accessibilityProblems(window);                 \
        QVERIFY2(reachProblems.isEmpty(), qPrintable(reachProblems.join(QLatin1Char('\n'))));      \
        const QStringList tabMisses = ::mt::test::controlsTabMisses(window);                         \
        QVERIFY2(tabMisses.isEmpty(),                                                                \
                 qPrintable(QStringLiteral("Tab never reaches:\n") + tabMisses.join(QLatin1Char('\n')))); \
    } while (false)

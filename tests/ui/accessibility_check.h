#pragma once

// What assistive technology cannot reach on a page: a control without a name, and a text shown on
// the page that no node of the accessibility tree carries (neither the text itself nor a named
// node around it, as a button carries its label). Checked over the tree Qt hands to AT-SPI.

#include "presentation/kit/clear_spot.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QStringList>

namespace mt::test {

namespace detail {

// Every object of the tree under the interface, with its name.
inline void collectTree(QAccessibleInterface *iface, QHash<QObject *, QString> &nodes, int depth = 0)
{
    if (!iface || depth > 200)
        return;
    if (QObject *o = iface->object())
        nodes.insert(o, iface->text(QAccessible::Name));
    for (int i = 0; i < iface->childCount(); ++i)
        collectTree(iface->child(i), nodes, depth + 1);
}

inline QString describe(QQuickItem *item)
{
    const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return QStringLiteral("%1 \"%2\" at %3,%4")
        .arg(QString::fromLatin1(item->metaObject()->className()), item->objectName())
        .arg(int(r.x()))
        .arg(int(r.y()));
}

inline void checkItems(QQuickItem *item, const QHash<QObject *, QString> &nodes, bool coveredByNamedNode,
                       QStringList &problems)
{
    if (!item || !item->isVisible() || item->opacity() <= 0.01)
        return;
    const auto node = nodes.constFind(item);
    const bool inTree = node != nodes.constEnd();
    if (inTree) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
        if (iface && MtClearSpot::isControlRole(iface->role()) && node->trimmed().isEmpty())
            problems << QStringLiteral("a control without a name: %1").arg(describe(item));
    }
    if (item->inherits("QQuickText") && !inTree && !coveredByNamedNode) {
        const QString text = item->property("text").toString().trimmed();
        if (!text.isEmpty())
            problems << QStringLiteral("a text without a node: \"%1\", %2").arg(text, describe(item));
    }
    const bool covers = coveredByNamedNode || (inTree && !node->trimmed().isEmpty());
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        checkItems(child, nodes, covers, problems);
}

} // namespace detail

// The problems of the window's page and its popups, one line each; empty when there are none.
// Assistive technology is switched on first (as a screen reader does when it connects): the
// controls join the tree only then.
inline QStringList accessibilityProblems(QQuickWindow *window)
{
    QAccessible::setActive(true);
    QCoreApplication::processEvents();
    QHash<QObject *, QString> nodes;
    detail::collectTree(QAccessible::queryAccessibleInterface(window), nodes);
    QStringList problems;
    detail::checkItems(window->contentItem(), nodes, false, problems);
    return problems;
}

} // namespace mt::test

#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace mt {

// How a child object of the account (as the authentication state holds it: "id", "name", "age") is
// shown wherever children are listed: the selection page's cards and the switcher's chips.
class ChildProfile : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ChildProfile(QObject *parent = nullptr) : QObject(parent) {}

    // Its "name", or "孩子" when it has none (absent, empty or not a text).
    Q_INVOKABLE static QString displayName(const QVariantMap &child);
    // Its "age" followed by " 岁"; empty without one.
    Q_INVOKABLE static QString ageLine(const QVariantMap &child);
    // Whether the child's "id" is the given current child id (none: no child is current).
    Q_INVOKABLE static bool isCurrent(const QVariantMap &child, const QVariant &currentChildId);
};

} // namespace mt

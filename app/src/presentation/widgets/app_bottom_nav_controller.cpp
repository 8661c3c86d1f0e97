/*
 * Serves a fixed table of destinations to QML as a list of maps and turns taps into a signal that
 * carries a location. activate() leaves the current index alone; the selection moves when
 * setCurrentIndex() is called.
 */
#include "presentation/widgets/app_bottom_nav_controller.h"

#include <QVariantMap>

namespace mt {

const QList<AppBottomNavController::Destination> &AppBottomNavController::table()
{
    static const QList<Destination> destinations{
        {QStringLiteral("学习"), QStringLiteral("house"), QStringLiteral("/")},
        {QStringLiteral("复习"), QStringLiteral("refresh"), QStringLiteral("/review")},
        {QStringLiteral("绘本"), QStringLiteral("book"), QStringLiteral("/book")},
        {QStringLiteral("地图"), QStringLiteral("map"), QStringLiteral("/map")},
        {QStringLiteral("家长"), QStringLiteral("family"), QStringLiteral("/parent")},
    };
    return destinations;
}

QVariantList AppBottomNavController::destinations() const
{
    QVariantList list;
    for (const Destination &d : table())
        list.append(QVariantMap{{QStringLiteral("label"), d.label},
                                {QStringLiteral("glyph"), d.glyph},
                                {QStringLiteral("location"), d.location}});
    return list;
}

// There is no range check: with an index outside the table, such as -1, no destination counts as
// the page's own, and a tap on any of the five navigates.
void AppBottomNavController::setCurrentIndex(int index)
{
    if (index == currentIndex_)
        return;
    currentIndex_ = index;
    emit currentIndexChanged();
}

void AppBottomNavController::activate(int index)
{
    if (index < 0 || index >= table().size() || index == currentIndex_)
        return;
    emit navigationRequested(table().at(index).location);
}

} // namespace mt

/*
 * Works out the rectangle the main window opens with, and keeps that geometry between runs in an
 * INI file. place only calculates on the rectangles passed to it: it picks a screen, fits the size
 * to that screen, then moves the result inside. What load returns can be handed to it as it is,
 * since an empty result counts as a first run.
 */
#include "app/window_geometry.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <utility>

namespace mt {

namespace {

qint64 area(const QRect &r) { return r.isValid() ? qint64(r.width()) * r.height() : 0; }

// A rectangle of `size` moved by the least distance to lie inside `bounds` (its top left corner
// inside when it is larger).
QRect moveInside(QRect rect, const QRect &bounds)
{
    // right() is left + width - 1, hence the + 1: on a screen from 0 to 1919, a window 1280 wide
    // at 1000 moves to 640. max comes last so that the left edge wins when the window is too wide.
    rect.moveLeft(std::max(bounds.left(), std::min(rect.left(), bounds.right() - rect.width() + 1)));
    rect.moveTop(std::max(bounds.top(), std::min(rect.top(), bounds.bottom() - rect.height() + 1)));
    return rect;
}

QRect centredOn(QSize size, const QRect &bounds)
{
    QRect rect(QPoint(0, 0), size);
    rect.moveCenter(bounds.center());
    return moveInside(rect, bounds);
}

// The size made to fit the screen's free area, never below the window's minimum.
QSize fitted(QSize size, const QRect &screen)
{
    // The minimum is applied last and wins: 1280x800 on a free area of 1024x500 becomes 1024x560,
    // taller than the screen.
    return size.boundedTo(screen.size()).expandedTo(WindowGeometry::minimumSize());
}

} // namespace

WindowGeometry WindowGeometry::place(const std::optional<WindowGeometry> &saved, const QList<QRect> &screens,
                                     const QRect &primary)
{
    const QRect home = primary.isValid() ? primary : (screens.isEmpty() ? QRect() : screens.first());
    if (!home.isValid())
        return saved.value_or(WindowGeometry{QRect(QPoint(0, 0), defaultSize()), false});
    if (!saved || !saved->normal.isValid())
        return {centredOn(fitted(defaultSize(), home), home), false};

    const QRect *best = nullptr;
    for (const QRect &screen : screens) {
        // Starting from 0 with a strict comparison, a screen that doesn't touch the saved
        // rectangle is never picked, and of equal overlaps the earlier screen stays.
        if (area(screen.intersected(saved->normal)) > (best ? area(best->intersected(saved->normal)) : 0))
            best = &screen;
    }
    if (!best)
        return {centredOn(fitted(saved->normal.size(), home), home), saved->maximized};
    const QRect rect(saved->normal.topLeft(), fitted(saved->normal.size(), *best));
    return {moveInside(rect, *best), saved->maximized};
}

WindowGeometryStore::WindowGeometryStore(QString path) : path_(std::move(path)) {}

QString WindowGeometryStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/mingtu/window.ini");
}

std::optional<WindowGeometry> WindowGeometryStore::load() const
{
    const QSettings file(path_, QSettings::IniFormat);
    const QRect normal = file.value(QStringLiteral("window/normal")).toRect();
    if (!normal.isValid() || normal.width() <= 0 || normal.height() <= 0)
        return std::nullopt;
    return WindowGeometry{normal, file.value(QStringLiteral("window/maximized"), false).toBool()};
}

void WindowGeometryStore::save(const WindowGeometry &geometry) const
{
    // Keeps the last usable geometry in the file instead of overwriting it with an invalid one.
    if (!geometry.normal.isValid())
        return;
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QSettings file(path_, QSettings::IniFormat);
    file.setValue(QStringLiteral("window/normal"), geometry.normal);
    file.setValue(QStringLiteral("window/maximized"), geometry.maximized);
    file.sync();
}

} // namespace mt

#pragma once

// The main window between runs: opened where the saved geometry says (made to fit the screens
// there are now), followed while it is used, and its normal geometry saved when it closes. Also
// the window's icon, the same artwork as the menu entry's.

#include "app/window_geometry.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <QWindow>

class QQmlApplicationEngine;

namespace mt {

// The application's icon: the desktop icon of the package, drawn from its scalable artwork.
QIcon applicationIcon();

// The place to open the main window at on the screens of this session.
WindowGeometry openingGeometry(const WindowGeometryStore &store);

// The geometry as the main window's initial properties (for QQmlApplicationEngine::setInitialProperties),
// so the window opens at its place instead of moving there after it is shown.
QVariantMap windowProperties(const WindowGeometry &geometry);

class WindowKeeper;

// Loads the application's window (Main.qml) into `engine`, with the application's icon, at the
// place `store` gives for the screens of this session, and follows it from then on with a keeper owned by the engine; none
// when the window could not be made.
WindowKeeper *openMainWindow(QQmlApplicationEngine &engine, const WindowGeometryStore &store);

class WindowKeeper : public QObject {
    Q_OBJECT

public:
    // Follows `window`, opened at `opened`, from now on and saves its geometry into `store`
    // whenever it has settled after a change, when the window closes and when the application quits.
    WindowKeeper(QWindow *window, WindowGeometryStore store, const WindowGeometry &opened, QObject *parent = nullptr);
    ~WindowKeeper() override;

    // The normal geometry the window had last and whether it is maximized now.
    WindowGeometry current() const;
    void save();

private:
    void follow();
    void settle();

    QPointer<QWindow> window_;
    WindowGeometryStore store_;
    QRect normal_;
    bool maximized_ = false;
    // A window manager may report a maximized window's new geometry before its new state: a
    // geometry becomes the normal one once the window has kept it, in its normal state, a moment.
    QTimer settling_;
};

} // namespace mt

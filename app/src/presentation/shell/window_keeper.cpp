#include "presentation/shell/window_keeper.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QScreen>

namespace mt {

QIcon applicationIcon()
{
    return QIcon(QStringLiteral(":/mingtu/icons/cn.mingtu.Mingtu.svg"));
}

WindowGeometry openingGeometry(const WindowGeometryStore &store)
{
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens << screen->availableGeometry();
    const QScreen *primary = QGuiApplication::primaryScreen();
    return WindowGeometry::place(store.load(), screens, primary ? primary->availableGeometry() : QRect());
}

QVariantMap windowProperties(const WindowGeometry &geometry)
{
    QVariantMap properties{{QStringLiteral("x"), geometry.normal.x()},
                           {QStringLiteral("y"), geometry.normal.y()},
                           {QStringLiteral("width"), geometry.normal.width()},
                           {QStringLiteral("height"), geometry.normal.height()}};
    if (geometry.maximized)
        properties.insert(QStringLiteral("visibility"), int(QWindow::Maximized));
    return properties;
}

WindowKeeper *openMainWindow(QQmlApplicationEngine &engine, const WindowGeometryStore &store)
{
    QGuiApplication::setWindowIcon(applicationIcon());
    const WindowGeometry opening = openingGeometry(store);
    engine.setInitialProperties(windowProperties(opening));
    engine.load(QUrl(QStringLiteral("qrc:/Mingtu/Main.qml")));
    const auto roots = engine.rootObjects();
    auto *window = roots.isEmpty() ? nullptr : qobject_cast<QWindow *>(roots.first());
    return window ? new WindowKeeper(window, store, opening, &engine) : nullptr;
}

WindowKeeper::WindowKeeper(QWindow *window, WindowGeometryStore store, const WindowGeometry &opened, QObject *parent)
    : QObject(parent), window_(window), store_(std::move(store)), normal_(opened.normal),
      maximized_(opened.maximized)
{
    settling_.setSingleShot(true);
    settling_.setInterval(250);
    connect(&settling_, &QTimer::timeout, this, &WindowKeeper::settle);
    if (!window)
        return;
    follow();
    for (auto signal : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
        connect(window, signal, this, &WindowKeeper::follow);
    connect(window, &QWindow::windowStateChanged, this, &WindowKeeper::follow);
    connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible)
            save();
    });
    connect(qApp, &QCoreApplication::aboutToQuit, this, &WindowKeeper::save);
}

WindowKeeper::~WindowKeeper()
{
    save();
}

// The normal geometry is taken only while the window is in its normal state: a maximized or full
// screen window covers the screen, and the next run opens maximized over the place it had before.
void WindowKeeper::follow()
{
    if (!window_)
        return;
    const Qt::WindowStates state = window_->windowStates();
    if (state & Qt::WindowMinimized)
        return;
    const bool maximized = state & (Qt::WindowMaximized | Qt::WindowFullScreen);
    if (maximized != maximized_) {
        maximized_ = maximized;
        settling_.stop();
        save();
    }
    if (!maximized && window_->geometry() != normal_)
        settling_.start();
}

// The geometry is written as soon as it has settled, so that a run ended without closing its
// window (a session logging out) still leaves its place.
void WindowKeeper::settle()
{
    if (!window_ || window_->windowStates() != Qt::WindowNoState)
        return;
    if (window_->width() > 0 && window_->height() > 0 && window_->geometry() != normal_) {
        normal_ = window_->geometry();
        save();
    }
}

WindowGeometry WindowKeeper::current() const
{
    return {normal_, maximized_};
}

void WindowKeeper::save()
{
    // Closed right after a move: the place it was moved to.
    if (settling_.isActive() && window_ && window_->windowStates() == Qt::WindowNoState && window_->width() > 0) {
        settling_.stop();
        normal_ = window_->geometry();
    }
    store_.save(current());
}

} // namespace mt

// The main window between runs: the place it opens at for the screens there are (a table of
// desktops), its geometry file, a real window followed while it is moved and maximized and then
// opened again from what was saved, the application's own window at the default size, and the
// window's icon.

#include "app/window_geometry.h"
#include "presentation/shell/window_keeper.h"
#include "ui_harness.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(MingtuPlugin)

using namespace mt;

Q_DECLARE_METATYPE(mt::WindowGeometry)
Q_DECLARE_METATYPE(std::optional<mt::WindowGeometry>)

namespace {

using Saved = std::optional<WindowGeometry>;

WindowGeometry at(int x, int y, int w, int h, bool maximized = false) { return {QRect(x, y, w, h), maximized}; }

QString shown(const WindowGeometry &g)
{
    return QStringLiteral("%1,%2 %3x%4%5")
        .arg(g.normal.x())
        .arg(g.normal.y())
        .arg(g.normal.width())
        .arg(g.normal.height())
        .arg(g.maximized ? QStringLiteral(" maximized") : QString());
}

// A window of Qt Quick made from QML, with its initial properties.
std::unique_ptr<QQuickWindow> makeWindow(QQmlEngine &engine, const QVariantMap &properties)
{
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nWindow { visible: true; color: \"white\" }", QUrl());
    return std::unique_ptr<QQuickWindow>(
        qobject_cast<QQuickWindow *>(component.createWithInitialProperties(properties)));
}

} // namespace

class TestWindowGeometry : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { mt::test::initUi(); }

    void placement_data()
    {
        QTest::addColumn<Saved>("saved");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<WindowGeometry>("expected");

        const QRect full(0, 0, 1920, 1040);     // a 1080p screen under a 40-pixel panel
        const QRect right(1920, 0, 1920, 1080); // a second screen on its right
        const QRect laptop(0, 0, 1366, 738);
        QTest::newRow("first run: the default size, centred") << Saved() << QList<QRect>{full} << at(320, 120, 1280, 800);
        QTest::newRow("first run on a small laptop: as high as the screen")
            << Saved() << QList<QRect>{laptop} << at(43, 0, 1280, 738);
        QTest::newRow("saved on the screen: as it was")
            << Saved(at(100, 80, 1100, 700)) << QList<QRect>{full} << at(100, 80, 1100, 700);
        QTest::newRow("saved maximized: maximized again over its normal place")
            << Saved(at(100, 80, 1100, 700, true)) << QList<QRect>{full} << at(100, 80, 1100, 700, true);
        QTest::newRow("saved on the second screen: there again")
            << Saved(at(2100, 100, 1200, 800)) << QList<QRect>{full, right} << at(2100, 100, 1200, 800);
        QTest::newRow("its screen is gone: centred on the primary one at its size")
            << Saved(at(2100, 100, 1200, 800, true)) << QList<QRect>{full} << at(360, 120, 1200, 800, true);
        QTest::newRow("far off to the left: centred on the primary screen")
            << Saved(at(-3000, 200, 1000, 700)) << QList<QRect>{full} << at(460, 170, 1000, 700);
        QTest::newRow("reaching past the right edge: moved inside")
            << Saved(at(1700, 300, 1000, 700)) << QList<QRect>{full} << at(920, 300, 1000, 700);
        QTest::newRow("under the top panel: moved below it")
            << Saved(at(200, 0, 1000, 700)) << QList<QRect>{QRect(0, 32, 1920, 1048)} << at(200, 32, 1000, 700);
        QTest::newRow("larger than the screen: the screen's free area")
            << Saved(at(-100, -50, 2500, 1400)) << QList<QRect>{full} << at(0, 0, 1920, 1040);
        QTest::newRow("larger than the laptop it opens on now")
            << Saved(at(200, 100, 1600, 900)) << QList<QRect>{laptop} << at(0, 0, 1366, 738);
        QTest::newRow("smaller than the pages allow: the minimum")
            << Saved(at(300, 300, 200, 200)) << QList<QRect>{full} << at(300, 300, 360, 560);
        QTest::newRow("across two screens: on the one holding most of it")
            << Saved(at(1500, 100, 1000, 700)) << QList<QRect>{full, right} << at(1920, 100, 1000, 700);
        QTest::newRow("no screen known: the saved place")
            << Saved(at(50, 60, 900, 700)) << QList<QRect>{} << at(50, 60, 900, 700);
    }
    void placement()
    {
        QFETCH(Saved, saved);
        QFETCH(QList<QRect>, screens);
        QFETCH(WindowGeometry, expected);
        const WindowGeometry placed =
            WindowGeometry::place(saved, screens, screens.isEmpty() ? QRect() : screens.first());
        QCOMPARE(shown(placed), shown(expected));
    }

    // What a run saved is what the next run reads; a file without a usable geometry reads as none.
    void storeRoundTrip()
    {
        QTemporaryDir dir;
        const WindowGeometryStore store(dir.filePath(QStringLiteral("config/mingtu/window.ini")));
        QCOMPARE(store.load(), std::nullopt);
        store.save(at(-40, 30, 1111, 777, true));
        QCOMPARE(WindowGeometryStore(store.path()).load(), Saved(at(-40, 30, 1111, 777, true)));
        {
            QSettings file(store.path(), QSettings::IniFormat);
            file.setValue(QStringLiteral("window/normal"), QStringLiteral("not a rectangle"));
        }
        QCOMPARE(store.load(), std::nullopt);
    }

    // A real window: moved and resized, then maximized; the saved geometry is the normal one, and
    // the next window opens there, maximized. Moved off every screen meanwhile, it opens on the
    // primary one.
    void windowFollowedAndReopened()
    {
        QTemporaryDir dir;
        const WindowGeometryStore store(dir.filePath(QStringLiteral("window.ini")));
        QQmlEngine engine;
        const WindowGeometry first = openingGeometry(store);
        QCOMPARE(first.normal.size(), WindowGeometry::defaultSize().boundedTo(QGuiApplication::primaryScreen()->availableGeometry().size()));
        {
            auto window = makeWindow(engine, windowProperties(first));
            QVERIFY(window);
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
            WindowKeeper keeper(window.get(), store, first);
            window->setGeometry(QRect(60, 30, 700, 560));
            QTRY_COMPARE(window->geometry(), QRect(60, 30, 700, 560));
            QTRY_COMPARE(keeper.current().normal, QRect(60, 30, 700, 560));
            window->showMaximized();
            QTRY_VERIFY(window->windowStates() & Qt::WindowMaximized);
            QTRY_VERIFY(keeper.current().maximized);
            QCOMPARE(keeper.current().normal, QRect(60, 30, 700, 560));
            window->close();
        }
        QCOMPARE(store.load(), Saved(at(60, 30, 700, 560, true)));

        const WindowGeometry again = openingGeometry(store);
        QCOMPARE(shown(again), shown(at(60, 30, 700, 560, true)));
        {
            auto window = makeWindow(engine, windowProperties(again));
            QVERIFY(window);
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
            QTRY_VERIFY(window->windowStates() & Qt::WindowMaximized);
            WindowKeeper keeper(window.get(), store, again);
            QCOMPARE(shown(keeper.current()), shown(again));
        }
        // Closed while maximized: the normal place is kept for the run after.
        QCOMPARE(store.load(), Saved(at(60, 30, 700, 560, true)));

        // Saved where no screen is now (a monitor unplugged since).
        store.save(at(20000, 15000, 900, 620));
        const QRect primary = QGuiApplication::primaryScreen()->availableGeometry();
        const WindowGeometry rescued = openingGeometry(store);
        QVERIFY2(primary.contains(rescued.normal), qPrintable(shown(rescued)));
        QCOMPARE(rescued.normal.size(), QSize(900, 620).boundedTo(primary.size()).expandedTo(WindowGeometry::minimumSize()));
        auto window = makeWindow(engine, windowProperties(rescued));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // (The offscreen platform draws a frame of its own around the window's place.)
        QTRY_COMPARE(window->size(), rescued.normal.size());
        QVERIFY(primary.contains(window->geometry().center()));
    }

    // The application's window opens at the default size of a first run with the minimum the
    // placement keeps, and carries the icon of the menu entry.
    void applicationWindow()
    {
        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        engine.load(QUrl(QStringLiteral("qrc:/Mingtu/Main.qml")));
        QVERIFY(!engine.rootObjects().isEmpty());
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        QVERIFY(window);
        QCOMPARE(window->size(), WindowGeometry::defaultSize());
        QCOMPARE(window->minimumSize(), WindowGeometry::minimumSize());

        const QIcon icon = applicationIcon();
        QVERIFY(!icon.isNull());
        for (int side : {16, 32, 64, 256}) {
            const QImage image = icon.pixmap(QSize(side, side)).toImage();
            QCOMPARE(image.size(), QSize(side, side));
            // The brand's orange-red square with rounded, see-through corners.
            const QColor centre = image.pixelColor(side / 2, side / 4);
            QVERIFY2(centre.alpha() == 255 && centre.red() > 180 && centre.green() < 150,
                     qPrintable(QStringLiteral("%1 px: %2").arg(side).arg(centre.name(QColor::HexArgb))));
            QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
        }
    }
};

QTEST_MAIN(TestWindowGeometry)
#include "tst_window_geometry.moc"

// The main window between runs: the place it opens at for the screens there are (a table of
// desktops), its geometry file, a real window followed while it is moved and maximized and then
// opened again from what was saved, the application's own window at the default size, and the
// window's icon.

#include "app/window_geometry.h"
#include "presentation/shell/window_keeper.h"
#include "ui_harness.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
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

// One run of the application's window over `store`, opened as main() opens it.
struct Run {
    QQmlApplicationEngine engine;
    WindowKeeper *keeper = nullptr;
    QQuickWindow *window = nullptr;

    explicit Run(const WindowGeometryStore &store)
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        keeper = openMainWindow(engine, store);
        if (keeper)
            window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    }
    bool shown() const { return window && QTest::qWaitForWindowExposed(window); }
};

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

    // The application's window: moved and resized, then maximized; the saved geometry is the
    // normal one, written as soon as it settles, and the next run opens there, maximized. Saved
    // off every screen meanwhile, it opens on the primary one.
    void windowFollowedAndReopened()
    {
        QTemporaryDir dir;
        const WindowGeometryStore store(dir.filePath(QStringLiteral("window.ini")));
        const QRect primary = QGuiApplication::primaryScreen()->availableGeometry();
        {
            Run run(store);
            QVERIFY(run.shown());
            QCOMPARE(run.window->size(), WindowGeometry::defaultSize().boundedTo(primary.size()));
            run.window->setGeometry(QRect(60, 30, 700, 560));
            QTRY_COMPARE(run.keeper->current().normal, QRect(60, 30, 700, 560));
            // Written already, before any close.
            QCOMPARE(store.load(), Saved(at(60, 30, 700, 560)));
            run.window->showMaximized();
            QTRY_VERIFY(run.window->windowStates() & Qt::WindowMaximized);
            QTRY_VERIFY(run.keeper->current().maximized);
            QCOMPARE(run.keeper->current().normal, QRect(60, 30, 700, 560));
            QCOMPARE(store.load(), Saved(at(60, 30, 700, 560, true)));
            run.window->close();
        }
        QCOMPARE(store.load(), Saved(at(60, 30, 700, 560, true)));

        {
            Run run(store);
            QVERIFY(run.shown());
            QTRY_VERIFY(run.window->windowStates() & Qt::WindowMaximized);
            QCOMPARE(shown(run.keeper->current()), shown(at(60, 30, 700, 560, true)));
        }
        // Closed while maximized: the normal place is kept for the run after.
        QCOMPARE(store.load(), Saved(at(60, 30, 700, 560, true)));

        // Saved where no screen is now (a monitor unplugged since).
        store.save(at(20000, 15000, 700, 580));
        Run run(store);
        QVERIFY(run.shown());
        // (The offscreen platform draws a frame of its own around the window's place.)
        QTRY_COMPARE(run.window->size(), QSize(700, 580).boundedTo(primary.size()));
        QVERIFY(primary.contains(run.window->geometry().center()));
    }

    // The application's window keeps the minimum the placement keeps, opens at the default size
    // when loaded on its own, and carries the icon of the menu entry.
    void applicationWindow()
    {
        QTemporaryDir dir;
        Run run(WindowGeometryStore(dir.filePath(QStringLiteral("window.ini"))));
        QVERIFY(run.window);
        QCOMPARE(run.window->minimumSize(), WindowGeometry::minimumSize());
        // Without initial properties (as the end-to-end tests load it), the default size.
        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        engine.load(QUrl(QStringLiteral("qrc:/Mingtu/Main.qml")));
        QVERIFY(!engine.rootObjects().isEmpty());
        QCOMPARE(qobject_cast<QQuickWindow *>(engine.rootObjects().first())->size(), WindowGeometry::defaultSize());

        const QIcon icon = run.window->icon();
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

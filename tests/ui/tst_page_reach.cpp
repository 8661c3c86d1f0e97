// The Tab check that page tests run, on small pages with known faults: a button that never takes
// the focus by Tab and a pressable item without keyboard focus are found; a control Tab reaches
// through a part of it, a disabled control and the page behind an open dialog are not.
#include "page_reach.h"
#include "ui_harness.h"

#include <QTest>

using namespace mt;
using namespace mt::test;

class TestPageReach : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { initUi(); }

    void findsWhatTabMisses_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("missed"); // the object name of the one control missed; empty: none
        QTest::newRow("the kit's buttons") << QByteArray("MtTextButton { text: \"一\" }\n"
                                                         "MtOutlinedButton { text: \"二\" }")
                                           << "";
        QTest::newRow("a button that takes no focus")
            << QByteArray("MtTextButton { text: \"一\" }\n"
                          "MtTextButton { objectName: \"off\"; text: \"二\"; focusPolicy: Qt.ClickFocus }")
            << "off";
        QTest::newRow("a pressable item without keyboard focus")
            << QByteArray("MtTextButton { text: \"一\" }\n"
                          "Rectangle { objectName: \"tile\"; width: 40; height: 40; Accessible.role: Accessible.Button;"
                          " Accessible.name: \"二\"; MouseArea { anchors.fill: parent } }")
            << "tile";
        QTest::newRow("the same item on the focus chain")
            << QByteArray("MtTextButton { text: \"一\" }\n"
                          "Rectangle { objectName: \"tile\"; width: 40; height: 40; activeFocusOnTab: true;"
                          " Accessible.role: Accessible.Button; Accessible.name: \"二\" }")
            << "";
        QTest::newRow("a disabled button") << QByteArray("MtTextButton { text: \"一\" }\n"
                                                         "MtTextButton { text: \"二\"; enabled: false }")
                                           << "";
        QTest::newRow("a spin box, focused in its field")
            << QByteArray("MtTextButton { text: \"一\" }\n"
                          "SpinBox { editable: true; Accessible.name: \"第几册\" }")
            << "";
        QTest::newRow("the page behind an open dialog")
            << QByteArray("MtTextButton { objectName: \"behind\"; text: \"一\" }\n"
                          "Dialog { modal: true; visible: true; MtTextButton { text: \"确定\" } }")
            << "";
    }

    void findsWhatTabMisses()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, missed);
        UiView ui;
        QVERIFY(ui.load("Column {\n" + body + "\n}", QSize(400, 300)));
        settleLayout(&ui.view);
        QStringList misses = controlsTabMisses(&ui.view);
        if (!misses.isEmpty())
            misses.removeFirst(); // the way Tab went
        if (missed.isEmpty()) {
            QVERIFY2(misses.isEmpty(), qPrintable(misses.join('\n')));
        } else {
            QCOMPARE(misses.size(), 1);
            QVERIFY2(misses.constFirst().contains(QLatin1Char('"') + missed + QLatin1Char('"')), qPrintable(misses.constFirst()));
        }
    }

    // The order Tab takes from the top of the window, and a name out of place in it.
    void ordersFromTheTop()
    {
        UiView ui;
        QVERIFY(ui.load("Column {\n"
                        "  MtTextButton { objectName: \"a\"; text: \"一\" }\n"
                        "  MtTextButton { objectName: \"b\"; text: \"二\" }\n"
                        "  MtTextButton { objectName: \"c\"; text: \"三\" }\n}",
                        QSize(400, 300)));
        ui.item("b")->forceActiveFocus(Qt::TabFocusReason);
        const QStringList order = tabOrderFromTop(&ui.view);
        QCOMPARE(order, (QStringList{"a", "b", "c"}));
        QVERIFY(outOfOrder(order, {"a", "c"}).isEmpty());
        QVERIFY(outOfOrder(order, {"c", "a"}).startsWith(QStringLiteral("a out of place")));
        QVERIFY(outOfOrder(order, {"a", "missing"}).startsWith(QStringLiteral("missing out of place")));
        QVERIFY(tabTo(&ui.view, "c"));
        QCOMPARE(ui.view.activeFocusItem(), ui.item("c"));
    }
};

QTEST_MAIN(TestPageReach)
#include "tst_page_reach.moc"

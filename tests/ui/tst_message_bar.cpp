// The message bar in the real QML module: its bubble stands at the bottom unless it would cover a
// control that is shown there; then it rises just above it. Hidden, transparent and scrolled-away
// controls do not move it.
#include "ui/ui_harness.h"

#include <QTest>

using namespace mt;
using namespace mt::test;

// Shows a message over a small page holding one item to measure, and checks where the bubble comes
// to rest. Each data row gives the page's QML and whether the bubble has to move. The test loads
// that QML with a bar into a fresh 1024 by 600 view, calls show, waits until the bubble stands
// still and compares its rectangle with that of the item named c, so a new row has to use that
// name too.
class TestMessageBar : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { initUi(); }

    void theBubbleClearsTheControls_data()
    {
        QTest::addColumn<QByteArray>("controls");
        QTest::addColumn<bool>("moved");
        // The bubble stands 24 px above the bottom of a 600 px page, about 48 px high, centred.
        QTest::newRow("nothing below it") << QByteArray("MtOutlinedButton { objectName: \"c\"; x: 20; y: 20; text: \"返回\" }")
                                          << false;
        QTest::newRow("the button that caused it")
            << QByteArray("MtPrimaryButton { objectName: \"c\"; x: 312; y: 500; width: 400; label: \"保存设置\" }") << true;
        QTest::newRow("a field at the bottom edge")
            << QByteArray("MtTextField { objectName: \"c\"; x: 400; y: 556; width: 300; placeholderText: \"名字\" }") << true;
        QTest::newRow("a hidden button") << QByteArray(
            "MtPrimaryButton { objectName: \"c\"; x: 312; y: 500; width: 400; label: \"保存\"; visible: false }")
                                         << false;
        QTest::newRow("a transparent button") << QByteArray(
            "MtPrimaryButton { objectName: \"c\"; x: 312; y: 500; width: 400; label: \"保存\"; opacity: 0 }")
                                              << false;
        // The button would stand at y 500 here too, as in the row that moves the bubble, but the
        // Flickable clips its content at 300, so nothing of it is drawn there.
        QTest::newRow("a button scrolled out of its list")
            << QByteArray("Flickable { x: 0; y: 0; width: 1024; height: 300; clip: true; contentHeight: 1000\n"
                          "  MtPrimaryButton { objectName: \"c\"; x: 312; y: 500; width: 400; label: \"保存\" } }")
            << false;
        QTest::newRow("a plain text is no control")
            << QByteArray("MtText { objectName: \"c\"; x: 312; y: 540; width: 400; text: \"说明文字\" }") << false;
    }

    void theBubbleClearsTheControls()
    {
        QFETCH(QByteArray, controls);
        QFETCH(bool, moved);
        UiView ui;
        QVERIFY(ui.load("Item {\n" + controls + "\n MtMessageBar { id: bar; objectName: \"bar\"; anchors.left: parent.left;"
                        " anchors.right: parent.right; anchors.bottom: parent.bottom } }",
                        QSize(1024, 600)));
        QQuickItem *bar = ui.item("bar");
        QVERIFY(bar);
        QMetaObject::invokeMethod(bar, "show", Q_ARG(QVariant, QStringLiteral("设置已保存")));
        QTRY_VERIFY(bar->property("shown").toBool());
        QQuickItem *bubble = ui.item("message-bar-bubble");
        QTRY_COMPARE(bubble->property("opacity").toDouble(), 1.0);
        QTest::qWait(250); // the rise animation
        // Both rectangles are taken in scene coordinates, because c may sit inside a Flickable
        // while the bubble belongs to the bar.
        const QRectF shown = bubble->mapRectToScene(QRectF(0, 0, bubble->width(), bubble->height()));
        QQuickItem *control = ui.item("c");
        const QRectF c = control->mapRectToScene(QRectF(0, 0, control->width(), control->height()));
        ui.grab(QStringLiteral("message_bar_%1").arg(QTest::currentDataTag()).replace(' ', '_'));
        if (moved) {
            QVERIFY2(!shown.intersects(c), "the bubble covers the control");
            // The gap has to be between 5.5 and 14.5 px. For the button at y 500 the bubble's
            // bottom must therefore lie between 485.5 and 494.5.
            QVERIFY(shown.bottom() <= c.top() - 6 + 0.5);
            QVERIFY2(c.top() - shown.bottom() <= 6 + 8.5, "the bubble rose further than it had to");
        } else {
            // With nothing in the way the margin itself stays as set, which leaves the bubble's
            // bottom at 576.
            QCOMPARE(bar->property("placedMargin").toDouble(), bar->property("bottomMargin").toDouble());
            QCOMPARE(shown.bottom(), 600.0 - 24);
        }
    }
};

QTEST_MAIN(TestMessageBar)
#include "tst_message_bar.moc"

// The keyboard and assistive technology in the real QML module: Return, Enter and Space press the
// kit's buttons and the bottom navigation, Tab reaches the bottom navigation, the control Tab
// moves to is scrolled into view, and a password field never hands its text to assistive
// technology.
#include "presentation/kit/focus_follower.h"
#include "ui/ui_harness.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

using namespace mt;
using namespace mt::test;

// Each test loads a small QML snippet into its own UiView, drives it with synthetic keys, clicks
// or accessibility calls, and reads the outcome back from QML properties, the active focus item or
// a signal spy. Items are looked up by objectName, so a snippet has to name whatever its test
// touches. Qt Test runs initTestCase once before the rest, and calls a test once for each row of
// the slot that bears its name plus _data. The views are locals, so no focus, scroll position or
// press count passes from one test or row to the next.
class TestKeyboardAccess : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { initUi(); }

    void keysPressTheFocusedButton_data()
    {
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<int>("key");
        const QList<QPair<const char *, QByteArray>> buttons{
            {"primary", "MtPrimaryButton { width: 200; label: \"开始\" }"},
            {"outlined", "MtOutlinedButton { text: \"重试\" }"},
            {"text", "MtTextButton { text: \"跳过\" }"}};
        // Qt reports the main Return key and the keypad's Enter as two different keys, so a button
        // that handles one does not thereby handle the other.
        const QList<QPair<const char *, int>> keys{
            {"Return", Qt::Key_Return}, {"Enter", Qt::Key_Enter}, {"Space", Qt::Key_Space}};
        for (const auto &[b, qml] : buttons) {
            // Crosses the two lists into nine rows, named like "primary Return", so a failure
            // tells both the button and the key.
            for (const auto &[k, key] : keys)
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(b, k))) << qml << key;
        }
    }

    void keysPressTheFocusedButton()
    {
        QFETCH(QByteArray, button);
        QFETCH(int, key);
        UiView ui;
        // Splices the extra members in just after the first brace, turning "MtTextButton { text:
        // ..." into "MtTextButton { id: b; ... onClicked: presses++; text: ...". The id lets the
        // handler and the test share one counter, and QFETCH made a local copy, so the table's row
        // is not altered.
        button.insert(button.indexOf('{') + 1, " id: b; objectName: \"b\"; property int presses: 0; onClicked: presses++;");
        QVERIFY(ui.load("Item {\n" + button + "\n}", QSize(400, 200)));
        QQuickItem *b = ui.item("b");
        b->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(b->hasActiveFocus());
        QTest::keyClick(&ui.view, Qt::Key(key));
        // Retries until the count is 1, so the click may arrive through the event loop after the
        // key event.
        QTRY_COMPARE(b->property("presses").toInt(), 1);
    }

    void aScreenReadersPressPressesTheButton_data()
    {
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<bool>("enabled");
        const QList<QPair<const char *, QByteArray>> buttons{
            {"primary", "MtPrimaryButton { width: 200; label: \"开始\" }"},
            {"outlined", "MtOutlinedButton { text: \"重试\" }"},
            {"text", "MtTextButton { text: \"跳过\" }"},
            {"drawn", "MtDrawnButton { width: 60; height: 60; Accessible.name: \"播放字音\" }"}};
        for (const auto &[b, qml] : buttons) {
            QTest::newRow(b) << qml << true;
            QTest::newRow(qPrintable(QStringLiteral("%1, disabled").arg(b))) << qml << false;
        }
    }

    // What a screen reader's "press" does: the button's click, and nothing on a disabled one.
    void aScreenReadersPressPressesTheButton()
    {
        QFETCH(QByteArray, button);
        QFETCH(bool, enabled);
        UiView ui;
        button.insert(button.indexOf('{') + 1, " id: b; objectName: \"b\"; property int presses: 0; onClicked: presses++;");
        QVERIFY(ui.load("Item {\n" + button + "\n}", QSize(400, 200)));
        QQuickItem *b = ui.item("b");
        // Disabled before the press is sent; the item stays loaded and focusless, and its counter
        // must remain at 0.
        b->setEnabled(enabled);
        QAccessible::setActive(true);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(b);
        // Either pointer can be null, and QVERIFY leaves the test here before the next line would
        // dereference it.
        QVERIFY(iface && iface->actionInterface());
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // Compared at once, without retrying: the press has to take effect inside doAction.
        QCOMPARE(b->property("presses").toInt(), enabled ? 1 : 0);
    }

    // Tab goes from the page's controls on to the five destinations of the bottom bar; Return on
    // one of them goes there.
    void tabReachesTheBottomNavigation()
    {
        UiView ui;
        QVERIFY(ui.load("Item {\n"
                        "  MtOutlinedButton { objectName: \"first\"; text: \"重试\" }\n"
                        "  AppBottomNav { objectName: \"nav\"; currentIndex: 0; anchors.left: parent.left;"
                        " anchors.right: parent.right; anchors.bottom: parent.bottom }\n}",
                        QSize(1024, 600)));
        // The string form of the signal is needed because the item is known here only as a
        // QQuickItem, which has no C++ member for navigationRequested.
        QSignalSpy going(ui.item("nav"), SIGNAL(navigationRequested(QString)));
        ui.item("first")->forceActiveFocus(Qt::TabFocusReason);
        QStringList order;
        // Five presses visit the five destinations, and the sixth shows that the focus chain wraps
        // round to the first button.
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(&ui.view, Qt::Key_Tab);
            // A lost focus is recorded as an empty name, so it shows up in the comparison below
            // and does not crash the loop.
            order << (ui.view.activeFocusItem() ? ui.view.activeFocusItem()->objectName() : QString());
        }
        QCOMPARE(order, (QStringList{"nav-item-0", "nav-item-1", "nav-item-2", "nav-item-3", "nav-item-4", "first"}));
        // nav-item-2 (绘本) with the keyboard.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(&ui.view, Qt::Key_Tab);
        QCOMPARE(ui.view.activeFocusItem()->objectName(), QStringLiteral("nav-item-2"));
        QTest::keyClick(&ui.view, Qt::Key_Return);
        // The spy has listened since before the first Tab, so a count of one also proves that
        // merely tabbing across the destinations requests no navigation.
        QCOMPARE(going.size(), 1);
        QCOMPARE(going.at(0).at(0).toString(), QStringLiteral("/book"));
        QCOMPARE(UiView::accessibleName(ui.item("nav-item-2")), QStringLiteral("绘本"));
    }

    // A control below the fold of a scrolling page comes into view when Tab reaches it, and back.
    void theFocusedControlIsScrolledIntoView()
    {
        UiView ui;
        QVERIFY(ui.load("Flickable { objectName: \"page\"; contentWidth: width; contentHeight: 1500\n"
                        "  MtOutlinedButton { objectName: \"top\"; y: 10; text: \"一\" }\n"
                        "  MtOutlinedButton { objectName: \"middle\"; y: 700; text: \"二\" }\n"
                        "  MtOutlinedButton { objectName: \"bottom\"; y: 1400; text: \"三\" }\n}",
                        QSize(600, 400)));
        // Declared after the view, so it is destroyed before the window it was given.
        MtFocusFollower follower;
        follower.setWindow(&ui.view);
        QQuickItem *page = ui.item("page");
        // Mapping into the Flickable itself, not its content, already takes the scroll offset into
        // account: 0 to the page's height is the visible band. Only the vertical extent is
        // checked.
        const auto shown = [&](const char *name) {
            QQuickItem *b = ui.item(QString::fromLatin1(name));
            const QRectF r = b->mapRectToItem(page, QRectF(0, 0, b->width(), b->height()));
            return r.top() >= 0 && r.bottom() <= page->height();
        };
        ui.item("top")->forceActiveFocus(Qt::TabFocusReason);
        QCOMPARE(page->property("contentY").toReal(), 0.0);
        QTest::keyClick(&ui.view, Qt::Key_Tab);
        QCOMPARE(ui.view.activeFocusItem()->objectName(), QStringLiteral("middle"));
        QVERIFY(shown("middle"));
        QTest::keyClick(&ui.view, Qt::Key_Tab);
        QVERIFY(shown("bottom"));
        // Just enough: the button's bottom and a little room at the area's bottom.
        QCOMPARE(page->property("contentY").toReal(),
                 1400 + ui.item("bottom")->height() + MtFocusFollower::kRoom - 400);
        // From the last button Tab wraps to the first, which now lies far above the visible part,
        // so this covers scrolling upwards.
        QTest::keyClick(&ui.view, Qt::Key_Tab);
        QCOMPARE(ui.view.activeFocusItem()->objectName(), QStringLiteral("top"));
        QVERIFY(shown("top"));
        // A click on a control that is in view moves nothing.
        const qreal before = page->property("contentY").toReal();
        ui.click(ui.item("top"));
        QCOMPARE(page->property("contentY").toReal(), before);
    }

    // What assistive technology reads of a password field: its name, never what was typed.
    void aPasswordFieldKeepsItsText()
    {
        UiView ui;
        QVERIFY(ui.load("Item { MtTextField { objectName: \"pw\"; label: \"密码\"; echoMode: TextInput.Password } }",
                        QSize(400, 200)));
        QQuickItem *field = ui.item("pw");
        ui.click(field);
        QTRY_VERIFY(field->hasActiveFocus());
        ui.type(QStringLiteral("secret-12"));
        // Shows that the typing really arrived; with an empty field the checks for leaked text
        // below would pass without proving anything.
        QCOMPARE(field->property("text").toString(), QStringLiteral("secret-12"));
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(field);
        QVERIFY(iface);
        QVERIFY(iface->state().passwordEdit);
        QStringList read{iface->text(QAccessible::Name), iface->text(QAccessible::Value),
                         iface->text(QAccessible::Description)};
        // The text and value interfaces are optional, so each is read only if the field offers it.
        if (QAccessibleTextInterface *text = iface->textInterface()) {
            read << text->text(0, text->characterCount());
            int start = 0, end = 0;
            read << text->textAtOffset(0, QAccessible::LineBoundary, &start, &end);
        }
        if (QAccessibleValueInterface *value = iface->valueInterface())
            read << value->currentValue().toString();
        // Searching for the two halves separately also catches a partial leak. The number in the
        // message is the position in the list: 0 is the name, 1 the value, 2 the description, then
        // whatever the optional interfaces added.
        for (int i = 0; i < read.size(); ++i)
            QVERIFY2(!read[i].contains(QStringLiteral("secret")) && !read[i].contains(QStringLiteral("12")),
                     qPrintable(QStringLiteral("%1: %2").arg(i).arg(read[i])));
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("密码"));
    }
};

QTEST_MAIN(TestKeyboardAccess)
#include "tst_keyboard_access.moc"

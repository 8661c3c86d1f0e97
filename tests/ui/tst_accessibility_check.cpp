// The accessibility-tree check that page tests run, on small pages with known faults: it finds a
// plain text and an unnamed control, and passes texts carried by their own node or by a named
// control around them.
#include "accessibility_check.h"
#include "ui_harness.h"

#include <QTest>

using namespace mt;
using namespace mt::test;

class TestAccessibilityCheck : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { initUi(); }

    void findsWhatAssistiveTechnologyMisses_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("problem"); // a part of the one problem expected; empty: none
        QTest::newRow("a plain text") << QByteArray("Text { text: \"每日\" }") << "a text without a node: \"每日\"";
        QTest::newRow("the kit's text") << QByteArray("MtText { text: \"每日\" }") << "";
        QTest::newRow("a text inside a named button")
            << QByteArray("MtTextButton { text: \"跳过\" }") << "";
        QTest::newRow("a hidden text") << QByteArray("Text { text: \"每日\"; visible: false }") << "";
        QTest::newRow("an empty text") << QByteArray("Text { text: \"\" }") << "";
        QTest::newRow("a text marked as drawing only, alone")
            << QByteArray("Text { text: \"-\"; Accessible.ignored: true }") << "a text without a node: \"-\"";
        QTest::newRow("an unnamed button") << QByteArray("MtTextButton { text: \"\"; glyph: \"star\" }")
                                           << "a control without a name";
        QTest::newRow("a named picture button")
            << QByteArray("MtTextButton { text: \"\"; glyph: \"star\"; Accessible.name: \"收藏\" }") << "";
        QTest::newRow("a switch without a name") << QByteArray("Switch { }") << "a control without a name";
    }

    void findsWhatAssistiveTechnologyMisses()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, problem);
        UiView ui;
        QVERIFY(ui.load("Column {\n" + body + "\n}", QSize(400, 300)));
        const QStringList problems = accessibilityProblems(&ui.view);
        if (problem.isEmpty()) {
            QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
        } else {
            QCOMPARE(problems.size(), 1);
            QVERIFY2(problems.constFirst().contains(problem), qPrintable(problems.constFirst()));
        }
    }
};

QTEST_MAIN(TestAccessibilityCheck)
#include "tst_accessibility_check.moc"

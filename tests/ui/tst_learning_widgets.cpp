// The small views of the learn session: the mascot's moods and motions, the memory hint card and
// the read-aloud card.

#include "accessibility_check.h"
#include "presentation/widgets/mascot_controller.h"
#include "page_reach.h"
#include "ui_harness.h"

#include <QSignalSpy>

using namespace mt;
using namespace mt::test;

// Checks the widgets at two levels: the mood, colour and text-size rules and MascotController are
// called directly, while the QML items are loaded into a UiView and examined through their object
// names. A slot ending in _data fills a table, and Qt Test runs the slot of the same base name
// once for each row. The class has no data members, so a test builds its own controller or view
// and depends on no other test having run. Only initTestCase() has to come first, and Qt Test
// calls it before the rest.
class TestLearningWidgets : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { initUi(); }
    void moods_data();
    void moods();
    void talkingBouncesTwiceAsFast();
    void onceUpAndStay();
    void changingTheMoodContinuesFromThePresentPosition();
    void mascotColours();
    void memoryHint_data();
    void memoryHint();
    void readingTextSize_data();
    void readingTextSize();
    void readingPracticeCompletesAndReadsAgain();
    void screenshots();
    void assistiveTechnologyReachesEveryText_data();
    void assistiveTechnologyReachesEveryText();
    void readingPracticeByKeyboard();
};

void TestLearningWidgets::moods_data()
{
    // The motion travels as int because a column type must be known to the meta-type system, which
    // int is without registration. moods() casts the other side the same way.
    QTest::addColumn<QString>("mood");
    QTest::addColumn<QString>("expression");
    QTest::addColumn<int>("motion");
    const int back = int(MascotMotion::backAndForth);
    const int fast = int(MascotMotion::backAndForthFast);
    const int once = int(MascotMotion::once);
    QTest::newRow("idle") << "idle" << "😊" << back;
    QTest::newRow("celebrate") << "celebrate" << "😊" << back;
    QTest::newRow("dance") << "dance" << "🎉" << back;
    QTest::newRow("talk") << "talk" << "😊" << fast;
    QTest::newRow("encourage") << "encourage" << "💪" << once;
    QTest::newRow("wrong") << "wrong" << "😅" << once;
    QTest::newRow("sleep") << "sleep" << "😴" << once;
    QTest::newRow("wave") << "wave" << "👋" << once;
    QTest::newRow("point") << "point" << "👉" << once;
    // An unknown name is no error: it gets the smiling face and a single rise. The next row shows
    // that the lookup is exact, since "Idle" misses the idle entry and is given once instead of
    // backAndForth.
    QTest::newRow("outside the table") << "grumpy" << "😊" << once;
    QTest::newRow("case matters") << "Idle" << "😊" << once;
}

void TestLearningWidgets::moods()
{
    QFETCH(QString, mood);
    QFETCH(QString, expression);
    QFETCH(int, motion);
    QCOMPARE(mascotMood(mood).expression, expression);
    QCOMPARE(int(mascotMood(mood).motion), motion);
}

void TestLearningWidgets::talkingBouncesTwiceAsFast()
{
    MascotController idle;
    MascotController talk;
    talk.setMood(QStringLiteral("talk"));
    // legMs() is the time of one leg, so half the time means twice the speed. idle never had
    // setMood() called, so this also relies on a new controller starting with the slow motion.
    QCOMPARE(idle.legMs(), 2 * talk.legMs());
    // Talking turns back at the top and keeps going.
    bool reachedTop = false;
    connect(&talk, &MascotController::valueChanged, this, [&] { reachedTop = reachedTop || talk.value() == 1.0; });
    // The flag is set from the signal and stays set. Polling value() here could miss the short
    // moment at which it is exactly 1.0 before turning back.
    QTRY_VERIFY(reachedTop);
    // A value below 0.9 after the top proves the way down has begun. Still running then separates
    // a repeating motion from one that merely stopped.
    QTRY_VERIFY(talk.value() < 0.9);
    QVERIFY(talk.isRunning());
}

void TestLearningWidgets::onceUpAndStay()
{
    MascotController mascot;
    mascot.setMood(QStringLiteral("wave"));
    QCOMPARE(mascot.expression(), QStringLiteral("👋"));
    QTRY_COMPARE(mascot.value(), 1.0);
    QVERIFY(!mascot.isRunning());
    // At value 1.0 the offset is -10 and the scale 1.1. QCOMPARE compares doubles approximately,
    // so rounding in either result does not matter.
    QCOMPARE(mascot.bounce(), -10.0);
    QCOMPARE(mascot.scale(), 1.1);
    // Leaves time for a wrongly repeating motion to leave the top. Without the wait, the next line
    // would only repeat the check made on arrival.
    QTest::qWait(300);
    QCOMPARE(mascot.value(), 1.0);
}

void TestLearningWidgets::changingTheMoodContinuesFromThePresentPosition()
{
    MascotController mascot; // idle: back and forth
    // The mascot must be well away from 0 before the mood changes, otherwise a restart from the
    // bottom could not be told from a continuation.
    QTRY_VERIFY(mascot.value() > 0.2);
    const double before = mascot.value();
    mascot.setMood(QStringLiteral("wrong"));
    QCOMPARE(mascot.expression(), QStringLiteral("😅"));
    // If before was 0.25, a restarted animation would read 0 here and fail. Greater is allowed
    // because the new motion heads upwards.
    QVERIFY(mascot.value() >= before);
    QTRY_COMPARE(mascot.value(), 1.0);
    QVERIFY(!mascot.isRunning());
    // Back to a repeating mood: it goes down again from the top.
    mascot.setMood(QStringLiteral("happy"));
    // "happy" has no row in moods_data(), so this is where it is seen to repeat: the value has to
    // leave 1.0 again.
    QTRY_VERIFY(mascot.value() < 0.8);
}

void TestLearningWidgets::mascotColours()
{
    QCOMPARE(mascotColor(QStringLiteral("momo")).rgba(), 0xFF424242u);
    QCOMPARE(mascotColor(QStringLiteral("fufu")).rgba(), 0xFFFF7043u);
    QCOMPARE(mascotColor(QStringLiteral("doudou")).rgba(), 0xFFE85D3Au);
    // No name gives the same colour as "doudou". screenshots() relies on this, as its first mascot
    // sets no type.
    QCOMPARE(mascotColor(QString()).rgba(), 0xFFE85D3Au);
}

void TestLearningWidgets::memoryHint_data()
{
    QTest::addColumn<QString>("ziLi");
    QTest::addColumn<QString>("shown");
    const QString fallback = QStringLiteral("可靠字源资料审核中，先观察字形、读音和部首来记住它。");
    QTest::newRow("hint") << "像太阳的样子。" << "像太阳的样子。";
    QTest::newRow("surrounding blanks removed") << "  像太阳的样子。\n" << "像太阳的样子。";
    // Trimming comes before the test for emptiness, so a text of blanks alone ends in the fallback
    // instead of an empty card.
    QTest::newRow("only blanks") << " \t\n " << fallback;
    QTest::newRow("empty") << "" << fallback;
}

void TestLearningWidgets::memoryHint()
{
    QFETCH(QString, ziLi);
    QFETCH(QString, shown);
    UiView ui;
    // The hint is handed over as a property value and not written into the QML source, so the rows
    // with tabs and line breaks need no escaping.
    QVERIFY(ui.load("ZiLiMemoryHint { width: 320; character: \"日\" }", QSize(320, 160),
                    {{QStringLiteral("ziLi"), ziLi}}));
    QQuickItem *card = ui.item(QStringLiteral("zili-memory-hint"));
    QVERIFY(card);
    QCOMPARE(ui.item(QStringLiteral("zili-memory-hint-text"))->property("text").toString(), shown);
    QCOMPARE(UiView::accessibleName(card), QStringLiteral("日的记忆提示"));
}

void TestLearningWidgets::readingTextSize_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("size");
    QTest::newRow("one character") << "日" << 48;
    QTest::newRow("two characters") << "日月" << 48;
    QTest::newRow("three-character word") << "太阳花" << 22;
    QTest::newRow("sentence") << "日出东方。" << 22;
    // The first character takes two UTF-16 units, so QString::size() gives 3 for this text.
    // Counting units would choose 22; counting characters gives 2 and so 48.
    QTest::newRow("a character outside the basic plane counts once") << "𠀀日" << 48;
}

void TestLearningWidgets::readingTextSize()
{
    QFETCH(QString, text);
    QFETCH(int, size);
    QCOMPARE(WidgetRules::readingTextSize(text), size);
}

void TestLearningWidgets::readingPracticeCompletesAndReadsAgain()
{
    UiView ui;
    QVERIFY(ui.load("Item { ReadingPractice { objectName: \"rp\"; anchors.centerIn: parent; text: \"日月\"; pinyin: \"rì yuè\" } }",
                    QSize(360, 320)));
    QQuickItem *practice = ui.item(QStringLiteral("rp"));
    // The signal is named as a string because QQuickItem, the static type here, declares no
    // readingCompleted that a member pointer could name.
    QSignalSpy read(practice, SIGNAL(readingCompleted()));
    QQuickItem *done = ui.item(QStringLiteral("reading-practice-complete"));
    QCOMPARE(UiView::accessibleName(done), QStringLiteral("我已跟读"));
    // Two characters, so the item must use the large size that readingTextSize() gives for them.
    QCOMPARE(ui.item(QStringLiteral("reading-practice-text"))->property("font").value<QFont>().pixelSize(), 48);
    VERIFY_REACHABLE(&ui.view);

    ui.click(done);
    QCOMPARE(read.count(), 1);
    QVERIFY(practice->property("completed").toBool());
    // The completed property changes with the click itself, while the visible exchange of the two
    // states is given time.
    QTRY_VERIFY(ui.item(QStringLiteral("reading-practice-done"))->isVisible());
    QVERIFY(!done->isVisible());
    ui.grab(QStringLiteral("reading-practice-done"));
    // Asked again because the finished state shows other controls than the one checked above.
    VERIFY_REACHABLE(&ui.view);

    // Reading again clears the mark without reporting; confirming again reports again.
    ui.click(ui.item(QStringLiteral("reading-practice-again")));
    QVERIFY(!practice->property("completed").toBool());
    QCOMPARE(read.count(), 1);
    QTRY_VERIFY(done->isVisible());
    ui.click(done);
    QCOMPARE(read.count(), 2);
    QVERIFY(ui.warnings.isEmpty());
}

void TestLearningWidgets::screenshots()
{
    UiView ui;
    QVERIFY(ui.load("Column { spacing: 16; padding: 16\n"
                    "  Row { spacing: 24; topPadding: 12\n"
                    "    MascotWidget { mood: \"wave\" }\n"
                    "    MascotWidget { mood: \"wrong\"; mascotType: \"fufu\" }\n"
                    "    MascotWidget { mood: \"sleep\"; mascotType: \"momo\" } }\n"
                    "  ZiLiMemoryHint { width: 340; character: \"日\"; ziLi: \"像天上的太阳，中间一横是太阳的光。\" }\n"
                    "  ReadingPractice { text: \"日出\"; pinyin: \"rì chū\" } }",
                    QSize(380, 520)));
    // The three moods rise once and stay, so the picture can settle. The first mascot is the one
    // awaited because its body is sampled below.
    QTRY_COMPARE(ui.root()->findChildren<MascotController *>().first()->value(), 1.0);
    const QImage image = ui.grab(QStringLiteral("learning-widgets"));
    VERIFY_REACHABLE(&ui.view);
    // The first mascot's body, below its face, in the default colour.
    QQuickItem *body = ui.item(QStringLiteral("mascot-body"));
    // Mapping to the scene takes in the mascot's offset and scale at the top of its motion. With a
    // body 100 high, the point lies 90 down, on the vertical centre line.
    const QPoint belowFace = body->mapToScene(QPointF(body->width() / 2, body->height() * 0.9)).toPoint();
    QVERIFY(sameColor(ui.pixelAt(image, belowFace), QColor::fromRgba(0xFFE85D3A), 6));
    QVERIFY(ui.warnings.isEmpty());
}


void TestLearningWidgets::assistiveTechnologyReachesEveryText_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("mascot") << QByteArray("MascotWidget { mood: \"wave\" }");
    QTest::newRow("memory hint")
        << QByteArray("ZiLiMemoryHint { width: 340; character: \"日\"; ziLi: \"像天上的太阳，中间一横是太阳的光。\" }");
    // Without ziLi the card shows its fallback text, which must be reachable just like a real
    // hint.
    QTest::newRow("memory hint under review") << QByteArray("ZiLiMemoryHint { width: 340; character: \"日\" }");
    QTest::newRow("reading practice") << QByteArray("ReadingPractice { text: \"日出\"; pinyin: \"rì chū\" }");
    // Setting completed at creation shows the finished state without a click.
    QTest::newRow("reading practice done")
        << QByteArray("ReadingPractice { text: \"日出\"; pinyin: \"rì chū\"; completed: true }");
    QTest::newRow("reading practice without pinyin") << QByteArray("ReadingPractice { text: \"日\" }");
}

void TestLearningWidgets::assistiveTechnologyReachesEveryText()
{
    QFETCH(QByteArray, body);
    UiView ui;
    QVERIFY(ui.load("Column { padding: 16\n" + body + "\n}", QSize(380, 400)));
    const QStringList problems = accessibilityProblems(&ui.view);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
}

// Tab reaches "我已跟读", Return confirms; the focus moves to "再读一次" in its place, Space reads
// again and the focus goes back; a screen reader's press confirms again.
void TestLearningWidgets::readingPracticeByKeyboard()
{
    UiView ui;
    QVERIFY(ui.load("Item { ReadingPractice { objectName: \"rp\"; anchors.centerIn: parent; text: \"日月\" } }",
                    QSize(360, 320)));
    QQuickItem *practice = ui.item(QStringLiteral("rp"));
    QSignalSpy read(practice, SIGNAL(readingCompleted()));
    QCOMPARE(ui.tabThrough(1), QStringList{"reading-practice-complete"});
    QVERIFY(ui.focusChangesLook(ui.item(QStringLiteral("reading-practice-complete")))); // the focus ring
    QTest::keyClick(&ui.view, Qt::Key_Return);
    QCOMPARE(read.count(), 1);
    QVERIFY(practice->property("completed").toBool());
    // The button just pressed disappears. If the focus did not move to its replacement, the Space
    // below would reach nothing and a keyboard user would have to start over.
    QCOMPARE(ui.view.activeFocusItem(), ui.item(QStringLiteral("reading-practice-again")));
    QTest::keyClick(&ui.view, Qt::Key_Space);
    QVERIFY(!practice->property("completed").toBool());
    QCOMPARE(read.count(), 1);
    QCOMPARE(ui.view.activeFocusItem(), ui.item(QStringLiteral("reading-practice-complete")));
    // A screen reader's press confirms too.
    QAccessible::queryAccessibleInterface(ui.item(QStringLiteral("reading-practice-complete")))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    // The press action has to end in the same signal as the Return key: one from the key, one from
    // here.
    QCOMPARE(read.count(), 2);
    QVERIFY(ui.warnings.isEmpty());
}

// The class is defined in this source file and not in a header, so the moc output is included
// after it.
QTEST_MAIN(TestLearningWidgets)
#include "tst_learning_widgets.moc"

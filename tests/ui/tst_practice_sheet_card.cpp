// The practice sheet's card in the real QML module: the parent chooses the last seven days or a
// lesson with the pointer, and the sheet made from the server's answers opens in the viewer.
#include "presentation/parent/practice_sheet_controller.h"
#include "support/services_fixture.h"
#include "ui/page_session.h"
#include "ui/page_reach.h"
#include "ui/ui_harness.h"

#include <QSignalSpy>
#include <QTest>

using namespace mt;
using namespace mt::test;

// Runs the card against a scripted server on one signed-in session and reads the outcome in two
// places: the controller's message signal and the paths handed to its opener. The same controller
// serves both halves, first the recent days with nothing learned, then a lesson, so message counts
// carry on from one to the next. The routes have to be set before login, which already goes
// through them.
class TestPracticeSheetCard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        initUi();
        withoutSecretService();
        dir_ = makeTempDir();
        // On Linux QStandardPaths takes the cache location from this variable, so cache files land
        // in the temporary directory instead of the user's own.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir_->filePath(QStringLiteral("cache"))));
    }

    void chooseALessonAndOpenItsSheet()
    {
        TestServer server(sharedTls());
        auto routes = std::make_shared<Routes>();
        // Holds the shared table itself, so routes set after this line are answered too.
        server.setHandler([routes](const ReceivedRequest &r) { return routes->answer(r); });
        routes->set("POST", "/users/login", ScriptedReply::ok(QJsonObject{{"token", "tok"}, {"userId", 7}}));
        routes->set("GET", "/users/children", ScriptedReply::ok(QJsonArray{QJsonObject{{"id", 3}, {"name", "小明"}}}));
        routes->set("GET", "/curriculum/lessons", ScriptedReply::ok(volumeJson(3, 2)));
        routes->set("GET", "/characters/learned/list", ScriptedReply::ok(QJsonObject{{"list", QJsonArray{}}}));
        PageSession session(server, sharedTls());
        QVERIFY(await(session.auth()->login("mama", "password1")));
        await(session.auth()->selectChild(3));

        PracticeSheetController sheet;
        sheet.setScope(session.scope.get());
        QStringList opened;
        // Stands in for the desktop viewer: it notes the path and reports success.
        sheet.setOpener([&opened](const QUrl &url) {
            opened << url.toLocalFile();
            return true;
        });
        QSignalSpy messages(&sheet, &PracticeSheetController::message);

        UiView ui;
        QVERIFY(ui.load("Item { property alias card: card\n"
                        "  ParentPracticeSheetCard { id: card; width: parent.width - 32; x: 16; y: 16 } }",
                        QSize(1024, 600)));
        // Has to come before the first click, as the card is created from QML without this
        // controller.
        ui.root()->property("card").value<QObject *>()->setProperty("sheet", QVariant::fromValue(&sheet));

        // The last seven days are chosen first: nothing learned yet says so.
        ui.click(ui.item("practice-sheet-open"));
        QTRY_COMPARE(messages.size(), 1);
        QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("最近 7 天还没有学新字，换一课来打印吧"));

        // A lesson: volume 2 in its box, then the lesson chosen.
        QQuickItem *volume = ui.item("practice-sheet-volume");
        QVERIFY(volume);
        QMetaObject::invokeMethod(volume, "increase");
        QCOMPARE(volume->property("value").toInt(), 2);
        // Changing the volume alone leaves the recent days chosen; only the click below switches
        // to the lesson.
        QVERIFY(ui.item("practice-sheet-recent")->property("checked").toBool());
        ui.click(ui.item("practice-sheet-lesson"));
        QVERIFY(ui.item("practice-sheet-lesson")->property("checked").toBool());
        ui.grab(QStringLiteral("practice_sheet_card"));
        VERIFY_REACHABLE(&ui.view);
        ui.click(ui.item("practice-sheet-open"));
        QTRY_COMPARE(messages.size(), 2);
        QCOMPARE(messages.at(1).at(0).toString(), QStringLiteral("练习纸已打开，可以打印了"));
        QCOMPARE(opened.size(), 1);
        // A size check only: it rules out an empty or stub file, not wrong contents.
        QVERIFY(QFileInfo(opened.constFirst()).size() > 1000);
        bool askedForVolume2 = false;
        for (const ReceivedRequest &r : server.requests())
            askedForVolume2 |= r.path.endsWith(QLatin1String("/curriculum/lessons")) && r.query.value("volume") == "2";
        QVERIFY(askedForVolume2);
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

QTEST_MAIN(TestPracticeSheetCard)
#include "tst_practice_sheet_card.moc"

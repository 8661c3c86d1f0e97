// The parent centre's practice sheet over the real authentication holder and the scriptable HTTPS
// server: which characters reach the PDF (those of the last seven days, or of one lesson), where the
// file goes (the parent's choice, or the cache and the desktop's viewer), and what the parent reads
// when there is nothing to print or the server cannot be reached.
#include "core/time/clock.h"
#include "presentation/parent/practice_sheet_controller.h"
#include "support/services_fixture.h"
#include "ui/page_session.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using namespace mt;
using namespace mt::test;

// The metatype lets a ScriptedReply travel inside a QVariant, which is how the table of
// nothingToPrint_data hands its replies to QFETCH.
Q_DECLARE_METATYPE(ScriptedReply)

namespace {

// The login reply gives this id to the account. It differs from the children's ids 3 and 4, so a
// childId of 3 in a request can't be the account's id by mistake.
constexpr qint64 kUser = 7;

// Reads a PDF back as text through the external pdftotext tool, where "-" sends the result to
// standard output. If the tool cannot start, the text is empty and the checks for expected words
// fail.
QString pdfText(const QString &pdf)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    process.waitForFinished(30000);
    // Qt's PDF writer names some glyphs by the Kangxi radical that shares them: read them back.
    return QString::fromUtf8(process.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

// Starts from a plain character record and adds what a learned one carries. The pinyin doubles as
// a marker that the tests look for in the PDF's text.
QJsonObject learned(int id, const QString &pinyin, const QDateTime &at)
{
    QJsonObject c = characterJson(id, pinyin);
    c.insert("correctCount", 1);
    c.insert("learnedAt", utcIsoText(at));
    return c;
}

} // namespace

// One server and one temporary directory serve the whole run, while init gives each test a new
// clock, route table and handler. A test signs in first, then scripts the replies its sheet needs.
class TestPracticeSheetController : public QObject {
    Q_OBJECT

    std::unique_ptr<TestServer> server;
    std::unique_ptr<ScopedClock> clock;
    // Shared with the server's handler, so replies a test sets after init are still seen by it.
    std::shared_ptr<Routes> routes;
    std::unique_ptr<QTemporaryDir> dir;

    // Logs in through the real authentication holder against scripted replies. A failed login
    // gives null, so callers must check the session before using it.
    std::unique_ptr<PageSession> signedIn(bool chooseChild = true)
    {
        routes->set("POST", "/users/login", ScriptedReply::ok(QJsonObject{{"token", "tok"}, {"userId", kUser}}));
        routes->set("GET", "/users/children",
                    ScriptedReply::ok(QJsonArray{QJsonObject{{"id", 3}, {"name", "小明"}},
                                                 QJsonObject{{"id", 4}, {"name", "小红"}}}));
        auto session = std::make_unique<PageSession>(*server, sharedTls());
        if (!await(session->auth()->login("mama", "password1")))
            return nullptr;
        // Child 3 is 小明, whose name the week's sheet must carry. Passing false leaves this step
        // out for the "no child chosen" row.
        if (chooseChild)
            await(session->auth()->selectChild(3));
        // Forgets the login and children requests, so that the first request a test finds was made
        // by the sheet itself.
        server->clearRequests();
        return session;
    }

    // The opener stands in for the desktop's viewer: it notes the file's path and reports success.
    // It keeps the caller's pointer, and the sheet keeps the session's scope, so the tests declare
    // the session and the list before the sheet and both outlive it.
    std::unique_ptr<PracticeSheetController> sheetOf(PageSession &s, QStringList *opened)
    {
        auto sheet = std::make_unique<PracticeSheetController>();
        sheet->setScope(s.scope.get());
        sheet->setOpener([opened](const QUrl &url) {
            *opened << url.toLocalFile();
            return true;
        });
        return sheet;
    }

private slots:
    void initTestCase()
    {
        withoutSecretService();
        dir = makeTempDir();
        // On Linux Qt takes the cache location from this variable. It is set before a controller
        // exists, so sheets without a chosen place land in the temporary directory, where
        // aLessonOpensInTheViewer looks for them.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir->filePath(QStringLiteral("cache"))));
        server = std::make_unique<TestServer>(sharedTls());
    }

    void init()
    {
        // With today at 4 January 2027, the seven days begin at midnight on 29 December 2026, so
        // the window crosses both a month and a year.
        clock = std::make_unique<ScopedClock>(QDateTime(QDate(2027, 1, 4), QTime(19, 30)));
        routes = std::make_shared<Routes>();
        // The handler captures this local copy, not the member, so it keeps its own hold on the
        // table of the current test.
        std::shared_ptr<Routes> table = routes;
        server->setHandler([table](const ReceivedRequest &r) { return table->answer(r); });
        server->clearRequests();
    }

    void cleanup() { clock.reset(); }

    // The last seven days are today and the six days before, from local midnight: a character
    // learned a week ago to the hour is not on the sheet; one whose record does not read is left out.
    void theLastSevenDaysGoWhereTheParentChose()
    {
        auto session = signedIn();
        QVERIFY(session);
        const QDateTime now = Clock::instance().nowLocal();
        const QDateTime firstDay(now.date().addDays(-6), QTime(0, 0));
        // The four records probe the window's edge: 23:59 on 28 December is out, 00:01 on 29
        // December is in, and 19:20 today is in. The record with id 9 has a number for its
        // character and must not spoil the others.
        routes->set("GET", "/characters/learned/list",
                    ScriptedReply::ok(QJsonObject{
                        {"list", QJsonArray{learned(1, "old", firstDay.addSecs(-60)),
                                            learned(2, "firstday", firstDay.addSecs(60)),
                                            QJsonObject{{"id", 9}, {"char", 5}, {"learnedAt", utcIsoText(now)}},
                                            learned(3, "today", now.addSecs(-600))}}}));
        QStringList opened;
        auto sheet = sheetOf(*session, &opened);
        QSignalSpy messages(sheet.get(), &PracticeSheetController::message);
        // The name has no extension on purpose: the message and lastFile must both show that
        // ".pdf" was added.
        const QString target = dir->filePath(QStringLiteral("chosen/week"));
        QVERIFY(QDir().mkpath(dir->filePath(QStringLiteral("chosen"))));
        await(sheet->makeRecent(QUrl::fromLocalFile(target)));

        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("练习纸已保存：%1.pdf").arg(target));
        QCOMPARE(sheet->lastFile(), target + QStringLiteral(".pdf"));
        // A file saved where the parent chose is not opened as well.
        QVERIFY(opened.isEmpty());
        QVERIFY(!sheet->busy());
        const QString text = pdfText(sheet->lastFile());
        QVERIFY2(text.contains(QStringLiteral("firstday")) && text.contains(QStringLiteral("today")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("old")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("小明的练习纸")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("词一")), qPrintable(text));
        // This holds because signedIn cleared the earlier requests.
        const ReceivedRequest request = server->requests().constFirst();
        QCOMPARE(request.query.value(QStringLiteral("childId")), QStringLiteral("3"));
    }

    // Without a place chosen, the sheet is kept in the application's cache and opened.
    void aLessonOpensInTheViewer()
    {
        auto session = signedIn();
        QVERIFY(session);
        routes->set("GET", "/curriculum/lessons", ScriptedReply::ok(volumeJson(3, 1)));
        // The ids of the lesson's characters follow one another from here, and each has its own
        // route. Their pinyin becomes lessona, lessonb and lessonc, so every one can be told apart
        // in the PDF.
        const int first = firstCharId(1, 2, 3);
        for (int k = 0; k < 3; ++k)
            routes->set("GET", QStringLiteral("/characters/%1").arg(first + k),
                        ScriptedReply::ok(characterJson(first + k, QStringLiteral("lesson") + QChar(u'a' + k))));
        QStringList opened;
        auto sheet = sheetOf(*session, &opened);
        QSignalSpy messages(sheet.get(), &PracticeSheetController::message);
        await(sheet->makeLesson(1, 2, 3, QUrl()));

        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("练习纸已打开，可以打印了"));
        // Comparing the whole list also proves that the viewer was called just once.
        QCOMPARE(opened, QStringList{sheet->lastFile()});
        QVERIFY(sheet->lastFile().startsWith(dir->filePath(QStringLiteral("cache"))));
        const QString text = pdfText(sheet->lastFile());
        for (int k = 0; k < 3; ++k)
            QVERIFY2(text.contains(QStringLiteral("lesson") + QChar(u'a' + k)), qPrintable(text));
    }

    // What the parent reads instead of a sheet.
    void nothingToPrint_data()
    {
        QTest::addColumn<bool>("chooseChild");
        QTest::addColumn<ScriptedReply>("learnedList");
        QTest::addColumn<QString>("shown");
        // 1 December lies well before the window's first day, 29 December, so the server's list is
        // not empty but the week is.
        const QDateTime longAgo(QDate(2026, 12, 1), QTime(9, 0));
        QTest::newRow("no child chosen") << false << ScriptedReply::ok(QJsonObject{{"list", QJsonArray{}}})
                                         << "请先选择孩子";
        QTest::newRow("nothing learned this week")
            << true << ScriptedReply::ok(QJsonObject{{"list", QJsonArray{learned(1, "old", longAgo)}}})
            << "最近 7 天还没有学新字，换一课来打印吧";
        QTest::newRow("server failure") << true << ScriptedReply::envelope(500, false)
                                        << "练习纸需要的字没有加载成功，请检查网络后重试";
        // A "list" of the wrong type counts as a failed load, not as a week without new
        // characters.
        QTest::newRow("not a list") << true << ScriptedReply::ok(QJsonObject{{"list", 3}})
                                    << "练习纸需要的字没有加载成功，请检查网络后重试";
    }

    // Whatever the cause, the parent gets exactly one message, no file is reported and the viewer
    // stays closed.
    void nothingToPrint()
    {
        QFETCH(bool, chooseChild);
        QFETCH(ScriptedReply, learnedList);
        QFETCH(QString, shown);
        auto session = signedIn(chooseChild);
        QVERIFY(session);
        routes->set("GET", "/characters/learned/list", learnedList);
        QStringList opened;
        auto sheet = sheetOf(*session, &opened);
        QSignalSpy messages(sheet.get(), &PracticeSheetController::message);
        // No place is given, so a sheet made by mistake would show up in the opener's list.
        await(sheet->makeRecent(QUrl()));
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.at(0).at(0).toString(), shown);
        QVERIFY(sheet->lastFile().isEmpty());
        QVERIFY(opened.isEmpty());
    }
};

// Drawing text into a PDF needs Qt's fonts, and so a GUI application object, which this macro
// creates when the test is built with Qt GUI.
QTEST_MAIN(TestPracticeSheetController)
#include "tst_practice_sheet_controller.moc"

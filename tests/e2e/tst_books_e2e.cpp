// The picture books end to end: the application's own window against the reference server, with
// the server's real pictures and voices. A child who has learned the first characters of the teaching
// order opens the shelf from the bottom bar, opens the book those characters unlock, listens to its
// introduction, taps a highlighted character, listens to every sentence page by page and completes the
// book on its last page; the server then counts exactly one book read for the child.

#include "app_e2e.h"

#include "core/audio/audio_player_manager.h"
#include "data/api/character_api.h"
#include "data/api/stats_api.h"
#include "data/local/preferences_store.h"
#include "presentation/book/book_reader_controller.h"
#include "presentation/book/book_shelf_controller.h"
#include "presentation/kit/picture.h"

#include <QSignalSpy>
#include <QUrlQuery>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(MingtuPlugin)

using namespace mt;
using namespace mt::test;
using namespace mt::test::e2e;

class TestBooksEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        cacheHome_ = startRun();
    }

    void aChildListensThroughTheFirstBook()
    {
        Device device;
        QVERIFY(device.start());
        ReferenceServer &server = device.server;

        App app(server);
        QVERIFY(app.open());
        app.registerParentWithChild(server);
        if (QTest::currentTestFailed())
            return;
        app.window->resize(1024, 760);
        const qint64 userId = app.auth()->state().userId.value_or(0);
        QVERIFY(userId > 0);
        StatsApi stats(app.client.get());
        QCOMPARE(await(stats.getOverview(userId)).value("booksRead").toInt(), 0);

        // The child has learned the characters of the teaching order up to 我爱我的家's unlock point
        // (answered right in review, as a child who came with them does).
        const ApiResponse books = await(app.client->get(QStringLiteral("/books")));
        QVERIFY(books.isAccepted());
        int familyOpensAt = 0;
        for (const QJsonValue &b : books.data.toObject().value("list").toArray())
            if (b.toObject().value("id").toString() == QLatin1String("my-family"))
                familyOpensAt = b.toObject().value("requiredChars").toInt();
        QVERIFY(familyOpensAt > 0 && familyOpensAt <= 300);
        const ApiResponse volume = await(app.client->get(QStringLiteral("/curriculum/lessons"), QUrlQuery{{"volume", "1"}}));
        QVERIFY(volume.isAccepted());
        QList<qint64> firstIds;
        for (const QJsonValue &unit : volume.data.toObject().value("units").toArray())
            for (const QJsonValue &lesson : unit.toObject().value("lessons").toArray())
                for (const QJsonValue &c : lesson.toObject().value("chars").toArray())
                    firstIds << c.toObject().value("id").toInteger();
        QVERIFY(firstIds.size() >= familyOpensAt);
        CharacterApi characters = app.scope->characterApi();
        for (int n = 0; n < familyOpensAt; ++n) {
            LearningAnswer answer;
            answer.charId = firstIds[n];
            answer.isReview = true;
            answer.isCorrect = true;
            answer.quality = 4;
            answer.durationSeconds = 5;
            answer.userId = userId;
            const SyncResult result = await(characters.recordLearning(answer));
            QVERIFY2(result.state == SyncState::synced, qPrintable(result.message));
        }
        QCOMPARE(await(stats.getOverview(userId)).value("totalLearned").toInt(), familyOpensAt);

        // The shelf, from the bottom bar: the server's books, the first ones open, the last one locked.
        QTRY_VERIFY_WITH_TIMEOUT(app.item("nav-item-2"), 10000);
        app.click("nav-item-2");
        QTRY_COMPARE(app.router()->location(), QStringLiteral("/book"));
        QTRY_COMPARE(app.title(), QStringLiteral("绘本"));
        QQuickItem *page = app.item("book-page");
        QVERIFY(page);
        auto *shelf = qobject_cast<BookShelfController *>(page->property("controller").value<QObject *>());
        QVERIFY(shelf);
        QTRY_VERIFY_WITH_TIMEOUT(!shelf->loading(), 20000);
        QCOMPARE(shelf->error(), QString());
        QCOMPARE(shelf->books().size(), books.data.toObject().value("list").toArray().size());
        QVERIFY(shelf->books().size() >= 12);
        const QVariantMap first = shelf->books().first().toMap();
        QCOMPARE(first.value("id").toString(), QStringLiteral("good-morning-sun"));
        QVERIFY(!first.value("locked").toBool());
        QVERIFY(shelf->books().last().toMap().value("locked").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(app.item("book-card-my-family-cover-picture")->property("status").toInt()
                                     == int(MtPicture::Ready),
                                 20000);
        app.grab(QStringLiteral("e2e_book_shelf"));

        // 我爱我的家, opened with a tap.
        app.click("book-card-my-family");
        BookReaderController *reader = shelf->reader();
        QTRY_VERIFY_WITH_TIMEOUT(reader->isOpen() && app.item("book-reader"), 20000);
        QCOMPARE(app.text("book-reader-title"), QStringLiteral("我爱我的家"));
        const int pages = reader->pageCount();
        QCOMPARE(pages, 7);

        // Its introduction, to the end.
        app.click("book-intro");
        QTRY_VERIFY(reader->audioBusy());
        QTRY_VERIFY_WITH_TIMEOUT(!reader->audioBusy(), 30000);

        // A highlighted character of the first page (这是我的家): 我, with its own voice.
        QTRY_VERIFY_WITH_TIMEOUT(reader->tappableChars().contains(QStringLiteral("我")), 20000);
        app.click("book-char-0-2");
        QTRY_COMPARE(reader->selectedChar(), QStringLiteral("我"));
        QTRY_VERIFY_WITH_TIMEOUT(reader->selectedChar().isEmpty() && !reader->audioBusy(), 30000);

        // Every sentence of every page, listened to its end.
        QStringList heard;
        for (int p = 0; p < pages; ++p) {
            QTRY_COMPARE(reader->pageIndex(), p);
            QTRY_COMPARE(app.text("book-page-counter"), QStringLiteral("%1/%2  ").arg(p + 1).arg(pages));
            QTRY_VERIFY_WITH_TIMEOUT(app.item("book-page-picture-picture")->property("status").toInt()
                                         == int(MtPicture::Ready),
                                     20000);
            if (p == 0)
                app.grab(QStringLiteral("e2e_book_page"));
            const QVariantList sentences = reader->sentences();
            QVERIFY(!sentences.isEmpty());
            for (const QVariant &s : sentences) {
                const int index = s.toMap().value("index").toInt();
                QVERIFY(s.toMap().value("hasAudio").toBool());
                app.click(QStringLiteral("book-sentence-audio-%1-%2").arg(p).arg(index));
                QTRY_VERIFY(reader->audioBusy());
                QTRY_VERIFY_WITH_TIMEOUT(!reader->audioBusy(), 30000);
                QVERIFY2(reader->failedKeys().isEmpty(), qPrintable(reader->failedKeys().join(',')));
                heard << s.toMap().value("text").toString();
            }
            if (p + 1 < pages)
                app.click("book-next");
        }
        QCOMPARE(heard.size(), 7);
        QCOMPARE(app.item("book-next")->property("label").toString(), QStringLiteral("完成阅读"));
        app.grab(QStringLiteral("e2e_book_last_page"));

        // Completed: back on the shelf, and the server counts one book read.
        QSignalSpy recorded(reader, &BookReaderController::readingRecorded);
        app.click("book-next");
        QVERIFY(recorded.wait(20000));
        QCOMPARE(recorded.first().first().toBool(), true);
        QTRY_VERIFY(app.item("book-shelf")->isVisible());
        QCOMPARE(app.item("message-bar")->property("text").toString(), QStringLiteral("绘本读完啦！"));
        app.grab(QStringLiteral("e2e_book_done"));
        QCOMPARE(await(stats.getOverview(userId)).value("booksRead").toInt(), 1);
        QVERIFY2(app.warnings.isEmpty(), qPrintable(app.warnings.join('\n')));
    }

private:
    std::unique_ptr<QTemporaryDir> cacheHome_;
};

QTEST_MAIN(TestBooksEndToEnd)
#include "tst_books_e2e.moc"

// The book page rendered for real (offscreen, and under xvfb in the _xcb twin) over the scriptable
// HTTPS server, with pictures from the view tests' picture host and voices on scripted players:
// the shelf with its locked and broken cards, the shelf's load error, and a book read as a child
// reads it, with its voices, a failed sentence, English lines, pictures that fail and the end.
#include "app/app_scope.h"
#include "core/audio/audio_player_manager.h"
#include "presentation/book/book_reader_controller.h"
#include "presentation/book/book_shelf_controller.h"
#include "presentation/kit/picture.h"
#include "presentation/shell/app_context.h"
#include "presentation/theme/app_theme.h"
#include "support/scripted_player.h"
#include "support/services_fixture.h"
#include "ui/page_reach.h"
#include "ui/ui_harness.h"

#include <QJsonArray>
#include <QQmlContext>
#include <QAccessible>
#include <QSignalSpy>
#include <QTest>
#include <climits>

using namespace mt;
using namespace mt::test;

namespace {

QJsonObject sentence(const QString &text, const QStringList &highlights, const QString &voice, const QString &english)
{
    return QJsonObject{{"text", text},
                       {"textEn", english},
                       {"audioUrl", voice},
                       {"highlightChars", QJsonArray::fromStringList(highlights)}};
}

// "sun": three pages, the third without a picture; "rain": a page whose picture fails the first
// time, one whose picture does not decode and one with nothing on it.
QJsonObject sunBook()
{
    return QJsonObject{
        {"id", "sun"},
        {"title", "太阳早上好"},
        {"titleEn", "Good Morning, Sun"},
        {"coverUrl", "covers/sun.webp"},
        {"totalPages", 3},
        {"requiredChars", 0},
        {"audioIntro", "book_audio/sun/intro.mp3"},
        {"pages",
         QJsonArray{
             QJsonObject{{"background", "#A0C4FF"},
                         {"imageUrl", "book_images/sun/p1.webp"},
                         {"sentences", QJsonArray{sentence("日出了，天亮了。", {"日", "天"}, "book_audio/sun/p1_s1.mp3",
                                                           "The sun rises, and the sky grows bright.")}}},
             QJsonObject{{"background", "EAF6FF"},
                         {"imageUrl", "book_images/sun/p2.webp"},
                         {"sentences", QJsonArray{sentence("小鸟在树上叫。", {"鸟"}, "book_audio/sun/p2_s1.mp3",
                                                           "A little bird sings in the tree.")}}},
             QJsonObject{{"background", "#FFF0F3"},
                         {"sentences", QJsonArray{sentence("太阳笑了，我也笑了。", {"笑"}, "book_audio/sun/p3_s1.mp3",
                                                           "The sun smiles, and I smile too.")}}},
         }}};
}

QJsonObject rainBook()
{
    return QJsonObject{{"id", "rain"},
                       {"title", "下雨了"},
                       {"totalPages", 3},
                       {"requiredChars", 10},
                       {"pages", QJsonArray{QJsonObject{{"imageUrl", "book_images/rain/flaky-p1.webp"},
                                                        {"sentences", QJsonArray{sentence("下雨了。", {}, "", "")}}},
                                            QJsonObject{{"imageUrl", "book_images/rain/undecodable-p2.webp"},
                                                        {"sentences", QJsonArray{sentence("小草笑了。", {}, "", "")}}},
                                            QJsonObject{}}}};
}

QJsonObject shelfEntry(QJsonObject book)
{
    book.remove("pages");
    return book;
}

QJsonObject characterOf(int id, const QString &text)
{
    QJsonObject c = characterJson(id);
    c.insert("char", text);
    return c;
}

// A device with child 7 whose page reaches the scriptable server; 12 characters learned. The shelf
// holds "sun", "rain" (10 characters), "moon" (out of reach, without a cover) and "star" (its
// cover does not decode).
struct Device {
    ServicesEnv env;
    AppScope scope{AppScope::Overrides{env.client.get(), env.store.store.get(), nullptr}};
    PlayerScript script;
    AudioPlayerManager audio{script.factory()};

    Device()
    {
        AppContext::useScope(&scope);
        QJsonObject moon = shelfEntry(sunBook());
        moon.insert("id", "moon");
        moon.insert("title", "月亮船和小星星的故事，一个很长很长的名字");
        moon.insert("requiredChars", INT_MAX);
        moon.remove("coverUrl");
        QJsonObject star = shelfEntry(sunBook());
        star.insert("id", "star");
        star.insert("title", "数星星");
        star.insert("coverUrl", "covers/undecodable-star.webp");
        env.routes->set("GET", "/books",
                        ScriptedReply::ok(QJsonObject{
                            {"list", QJsonArray{shelfEntry(sunBook()), shelfEntry(rainBook()), moon, star}}}));
        env.routes->set("GET", "/stats/overview", ScriptedReply::ok(QJsonObject{{"totalLearned", 12}}));
        env.routes->set("GET", "/books/sun", ScriptedReply::ok(sunBook()));
        env.routes->set("GET", "/books/rain", ScriptedReply::ok(rainBook()));
        env.routes->set("GET", "/characters/char/日", ScriptedReply::ok(characterOf(1, "日")));
        env.routes->set("GET", "/characters/char/天", ScriptedReply::ok(characterOf(2, "天")));
        env.routes->set("GET", "/characters/char/鸟", ScriptedReply::ok(characterOf(3, "鸟")));
        env.routes->set("POST", "/books/read", ScriptedReply::ok());
    }
    ~Device() { AppContext::useScope(nullptr); }

    bool voicePlaying() const { return !script.players.empty() && script.players.back()->isPlaying(); }
    bool endVoice()
    {
        if (!QTest::qWaitFor([this] { return voicePlaying(); }, 5000))
            return false;
        script.players.back()->endPlayback();
        return true;
    }
};

// The page in a view, its controller given the device's voices.
struct BookView {
    UiView ui;
    BookShelfController *shelf = nullptr;

    bool open(Device &device, QSize size)
    {
        if (!ui.load("BookPage { anchors.fill: parent; userId: 3 }", size))
            return false;
        shelf = qobject_cast<BookShelfController *>(ui.root()->property("controller").value<QObject *>());
        if (!shelf)
            return false;
        shelf->setAudio(&device.audio);
        return QTest::qWaitFor([this] { return !shelf->loading(); }, 10000);
    }
    BookReaderController *reader() const { return shelf->reader(); }
    QQuickItem *item(const QString &name) const { return ui.item(name); }
    QString text(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found ? found->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }
    bool shown(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found && found->isVisible();
    }
    bool click(const QString &name)
    {
        settleLayout(&ui.view);
        QQuickItem *found = item(name);
        if (!found || !found->isVisible())
            return false;
        ui.click(found);
        return true;
    }
    // A screenshot once the 150 ms colour changes and the message bar's fade have ended.
    void shot(const QString &name)
    {
        QTest::qWait(400);
        ui.grab(name);
    }
    QString message() const { return item(QStringLiteral("message-bar"))->property("text").toString(); }
    int pictureStatus(const QString &name) const { return item(name + "-picture")->property("status").toInt(); }
    QColor pixel(const QImage &shot, const QQuickItem *of, QPointF at) const
    {
        return ui.pixelAt(shot, of->mapToScene(at).toPoint());
    }
    bool openBook(const QString &id)
    {
        if (!click("book-card-" + id))
            return false;
        if (!QTest::qWaitFor([this] { return reader()->isOpen() && item("book-reader"); }, 10000))
            return false;
        settleLayout(&ui.view);
        return true;
    }
};

} // namespace

class TestBookPages : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { initUi(); }

    void shelf_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("phone") << 420;
        QTest::newRow("desktop") << 1024;
    }
    void shelf()
    {
        QFETCH(int, width);
        Device device;
        BookView view;
        QVERIFY(view.open(device, QSize(width, 900)));
        QVERIFY(view.shown("book-shelf-scroll"));
        QCOMPARE(view.text("book-title-bar-title"), "分级绘本馆");
        QCOMPARE(shownPageTitle(view.ui.root()), "绘本");
        QCOMPARE(view.item("book-nav")->property("currentIndex").toInt(), 2);

        // Cards in server order, two to a row.
        QQuickItem *sun = view.item("book-card-sun");
        QQuickItem *rain = view.item("book-card-rain");
        QQuickItem *moon = view.item("book-card-moon");
        QVERIFY(sun && rain && moon);
        settleLayout(&view.ui.view);
        QCOMPARE(sun->y(), rain->y());
        QVERIFY(moon->y() > sun->y());
        QCOMPARE(view.text("book-card-sun-line"), "L1 · 3页");
        QCOMPARE(view.text("book-card-rain-line"), "L1 · 3页");
        QCOMPARE(view.text("book-card-moon-line"), "2147483647字解锁");
        QCOMPARE(sun->opacity(), 1.0);
        QCOMPARE(moon->opacity(), 0.55);
        QCOMPARE(UiView::accessibleName(sun), "太阳早上好");
        // Without a cover: the plain panel with its lock. A cover that does not decode: the failure.
        QVERIFY(view.shown("book-card-moon-plain"));
        QCOMPARE(view.item("book-card-moon-icon")->property("name").toString(), "lock");
        QTRY_COMPARE(view.pictureStatus("book-card-sun-cover"), int(MtPicture::Ready));
        QTRY_VERIFY(view.shown("book-card-star-cover-failure"));
        QCOMPARE(view.text("book-card-star-cover-failure-text"), "封面加载失败");
        QCOMPARE(UiView::accessibleName(view.item("book-card-star-cover-retry")), "重试");
        view.ui.grab(QStringLiteral("book_shelf_%1").arg(width));
        VERIFY_REACHABLE(&view.ui.view);

        // A locked book says what is missing and stays shut.
        QVERIFY(view.click("book-card-moon"));
        QCOMPARE(view.message(), "再认识 2147483635 个字即可解锁");
        QVERIFY(!view.reader()->isOpen());

        // The bottom bar leads elsewhere.
        QSignalSpy went(view.ui.root(), SIGNAL(navigationRequested(QString)));
        QVERIFY(view.click("nav-item-0"));
        QCOMPARE(went.size(), 1);
        QCOMPARE(went.first().first().toString(), "/");
        QVERIFY2(view.ui.warnings.isEmpty(), qPrintable(view.ui.warnings.join('\n')));
    }

    // The shelf and the reader by the keyboard alone: a locked card says what it needs, an open
    // one opens on Return, and the reader's buttons turn the page and go back.
    void booksByKeyboard()
    {
        Device device;
        BookView view;
        QVERIFY(view.open(device, QSize(1024, 900)));
        QVERIFY(view.shown("book-shelf-scroll"));
        settleLayout(&view.ui.view);
        QQuickWindow *window = &view.ui.view;
        // The cards in the shelf's order, then the bottom bar.
        const QString misplaced = outOfOrder(tabOrderFromTop(window),
                                             {"book-card-sun", "book-card-rain", "book-card-moon", "nav-item-0"});
        QVERIFY2(misplaced.isEmpty(), qPrintable(misplaced));
        QVERIFY(tabTo(window, "book-card-moon"));
        QTest::keyClick(window, Qt::Key_Enter);
        QTRY_COMPARE(view.message(), "再认识 2147483635 个字即可解锁");
        QVERIFY(!view.reader()->isOpen());
        // A screen reader's press on a card is the same as a tap.
        {
            QAccessibleInterface *card = QAccessible::queryAccessibleInterface(view.item("book-card-sun"));
            QVERIFY(card && card->actionInterface());
            QVERIFY(card->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
            card->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            QTRY_VERIFY(view.reader()->isOpen() && view.item("book-reader"));
            QVERIFY(view.click("book-reader-back"));
            QTRY_VERIFY(view.shown("book-shelf"));
            settleLayout(window);
        }
        QVERIFY(tabTo(window, "book-card-sun"));
        // The focused card is ringed in the primary colour.
        QObject *border = view.item("book-card-sun-face")->property("border").value<QObject *>();
        QCOMPARE(border->property("width").toInt(), 2);
        QCOMPARE(border->property("color").value<QColor>(), AppTheme::palette().primary);
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(view.reader()->isOpen() && view.item("book-reader"));
        settleLayout(window);
        QTRY_VERIFY(view.item("book-next")->isEnabled());
        QVERIFY(tabTo(window, "book-next"));
        QTest::keyClick(window, Qt::Key_Space);
        QTRY_COMPARE(view.text("book-page-counter"), "2/3  ");
        QVERIFY(tabTo(window, "book-reader-back"));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(view.shown("book-shelf"));
        QVERIFY2(view.ui.warnings.isEmpty(), qPrintable(view.ui.warnings.join('\n')));
    }

    void shelfLoadErrorRetries()
    {
        Device device;
        device.env.routes->set("GET", "/books", ScriptedReply::envelope(500, false));
        BookView view;
        QVERIFY(view.open(device, QSize(420, 800)));
        QVERIFY(view.shown("book-shelf-error"));
        QVERIFY(!view.shown("book-shelf-scroll"));
        QCOMPARE(view.text("book-shelf-error-text"), "绘本加载失败，请检查网络后重试");
        view.ui.grab(QStringLiteral("book_shelf_error_420"));
        VERIFY_REACHABLE(&view.ui.view);

        device.env.routes->set("GET", "/books", ScriptedReply::ok(QJsonObject{{"list", QJsonArray{shelfEntry(sunBook())}}}));
        QVERIFY(view.click("book-shelf-retry"));
        QTRY_VERIFY(view.shown("book-shelf-scroll"));
        QVERIFY(view.item("book-card-sun"));
        QVERIFY(!view.shown("book-shelf-error"));
        QVERIFY2(view.ui.warnings.isEmpty(), qPrintable(view.ui.warnings.join('\n')));
    }

    void aChildReadsABook_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("phone") << 420 << 860;
        QTest::newRow("desktop") << 1024 << 720;
    }
    void aChildReadsABook()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        Device device;
        BookView view;
        QVERIFY(view.open(device, QSize(width, height)));
        QVERIFY(view.openBook("sun"));
        QVERIFY(!view.shown("book-shelf"));
        QVERIFY(!view.shown("book-nav"));
        QCOMPARE(view.text("book-reader-title"), "太阳早上好");
        QCOMPARE(view.text("book-page-counter"), "1/3  ");
        QCOMPARE(view.item("book-next")->property("label").toString(), "下一页");
        QVERIFY(!view.item("book-prev")->isEnabled());
        QCOMPARE(view.text("book-hint"), "点高亮字听发音，再把整句读出来");
        QTRY_COMPARE(view.pictureStatus("book-page-picture"), int(MtPicture::Ready));
        // The next page's picture is on its way before the turn.
        QTRY_VERIFY(MtPicture::isCached(QUrl(view.reader()->nextPictureUrl())));

        // The highlighted characters are buttons; the others are plain.
        QQuickItem *ri = view.item("book-char-0-0");
        QQuickItem *chu = view.item("book-char-0-1");
        QVERIFY(ri && chu);
        QTRY_VERIFY(ri->isEnabled());
        QVERIFY(!chu->isEnabled());
        QCOMPARE(UiView::accessibleName(ri), "播放日的发音");
        QCOMPARE(UiView::accessibleName(view.item("book-sentence-audio-0-0")), "播放本句");
        QCOMPARE(UiView::accessibleName(view.item("book-intro")), "播放导读");
        QCOMPARE(UiView::accessibleName(view.item("book-reader-back")), "返回");
        QCOMPARE(UiView::accessibleName(view.item("book-page-picture-picture")), "插图");

        const QImage page = view.ui.grab(QStringLiteral("book_page_%1").arg(width));
        VERIFY_REACHABLE(&view.ui.view);
        QQuickItem *card = view.item("book-page-card");
        QVERIFY(sameColor(view.pixel(page, card, QPointF(card->width() / 2, card->height() - 5)), QColor(0xFFA0C4FF)));
        QVERIFY(sameColor(view.pixel(page, ri, QPointF(ri->width() / 2, 5)), AppTheme::palette().surface));
        QVERIFY(sameColor(view.pixel(page, chu, QPointF(chu->width() / 2, 5)), QColor(0xFFA0C4FF)));

        // A tap on 日: selected while its voice plays, back when it ends.
        QVERIFY(view.click("book-char-0-0"));
        QTRY_VERIFY(device.voicePlaying());
        QTRY_VERIFY(sameColor(view.pixel(view.ui.grab(QStringLiteral("book_char_selected_%1").arg(width)), ri, QPointF(ri->width() / 2, 5)),
                              AppTheme::palette().primary));
        QVERIFY(!view.item("book-sentence-audio-0-0")->isEnabled());
        QVERIFY(device.endVoice());
        QTRY_VERIFY(!view.reader()->audioBusy());
        QCOMPARE(view.reader()->selectedChar(), QString());

        // The sentence's voice fails: marked, said, and shown with its retry.
        device.script.failingSources.insert(view.reader()->sentences().first().toMap().value("audioUrl").toString());
        QVERIFY(view.click("book-sentence-audio-0-0"));
        QTRY_VERIFY(view.shown("book-sentence-failed-0"));
        QCOMPARE(view.text("book-sentence-failed-0"), "播放失败，请点播放按钮重试");
        QCOMPARE(view.message(), "本句播放失败，点播放按钮重试");
        QCOMPARE(view.item("book-sentence-audio-0-0-glyph")->property("name").toString(), "refresh");
        QCOMPARE(UiView::accessibleName(view.item("book-sentence-audio-0-0")), "重试本句音频");
        view.shot(QStringLiteral("book_page_failed_%1").arg(width));
        VERIFY_REACHABLE(&view.ui.view);

        // English lines, and the English title.
        QVERIFY(view.click("book-english-toggle"));
        QCOMPARE(view.text("book-english-toggle"), "关闭英文");
        QVERIFY(view.shown("book-sentence-en-0"));
        QCOMPARE(view.text("book-sentence-en-0"), "The sun rises, and the sky grows bright.");
        QCOMPARE(view.text("book-reader-title-en"), "Good Morning, Sun");
        view.shot(QStringLiteral("book_page_english_%1").arg(width));
        VERIFY_REACHABLE(&view.ui.view);

        // Through the book; the failed sentence keeps the end shut until it plays.
        QVERIFY(view.click("book-next"));
        QTRY_COMPARE(view.text("book-page-counter"), "2/3  ");
        // Fetched ahead, the picture is there with the page.
        QCOMPARE(view.pictureStatus("book-page-picture"), int(MtPicture::Ready));
        QVERIFY(view.click("book-next"));
        QTRY_COMPARE(view.text("book-page-counter"), "3/3  ");
        QVERIFY(!view.shown("book-page-picture")); // this page has none
        // 笑 is highlighted in the book, but the character service does not know it: plain text.
        QTRY_VERIFY(view.reader()->highlightRecord("笑").has_value());
        QCOMPARE(view.text("book-char-0-2"), "笑");
        QVERIFY(!view.item("book-char-0-2")->isEnabled());
        QCOMPARE(UiView::accessibleName(view.item("book-char-0-2")), "笑");
        QCOMPARE(view.item("book-next")->property("label").toString(), "完成阅读");
        QVERIFY(view.click("book-next"));
        QCOMPARE(view.message(), "仍有句子播放失败，请重试后完成阅读");
        QVERIFY(view.click("book-prev"));
        QTRY_COMPARE(view.text("book-page-counter"), "2/3  ");
        QVERIFY(view.click("book-prev"));
        QTRY_COMPARE(view.text("book-page-counter"), "1/3  ");
        QVERIFY(view.shown("book-sentence-failed-0"));
        device.script.failingSources.clear();
        QVERIFY(view.click("book-sentence-audio-0-0"));
        QTRY_COMPARE(view.item("book-sentence-audio-0-0-glyph")->property("name").toString(), "hourglass");
        QVERIFY(device.endVoice());
        QTRY_VERIFY(!view.shown("book-sentence-failed-0"));
        QVERIFY(view.click("book-next"));
        QTRY_COMPARE(view.text("book-page-counter"), "2/3  ");
        QVERIFY(view.click("book-next"));
        QTRY_COMPARE(view.text("book-page-counter"), "3/3  ");

        QVERIFY(view.click("book-next"));
        QTRY_COMPARE(view.message(), "绘本读完啦！");
        QTRY_VERIFY(view.shown("book-shelf"));
        QVERIFY(!view.item("book-reader"));
        QCOMPARE(requestsTo(device.env.server, "POST /books/read").size(), 1);
        view.shot(QStringLiteral("book_done_%1").arg(width));
        VERIFY_REACHABLE(&view.ui.view);
        QVERIFY2(view.ui.warnings.isEmpty(), qPrintable(view.ui.warnings.join('\n')));
    }

    void pagesWithLittleOnThem()
    {
        Device device;
        BookView view;
        QVERIFY(view.open(device, QSize(420, 800)));
        QVERIFY(view.openBook("rain"));
        // The picture fails: its failure in its place, the sentence still there; "重试" loads it.
        QTRY_VERIFY(view.shown("book-page-picture-failure"));
        QCOMPARE(view.text("book-page-picture-failure-text"), "插图加载失败");
        QCOMPARE(UiView::accessibleName(view.item("book-page-picture-retry")), "重试");
        QVERIFY(view.shown("book-sentence-0"));
        QVERIFY(!view.item("book-sentence-audio-0-0")->isVisible()); // no voice, no button
        QVERIFY(!view.shown("book-intro"));
        QVERIFY(!view.shown("book-english-toggle"));
        view.shot(QStringLiteral("book_page_picture_failed_420"));
        VERIFY_REACHABLE(&view.ui.view);
        QVERIFY(view.click("book-page-picture-retry"));
        QTRY_COMPARE(view.pictureStatus("book-page-picture"), int(MtPicture::Ready));
        QVERIFY(!view.shown("book-page-picture-failure"));

        // A picture that does not decode is a failure too.
        QVERIFY(view.click("book-next"));
        QTRY_COMPARE(view.text("book-page-counter"), "2/3  ");
        QTRY_VERIFY(view.shown("book-page-picture-failure"));
        QCOMPARE(view.text("book-page-picture-failure-text"), "插图加载失败");

        // A page with nothing on it still shows its card and the hint.
        QVERIFY(view.click("book-next"));
        QTRY_COMPARE(view.text("book-page-counter"), "3/3  ");
        QVERIFY(view.shown("book-page-card"));
        QVERIFY(view.shown("book-hint"));
        QVERIFY(!view.item("book-sentence-0"));
        QVERIFY(!view.shown("book-page-picture"));
        view.shot(QStringLiteral("book_page_empty_420"));
        VERIFY_REACHABLE(&view.ui.view);
        // The back arrow returns to the shelf.
        QVERIFY(view.click("book-reader-back"));
        QTRY_VERIFY(view.shown("book-shelf"));
        QVERIFY2(view.ui.warnings.isEmpty(), qPrintable(view.ui.warnings.join('\n')));
    }

    // The picture item's download bookkeeping: a picture forgotten and asked for again by a new item
    // in the very moment its download finished is fetched again and shown, not failed when the
    // finished download is deleted later.
    void aPictureAskedForAgainAsItArrives()
    {
        UiView ui;
        const QUrl url(PictureHost::instance().base.toString() + QStringLiteral("/book_images/again/p1.png"));
        QVERIFY(ui.load("MtPicture { width: 40; height: 40; source: '" + url.toString().toUtf8() + "' }", QSize(100, 100)));
        auto *first = qobject_cast<MtPicture *>(ui.root());
        QVERIFY(first);
        QPointer<MtPicture> again;
        QObject::connect(first, &MtPicture::statusChanged, first, [first, &again, url] {
            if (first->status() != MtPicture::Ready || again)
                return;
            MtPicture::clearCache();
            // Made during the arrival's signal, so that signal does not reach it.
            again = new MtPicture(first);
            QQmlEngine::setContextForObject(again, qmlContext(first));
            again->setSource(url);
        });
        QTRY_COMPARE(first->status(), MtPicture::Ready);
        QVERIFY(again);
        QTRY_VERIFY(again->status() != MtPicture::Loading);
        QCOMPARE(again->status(), MtPicture::Ready);
        QVERIFY(MtPicture::isCached(url));
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }

    void aBookThatDoesNotLoad()
    {
        Device device;
        device.env.routes->set("GET", "/books/sun", ScriptedReply::envelope(404, false));
        BookView view;
        QVERIFY(view.open(device, QSize(420, 800)));
        QVERIFY(view.click("book-card-sun"));
        QTRY_COMPARE(view.message(), "绘本内容加载失败");
        VERIFY_REACHABLE(&view.ui.view);
        QVERIFY(view.shown("book-shelf"));
        QVERIFY(!view.item("book-reader"));
        QVERIFY2(view.ui.warnings.isEmpty(), qPrintable(view.ui.warnings.join('\n')));
    }
};

QTEST_MAIN(TestBookPages)
#include "tst_book_pages.moc"

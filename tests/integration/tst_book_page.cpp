// The book page's rules and its two controllers against the scriptable HTTPS server, with the
// voices on scripted players: the shelf's load and its lock, opening a book (and the books that do
// not open), the reader's voices tied to their book and page, the failures that block completion,
// and a finished reading recorded once through the queue, online and offline.
#include "app/app_scope.h"
#include "core/audio/audio_player_manager.h"
#include "presentation/book/book_reader_controller.h"
#include "presentation/book/book_rules.h"
#include "presentation/book/book_shelf_controller.h"
#include "support/scripted_player.h"
#include "support/services_fixture.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <climits>

using namespace mt;
using namespace mt::test;

// The data-driven tests below carry a ScriptedReply in a column. QTest::addColumn and QFETCH need
// such a type declared to Qt's metatype system, and the macro has to stand outside every
// namespace.
Q_DECLARE_METATYPE(ScriptedReply)

namespace {

// Addresses as the book's references resolve on the asset host.
QString asset(const QString &path)
{
    // Paths are given with a leading slash, so they replace whatever path the asset host's address
    // has. The tests compare the controllers' absolute addresses with this, although the JSON
    // below holds relative references such as "covers/sun.webp".
    return deployment::assetHost().resolved(QUrl(path)).toString();
}

QString voiceOf(const QString &book, int page, int sentence)
{
    // Page and sentence count from 1, as in the file names, while the reader counts from 0:
    // voiceOf("sun", 1, 1) is the voice of the sentence whose key is "0:0".
    return asset(QStringLiteral("/book_audio/%1/p%2_s%3.mp3").arg(book).arg(page).arg(sentence));
}

// The three pages every test book has: one sentence each, with one or two highlighted characters;
// 山 is a character the character service does not know.
struct PageText {
    const char *text;
    QStringList highlights;
};
// 日 is highlighted on the first page and again on the third, so reading a book to its end would
// ask for it twice if lookups were not remembered.
const PageText kPages[] = {
    {"日出了。", {QStringLiteral("日")}},
    {"月亮圆圆。", {QStringLiteral("月")}},
    {"山上有日。", {QStringLiteral("山"), QStringLiteral("日")}},
};

// Builds the full book as the server sends it, with references relative to the asset host. Pages
// are numbered from 1. With the defaults the book needs no learned characters and has three pages.
QJsonObject bookJson(const QString &id, int requiredChars = 0, int pages = 3)
{
    QJsonArray pageList;
    for (int p = 0; p < pages; ++p) {
        // The texts repeat for a book longer than three pages: p = 3 takes the first text again
        // but keeps its own page number, 4, and its own picture and voice addresses.
        const PageText &t = kPages[p % 3];
        pageList.append(QJsonObject{
            {"pageNumber", p + 1},
            {"background", "#A0C4FF"},
            {"imageUrl", QStringLiteral("book_images/%1/p%2.webp").arg(id).arg(p + 1)},
            {"sentences", QJsonArray{QJsonObject{{"text", QString::fromUtf8(t.text)},
                                                 {"textEn", QStringLiteral("Line %1").arg(p + 1)},
                                                 {"audioUrl", QStringLiteral("book_audio/%1/p%2_s1.mp3").arg(id).arg(p + 1)},
                                                 {"highlightChars", QJsonArray::fromStringList(t.highlights)}}}},
        });
    }
    return QJsonObject{{"id", id},
                       {"title", QStringLiteral("太阳早上好")},
                       {"titleEn", "Good Morning, Sun"},
                       {"coverUrl", QStringLiteral("covers/%1.webp").arg(id)},
                       {"level", "L1"},
                       {"totalPages", pages},
                       {"requiredChars", requiredChars},
                       {"audioIntro", QStringLiteral("book_audio/%1/intro.mp3").arg(id)},
                       {"pages", pageList}};
}

// A shelf row is the book without its pages, so the fields the two replies share cannot drift
// apart. totalPages survives as a number even though the pages themselves are removed.
QJsonObject shelfEntry(const QString &id, int requiredChars, int totalPages = 3)
{
    QJsonObject entry = bookJson(id, requiredChars, totalPages);
    entry.remove("pages");
    return entry;
}

// Turns the shared character record into one for the given text. With voice false the audioChar
// field is left out altogether, which gives a character that is known but cannot be heard.
QJsonObject characterOf(int id, const QString &text, bool voice = true)
{
    QJsonObject c = characterJson(id);
    c.insert("char", text);
    if (!voice)
        c.remove("audioChar");
    return c;
}

// A device with child 7 selected whose book page talks to the scriptable server and whose voices
// play on scripted players. The shelf holds "sun" (open to all), "rain" (25 characters) and
// "moon" (26); the overview says 25 were learned.
struct Reading {
    // The order of these members matters, because they are destroyed from the last to the first:
    // the shelf goes before the scope and the audio manager it was given pointers to, and those go
    // before the script and the environment. The script must also be built before the audio
    // manager, which takes its factory.
    ServicesEnv env;
    PlayerScript script;
    AudioPlayerManager audio{script.factory()};
    std::unique_ptr<AppScope> scope;
    std::unique_ptr<BookShelfController> shelf;
    QStringList messages;

    // Static, so that a test which broke this route can put the good reply back. With 25
    // characters learned, "rain" lies exactly on the threshold and "moon" one character beyond it.
    static ScriptedReply shelfReply()
    {
        return ScriptedReply::ok(
            QJsonObject{{"list", QJsonArray{shelfEntry("sun", 0), shelfEntry("rain", 25), shelfEntry("moon", 26)}}});
    }
    static ScriptedReply overviewReply() { return ScriptedReply::ok(QJsonObject{{"totalLearned", 25}}); }

    // Scripts the working server first and then builds the page, on the online client unless
    // another is given. A test that wants a different reply replaces the route after construction
    // and before load(). The characters 山 and 星 get no route here, which is what makes them
    // unknown.
    explicit Reading(ApiClient *client = nullptr)
    {
        env.routes->set("GET", "/books", shelfReply());
        env.routes->set("GET", "/stats/overview", overviewReply());
        // These full books leave requiredChars at 0. The thresholds of "rain" and "moon" are in
        // the shelf entries alone.
        for (const char *id : {"sun", "rain", "moon"})
            env.routes->set("GET", QStringLiteral("/books/%1").arg(id), ScriptedReply::ok(bookJson(id)));
        env.routes->set("GET", "/characters/char/日", ScriptedReply::ok(characterOf(1, "日")));
        env.routes->set("GET", "/characters/char/月", ScriptedReply::ok(characterOf(2, "月")));
        env.routes->set("POST", "/books/read", ScriptedReply::ok());
        useClient(client ? client : env.client.get());
    }

    // A fresh book page over that client (the same device store).
    void useClient(ApiClient *client)
    {
        // The old controller goes first, because the assignment to scope below destroys the
        // AppScope it still points to.
        shelf.reset();
        // The store is the same object for every page built here, so what one page saved or queued
        // is there for the next one. The offline tests and the replay of queued readings depend on
        // that.
        scope = std::make_unique<AppScope>(AppScope::Overrides{client, env.store.store.get(), nullptr});
        shelf = std::make_unique<BookShelfController>();
        shelf->setScope(scope.get());
        shelf->setUserId(ServicesEnv::userId);
        shelf->setAudio(&audio);
        messages.clear();
        // Both controllers report into one list in the order of arrival, so comparing the whole
        // list also proves that neither of them said anything more. The shelf is the context
        // object of both connections, which therefore end with it.
        QObject::connect(shelf.get(), &BookShelfController::message, shelf.get(), [this](const QString &t) { messages << t; });
        QObject::connect(reader(), &BookReaderController::message, shelf.get(), [this](const QString &t) { messages << t; });
    }

    BookReaderController *reader() const { return shelf->reader(); }

    // True means that loading has ended, not that it succeeded: a failed load emits loaded as
    // well, and the tests look at error() afterwards. The wait counts an emission that comes after
    // reload() has returned, so the signal has to arrive through the event loop.
    bool load()
    {
        QSignalSpy loaded(shelf.get(), &BookShelfController::loaded);
        shelf->reload();
        return loaded.wait(10000);
    }
    // Loads the shelf and opens the book from it, returning false when the book is not open
    // afterwards. The route for the book, and for the characters of its first page, must be in
    // place before this call.
    bool loadAndOpen(const QString &id = QStringLiteral("sun"))
    {
        if (!load())
            return false;
        await(shelf->open(id));
        return reader()->isOpen();
    }

    // The voice playing now ends well (false when none started).
    bool endVoice()
    {
        // Looks at the newest player and gives it up to five seconds to start, since loading goes
        // through the event loop. A voice that is refused or fails never plays, so this runs into
        // the timeout and returns false.
        if (!QTest::qWaitFor([this] { return !script.players.empty() && script.players.back()->isPlaying(); }, 5000))
            return false;
        script.players.back()->endPlayback();
        // The reader learns of the end through the event loop, so its state is worth checking only
        // once it is no longer busy.
        return QTest::qWaitFor([this] { return !reader()->audioBusy(); }, 5000);
    }
    bool voicePlaying() const { return !script.players.empty() && script.players.back()->isPlaying(); }
    // Starts the sentence's voice and waits until it plays.
    bool startSentence(int index)
    {
        // Leaves the voice playing, for tests that interrupt it. The wait looks at the newest
        // player whatever its source, so a voice that was already playing would satisfy it at
        // once.
        reader()->playSentence(index);
        return QTest::qWaitFor([this] { return voicePlaying(); }, 5000);
    }
    // Plays the sentence to its end (or to its failure, for a failing source).
    bool playSentence(int index)
    {
        QSignalSpy settled(reader(), &BookReaderController::playbackSettled);
        reader()->playSentence(index);
        // A failing source never reaches the playing state, so endVoice() would wait in vain. The
        // sentence's resolved address is looked up among the failing sources, and for those the
        // test waits for playbackSettled instead.
        if (!script.failingSources.contains(reader()->sentences().value(index).toMap().value("audioUrl").toString()))
            return endVoice();
        // The count is checked first because wait() sees new emissions only; a failure that was
        // reported before this line would otherwise cost five seconds and return false.
        return settled.count() > 0 || settled.wait(5000);
    }
    // True only if the page moved by exactly delta. At either end of the book the reader stays
    // where it is and this returns false, which the tests use to check the limits. turn(+2) goes
    // from the first page straight to the third.
    bool turn(int delta)
    {
        const int before = reader()->pageIndex();
        await(reader()->turnPage(delta));
        return reader()->pageIndex() == before + delta;
    }
    // What the server received, whatever it answered. Together with queued() it shows where a
    // finished reading ended up: delivered, waiting on the device, or both when the server refused
    // it.
    QList<ReceivedRequest> readings() const { return requestsTo(env.server, "POST /books/read"); }
    QList<QJsonObject> queued() const { return env.storage().getPendingSync(ServicesEnv::userId, ServicesEnv::childId); }
};

} // namespace

// Every test that needs the page builds its own Reading, so no server, store or player state
// passes from one test or data row to the next. A slot ending in _data supplies the rows for the
// slot of the same name.
class TestBookPage : public QObject {
    Q_OBJECT

private slots:
    // Pure rules ---------------------------------------------------------------------------------

    void pageColour_data()
    {
        QTest::addColumn<QVariant>("background"); // invalid: none
        QTest::addColumn<uint>("colour");
        // One # is taken out wherever it stands, and what is left must be exactly six hex digits;
        // alpha is always FF. Anything else gives the default colour FFF3E7. "##A0C4FF" still has
        // seven characters after one # is removed, so it falls back.
        QTest::newRow("with #") << QVariant("#A0C4FF") << 0xFFA0C4FFu;
        QTest::newRow("without #") << QVariant("a0c4ff") << 0xFFA0C4FFu;
        QTest::newRow("first # anywhere") << QVariant("A0#C4FF") << 0xFFA0C4FFu;
        QTest::newRow("none") << QVariant() << 0xFFFFF3E7u;
        QTest::newRow("five digits") << QVariant("A0C4F") << 0xFFFFF3E7u;
        QTest::newRow("seven digits") << QVariant("#A0C4FF0") << 0xFFFFF3E7u;
        QTest::newRow("two #") << QVariant("##A0C4FF") << 0xFFFFF3E7u;
        QTest::newRow("not hex") << QVariant("#GGC4FF") << 0xFFFFF3E7u;
        // Six characters, and a number parser would accept the sign, so the digits themselves have
        // to be checked rather than the success of a conversion.
        QTest::newRow("signed") << QVariant("+A0C4F") << 0xFFFFF3E7u;
        QTest::newRow("surrounded by blanks") << QVariant(" A0C4FF") << 0xFFFFF3E7u;
        QTest::newRow("empty") << QVariant("") << 0xFFFFF3E7u;
    }
    void pageColour()
    {
        QFETCH(QVariant, background);
        QFETCH(uint, colour);
        // An invalid QVariant stands for a colour that is absent, which is a different input from
        // the empty string in the last row, though both end in the default colour.
        const std::optional<QString> value = background.isValid() ? std::optional(background.toString()) : std::nullopt;
        QCOMPARE(uint(bookPageColor(value)), colour);
    }

    void sentenceVoiceIsPlayable_data()
    {
        QTest::addColumn<QVariant>("audioUrl");
        QTest::addColumn<bool>("playable");
        QTest::newRow("mp3") << QVariant(asset("/book_audio/sun/p1_s1.mp3")) << true;
        QTest::newRow("MP3 in capitals") << QVariant(asset("/book_audio/sun/P1_S1.MP3")) << true;
        // The extension is judged on the path alone, without regard to case and after trimming
        // blanks. A query after it does no harm, and the ".mp3" in "p1?f=.mp3" does not help,
        // because that path ends in "p1".
        QTest::newRow("query after mp3") << QVariant(asset("/book_audio/sun/p1_s1.mp3?v=2")) << true;
        QTest::newRow("blanks around") << QVariant("  " + asset("/book_audio/sun/p1_s1.mp3") + " ") << true;
        QTest::newRow("wav") << QVariant(asset("/book_audio/sun/p1_s1.wav")) << false;
        QTest::newRow("mp3 only in the query") << QVariant(asset("/book_audio/sun/p1?f=.mp3")) << false;
        // Being an mp3 on the right host is not enough: the path must lie under the book voice
        // folder. The next row has the right folder on the wrong host and is refused too.
        QTest::newRow("outside the voice folder") << QVariant(asset("/audio/char/1.mp3")) << false;
        QTest::newRow("another host") << QVariant("https://example.com/book_audio/sun/p1_s1.mp3") << false;
        QTest::newRow("none") << QVariant() << false;
    }
    void sentenceVoiceIsPlayable()
    {
        QFETCH(QVariant, audioUrl);
        QFETCH(bool, playable);
        BookSentence s;
        if (audioUrl.isValid())
            s.audioUrl = audioUrl.toString();
        QCOMPARE(bookSentenceHasAcceptedAudio(s), playable);
    }

    void completionRule_data()
    {
        QTest::addColumn<int>("pageIndex");
        QTest::addColumn<QStringList>("failed");
        QTest::addColumn<int>("pageCount");
        QTest::addColumn<bool>("canComplete");
        // The page index counts from 0, so index 2 is the last of three pages.
        QTest::newRow("last page, nothing failed") << 2 << QStringList() << 3 << true;
        QTest::newRow("one page book") << 0 << QStringList() << 1 << true;
        QTest::newRow("before the last page") << 1 << QStringList() << 3 << false;
        // The failed key belongs to the first page while the reader is on the last one: a failure
        // anywhere in the book blocks completion, not just one on the current page.
        QTest::newRow("a failure on an earlier page") << 2 << QStringList{"0:0"} << 3 << false;
        // Here the index equals pageCount - 1, as -1 = 0 - 1, so comparing with the last page is
        // not enough and an empty book has to be ruled out separately.
        QTest::newRow("no pages") << -1 << QStringList() << 0 << false;
        QTest::newRow("past the end") << 3 << QStringList() << 3 << false;
    }
    void completionRule()
    {
        QFETCH(int, pageIndex);
        QFETCH(QStringList, failed);
        QFETCH(int, pageCount);
        QFETCH(bool, canComplete);
        QCOMPARE(bookReadingCanComplete(pageIndex, QSet<QString>(failed.begin(), failed.end()), pageCount), canComplete);
    }

    void playbackContext()
    {
        const std::optional<QString> sun = QStringLiteral("sun");
        // The first three arguments are compared with the last three. After this matching case,
        // each line changes one value on the left, so a rule that skipped the book or either
        // number would let one of them through.
        QVERIFY(bookPlaybackContextIsCurrent(sun, 4, 1, sun, 4, 1));
        QVERIFY(!bookPlaybackContextIsCurrent(QStringLiteral("moon"), 4, 1, sun, 4, 1));
        QVERIFY(!bookPlaybackContextIsCurrent(std::nullopt, 4, 1, sun, 4, 1));
        QVERIFY(!bookPlaybackContextIsCurrent(sun, 5, 1, sun, 4, 1));
        QVERIFY(!bookPlaybackContextIsCurrent(sun, 4, 2, sun, 4, 1));
    }

    void englishIsOffered_data()
    {
        QTest::addColumn<QVariant>("titleEn");
        QTest::addColumn<QVariant>("textEn");
        QTest::addColumn<bool>("offered");
        QTest::newRow("nothing English") << QVariant() << QVariant() << false;
        // Text made of blanks or a tab counts as no English, so the switch is not offered for
        // lines that would show nothing.
        QTest::newRow("blank lines only") << QVariant("  ") << QVariant("\t") << false;
        QTest::newRow("a title") << QVariant("Sun") << QVariant() << true;
        QTest::newRow("a sentence") << QVariant() << QVariant("The sun rises.") << true;
    }
    void englishIsOffered()
    {
        QFETCH(QVariant, titleEn);
        QFETCH(QVariant, textEn);
        QFETCH(bool, offered);
        PictureBook book;
        if (titleEn.isValid())
            book.titleEn = titleEn.toString();
        BookSentence s;
        if (textEn.isValid())
            s.textEn = textEn.toString();
        // The first page has no sentences and the English line is on the second, so the search has
        // to pass over an empty page and go beyond the first one.
        book.pages = {BookPage{std::nullopt, {}, std::nullopt}, BookPage{std::nullopt, {s}, std::nullopt}};
        QCOMPARE(bookHasEnglish(book), offered);
    }

    // The shelf ------------------------------------------------------------------------------------

    void shelfListsBooksWithTheirLock()
    {
        Reading r;
        QVERIFY(r.load());
        QVERIFY(!r.shelf->loading());
        QCOMPARE(r.shelf->error(), QString());
        QCOMPARE(r.shelf->totalLearned(), 25);
        const QVariantList books = r.shelf->books();
        QCOMPARE(books.size(), 3);
        // Server order; a book is open from exactly as many learned characters as it needs.
        QCOMPARE(books.at(0).toMap().value("id").toString(), "sun");
        QCOMPARE(books.at(1).toMap().value("locked").toBool(), false);
        // An open book's line shows its level and page count, a locked one's shows how many
        // characters it needs. "rain" needs 25 and 25 are learned, so it is open; "moon" needs 26
        // and is locked.
        QCOMPARE(books.at(1).toMap().value("line").toString(), "L1 · 3页");
        QCOMPARE(books.at(2).toMap().value("locked").toBool(), true);
        QCOMPARE(books.at(2).toMap().value("line").toString(), "26字解锁");
        QCOMPARE(books.at(0).toMap().value("coverUrl").toString(), asset("/covers/sun.webp"));
        // Both requests went out for the route's account.
        QCOMPARE(requestsTo(r.env.server, "GET /books").size(), 1);
        const QList<ReceivedRequest> overview = requestsTo(r.env.server, "GET /stats/overview");
        QCOMPARE(overview.size(), 1);
        QCOMPARE(overview.first().query.value("userId"), "3");
    }

    void unlockRule_data()
    {
        QTest::addColumn<QJsonValue>("totalLearned"); // undefined: left out of the overview
        QTest::addColumn<int>("requiredChars");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("message"); // empty: the book opens
        QTest::newRow("one short") << QJsonValue(29) << 30 << "30字解锁" << "再认识 1 个字即可解锁";
        // The line names the whole requirement, 30, while the message names what is missing: 30 -
        // 25 = 5.
        QTest::newRow("five short") << QJsonValue(25) << 30 << "30字解锁" << "再认识 5 个字即可解锁";
        QTest::newRow("exactly enough") << QJsonValue(30) << 30 << "L1 · 3页" << "";
        // 29.9 counts as 29 and leaves one character missing. Rounding would make it 30 and open
        // the book too early.
        QTest::newRow("fraction truncated") << QJsonValue(29.9) << 30 << "30字解锁" << "再认识 1 个字即可解锁";
        // A missing figure counts as 0 learned, so a book that needs one character is locked and
        // one that needs none, as in the row after the next, is open.
        QTest::newRow("no figure locks what needs any") << QJsonValue(QJsonValue::Undefined) << 1 << "1字解锁"
                                                        << "再认识 1 个字即可解锁";
        QTest::newRow("no figure, nothing needed") << QJsonValue(QJsonValue::Undefined) << 0 << "L1 · 3页" << "";
        // Taken as it stands, -5 would be less than 0 and would lock a book that needs nothing.
        QTest::newRow("a count below zero is none") << QJsonValue(-5) << 0 << "L1 · 3页" << "";
        QTest::newRow("far out of reach") << QJsonValue(0) << INT_MAX << "2147483647字解锁"
                                          << "再认识 2147483647 个字即可解锁";
        // Converting a double this large to int directly is undefined in C++, so the value has to
        // be limited first. It must come out as plenty, not as zero or a negative number.
        QTest::newRow("beyond int") << QJsonValue(1e300) << 30 << "L1 · 3页" << "";
        QTest::newRow("needs less than nothing") << QJsonValue(0) << -3 << "L1 · 3页" << "";
    }
    void unlockRule()
    {
        QFETCH(QJsonValue, totalLearned);
        QFETCH(int, requiredChars);
        QFETCH(QString, line);
        QFETCH(QString, message);
        Reading r;
        // An unrelated field keeps the overview a non-empty object, so the rows without a figure
        // test a missing totalLearned and not an empty reply.
        QJsonObject overview{{"totalStars", 3}};
        if (!totalLearned.isUndefined())
            overview.insert("totalLearned", totalLearned);
        r.env.routes->set("GET", "/stats/overview", ScriptedReply::ok(overview));
        r.env.routes->set("GET", "/books", ScriptedReply::ok(QJsonObject{{"list", QJsonArray{shelfEntry("rain", requiredChars)}}}));
        r.env.routes->set("GET", "/books/rain", ScriptedReply::ok(bookJson("rain", requiredChars)));
        QVERIFY(r.load());
        QCOMPARE(r.shelf->error(), QString());
        QCOMPARE(r.shelf->books().first().toMap().value("line").toString(), line);
        // The lock shown on the shelf and the answer to a tap are checked against the same
        // expectation, so the two cannot disagree about a book.
        QCOMPARE(r.shelf->books().first().toMap().value("locked").toBool(), !message.isEmpty());

        await(r.shelf->open("rain"));
        if (message.isEmpty()) {
            QVERIFY(r.reader()->isOpen());
            QCOMPARE(r.messages, QStringList());
        } else {
            QCOMPARE(r.messages, QStringList{message});
            QVERIFY(!r.reader()->isOpen());
            QVERIFY(requestsTo(r.env.server, "GET /books/rain").isEmpty()); // a locked book is not fetched
        }
    }

    void shelfLoadFailures_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<ScriptedReply>("reply");
        QJsonObject badTitle = shelfEntry("sun", 0);
        badTitle.insert("title", 12);
        QTest::newRow("shelf answers 500") << "/books" << ScriptedReply::envelope(500, false);
        // The first entry is good and only the second has a number for a title. The whole shelf
        // still fails; a bad entry is not skipped silently.
        QTest::newRow("one unreadable book") << "/books"
                                             << ScriptedReply::ok(QJsonObject{{"list", QJsonArray{shelfEntry("rain", 0), badTitle}}});
        QTest::newRow("list not a list") << "/books" << ScriptedReply::ok(QJsonObject{{"list", "sun"}});
        QTest::newRow("overview answers 500") << "/stats/overview" << ScriptedReply::envelope(500, false);
        // The figure is sent as the text "25". Text is not converted, so this is a failure, unlike
        // an overview that leaves the figure out, which loads.
        QTest::newRow("learned count not a number") << "/stats/overview"
                                                    << ScriptedReply::ok(QJsonObject{{"totalLearned", "25"}});
        QTest::newRow("connection dropped") << "/books" << ScriptedReply::drop();
    }
    void shelfLoadFailures()
    {
        QFETCH(QString, route);
        QFETCH(ScriptedReply, reply);
        Reading r;
        r.env.routes->set("GET", route, reply);
        QVERIFY(r.load());
        QVERIFY(!r.shelf->loading());
        // The shelf and the overview stand or fall together: when the overview alone fails, the
        // list stays empty too, because the locks could not be worked out without it.
        QCOMPARE(r.shelf->error(), "绘本加载失败，请检查网络后重试");
        QCOMPARE(r.shelf->books(), QVariantList());

        // "重试" once the server answers again.
        r.env.routes->set("GET", route, route == "/books" ? Reading::shelfReply() : Reading::overviewReply());
        QVERIFY(r.load());
        QCOMPARE(r.shelf->error(), QString());
        QCOMPARE(r.shelf->books().size(), 3);
    }

    void shelfOffline()
    {
        Reading r;
        // The store is still empty here, as no page has loaded anything before. Without a kept
        // copy the load is an error, and offline() stays false because it marks kept content being
        // shown, not a missing network.
        r.useClient(r.env.offline.get());
        QVERIFY(r.load());
        QCOMPARE(r.shelf->error(), "绘本加载失败，请检查网络后重试");
        QVERIFY(!r.shelf->offline());
    }

    // After a day of use the shelf and the books already opened come from the device without the
    // server, marked as kept; a book never opened says it could not be loaded.
    void shelfAndOpenedBooksOffline()
    {
        Reading r;
        // This one visit online fills the device store: the shelf, the overview and the full text
        // of "sun". "rain" is known from the shelf list alone.
        QVERIFY(r.loadAndOpen("sun"));
        QVERIFY(!r.shelf->offline());
        r.reader()->back();

        r.useClient(r.env.offline.get());
        QVERIFY(r.load());
        QCOMPARE(r.shelf->error(), QString());
        QVERIFY(r.shelf->offline());
        QCOMPARE(r.shelf->offlineNotice(), "现在连不上网络，先用上次保存的内容学习");
        QCOMPARE(r.shelf->books().size(), 3);
        QCOMPARE(r.shelf->totalLearned(), 25);
        await(r.shelf->open("sun"));
        QVERIFY(r.reader()->isOpen());
        QCOMPARE(r.reader()->pageIndex(), 0);
        r.reader()->back();
        // "rain" is unlocked with 25 characters learned, so this gets past the lock and fails
        // because its pages were never kept.
        await(r.shelf->open("rain"));
        QVERIFY(!r.reader()->isOpen());
        QCOMPARE(r.messages, QStringList{"绘本内容加载失败"});
    }

    // Opening a book ---------------------------------------------------------------------------

    void openShowsTheFirstPage()
    {
        Reading r;
        QVERIFY(r.loadAndOpen());
        BookReaderController *reader = r.reader();
        QCOMPARE(reader->bookId(), "sun");
        QCOMPARE(reader->pageIndex(), 0);
        QCOMPARE(reader->pageCount(), 3);
        // The two blanks at the end are part of the expected text.
        QCOMPARE(reader->pageCounter(), "1/3  ");
        QCOMPARE(reader->pageColor(), QColor(0xFFA0C4FF));
        QCOMPARE(reader->pictureUrl(), asset("/book_images/sun/p1.webp"));
        QCOMPARE(reader->nextPictureUrl(), asset("/book_images/sun/p2.webp"));
        QCOMPARE(reader->nextLabel(), "下一页");
        QVERIFY(reader->firstPage());
        QVERIFY(reader->hasIntro());
        const QVariantMap sentence = reader->sentences().first().toMap();
        // The sentence is split into single characters with the punctuation kept as an item of its
        // own. Its key is the page index and the sentence index, both from 0.
        QCOMPARE(sentence.value("chars").toStringList(), (QStringList{"日", "出", "了", "。"}));
        QCOMPARE(sentence.value("key").toString(), "0:0");
        QVERIFY(sentence.value("hasAudio").toBool());
        // The first page's highlighted character was looked up before the page showed.
        QCOMPARE(reader->tappableChars(), QStringList{"日"});
        QCOMPARE(requestsTo(r.env.server, "GET /characters/char/日").size(), 1);
        QVERIFY(r.messages.isEmpty());
    }

    void openFailures_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QJsonObject empty = bookJson("sun");
        empty.insert("pages", QJsonArray());
        QJsonObject noPages = bookJson("sun");
        noPages.remove("pages");
        QJsonObject badPage = bookJson("sun");
        badPage.insert("pages", QJsonArray{"第一页"});
        QJsonObject badChars = bookJson("sun");
        // Qt's JSON values are copies, so a change deep inside a book has to be put back level by
        // level: the sentences into the page, the page into the list, the list into the book.
        QJsonArray pages = badChars.value("pages").toArray();
        QJsonObject page = pages.first().toObject();
        page.insert("sentences", QJsonArray{QJsonObject{{"text", "日"}, {"highlightChars", QJsonArray{1}}}});
        pages.replace(0, page);
        badChars.insert("pages", pages);
        QTest::newRow("not found") << ScriptedReply::envelope(404, false, {}, "NOT_FOUND", "没有这本绘本");
        QTest::newRow("empty pages") << ScriptedReply::ok(empty);
        QTest::newRow("no pages") << ScriptedReply::ok(noPages);
        QTest::newRow("a page that is not an object") << ScriptedReply::ok(badPage);
        QTest::newRow("a highlighted character that is a number") << ScriptedReply::ok(badChars);
        // The answer is a success but carries no book, which must be handled like any other
        // unreadable book.
        QTest::newRow("no data") << ScriptedReply::ok();
        QTest::newRow("connection dropped") << ScriptedReply::drop();
    }
    void openFailures()
    {
        QFETCH(ScriptedReply, reply);
        Reading r;
        r.env.routes->set("GET", "/books/sun", reply);
        QVERIFY(r.load());
        await(r.shelf->open("sun"));
        QVERIFY(!r.reader()->isOpen());
        QCOMPARE(r.messages, QStringList{"绘本内容加载失败"});
        // The marker for the book being opened has to be cleared after a failure as well, or the
        // shelf would go on showing it as opening.
        QCOMPARE(r.shelf->openingBookId(), QString());
        // Nothing of it reached the reader: a later book opens on its own first page.
        r.messages.clear();
        r.env.routes->set("GET", "/books/sun", ScriptedReply::ok(bookJson("sun")));
        await(r.shelf->open("sun"));
        QVERIFY(r.reader()->isOpen());
        QCOMPARE(r.reader()->pageIndex(), 0);
    }

    void theLatestTapOpens()
    {
        Reading r;
        // "sun" answers after 300 ms and "rain" at once, so the replies arrive in the opposite
        // order to the taps.
        r.env.routes->set("GET", "/books/sun", delayed(ScriptedReply::ok(bookJson("sun")), 300));
        QVERIFY(r.load());
        auto first = r.shelf->open("sun");
        // The marker is set before open() first waits, so it can be read here although nothing has
        // been awaited yet.
        QCOMPARE(r.shelf->openingBookId(), "sun");
        await(r.shelf->open("rain"));
        QCOMPARE(r.reader()->bookId(), "rain");
        // The first opening must run to its end before the checks, or the late reply would not
        // have been handled and the test would prove nothing.
        await(std::move(first));
        // The earlier book arrived after and changed nothing.
        QCOMPARE(r.reader()->bookId(), "rain");
        QCOMPARE(requestsTo(r.env.server, "GET /books/sun").size(), 1);
        QCOMPARE(r.shelf->openingBookId(), QString());
    }

    void highlightedCharactersLookedUpOnce()
    {
        Reading r;
        QVERIFY(r.loadAndOpen());
        QVERIFY(r.turn(+1));
        // The second page is shown without waiting for its lookup, so 月 becomes tappable a little
        // later and has to be waited for. 日 from the first page stays in the list.
        QTRY_COMPARE(r.reader()->tappableChars(), (QStringList{"日", "月"}));
        QVERIFY(r.turn(+1));
        // 山 is unknown: kept as none, shown plain, and never asked for again.
        QTRY_VERIFY(r.reader()->highlightRecord("山").has_value());
        QVERIFY(!r.reader()->highlightRecord("山")->has_value());
        QCOMPARE(r.reader()->tappableChars(), (QStringList{"日", "月"}));
        await(r.reader()->close());
        // "rain" has the same texts as "sun", so going through it would repeat all three lookups
        // if they were forgotten when a book is closed.
        await(r.shelf->open("rain"));
        QVERIFY(r.turn(+1));
        QVERIFY(r.turn(+1));
        // Gives a request that should not exist the chance to go out before the requests are
        // counted.
        QCoreApplication::processEvents();
        for (const char *c : {"日", "月", "山"})
            QCOMPARE(requestsTo(r.env.server, QStringLiteral("GET /characters/char/") + QString::fromUtf8(c)).size(), 1);
    }

    // Voices -------------------------------------------------------------------------------------

    void aPageTurnCutsOffTheVoice()
    {
        Reading r;
        QVERIFY(r.loadAndOpen());
        BookReaderController *reader = r.reader();
        QVERIFY(r.startSentence(0));
        QVERIFY(reader->audioBusy());
        QCOMPARE(reader->playingSentenceAudio(), voiceOf("sun", 1, 1));
        // The player is kept by reference because players.back() may be another one once the next
        // page's voice has been started.
        ScriptedPlayer &player = *r.script.players.back();

        QVERIFY(r.turn(+1));
        QVERIFY(!player.isPlaying());
        QVERIFY(!reader->audioBusy());
        QCOMPARE(reader->playingSentenceAudio(), QString());
        // The cut-off voice ends unsuccessfully, too late to mark its sentence or say so.
        QCoreApplication::processEvents();
        QCOMPARE(reader->failedKeys(), QStringList());
        QVERIFY(r.messages.isEmpty());
        // The new page's voice plays as usual.
        QVERIFY(r.playSentence(0));
        // The load log shows that the voice heard after the turn belongs to the second page and
        // was loaded once.
        QCOMPARE(r.script.log.filter(": load " + voiceOf("sun", 2, 1)).size(), 1);
        QCOMPARE(reader->failedKeys(), QStringList());
    }

    void aFailedSentenceBlocksCompletionUntilItPlays()
    {
        Reading r;
        QVERIFY(r.loadAndOpen());
        BookReaderController *reader = r.reader();
        r.script.failingSources.insert(voiceOf("sun", 1, 1));
        QVERIFY(r.playSentence(0));
        QCOMPARE(r.messages, QStringList{"本句播放失败，点播放按钮重试"});
        // The mark uses the page and sentence index, so it stays with the sentence when the page
        // is turned. That is why finishing is still refused two pages later.
        QCOMPARE(reader->failedKeys(), QStringList{"0:0"});
        QVERIFY(r.turn(+1));
        QVERIFY(r.turn(+1));
        QVERIFY(reader->lastPage());
        QCOMPARE(reader->nextLabel(), "完成阅读");

        r.messages.clear();
        await(reader->finish());
        QCOMPARE(r.messages, QStringList{"仍有句子播放失败，请重试后完成阅读"});
        QVERIFY(reader->isOpen());
        // The refusal comes before anything is sent, and the book stays open so that the child can
        // go back to the sentence.
        QVERIFY(r.readings().isEmpty());

        // Back to the first page: the sentence is still marked there and plays this time.
        QVERIFY(r.turn(-1));
        QVERIFY(r.turn(-1));
        QCOMPARE(reader->failedKeys(), QStringList{"0:0"});
        // The same address now loads. Playing the sentence to its end is what removes the mark;
        // turning back to its page did not.
        r.script.failingSources.clear();
        QVERIFY(r.playSentence(0));
        QCOMPARE(reader->failedKeys(), QStringList());
        QVERIFY(r.turn(+1));
        QVERIFY(r.turn(+1));
        r.messages.clear();
        await(reader->finish());
        QCOMPARE(r.messages, QStringList{"绘本读完啦！"});
        QCOMPARE(r.readings().size(), 1);
    }

    void completionBeforeTheLastPage()
    {
        Reading r;
        QVERIFY(r.loadAndOpen());
        QVERIFY(r.turn(+1));
        // The reader is on the second of three pages. The request to finish is answered with a
        // message alone: nothing is sent and the book stays open.
        await(r.reader()->finish());
        QCOMPARE(r.messages, QStringList{"请先读到绘本最后一页"});
        QVERIFY(r.reader()->isOpen());
        QVERIFY(r.readings().isEmpty());
        // No turning past either end.
        QVERIFY(r.turn(+1));
        QVERIFY(!r.turn(+1));
        QCOMPARE(r.reader()->pageIndex(), 2);
        QVERIFY(r.turn(-2));
        QVERIFY(!r.turn(-1));
        QCOMPARE(r.reader()->pageIndex(), 0);
    }

    void aVoiceThatIsNoMp3HasNoButtonAndNeverBlocks()
    {
        Reading r;
        // The book has a single page, so its first page is also its last and finishing can be
        // tried without turning.
        QJsonObject wav = bookJson("sun", 0, 1);
        QJsonArray pages = wav.value("pages").toArray();
        QJsonObject page = pages.first().toObject();
        QJsonArray sentences = page.value("sentences").toArray();
        QJsonObject sentence = sentences.first().toObject();
        sentence.insert("audioUrl", "book_audio/sun/p1_s1.wav");
        sentences.replace(0, sentence);
        page.insert("sentences", sentences);
        pages.replace(0, page);
        wav.insert("pages", pages);
        r.env.routes->set("GET", "/books/sun", ScriptedReply::ok(wav));
        QVERIFY(r.loadAndOpen());
        QVERIFY(!r.reader()->sentences().first().toMap().value("hasAudio").toBool());
        const size_t players = r.script.players.size();
        // A direct call is ignored as well, not just hidden behind the missing button. It leaves
        // no failed mark, otherwise the finish below would be refused for a sentence that can
        // never be played.
        r.reader()->playSentence(0);
        QCoreApplication::processEvents();
        QVERIFY(!r.reader()->audioBusy());
        QCOMPARE(r.script.players.size(), players); // nothing was loaded
        QVERIFY(r.reader()->lastPage());
        await(r.reader()->finish());
        QCOMPARE(r.messages, QStringList{"绘本读完啦！"});
    }

    void aPlayingVoiceRefusesTheOthers()
    {
        Reading r;
        QVERIFY(r.loadAndOpen());
        BookReaderController *reader = r.reader();
        QVERIFY(r.startSentence(0));
        const size_t players = r.script.players.size();
        // The serial belongs to the running voice. If a refused tap raised it, the end of that
        // voice would count as outdated when it arrived.
        const int serial = reader->playbackSerial();
        // All three kinds of voice are refused, including the same sentence again. The refused
        // character is not selected either, so nothing on the page suggests that it is being read.
        reader->playCharacter("日");
        reader->playIntro();
        reader->playSentence(0);
        QCoreApplication::processEvents();
        QCOMPARE(r.script.players.size(), players);
        QCOMPARE(reader->playbackSerial(), serial);
        QCOMPARE(reader->selectedChar(), QString());
        QVERIFY(r.endVoice());
        QCOMPARE(reader->failedKeys(), QStringList());
        QVERIFY(r.messages.isEmpty());
    }

    void characterVoices_data()
    {
        QTest::addColumn<QString>("character");
        QTest::addColumn<bool>("hasVoice");
        QTest::addColumn<bool>("voiceFails");
        QTest::addColumn<QString>("message"); // empty: it played
        QTest::addColumn<QString>("selectedAfter");
        // After a voice has been tried, whether it played or failed, the selection is cleared. A
        // character that has no voice to try stays selected beside its message, as the last two
        // rows expect.
        QTest::newRow("plays") << "日" << true << false << "" << "";
        QTest::newRow("voice fails") << "日" << true << true << "音频播放失败，请稍后重试" << "";
        QTest::newRow("record without voice") << "日" << false << false << "这个字的音频正在生产中" << "日";
        // 星 is highlighted on no page, so it was not looked up when the book opened, and the
        // server does not know it. It gets the same message as a known character without a voice.
        QTest::newRow("unknown, looked up at the tap") << "星" << true << false << "这个字的音频正在生产中" << "星";
    }
    void characterVoices()
    {
        QFETCH(QString, character);
        QFETCH(bool, hasVoice);
        QFETCH(bool, voiceFails);
        QFETCH(QString, message);
        QFETCH(QString, selectedAfter);
        Reading r;
        // This has to be set before the book opens, because 日 is on the first page and its record
        // is fetched, once, at that moment.
        r.env.routes->set("GET", "/characters/char/日", ScriptedReply::ok(characterOf(1, "日", hasVoice)));
        const QString voice = asset("/audio/char/1.mp3");
        if (voiceFails)
            r.script.failingSources.insert(voice);
        QVERIFY(r.loadAndOpen());
        BookReaderController *reader = r.reader();
        QSignalSpy settled(reader, &BookReaderController::playbackSettled);
        reader->playCharacter(character);
        if (message.isEmpty()) {
            // Selected while its voice plays.
            QTRY_VERIFY(r.voicePlaying());
            QCOMPARE(reader->selectedChar(), character);
            QVERIFY(reader->audioBusy());
            QCOMPARE(r.script.log.filter(": load " + voice).size(), 1);
            QVERIFY(r.endVoice());
        }
        // A settlement may already have been counted while the voice was being ended above, so
        // waiting for a new one alone could time out.
        QVERIFY(settled.count() > 0 || settled.wait(5000));
        QCOMPARE(r.messages, message.isEmpty() ? QStringList() : QStringList{message});
        QVERIFY(!reader->audioBusy());
        QCOMPARE(reader->selectedChar(), selectedAfter);
    }

    void introVoice_data()
    {
        QTest::addColumn<QJsonValue>("intro");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("message");
        QTest::newRow("plays") << QJsonValue("book_audio/sun/intro.mp3") << false << "";
        QTest::newRow("fails") << QJsonValue("book_audio/sun/intro.mp3") << true << "导读播放失败，请稍后重试";
        QTest::newRow("missing") << QJsonValue(QJsonValue::Null) << false << "导读音频正在准备中";
        // The reference climbs out of the voice folder when it is resolved, so the introduction is
        // treated as missing and not as a failed playback.
        QTest::newRow("outside the voice folder") << QJsonValue("../intro.mp3") << false << "导读音频正在准备中";
    }
    void introVoice()
    {
        QFETCH(QJsonValue, intro);
        QFETCH(bool, fails);
        QFETCH(QString, message);
        Reading r;
        QJsonObject book = bookJson("sun");
        book.insert("audioIntro", intro);
        r.env.routes->set("GET", "/books/sun", ScriptedReply::ok(book));
        if (fails)
            r.script.failingSources.insert(asset("/book_audio/sun/intro.mp3"));
        QVERIFY(r.loadAndOpen());
        BookReaderController *reader = r.reader();
        QCOMPARE(reader->hasIntro(), message != "导读音频正在准备中");
        QSignalSpy settled(reader, &BookReaderController::playbackSettled);
        reader->playIntro();
        // Without an acceptable introduction no playback begins, so there is no settlement to wait
        // for and the message is there as soon as playIntro() returns.
        if (reader->hasIntro()) {
            if (!fails) {
                QVERIFY(reader->audioBusy());
                QVERIFY(r.endVoice());
            }
            QVERIFY(settled.count() > 0 || settled.wait(5000));
        }
        QCOMPARE(r.messages, message.isEmpty() ? QStringList() : QStringList{message});
        QVERIFY(!reader->audioBusy());
    }

    void englishLines()
    {
        Reading r;
        QVERIFY(r.loadAndOpen());
        BookReaderController *reader = r.reader();
        QVERIFY(reader->hasEnglish());
        QCOMPARE(reader->englishToggleLabel(), "中英双语");
        QCOMPARE(reader->shownTitleEn(), QString());
        // The English text is in the book, but the sentence hands out an empty string while
        // English is off, so the page needs no check of its own.
        QCOMPARE(reader->sentences().first().toMap().value("textEn").toString(), QString());
        reader->toggleEnglish();
        QCOMPARE(reader->englishToggleLabel(), "关闭英文");
        QCOMPARE(reader->shownTitleEn(), "Good Morning, Sun");
        QCOMPARE(reader->sentences().first().toMap().value("textEn").toString(), "Line 1");
        // A book opens with English off again.
        await(reader->close());
        await(r.shelf->open("rain"));
        QVERIFY(!reader->showEnglish());
    }

    void leavingTheScreenStopsTheVoice()
    {
        Reading r;
        QVERIFY(r.loadAndOpen());
        QVERIFY(r.startSentence(0));
        ScriptedPlayer &player = *r.script.players.back();
        // Destroys the controllers while the voice is playing. The audio manager belongs to
        // Reading and lives on, so the voice would continue unless the page stopped it on its way
        // out.
        r.shelf.reset();
        QVERIFY(!player.isPlaying());
        QCoreApplication::processEvents(); // the stale completion finds no screen
    }

    void backStopsTheVoiceAndShowsTheShelf()
    {
        Reading r;
        QVERIFY(r.loadAndOpen());
        QVERIFY(r.startSentence(0));
        ScriptedPlayer &player = *r.script.players.back();
        await(r.reader()->close());
        QVERIFY(!player.isPlaying());
        QVERIFY(!r.reader()->isOpen());
        QVERIFY(!r.reader()->audioBusy());
        // The cut-off voice ends unsuccessfully, and that must not be reported as a failed
        // sentence.
        QVERIFY(r.messages.isEmpty());
    }

    // Recording a finished reading -------------------------------------------------------------

    void completionRecordedOnceOnline()
    {
        Reading r;
        QVERIFY(r.loadAndOpen());
        QVERIFY(r.turn(+2));
        QSignalSpy recorded(r.reader(), &BookReaderController::readingRecorded);
        // A second tap while the first is recorded does nothing.
        r.reader()->finishReading();
        // The flag is set before finishReading() returns. The second call comes before the event
        // loop has run, so it finds the flag and records nothing.
        QVERIFY(r.reader()->finishing());
        r.reader()->finishReading();
        QVERIFY(recorded.wait(10000));
        // Lets a second recording, if the second tap had started one, show up before the signals
        // and requests are counted.
        QCoreApplication::processEvents();
        QCOMPARE(recorded.size(), 1);
        QCOMPARE(recorded.first().first().toBool(), true);
        QCOMPARE(r.messages, QStringList{"绘本读完啦！"});
        QVERIFY(!r.reader()->isOpen());
        QVERIFY(!r.reader()->finishing());
        const QList<ReceivedRequest> sent = r.readings();
        QCOMPARE(sent.size(), 1);
        const QJsonObject body = sent.first().jsonBody();
        QCOMPARE(body.value("bookId").toString(), "sun");
        QCOMPARE(body.value("completed").toBool(), true);
        QCOMPARE(body.value("childId").toInt(), ServicesEnv::childId);
        QCOMPARE(body.value("userId").toInt(), int(ServicesEnv::userId));
        // The record carries an id of its own, whose value is not fixed here; the test asks only
        // that it is there.
        QVERIFY(!body.value("eventId").toString().isEmpty());
        QCOMPARE(r.queued().size(), 0);
        // The shelf is not loaded again.
        QCOMPARE(requestsTo(r.env.server, "GET /books").size(), 1);
    }

    void completionRecordedOnceOffline()
    {
        // The ten seconds between the recording and its replay pass on this clock, so the test
        // does not have to wait for them.
        ScopedClock clock(QDateTime::currentDateTimeUtc());
        Reading r;
        QVERIFY(r.loadAndOpen());
        // This replaces the controllers, so the book opened above is gone along with its reader.
        // It is handed to the new reader through show(), with the new scope and the account,
        // without going through the shelf.
        r.useClient(r.env.offline.get());
        // The shelf comes from the device's view of the server: offline, it cannot load; the book
        // the child had open is read to its end from what was fetched.
        r.shelf->setUserId(ServicesEnv::userId);
        PictureBook book = PictureBook::fromJson(bookJson("sun"));
        await(r.reader()->show(book, r.scope.get(), ServicesEnv::userId));
        QVERIFY(r.turn(+2));
        await(r.reader()->finish());
        QCOMPARE(r.messages, QStringList{"记录已保存，将在网络恢复后同步"});
        QVERIFY(!r.reader()->isOpen());
        const QList<QJsonObject> queued = r.queued();
        QCOMPARE(queued.size(), 1);
        QCOMPARE(queued.first().value("type").toString(), "book_records");
        QVERIFY(r.readings().isEmpty());

        // Back online, the next shelf load delivers it, once.
        clock->advanceSecs(10);
        // The new page uses the same store, so it finds the reading queued by the offline one.
        r.useClient(r.env.client.get());
        QVERIFY(r.load());
        // Checked without further waiting: the queue must have been delivered by the time loaded
        // is emitted. The second load then shows that a delivered entry has left the queue and is
        // not sent again.
        QCOMPARE(r.readings().size(), 1);
        QCOMPARE(r.readings().first().jsonBody().value("bookId").toString(), "sun");
        QCOMPARE(r.queued().size(), 0);
        QVERIFY(r.load());
        QCOMPARE(r.readings().size(), 1);
    }

    void completionThatTheServerRefuses_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<bool>("withChild");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("queued");
        // The server's own words are added to the message and the reading stays queued, so a busy
        // server does not lose it. The book closes all the same, and the signal reports false.
        QTest::newRow("server trouble") << ScriptedReply::envelope(503, false, {}, "BUSY", "服务器忙") << true
                                        << "记录同步失败：服务器忙" << 1;
        // The server would accept the record here, so the refusal comes from the missing child.
        // With no child to record it for, nothing is queued either.
        QTest::newRow("no child selected") << ScriptedReply::ok() << false << "请先选择孩子" << 0;
    }
    void completionThatTheServerRefuses()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(bool, withChild);
        QFETCH(QString, message);
        QFETCH(int, queued);
        Reading r;
        r.env.routes->set("POST", "/books/read", reply);
        QVERIFY(r.loadAndOpen());
        if (!withChild)
            r.env.client->setChildId(std::nullopt);
        QVERIFY(r.turn(+2));
        QSignalSpy recorded(r.reader(), &BookReaderController::readingRecorded);
        await(r.reader()->finish());
        QCOMPARE(recorded.size(), 1);
        QCOMPARE(recorded.first().first().toBool(), false);
        QCOMPARE(r.messages, QStringList{message});
        QVERIFY(!r.reader()->isOpen());
        QCOMPARE(r.queued().size(), queued);
    }

    void aLateRecordLeavesTheNextBookOpen()
    {
        Reading r;
        // The server takes the request but holds its answer until releaseHeld(), which lets the
        // test act while the record is under way.
        r.env.routes->set("POST", "/books/read", ScriptedReply::silence());
        QVERIFY(r.loadAndOpen());
        QVERIFY(r.turn(+2));
        auto finishing = r.reader()->finish();
        // Waits until the request has reached the server. Closing the book earlier would test a
        // record that had not been sent yet.
        QTRY_COMPARE(r.readings().size(), 1);
        // The child goes back and opens another book while the record is on its way.
        await(r.reader()->close());
        await(r.shelf->open("rain"));
        QCOMPARE(r.reader()->bookId(), "rain");
        r.env.server.releaseHeld();
        // The recording has to end before the checks, because its last steps are the ones that
        // could close or reset the book opened in the meantime.
        await(std::move(finishing));
        QCOMPARE(r.messages.size(), 1);
        QCOMPARE(r.reader()->bookId(), "rain");
        QCOMPARE(r.reader()->pageIndex(), 0);
        QCOMPARE(r.queued().size(), 1); // kept for a later replay
    }
};

// The test class is defined in this source file, so the code moc generates for Q_OBJECT has to be
// included here, after the class.
QTEST_MAIN(TestBookPage)
#include "tst_book_page.moc"

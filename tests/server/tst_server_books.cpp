// The picture books as the application reads them: the shelf, every book, every picture and voice
// address through the application's own asset rules, and the answers to odd ids and asset paths.
#include "harness.h"

#include "data/models/character.h"
#include "data/models/curriculum.h"
#include "data/models/picture_book.h"

#include <QCryptographicHash>
#include <QDir>
#include <QImage>

#include <QUrl>
#include <QtTest>

using namespace harness;

namespace {

// Decides by the leading bytes, whatever the address ends in. A WebP file is a RIFF container:
// "RIFF" at 0, four size bytes that are skipped, then "WEBP" at 8. The size tests come first
// because std::string::compare throws when its start position lies past the end of a short body.
bool isWebpOrPng(const std::string &b) {
    return (b.size() > 12 && b.compare(0, 4, "RIFF") == 0 && b.compare(8, 4, "WEBP") == 0) ||
           (b.size() > 8 && b.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0);
}

// Accepts an ID3 tag, or a bare MPEG frame whose first eleven bits are all set. Bodies under 1000
// bytes fail at once, which also keeps b[0] and b[1] in range. The casts matter where char is
// signed: byte 0xFF would otherwise compare as -1. Example: 0xFF 0xFB passes, since 0xFB & 0xE0 is
// 0xE0.
bool isMp3(const std::string &b) {
    if (b.size() < 1000) return false;
    if (b.compare(0, 3, "ID3") == 0) return true;
    return static_cast<unsigned char>(b[0]) == 0xFF && (static_cast<unsigned char>(b[1]) & 0xE0) == 0xE0;
}

// The path on the asset host of an address the application accepted.
std::string pathOf(const QString &address) { return QUrl(address).path(QUrl::FullyEncoded).toStdString(); }

}  // namespace

class ServerBooks : public QObject {
    Q_OBJECT

    std::unique_ptr<Server> s;
    Server::Account a;
    int child = 0;
    // The base that PictureBook::fromJson gets for judging and completing picture and voice
    // addresses. It holds the port of the running server, so it can't be filled before the server
    // exists.
    QUrl assetHost;

private Q_SLOTS:
    void initTestCase() {
        s = std::make_unique<Server>();
        a = s->registerAccount("books@example.com");
        child = s->createChild(a);
        assetHost = QUrl(QStringLiteral("https://127.0.0.1:%1").arg(s->port()));
    }
    void cleanupTestCase() { s.reset(); }

    // The shelf reads as the application reads it; the books climb through the first three volumes.
    void shelfIsGradedAndReadable() {
        const Reply r = s->get("/books", a.token);
        QVERIFY2(r.accepted(), r.raw.c_str());
        const QJsonArray list = r.obj().value("list").toArray();
        QVERIFY(list.size() >= 6);
        QSet<QString> ids, levels;
        int lastRequired = -1;
        for (const QJsonValue &v : list) {
            mt::PictureBook b;
            try {
                b = mt::PictureBook::fromJson(v, assetHost);
            } catch (const std::exception &e) {
                QFAIL(e.what());
            }
            QVERIFY2(!b.id.isEmpty() && !ids.contains(b.id), qPrintable(b.id));
            ids.insert(b.id);
            QVERIFY2(QUrl::toPercentEncoding(b.id) == b.id.toUtf8(), qPrintable(b.id));  // appended unencoded to /books/
            QVERIFY(!b.title.isEmpty() && b.titleEn && !b.titleEn->isEmpty());
            QVERIFY2(!b.coverUrl.isEmpty(), qPrintable(b.id));  // the cover passed the picture rule
            QVERIFY2(b.totalPages >= 6 && b.totalPages <= 10, qPrintable(b.id));
            QVERIFY2(b.requiredChars >= lastRequired, qPrintable(b.id));
            lastRequired = b.requiredChars;
            levels.insert(b.level);
        }
        QVERIFY(list.size() >= 12);
        // The first book opens within the first volume; the last one still opens within the third.
        QVERIFY(mt::PictureBook::fromJson(list.first(), assetHost).requiredChars <= 300);
        QVERIFY(lastRequired > 600 && lastRequired <= 900);
        QCOMPARE(levels, (QSet<QString>{"L1", "L2", "L3"}));
    }

    // Each book opens with its pages; every picture and voice passes the application's asset rules and
    // fetches a real picture or MP3; every highlighted character is one the character service knows.
    // No two books, and no two pages, show the same picture (compared by the bytes served).
    void everyBookOpensWithPicturesAndVoices() {
        const QJsonArray list = s->get("/books", a.token).obj().value("list").toArray();
        QSet<QString> looked;
        QHash<QByteArray, QString> seen;  // picture digest -> address
        for (const QJsonValue &card : list) {
            const QString id = card.toObject().value("id").toString();
            const Reply r = s->get("/books/" + id.toStdString(), a.token);
            QVERIFY2(r.accepted(), r.raw.c_str());
            const mt::PictureBook b = mt::PictureBook::fromJson(r.data(), assetHost);
            QCOMPARE(b.id, id);
            QVERIFY(!b.pages.isEmpty());
            QCOMPARE(b.pages.size(), b.totalPages);
            QVERIFY2(b.audioIntro.has_value(), qPrintable(id));

            QStringList pictures{b.coverUrl};
            QStringList voices{*b.audioIntro};
            for (const mt::BookPage &p : b.pages) {
                QVERIFY2(p.imageUrl.has_value(), qPrintable(id));
                pictures << *p.imageUrl;
                QVERIFY(!p.sentences.isEmpty() && p.sentences.size() <= 2);
                QVERIFY(p.background && QRegularExpression("^#[0-9A-Fa-f]{6}$").match(*p.background).hasMatch());
                for (const mt::BookSentence &sentence : p.sentences) {
                    QVERIFY(!sentence.text.isEmpty());
                    QVERIFY(sentence.textEn && !sentence.textEn->trimmed().isEmpty());
                    // The reader shows its voice button only for an accepted address ending in .mp3.
                    QVERIFY2(sentence.audioUrl && pathOf(*sentence.audioUrl).ends_with(".mp3"), qPrintable(sentence.text));
                    voices << *sentence.audioUrl;
                    for (const QString &h : sentence.highlightChars) {
                        QVERIFY2(h.size() == 1 && sentence.text.contains(h), qPrintable(sentence.text + " " + h));
                        if (looked.contains(h)) continue;
                        looked.insert(h);
                        const Reply c = s->get("/characters/char/" + QUrl::toPercentEncoding(h).toStdString(), a.token);
                        QVERIFY2(c.accepted() && c.obj().value("char").toString() == h, qPrintable(h));
                    }
                }
            }
            for (const QString &address : pictures) {
                int status = 0;
                const std::string body = s->fetchRaw(pathOf(address), &status);
                QVERIFY2(status == 200 && isWebpOrPng(body), qPrintable(address));
                const QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(body), QCryptographicHash::Sha256);
                QVERIFY2(!seen.contains(digest), qPrintable(address + " shows the same picture as " + seen.value(digest)));
                seen.insert(digest, address);
            }
            for (const QString &address : voices) {
                int status = 0;
                const std::string body = s->fetchRaw(pathOf(address), &status);
                QVERIFY2(status == 200 && isMp3(body), qPrintable(address));
            }
        }
    }

    // The pictures the home page and the game hub load from the asset host.
    void uiPicturesAreServed_data() {
        // QtTest calls uiPicturesAreServed once for each row; the column's name and type must
        // match its QFETCH.
        QTest::addColumn<QString>("path");
        QTest::newRow("home world") << "/ui_images/v1/home_world_bg.webp";
        QTest::newRow("doudou guide") << "/ui_images/v1/doudou_guide.webp";
    }
    void uiPicturesAreServed() {
        QFETCH(QString, path);
        int status = 0;
        const std::string body = s->fetchRaw(path.toStdString(), &status);
        QCOMPARE(status, 200);
        QVERIFY(isWebpOrPng(body));
    }

    // The characters' scenes: every reviewed scene row names its character's picture in the
    // character's answer and in the lessons' lists, read by the application's own readers, and the
    // asset host serves it as a 600 × 400 WebP; a character without a row names none, and no
    // picture is served that has no row. The coverage per volume is printed.
    void scenesAreNamedAndServed() {
        QFile rowsFile(QStringLiteral(MINGTU_CONTENT_TOOLS_DIR "/../scenes/scenes.tsv"));
        QVERIFY(rowsFile.open(QIODevice::ReadOnly));
        QSet<QString> pictured;
        for (const QString &line : QString::fromUtf8(rowsFile.readAll()).split('\n')) {
            if (line.trimmed().isEmpty() || line.startsWith('#')) continue;
            pictured.insert(line.section('\t', 0, 0));
        }
        QVERIFY(pictured.size() >= 100);
        const auto sceneFile = [](const QString &ch) { return QStringLiteral("scenes/v1/%1.webp").arg(ch.toUcs4().first(), 0, 16); };

        int checked = 0;
        QMap<int, QPair<int, int>> coverage; // volume: pictured, all
        for (int volume = 1; volume <= 5; ++volume) {
            const Reply r = s->get("/curriculum/lessons?volume=" + std::to_string(volume) + "&childId=" + std::to_string(child), a.token);
            QVERIFY2(r.accepted(), r.raw.c_str());
            // Addresses resolve against the compiled-in asset host: only their paths are compared.
            const mt::CurriculumVolume v = mt::CurriculumVolume::fromJson(r.data());
            for (const mt::CurriculumUnit &u : v.units) {
                for (const mt::CurriculumLesson &l : u.lessons) {
                    for (const mt::CurriculumChar &c : l.chars) {
                        auto &[shown, all] = coverage[volume];
                        ++all;
                        if (!pictured.contains(c.character)) {
                            QVERIFY2(!c.scene, qPrintable(c.character));
                            continue;
                        }
                        ++shown;
                        QVERIFY2(c.scene, qPrintable(c.character + QStringLiteral(" has a row but no scene in its lesson")));
                        QCOMPARE(pathOf(*c.scene), "/" + sceneFile(c.character).toStdString());
                        // The character's own answer names the same picture.
                        const Reply one = s->get("/characters/char/" + QUrl::toPercentEncoding(c.character).toStdString(), a.token);
                        QVERIFY(one.accepted());
                        const auto own = mt::Character::fromJson(one.data(), assetHost).scene;
                        QVERIFY(own);
                        QCOMPARE(pathOf(*own), pathOf(*c.scene));
                        int status = 0;
                        const std::string bytes = s->fetchRaw(pathOf(*c.scene), &status);
                        QCOMPARE(status, 200);
                        const QImage image = QImage::fromData(QByteArray::fromStdString(bytes), "WEBP");
                        QVERIFY2(!image.isNull(), qPrintable(c.character));
                        QCOMPARE(image.size(), QSize(600, 400));
                        ++checked;
                    }
                }
            }
        }
        QCOMPARE(checked, int(pictured.size()));
        // Nothing on the asset host without its row.
        const QStringList files = QDir(QStringLiteral(MINGTU_CONTENT_TOOLS_DIR "/../../server/content/assets/scenes/v1"))
                                      .entryList(QDir::Files);
        QCOMPARE(files.size(), int(pictured.size()));
        for (auto it = coverage.cbegin(); it != coverage.cend(); ++it)
            qInfo("scenes of volume %d: %d of %d characters", it.key(), it->first, it->second);
    }

    // Odd ids and asset paths: a clear envelope error, never a 500 and never a file outside the book folders.
    void oddRequestsAreRefused_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<int>("status");
        // A well-formed id that names no book gives 404; the rows below whose id breaks the form
        // expect 400.
        QTest::newRow("unknown book") << "/api/v1/books/no-such-book" << true << 404;
        QTest::newRow("numeric id") << "/api/v1/books/1" << true << 404;
        QTest::newRow("GET of the record path") << "/api/v1/books/read" << true << 404;
        QTest::newRow("upper case") << "/api/v1/books/Good-Morning-Sun" << true << 400;
        QTest::newRow("dot segment") << "/api/v1/books/.." << true << 400;
        QTest::newRow("encoded dots") << "/api/v1/books/%2e%2e" << true << 400;
        // An encoded slash expects 404, while the encoded backslash in the next row expects 400.
        QTest::newRow("encoded slash") << "/api/v1/books/good-morning-sun%2F..%2F..%2Fbooks.json" << true << 404;
        QTest::newRow("backslash") << "/api/v1/books/..%5C..%5Cbooks.json" << true << 400;
        QTest::newRow("NUL") << "/api/v1/books/a%00b" << true << 400;
        QTest::newRow("Chinese id") << "/api/v1/books/%E5%A4%AA%E9%98%B3" << true << 400;
        // The letter a is legal in an id, so only the length of 300 can be the reason for the 400.
        QTest::newRow("very long id") << "/api/v1/books/" + QString(300, 'a') << true << 400;
        QTest::newRow("shelf without token") << "/api/v1/books" << false << 401;
        QTest::newRow("book without token") << "/api/v1/books/good-morning-sun" << false << 401;
        // The asset rows send no token and expect 404, not 401: pictures and voices are served
        // without a login.
        QTest::newRow("missing page picture") << "/book_images/good-morning-sun/p99.webp" << false << 404;
        QTest::newRow("picture of an unknown book") << "/book_images/no-such-book/p1.webp" << false << 404;
        QTest::newRow("catalogue through dots") << "/book_images/../books.json" << false << 404;
        QTest::newRow("catalogue through encoded dots") << "/covers/%2e%2e/books.json" << false << 404;
        QTest::newRow("catalogue through encoded slash") << "/covers/..%2Fbooks.json" << false << 404;
        QTest::newRow("database through ui folder") << "/ui_images/v1/..%2F..%2F..%2Fmingtu.sqlite3" << false << 404;
        QTest::newRow("picture folder itself") << "/book_images/good-morning-sun/" << false << 404;
        QTest::newRow("voice of an unknown book") << "/book_audio/no-such-book/intro.mp3" << false << 404;
        QTest::newRow("voice of a missing sentence") << "/book_audio/good-morning-sun/p1_s9.mp3" << false << 404;
        QTest::newRow("voice of a missing page") << "/book_audio/good-morning-sun/p42_s1.mp3" << false << 404;
        QTest::newRow("voice through encoded slash") << "/book_audio/..%2F..%2Fmingtu.sqlite3/intro.mp3" << false << 404;
        QTest::newRow("voice as wav") << "/book_audio/good-morning-sun/p1_s1.wav" << false << 404;
    }
    void oddRequestsAreRefused() {
        QFETCH(QString, path);
        QFETCH(bool, withToken);
        QFETCH(int, status);
        // The path is given whole, /api/v1 included, because the table also holds asset paths
        // outside the API.
        const Reply r = s->request("GET", path.toStdString(), std::nullopt, withToken ? a.token : QString());
        QCOMPARE(r.status, status);
        // The asset paths must answer with the JSON envelope as well, not with a bare error page.
        QVERIFY2(r.isEnvelope() && !r.body.value("success").toBool(), r.raw.c_str());
        QVERIFY(!r.body.value("error").toString().isEmpty());
        // "SQLite format" opens every SQLite 3 database file, so finding it would mean that the
        // database itself was sent.
        QVERIFY(r.raw.find("booksVersion") == std::string::npos && r.raw.find("SQLite format") == std::string::npos);
    }

    // The shelf has no query of its own: a childId the application adds, even a strange one, changes nothing.
    void shelfIgnoresItsQuery() {
        const Reply plain = s->get("/books", a.token);
        for (const std::string query : {"?childId=1", "?childId=abc", "?limit=99999999999999&level=L9", "?childId=999999"}) {
            const Reply r = s->get("/books" + query, a.token);
            QVERIFY2(r.accepted(), query.c_str());
            // Compares the data part alone, so the rest of the reply is free to differ between two
            // requests.
            QCOMPARE(r.data(), plain.data());
        }
    }
};

// Runs on QCoreApplication, so no display is needed. The .moc include must follow because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(ServerBooks)
#include "tst_server_books.moc"

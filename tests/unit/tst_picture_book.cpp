// The picture-book record: reading its JSON in both key forms, and the asset rules that keep
// every picture and voice inside the book folders of the asset host.
#include "core/errors/errors.h"
#include "data/models/picture_book.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace mt;

namespace {

// The base against which relative addresses are resolved, and with which absolute ones must agree
// in scheme, host and port.
const QUrl kBase(QStringLiteral("https://assets.example.cn"));
// The same origin as text without a closing slash, so expected addresses are formed by appending a
// rooted path.
const QString H = QStringLiteral("https://assets.example.cn");

} // namespace

class TestPictureBook : public QObject {
    Q_OBJECT

private slots:
    void assetAddresses_data()
    {
        // Each value is tried both as a picture and as a voice, so a row also shows that an
        // address accepted for one use is refused for the other.
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("picture"); // "" : rejected
        QTest::addColumn<QString>("voice");

        const auto row = [](const char *name, QJsonValue v, QString picture, QString voice) {
            QTest::newRow(name) << v << picture << voice;
        };
        // Accepted forms.
        row("relative picture", "book_images/p1.png", H + "/book_images/p1.png", "");
        // A leading slash makes no difference, and the extension is matched without regard to case
        // but returned as written.
        row("rooted cover, upper-case extension", "/covers/c.JPG", H + "/covers/c.JPG", "");
        // Blanks around the address are trimmed before it is checked.
        row("pages folder", " pages/b1/p2.webp ", H + "/pages/b1/p2.webp", "");
        row("absolute on the host", H + "/media/b7/book_images/x.webp", H + "/media/b7/book_images/x.webp", "");
        // Port 443 is the default for https, so naming it still matches the base. The address
        // keeps the port in its text.
        row("explicit default port", "https://assets.example.cn:443/book_images/a.gif",
            "https://assets.example.cn:443/book_images/a.gif", "");
        // Host names compare without regard to case, and the result carries the lower-case form.
        row("host name in capitals", "https://ASSETS.example.cn/covers/a.svg", H + "/covers/a.svg", "");
        // The extension is taken from the path alone, so a query, or a fragment as in a row below,
        // does not hide it and is kept in the result.
        row("voice with query", "book_audio/s1.mp3?v=2", "", H + "/book_audio/s1.mp3?v=2");
        // Under media the second segment is the book's own folder and the third must be one of the
        // asset folders.
        row("voice under media", "/media/b7/book_audio/intro.mp3", "", H + "/media/b7/book_audio/intro.mp3");
        row("picture with fragment", "book_images/a.avif#x", H + "/book_images/a.avif#x", "");
        row("encoded Chinese name", "book_images/%E5%9B%BE.png", H + "/book_images/%E5%9B%BE.png", "");
        // Folders and extensions.
        row("picture extension for voice", "book_images/x.mp3", "", "");
        row("no extension", "book_images/x", "", "");
        // A folder name without a file behind it is not an asset.
        row("voice folder alone", "book_audio", "", "");
        row("picture folder alone", "book_images", "", "");
        row("media with empty second segment", "media//book_images/x.webp", "", "");
        row("media too short", "media/b7/book_images", "", "");
        row("other folder", "ui_images/v1/x.webp", "", "");
        // The voice rule does not refuse this extension, while the picture rule refuses the
        // folder.
        row("picture in the voice folder", "book_audio/x.png", "", H + "/book_audio/x.png");
        // Traversal.
        row("dot-dot", "book_images/../x.png", "", "");
        // Resolved against the root this would land in book_images again. It is still refused,
        // because dot segments are judged as written and not by where they lead.
        row("dot-dot at the start", "../book_images/x.png", "", "");
        row("dot segment", "book_images/./x.png", "", "");
        // Percent-encoded dots count as dots in either letter case, also when mixed with a plain
        // one.
        row("encoded dot-dot", "book_images/%2E%2E/x.png", "", "");
        row("encoded dot-dot lower case", "book_audio/%2e%2e/%2e%2e/etc/passwd", "", "");
        row("mixed dot-dot", "book_audio/.%2e/x.mp3", "", "");
        // Decoded, this would add a path segment that was not visible when the folder was checked,
        // so an encoded separator is refused outright.
        row("encoded slash", "book_images/a%2Fb.png", "", "");
        row("encoded backslash", "book_images/a%5Cb.png", "", "");
        // URL readers differ on whether a backslash separates segments, so an address containing
        // one is refused.
        row("backslash", "book_images\\x.png", "", "");
        row("backslash traversal", "book_images/..\\..\\x.png", "", "");
        row("control character", QString("book_images/x\u0001.png"), "", "");
        row("newline inside", "book_images/a\nb.png", "", "");
        // Other origins and schemes.
        row("plain scheme on the host", "http://assets.example.cn/book_images/x.png", "", "");
        // The host is right, but an address with user information is refused all the same.
        row("user information", "https://u:p@assets.example.cn/book_images/x.png", "", "");
        row("other port", "https://assets.example.cn:8443/book_images/x.png", "", "");
        row("other host", "https://evil.example.com/book_images/x.png", "", "");
        // The text begins with the whole base address, so a plain prefix comparison would accept
        // it. The host must match as a whole.
        row("host as a suffix", "https://assets.example.cn.evil.com/book_images/x.png", "", "");
        // The scheme would come from the base, but the host is the address's own and does not
        // match.
        row("scheme-relative other host", "//evil.example.com/book_audio/x.mp3", "", "");
        // The text contains a valid picture path after the slashes, which must not outweigh the
        // scheme.
        row("javascript", "javascript:alert(1)//book_images/x.png", "", "");
        row("data", "data:image/png;base64,AAAA", "", "");
        row("file", "file:///book_images/x.png", "", "");
        // Values that are not usable texts.
        row("number", QJsonValue(12), "", "");
        row("null", QJsonValue(), "", "");
        row("empty", "", "", "");
        row("blank", "   ", "", "");
        // A list is not unpacked, even when its single element would be accepted.
        row("list", QJsonArray{"book_images/x.png"}, "", "");
    }

    void assetAddresses()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, picture);
        QFETCH(QString, voice);
        // A refused address comes back as an empty optional, which value_or turns into the empty
        // text used in the table.
        QCOMPARE(bookAssetUrl(value, kBase).value_or(""), picture);
        QCOMPARE(bookAudioAssetUrl(value, kBase).value_or(""), voice);
    }

    void baseAddressMustBeAWebOrigin_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("expected");
        // A plain http base is fine when it is the configured one. The http row in the table above
        // fails because its scheme differs from that of the https base.
        QTest::newRow("plain scheme base") << "http://assets.example.cn" << "http://assets.example.cn/book_images/x.png";
        QTest::newRow("base with a port") << "https://127.0.0.1:8443" << "https://127.0.0.1:8443/book_images/x.png";
        QTest::newRow("no host") << "https:" << "";
        QTest::newRow("other scheme") << "ftp://assets.example.cn" << "";
        QTest::newRow("relative base") << "assets" << "";
    }

    void baseAddressMustBeAWebOrigin()
    {
        QFETCH(QString, base);
        QFETCH(QString, expected);
        // The picture path is the same valid one in each row, so the base alone decides. An
        // unusable base gives no address rather than an exception.
        QCOMPARE(bookAssetUrl(QJsonValue("book_images/x.png"), QUrl(base)).value_or(""), expected);
    }

    void readsBothKeyForms()
    {
        const QJsonObject json{
            {"id", 42},
            {"title", "小猫钓鱼"},
            {"title_en", "The Kitten Goes Fishing"},
            {"subtitle", "第一册"},
            {"cover_url", "covers/42.webp"},
            {"total_pages", 12.9},
            {"requiredChars", 10},
            {"required_chars", 99},
            {"themes", QJsonArray{"动物"}},
            {"audioIntro", "book_audio/42/intro.mp3"},
            {"pages",
             QJsonArray{
                 QJsonObject{{"page_number", 1},
                             {"background", "#FFEEDD"},
                             {"imageUrl", QJsonValue()},
                             {"image_url", "book_images/42/p1.webp"},
                             {"sentences", QJsonArray{QJsonObject{{"text", "小猫去钓鱼。"},
                                                                  {"textEn", QJsonValue()},
                                                                  {"text_en", "The kitten goes fishing."},
                                                                  {"audio_url", "book_audio/42/p1_s1.mp3"},
                                                                  {"highlight_chars", QJsonArray{"猫", "鱼"}}},
                                                      QJsonObject{{"text", "它跑了。"},
                                                                  {"audioUrl", "https://evil.example.com/book_audio/x.mp3"}}}}},
                 QJsonObject{{"imageUrl", "../secret.png"}}}}};
        // The JSON mixes both key forms. A null camel-case member, such as imageUrl on the first
        // page, gives way to its snake-case twin, and where both have values the camel-case one
        // wins.
        const PictureBook b = PictureBook::fromJson(json, kBase);
        // A numeric id is turned into its text.
        QCOMPARE(b.id, "42");
        QCOMPARE(b.title, "小猫钓鱼");
        QCOMPARE(b.titleEn.value_or(""), "The Kitten Goes Fishing");
        QCOMPARE(b.coverUrl, H + "/covers/42.webp");
        QCOMPARE(b.level, "L1");
        // The fraction is cut off, not rounded: 12.9 becomes 12.
        QCOMPARE(b.totalPages, 12);
        // Both spellings are present, 10 and 99, and the camel-case one counts.
        QCOMPARE(b.requiredChars, 10);
        QCOMPARE(b.audioIntro.value_or(""), H + "/book_audio/42/intro.mp3");
        QCOMPARE(b.pages.size(), 2);
        const BookPage &p1 = b.pages.at(0);
        QCOMPARE(p1.imageUrl.value_or(""), H + "/book_images/42/p1.webp");
        QCOMPARE(p1.background.value_or(""), "#FFEEDD");
        QCOMPARE(p1.sentences.size(), 2);
        QCOMPARE(p1.sentences.at(0).textEn.value_or(""), "The kitten goes fishing.");
        QCOMPARE(p1.sentences.at(0).audioUrl.value_or(""), H + "/book_audio/42/p1_s1.mp3");
        QCOMPARE(p1.sentences.at(0).highlightChars, (QStringList{"猫", "鱼"}));
        QVERIFY(!p1.sentences.at(1).audioUrl); // another host: dropped, not an error
        // An address that climbs out of its folder costs the page its picture, but the page itself
        // stays.
        QVERIFY(!b.pages.at(1).imageUrl);
        QVERIFY(b.pages.at(1).sentences.isEmpty());
    }

    void defaults()
    {
        const PictureBook b = PictureBook::fromJson(QJsonObject{{"cover_url", "http://evil/x.png"}}, kBase);
        // An absent id becomes the text null instead of failing the book.
        QCOMPARE(b.id, "null");
        QCOMPARE(b.title, "");
        QCOMPARE(b.level, "L1");
        // The cover is a plain text and not an optional, so a refused address shows as empty.
        QCOMPARE(b.coverUrl, "");
        QCOMPARE(b.totalPages, 0);
        QVERIFY(!b.titleEn);
        QVERIFY(!b.audioIntro);
        QVERIFY(b.pages.isEmpty());
        QCOMPARE(PictureBook::fromJson(QJsonObject{{"id", "b1"}, {"level", "L3"}}, kBase).level, "L3");
    }

    void wrongTypesFailTheBook_data()
    {
        QTest::addColumn<QJsonValue>("json");
        const QJsonObject sentence{{"text", "好"}};
        // Wraps the members of one page into a book, so a row states nothing but the faulty part.
        const auto withPage = [](QJsonObject page) { return QJsonObject{{"pages", QJsonArray{page}}}; };
        QTest::newRow("not an object") << QJsonValue(QJsonArray{});
        QTest::newRow("title a number") << QJsonValue(QJsonObject{{"title", 1}});
        QTest::newRow("titleEn a number") << QJsonValue(QJsonObject{{"titleEn", 1}});
        QTest::newRow("subtitle a list") << QJsonValue(QJsonObject{{"subtitle", QJsonArray{}}});
        QTest::newRow("level a number") << QJsonValue(QJsonObject{{"level", 1}});
        // A number with a fraction is accepted for this member, but digits in a text are not.
        QTest::newRow("totalPages a text") << QJsonValue(QJsonObject{{"totalPages", "12"}});
        QTest::newRow("themes a text") << QJsonValue(QJsonObject{{"themes", "动物"}});
        QTest::newRow("pages not a list") << QJsonValue(QJsonObject{{"pages", QJsonObject{}}});
        QTest::newRow("page not an object") << QJsonValue(QJsonObject{{"pages", QJsonArray{1}}});
        QTest::newRow("pageNumber a text") << QJsonValue(withPage({{"pageNumber", "1"}}));
        QTest::newRow("background a number") << QJsonValue(withPage({{"background", 0xFFEEDD}}));
        // A single sentence object is not taken as a list of one.
        QTest::newRow("sentences not a list") << QJsonValue(withPage({{"sentences", sentence}}));
        QTest::newRow("sentence not an object") << QJsonValue(withPage({{"sentences", QJsonArray{"好"}}}));
        QTest::newRow("highlight entry a number")
            << QJsonValue(withPage({{"sentences", QJsonArray{QJsonObject{{"highlightChars", QJsonArray{1}}}}}}));
        QTest::newRow("text a number") << QJsonValue(withPage({{"sentences", QJsonArray{QJsonObject{{"text", 1}}}}}));
    }

    void wrongTypesFailTheBook()
    {
        QFETCH(QJsonValue, json);
        // A wrong type anywhere, down to a highlight entry, fails the whole book with TypeError.
        // This differs from a refused address, which merely drops the asset.
        QVERIFY_THROWS_EXCEPTION(TypeError, PictureBook::fromJson(json, kBase));
    }
};

QTEST_GUILESS_MAIN(TestPictureBook)
#include "tst_picture_book.moc"

/*
 * Reads a picture book from JSON in nested steps, from book to pages to sentences, and hands the
 * same asset base down so that picture and voice references are judged against one host. Those
 * references pass through assetUrl, which answers with a full address or none. A refused reference
 * only leaves its field empty, while a mistyped text, count or list throws, and as nothing here
 * catches it, one bad sentence fails the whole book. The readers keep no state between calls.
 */
#include "data/models/picture_book.h"

#include "core/errors/errors.h"
#include "data/models/json_read.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

namespace mt {

namespace {

// The key to read: the camel-case one when it holds a non-null value, else the snake-case one.
QString eitherKey(const QJsonObject &o, const QString &camel, const QString &snake)
{
    // {"textEn": null, "text_en": "Hi"} picks text_en, but {"textEn": "", "text_en": "Hi"} stays
    // with the empty camel-case text, as an empty text is still a value. Handing back the key
    // instead of the value lets a type error name the member that was read.
    return json::isAbsent(o.value(camel)) && !snake.isEmpty() ? snake : camel;
}

std::optional<QString> optionalTextEither(const QJsonObject &o, const QString &camel, const QString &snake)
{
    return json::optionalText(o, eitherKey(o, camel, snake));
}

QJsonValue valueEither(const QJsonObject &o, const QString &camel, const QString &snake)
{
    return o.value(eitherKey(o, camel, snake));
}

int defaultPort(const QString &scheme)
{
    return scheme == QLatin1String("https") ? 443 : 80;
}

// Percent-decoded path segments of an encoded path ("/a/b" gives a, b; "" gives none).
QStringList decodedSegments(const QString &encodedPath)
{
    // Splitting comes before decoding, so an encoded slash stays inside its segment: "/a%2Fb/c"
    // gives "a/b" and "c". Empty parts are kept, so "/a//b" has three segments and a trailing
    // slash adds an empty last one.
    QString path = encodedPath;
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    if (path.isEmpty())
        return {};
    QStringList segments;
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString &part : parts)
        segments.append(QUrl::fromPercentEncoding(part.toUtf8()));
    return segments;
}

enum class AssetKind { picture, voice };

// Tells whether a decoded path lies in a folder for this kind of asset. The folder has to be the
// first segment, or the third one behind "media" and a non-empty segment: covers/a.png and
// media/7/book_images/a.png pass, app/covers/a.png does not.
bool inBookFolder(const QStringList &segments, AssetKind kind)
{
    static const QStringList pictureFolders{QStringLiteral("book_images"), QStringLiteral("covers"),
                                            QStringLiteral("pages")};
    static const QStringList pictureExtensions{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                               QStringLiteral("webp"), QStringLiteral("gif"), QStringLiteral("avif"),
                                               QStringLiteral("svg")};
    const QString mediaFolder = kind == AssetKind::picture ? QStringLiteral("book_images") : QStringLiteral("book_audio");
    // Two segments are the least that hold a folder and something in it, which also keeps first()
    // from being called on an empty list.
    const bool direct = segments.size() >= 2
        && (kind == AssetKind::picture ? pictureFolders.contains(segments.first())
                                       : segments.first() == QLatin1String("book_audio"));
    const bool media = segments.size() >= 4 && segments.at(0) == QLatin1String("media") && !segments.at(1).isEmpty()
        && segments.at(2) == mediaFolder;
    if (!direct && !media)
        return false;
    // Voices are judged by folder alone; the extension test below is for pictures.
    if (kind == AssetKind::voice)
        return true;
    const QString &last = segments.last();
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    // Only what follows the last dot counts, in lower case: "page.v2.PNG" gives "png".
    const QString extension = (dot >= 0 ? last.mid(dot + 1) : last).toLower();
    return pictureExtensions.contains(extension);
}

// Judges one reference in two stages: the raw text first, then the address it resolves to. Both
// are needed, since resolving hides how the text was written and the text alone does not show
// which host it ends on.
std::optional<QString> assetUrl(const QJsonValue &value, const QUrl &base, AssetKind kind)
{
    // A value that isn't text raises no error here; it is turned into text and judged like any
    // other reference.
    const QString text = (json::isAbsent(value) ? QString() : jsonTextForm(value)).trimmed();
    if (text.isEmpty())
        return std::nullopt;

    // Without a host and an http or https scheme in the base there is nothing to compare the
    // result with, so every reference is refused.
    const QString baseScheme = base.scheme().toLower();
    if (!base.isValid() || base.host().isEmpty()
        || (baseScheme != QLatin1String("https") && baseScheme != QLatin1String("http")))
        return std::nullopt;

    // Strict mode makes a malformed reference invalid, where the tolerant mode would repair it
    // into something other than what was sent.
    const QUrl reference(text, QUrl::StrictMode);
    if (!reference.isValid())
        return std::nullopt;
    if (text.contains(QLatin1Char('\\')))
        return std::nullopt;

    // A "." or ".." segment, also written with %2e, before any query or fragment.
    static const QRegularExpression dotSegment(QStringLiteral("(^|/)(?:\\.|%2e)(?:\\.|%2e)?(?=/|$)"),
                                               QRegularExpression::CaseInsensitiveOption);
    // The dot check has to see the raw text, because resolving folds such segments away:
    // "/covers/../x" would become "/x" with no trace left. Cutting at the first "?" or "#" keeps
    // dots in a query from counting.
    const qsizetype end = text.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    if (dotSegment.match(end < 0 ? text : text.left(end)).hasMatch())
        return std::nullopt;
    for (const QChar c : text) {
        if (c.unicode() < 32)
            return std::nullopt;
    }
    // Looks again after decoding, for separators written as escapes: "covers/a%2Fb.png" holds the
    // segment "a/b.png" and is refused.
    const QStringList textSegments = decodedSegments(reference.path(QUrl::FullyEncoded));
    for (const QString &segment : textSegments) {
        if (segment == QLatin1String(".") || segment == QLatin1String("..") || segment.contains(QLatin1Char('/'))
            || segment.contains(QLatin1Char('\\')))
            return std::nullopt;
    }

    // An absolute reference, or one like "//other/a.png", replaces the base's host when resolved,
    // so scheme, host and port are compared on the result.
    const QUrl resolved = base.resolved(reference);
    if (resolved.host().isEmpty() || resolved.scheme().toLower() != baseScheme
        || resolved.host().compare(base.host(), Qt::CaseInsensitive) != 0
        || resolved.port(defaultPort(baseScheme)) != base.port(defaultPort(baseScheme))
        || !resolved.userInfo().isEmpty())
        return std::nullopt;

    // The resolved path is tested, so the base's own path counts: "covers/a.png" against a base
    // ending in "/app/" becomes /app/covers/a.png and is refused.
    if (!inBookFolder(decodedSegments(resolved.path(QUrl::FullyEncoded)), kind))
        return std::nullopt;
    return resolved.toString(QUrl::FullyEncoded);
}

} // namespace

std::optional<QString> bookAudioAssetUrl(const QJsonValue &value, const QUrl &assetBase)
{
    return assetUrl(value, assetBase, AssetKind::voice);
}

std::optional<QString> bookAssetUrl(const QJsonValue &value, const QUrl &assetBase)
{
    return assetUrl(value, assetBase, AssetKind::picture);
}

BookSentence BookSentence::fromJson(const QJsonValue &json, const QUrl &assetBase)
{
    const QJsonObject o = json::requireObject(json, u"绘本句子");
    BookSentence s;
    const QString highlightKey = eitherKey(o, QStringLiteral("highlightChars"), QStringLiteral("highlight_chars"));
    const QJsonArray highlights = json::optionalList(o, highlightKey);
    for (const QJsonValue &v : highlights) {
        // Elements are not converted: a number among the characters fails the sentence rather than
        // turning into text.
        if (!v.isString())
            throw TypeError(QStringLiteral("成员 \"%1\" 的元素必须是文本").arg(highlightKey));
        s.highlightChars.append(v.toString());
    }
    s.text = json::optionalText(o, u"text").value_or(QString());
    s.textEn = optionalTextEither(o, QStringLiteral("textEn"), QStringLiteral("text_en"));
    s.audioUrl = bookAudioAssetUrl(valueEither(o, QStringLiteral("audioUrl"), QStringLiteral("audio_url")), assetBase);
    return s;
}

BookPage BookPage::fromJson(const QJsonValue &json, const QUrl &assetBase)
{
    const QJsonObject o = json::requireObject(json, u"绘本页面");
    BookPage p;
    const QJsonArray sentences = json::optionalList(o, u"sentences");
    for (const QJsonValue &v : sentences)
        p.sentences.append(BookSentence::fromJson(v, assetBase));
    // The page number is checked but not kept: pages keep the order of the list.
    (void)json::optionalNumber(o, eitherKey(o, QStringLiteral("pageNumber"), QStringLiteral("page_number")));
    // Taken as sent; the colour form is not checked at this point.
    p.background = json::optionalText(o, u"background");
    p.imageUrl = bookAssetUrl(valueEither(o, QStringLiteral("imageUrl"), QStringLiteral("image_url")), assetBase);
    return p;
}

// Members that are read and thrown away, subtitle and themes, still have their types checked, so a
// number as subtitle fails the book.
PictureBook PictureBook::fromJson(const QJsonValue &json, const QUrl &assetBase)
{
    const QJsonObject o = json::requireObject(json, u"绘本");
    PictureBook b;
    // Ids sent as a number or as text come out alike: 12 and "12" both give "12".
    b.id = jsonTextForm(o.value(QLatin1String("id")));
    b.title = json::optionalText(o, u"title").value_or(QString());
    b.titleEn = optionalTextEither(o, QStringLiteral("titleEn"), QStringLiteral("title_en"));
    (void)json::optionalText(o, u"subtitle");
    // A refused cover becomes an empty string here, whereas a page's refused picture stays none.
    b.coverUrl =
        bookAssetUrl(valueEither(o, QStringLiteral("coverUrl"), QStringLiteral("cover_url")), assetBase).value_or(QString());
    // A missing or null level gives L1, but an empty text is kept as it is.
    b.level = json::optionalText(o, u"level").value_or(QStringLiteral("L1"));
    // The count is the server's figure and is not compared with the pages read below, so the two
    // may differ.
    b.totalPages =
        json::optionalNumber(o, eitherKey(o, QStringLiteral("totalPages"), QStringLiteral("total_pages"))).value_or(0);
    b.requiredChars =
        json::optionalNumber(o, eitherKey(o, QStringLiteral("requiredChars"), QStringLiteral("required_chars")))
            .value_or(0);
    (void)json::optionalList(o, u"themes");
    b.audioIntro =
        bookAudioAssetUrl(valueEither(o, QStringLiteral("audioIntro"), QStringLiteral("audio_intro")), assetBase);
    const QJsonArray pages = json::optionalList(o, u"pages");
    for (const QJsonValue &v : pages)
        b.pages.append(BookPage::fromJson(v, assetBase));
    return b;
}

} // namespace mt

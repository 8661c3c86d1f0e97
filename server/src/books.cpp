/*
 * Reads the picture-book catalogue and the asset folders into memory, then answers lookups from
 * there without touching the disk again. The constructor does the reading and checking in one
 * pass, splitting each book into a shelf card, a full record, its pictures and the texts its
 * voices read. The first defect throws, so a half-read catalogue never becomes an object. Lookups
 * by id or path hand out pointers into the maps, which hold only while the current catalogue stays
 * in place, so loadBooks belongs before the first lookup.
 */
#include "books.h"

#include "services.h"
#include "util.h"

#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace mingtu {

namespace fs = std::filesystem;

namespace {

// Starts as an empty catalogue, so books() has an object to return before loadBooks has run.
std::unique_ptr<Books> g_books = std::make_unique<Books>();

[[noreturn]] void defect(const QString &what) { throw std::runtime_error("book catalogue defect: " + toStd(what)); }

// Trims only to test for blankness; the text comes back with its surrounding spaces. `where` tells
// the reader of the error which book or page to mend.
QString textOf(const QJsonObject &o, const char *key, const QString &where) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString() || v.toString().trimmed().isEmpty()) defect(QStringLiteral("%1: %2 is missing or blank").arg(where, QLatin1String(key)));
    return v.toString();
}

std::string readFile(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) defect(QStringLiteral("cannot read %1").arg(QString::fromStdString(file.string())));
    std::ostringstream buf;
    buf << in.rdbuf();
    return buf.str();
}

// Judges by the leading bytes, not the file name. In WebP four size bytes lie between "RIFF" and
// "WEBP", hence the second comparison at offset 8. Both size tests ask for more than the bare
// signature.
bool isPicture(const std::string &bytes) {
    const bool webp = bytes.size() > 12 && bytes.compare(0, 4, "RIFF") == 0 && bytes.compare(8, 4, "WEBP") == 0;
    const bool png = bytes.size() > 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
    return webp || png;
}

}  // namespace

// "a-b2" passes, while "-a", "a-" and "a--b" do not. Since an id never holds a slash, it can be
// joined with "/" into the speech keys and asset addresses.
bool Books::wellFormedId(const QString &id) {
    static const QRegularExpression re(QStringLiteral("^[a-z0-9]+(?:-[a-z0-9]+)*$"));
    return id.size() >= 1 && id.size() <= 40 && re.match(id).hasMatch();
}

Books::Books(const fs::path &catalogueFile, const fs::path &assetsDir) {
    QFile f(QString::fromStdString(catalogueFile.string()));
    if (!f.open(QIODevice::ReadOnly)) defect(QStringLiteral("cannot open the catalogue"));
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    if (!doc.isObject()) defect(QStringLiteral("not a JSON object"));
    version_ = textOf(doc.object(), "booksVersion", QStringLiteral("catalogue"));

    // Every picture the catalogue names must exist in the assets folder; the path is checked to stay in
    // the book folders before it touches the disk.
    static const QRegularExpression picturePath(QStringLiteral("^(covers/[a-z0-9-]+|book_images/[a-z0-9-]+/p[0-9]{1,2})\\.webp$"));
    // The key is the path exactly as the catalogue writes it, because picture() later searches for
    // that same string. The bytes are checked before they are stored.
    auto loadPicture = [&](const QString &path, const QString &where) {
        if (!picturePath.match(path).hasMatch()) defect(QStringLiteral("%1: picture address %2").arg(where, path));
        const std::string key = toStd(path);
        std::string bytes = readFile(assetsDir / key);
        if (!isPicture(bytes)) defect(QStringLiteral("%1: %2 is not a WebP or PNG picture").arg(where, path));
        pictures_[key] = std::move(bytes);
    };

    // A missing "books" member reads as an empty array, so a catalogue with only a version is
    // accepted and gives an empty shelf.
    for (const QJsonValue &bv : doc.object().value(QLatin1String("books")).toArray()) {
        QJsonObject b = bv.toObject();
        const QString id = b.value(QLatin1String("id")).toString();
        if (!wellFormedId(id) || books_.count(id)) defect(QStringLiteral("bad or repeated book id %1").arg(id));
        textOf(b, "title", id);
        loadPicture(textOf(b, "coverUrl", id), id);
        // The reading moves to speech_ and leaves the book object, which is later returned to
        // clients as it stands.
        speech_[toStd(id) + "/intro"] = textOf(b, "introSpeech", id);
        b.remove(QStringLiteral("introSpeech"));
        b.remove(QStringLiteral("introText"));
        QJsonArray pages = b.value(QLatin1String("pages")).toArray();
        if (pages.isEmpty()) defect(QStringLiteral("%1 has no pages").arg(id));
        for (qsizetype n = 0; n < pages.size(); ++n) {
            QJsonObject page = pages[n].toObject();
            const QString where = QStringLiteral("%1 page %2").arg(id).arg(n + 1);
            loadPicture(textOf(page, "imageUrl", where), where);
            QJsonArray sentences = page.value(QLatin1String("sentences")).toArray();
            if (sentences.isEmpty()) defect(QStringLiteral("%1 has no sentences").arg(where));
            for (qsizetype k = 0; k < sentences.size(); ++k) {
                QJsonObject s = sentences[k].toObject();
                textOf(s, "text", where);
                // Voices count from 1 although the arrays count from 0: the second sentence of the
                // first page is "p1_s2", and its audioUrl must be book_audio/<id>/p1_s2.mp3.
                const std::string voice = "p" + std::to_string(n + 1) + "_s" + std::to_string(k + 1);
                if (textOf(s, "audioUrl", where) != QStringLiteral("book_audio/%1/%2.mp3").arg(id, QString::fromStdString(voice)))
                    defect(QStringLiteral("%1: voice address").arg(where));
                speech_[toStd(id) + "/" + voice] = textOf(s, "speech", where);
                s.remove(QStringLiteral("speech"));
                // Qt's JSON objects here are copies, so each change has to be written back level
                // by level: sentence into sentences, sentences into page, page into pages, pages
                // into book. Dropping one step would leave the "speech" texts in the served book.
                sentences[k] = s;
            }
            page.insert(QStringLiteral("sentences"), sentences);
            pages[n] = page;
        }
        b.insert(QStringLiteral("pages"), pages);
        b.insert(QStringLiteral("totalPages"), pages.size());
        // Copied after totalPages is set, so the card keeps the page count while losing the pages.
        QJsonObject card = b;
        card.remove(QStringLiteral("pages"));
        shelf_.append(card);
        order_.push_back(id);
        // Comes last because it moves `b` away.
        books_.emplace(id, std::move(b));
    }

    // The pictures the home page and the game hub load from the asset host, and the characters'
    // scenes.
    static const QRegularExpression pictureName(QStringLiteral("^[a-z0-9_]+\\.(webp|png)$"));
    // These folders are scanned rather than listed in the catalogue. With the error code passed
    // in, a folder that cannot be opened yields no entries instead of throwing.
    for (const char *folder : {"ui_images/v1", "scenes/v1"}) {
        std::error_code ec;
        for (const auto &entry : fs::directory_iterator(assetsDir / folder, ec)) {
            const QString name = QString::fromStdString(entry.path().filename().string());
            // A name outside the pattern, such as one with capitals or a hyphen, is passed over
            // silently; a fitting name with wrong contents is a defect.
            if (!entry.is_regular_file() || !pictureName.match(name).hasMatch()) continue;
            std::string bytes = readFile(entry.path());
            const std::string key = std::string(folder) + "/" + toStd(name);
            if (!isPicture(bytes)) defect(QStringLiteral("%1 is not a WebP or PNG picture").arg(fromStd(key)));
            pictures_[key] = std::move(bytes);
        }
    }
}

const QJsonObject *Books::book(const QString &id) const {
    const auto it = books_.find(id);
    return it == books_.end() ? nullptr : &it->second;
}

// Joins the key just as the constructor does: book "a" and voice "p1_s2" look up "a/p1_s2".
std::optional<QString> Books::speech(const QString &bookId, const std::string &voice) const {
    const auto it = speech_.find(toStd(bookId) + "/" + voice);
    if (it == speech_.end()) return std::nullopt;
    return it->second;
}

const std::string *Books::picture(const std::string &path) const {
    const auto it = pictures_.find(path);
    return it == pictures_.end() ? nullptr : &it->second;
}

// A path that is empty or cannot be confirmed to exist means no books, but a file that exists must
// load without defects. The new catalogue is complete before it replaces the old one, so an
// exception leaves the old one in place. Replacing destroys the former object and every pointer
// taken from it.
const Books &loadBooks(const fs::path &catalogueFile, const fs::path &assetsDir) {
    std::error_code ec;
    if (catalogueFile.empty() || !fs::exists(catalogueFile, ec)) {
        logLine("no book catalogue at " + catalogueFile.string() + ": the shelf is empty");
        g_books = std::make_unique<Books>();
    } else {
        g_books = std::make_unique<Books>(catalogueFile, assetsDir);
    }
    return *g_books;
}

const Books &books() { return *g_books; }

}  // namespace mingtu

// Picture books: the shelf (GET /books), one book (GET /books/{id}), and the asset host's pictures
// (/covers, /book_images, /ui_images, /scenes) and book voices (/book_audio). The reading record is in records_api.cpp.
#include "api_core.h"
#include "books.h"
#include "services.h"

#include <fstream>
#include <sstream>

namespace mingtu {

namespace {

using namespace api;

void listBooks(const Request &req, Response &res) {
    // No query of its own: the childId the application adds is ignored.
    authenticate(req);
    // The shelf is the same for everyone and never changes while the server runs: its envelope is written once.
    static const std::string body = [] {
        Response once;
        ok(once, QJsonObject{{QStringLiteral("list"), books().shelf()}});
        return once.body;
    }();
    res.status = 200;
    res.set_content(body, "application/json; charset=utf-8");
}

void getBook(const Request &req, Response &res, const std::smatch &m) {
    authenticate(req);
    const QString id = fromStd(m[1].str());
    if (!Books::wellFormedId(id)) badRequest(QStringLiteral("绘本ID无效"));
    const QJsonObject *book = books().book(id);
    if (!book) notFound(QStringLiteral("没有这本绘本"));
    ok(res, *book);
}

// Pictures are answered from memory by their exact path; nothing of the request reaches the file system.
void servePicture(const Request &, Response &res, const std::smatch &m) {
    const std::string path = m[1].str();
    const std::string *bytes = books().picture(path);
    if (!bytes) notFound(QStringLiteral("没有这张图片"));
    const bool png = path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0;
    res.set_header("Cache-Control", "public, max-age=86400");
    res.set_content(*bytes, png ? "image/png" : "image/webp");
}

// A voice is made on first request from the book's reviewed reading; the catalogue decides which exist.
void serveBookVoice(const Request &, Response &res, const std::smatch &m) {
    const auto file = options().voices->bookFile(fromStd(m[1].str()), m[2].str());
    if (!file) notFound(QStringLiteral("没有这个音频"));
    std::ifstream in(*file, std::ios::binary);
    std::ostringstream buf;
    buf << in.rdbuf();
    res.set_header("Cache-Control", "public, max-age=86400");
    res.set_content(buf.str(), "audio/mpeg");
}

const Resource kRoutes("books", [] {
    route("GET", "/api/v1/books", listBooks);
    route("GET", "/api/v1/books/([^/]+)", getBook);
    route("GET", "/((?:covers|book_images|ui_images|scenes)/.+)", servePicture);
    route("GET", "/book_audio/([^/]+)/(intro|p[0-9]{1,2}_s[0-9]{1,2})\\.mp3", serveBookVoice);
});

}  // namespace

}  // namespace mingtu

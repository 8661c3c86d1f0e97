#include "books_api.h"

#include "books.h"
#include "db.h"
#include "services.h"
#include "util.h"

namespace mingtu {

QJsonObject bookShelf() { return QJsonObject{{QStringLiteral("list"), books().shelf()}}; }

QJsonObject bookById(const std::string &id) {
    const QString text = fromStd(id);
    if (!Books::wellFormedId(text)) badRequest(QStringLiteral("绘本ID无效"));
    const QJsonObject *book = books().book(text);
    if (!book) notFound(QStringLiteral("没有这本绘本"));
    return *book;
}

AssetFile bookPicture(const std::string &path) {
    const std::string *bytes = books().picture(path);
    if (!bytes) notFound(QStringLiteral("没有这张图片"));
    AssetFile f;
    f.bytes = bytes;
    f.contentType = path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0 ? "image/png" : "image/webp";
    return f;
}

AssetFile bookVoice(Voices &voices, const std::string &bookId, const std::string &voice) {
    const auto file = voices.bookFile(fromStd(bookId), voice);
    if (!file) notFound(QStringLiteral("没有这个音频"));
    AssetFile f;
    f.path = file->string();
    f.contentType = "audio/mpeg";
    return f;
}

int booksReadCount(int64_t childId) {
    Stmt s = db().prepare("SELECT COUNT(DISTINCT book_id) FROM book_records WHERE child_id = ? AND completed = 1");
    s.bind(1, childId);
    return s.step() ? static_cast<int>(s.i64(0)) : 0;
}

}  // namespace mingtu

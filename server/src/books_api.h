// The picture-book endpoints (GET /books, GET /books/{id}) and the book and UI assets of the asset host.
// Each answer is computed here; the router adds the caller check and the envelope.
#pragma once

#include <QJsonObject>

#include <string>

namespace mingtu {

class Voices;

// GET /books: {"list": [every book without its pages]}.
QJsonObject bookShelf();
// GET /books/{id}: the whole book. A malformed id is a 400, an unknown one a 404.
QJsonObject bookById(const std::string &id);

// A file of the asset host.
struct AssetFile {
    const std::string *bytes = nullptr;  // in memory (pictures), or
    std::string path;                    // on disk (cached voices)
    const char *contentType = "";
};
// GET /covers/…, /book_images/…, /ui_images/…: a picture loaded at start-up, else a 404.
AssetFile bookPicture(const std::string &path);
// GET /book_audio/<id>/<intro|p<n>_s<i>>.mp3: the voice, made on first request, else a 404.
AssetFile bookVoice(Voices &voices, const std::string &bookId, const std::string &voice);

// How many different books a child has finished: a book read again counts once.
int booksReadCount(int64_t childId);

}  // namespace mingtu

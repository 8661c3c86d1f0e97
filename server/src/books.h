// The picture books: the catalogue built by tools/books, the pictures of the asset host and the texts
// their voices read. Loaded once at start-up and immutable afterwards.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mingtu {

class Books {
public:
    // Reads the catalogue and every picture it names, plus the UI pictures under <assets>/ui_images.
    // Throws on any defect (a missing picture, a book without pages, an id that is not URL-safe).
    Books(const std::filesystem::path &catalogueFile, const std::filesystem::path &assetsDir);
    Books() = default;  // no books: an empty shelf and no pictures

    const QString &version() const { return version_; }
    // The shelf: every book without its pages, in shelf order.
    const QJsonArray &shelf() const { return shelf_; }
    // The whole book with its pages, or nullptr for an id that names no book.
    const QJsonObject *book(const QString &id) const;
    // The reading of a voice of a book: "intro" or "p<n>_s<i>". Nullopt when the book or voice does not exist.
    std::optional<QString> speech(const QString &bookId, const std::string &voice) const;
    // The bytes of a picture by its path on the asset host without the leading "/"
    // ("covers/x.webp"), or nullptr. Only pictures loaded at start-up are ever answered.
    const std::string *picture(const std::string &path) const;
    size_t size() const { return order_.size(); }

    // A book id as the catalogue writes it: lower-case letters, digits and single hyphens, 1 to 40 long.
    static bool wellFormedId(const QString &id);

private:
    QString version_;
    QJsonArray shelf_;
    std::vector<QString> order_;
    std::map<QString, QJsonObject> books_;
    std::map<std::string, QString> speech_;        // "<bookId>/<voice>" -> numbered pinyin
    std::map<std::string, std::string> pictures_;  // asset path -> file bytes
};

// Loads the books at start-up; a missing catalogue gives an empty shelf (logged), a broken one throws.
const Books &loadBooks(const std::filesystem::path &catalogueFile, const std::filesystem::path &assetsDir);
const Books &books();

}  // namespace mingtu

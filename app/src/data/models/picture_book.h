#pragma once

#include "core/config/deployment.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

// The picture-book record as the server sends it, and the rules that turn its picture and voice
// references into addresses on the asset host. The rules are a safety boundary: a reference that
// could lead anywhere but the book folders of the asset host is dropped, never fetched, and the
// book is shown without that picture or voice.
namespace mt {

struct BookSentence {
    QString text;
    std::optional<QString> textEn;
    std::optional<QString> audioUrl; // accepted voice address
    QStringList highlightChars;      // characters the child may tap

    static BookSentence fromJson(const QJsonValue &json, const QUrl &assetBase = deployment::assetHost());
    friend bool operator==(const BookSentence &, const BookSentence &) = default;
};

struct BookPage {
    std::optional<QString> imageUrl; // accepted picture address
    QList<BookSentence> sentences;
    std::optional<QString> background; // six hex digits, with or without "#"

    static BookPage fromJson(const QJsonValue &json, const QUrl &assetBase = deployment::assetHost());
    friend bool operator==(const BookPage &, const BookPage &) = default;
};

struct PictureBook {
    QString id;
    QString title;
    std::optional<QString> titleEn;
    QString coverUrl; // accepted cover address, or empty
    QString level = QStringLiteral("L1");
    int totalPages = 0;
    int requiredChars = 0;
    QList<BookPage> pages;
    std::optional<QString> audioIntro; // accepted voice address

    // Accepts the camel-case keys and their snake-case forms; a present value of the wrong JSON
    // type fails the read with a TypeError. Rejected references are left empty, not errors.
    static PictureBook fromJson(const QJsonValue &json, const QUrl &assetBase = deployment::assetHost());
    friend bool operator==(const PictureBook &, const PictureBook &) = default;
};

// The voice rule: the address on the asset host under book_audio/ or media/<x>/book_audio/, or
// none.
std::optional<QString> bookAudioAssetUrl(const QJsonValue &value, const QUrl &assetBase = deployment::assetHost());
// The picture rule: the address on the asset host under book_images/, covers/, pages/ or
// media/<x>/book_images/ with a picture extension, or none.
std::optional<QString> bookAssetUrl(const QJsonValue &value, const QUrl &assetBase = deployment::assetHost());

} // namespace mt

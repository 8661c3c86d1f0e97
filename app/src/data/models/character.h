#pragma once

#include "core/config/deployment.h"

#include <QHashFunctions>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace mt {

// The full teaching record of one character as the server describes it: reading, words,
// sentence and the addresses of its recorded voices. Immutable value.
struct Character {
    qint64 id = 0;
    QString character;  // the character itself (JSON "char")
    QString pinyin;     // reading with tone marks
    int stage = 1;      // difficulty stage
    QString theme;      // "" when absent
    int strokes = 0;    // stroke count, 0 when absent
    QString radical;    // "" when absent
    QString ziLi;       // memory hint text, "" when absent
    QStringList words;  // example words in the server's order
    QString sentence;   // example sentence, "" when absent
    std::optional<QString> questionType;
    // Absolute addresses of the recorded voices; none when the server names none.
    std::optional<QString> audioZili;
    std::optional<QString> audioChar;
    std::optional<QString> audioWord0;
    std::optional<QString> audioWord1;
    std::optional<QString> audioSentence;
    // Absolute address of the character's scene picture on the asset host; none when the server
    // names none, or names it with a bad address or a member that is not a text.
    std::optional<QString> scene;

    // Lenient read: accepts the camel-case members of the API and the snake-case members of the
    // caches; defaults the optional members. A present member of the wrong type fails with a
    // TypeError. Voice references are resolved against `assetBase` (RFC 3986); a text that is no
    // URI reference at all fails with a FormatError.
    static Character fromJson(const QJsonValue &json, const QUrl &assetBase = deployment::assetHost());
    // The snake-case form kept in the caches; voices as resolved absolute addresses.
    QJsonObject toJson() const;

    // Identity: id, character, pinyin, stage and theme. The other fields do not take part.
    friend bool operator==(const Character &a, const Character &b)
    {
        return a.id == b.id && a.character == b.character && a.pinyin == b.pinyin && a.stage == b.stage
            && a.theme == b.theme;
    }
};

// Hashes the fields that take part in equality.
size_t qHash(const Character &c, size_t seed = 0) noexcept;

} // namespace mt

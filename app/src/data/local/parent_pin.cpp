/*
 * Hashes the parent PIN as a salted PBKDF2-HMAC-SHA256 text and checks entries against it. Hashing
 * writes scheme, iteration count, salt and hash into one string; matching splits that string and
 * derives again with the values found in it, so no other state is needed.
 */
#include "data/local/parent_pin.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace mt {

namespace {

constexpr int kIterations = 120000;
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
const QString kScheme = QStringLiteral("pbkdf2-sha256");

// Returns an empty array when OpenSSL reports failure, which parentPinMatches turns into a
// mismatch.
QByteArray derive(const QString &pin, const QByteArray &salt, int iterations)
{
    const QByteArray secret = pin.toUtf8();
    QByteArray out(kHashBytes, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()), reinterpret_cast<const unsigned char *>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), kHashBytes,
                          reinterpret_cast<unsigned char *>(out.data()))
        != 1)
        return {};
    return out;
}

} // namespace

bool isValidParentPin(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{4,6}$"));
    return pattern.match(text).hasMatch();
}

QString hashParentPin(const QString &pin)
{
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    // Fills the salt as 32-bit words, 16 / 4 = 4 of them, so kSaltBytes must stay a multiple of 4.
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(salt.data()),
                                         reinterpret_cast<quint32 *>(salt.data() + salt.size()));
    const QByteArray hash = derive(pin, salt, kIterations);
    return QStringLiteral("%1$%2$%3$%4")
        .arg(kScheme)
        .arg(kIterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(hash.toBase64()));
}

bool isHashedParentPin(const QString &stored)
{
    return stored.startsWith(kScheme + QLatin1Char('$'));
}

bool parentPinMatches(const QString &stored, const QString &entry)
{
    if (!isHashedParentPin(stored))
        return isValidParentPin(stored) && stored == entry;
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4)
        return false;
    bool ok = false;
    // The count comes from the stored text, so hashes made with another kIterations still verify.
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < 1)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    const QByteArray actual = derive(entry, salt, iterations);
    // CRYPTO_memcmp reads the same length from both sides, so the sizes are compared first; the
    // empty check keeps a failed derivation from matching an empty stored hash.
    return !expected.isEmpty() && actual.size() == expected.size()
        && CRYPTO_memcmp(actual.constData(), expected.constData(), size_t(actual.size())) == 0;
}

} // namespace mt

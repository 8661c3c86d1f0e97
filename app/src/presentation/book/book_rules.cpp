/*
 * Decides, from its arguments alone, what the picture book pages may show or do, and builds the
 * shelf's short texts. No result depends on an earlier call. The lock test is the base of the
 * shelf part: the missing count, the card line and the unlock message all go through it, so they
 * agree on when a book is open.
 */
#include "presentation/book/book_rules.h"

#include <QJsonValue>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

namespace mt {

bool bookSentenceHasAcceptedAudio(const BookSentence &sentence)
{
    if (!sentence.audioUrl)
        return false;
    const std::optional<QString> accepted = bookAudioAssetUrl(QJsonValue(sentence.audioUrl->trimmed()));
    // The ending is tested on the path alone, so a query does not count: "/a/b.MP3?v=2" passes
    // this test, "/a/b?f=x.mp3" does not.
    return accepted && QUrl(*accepted).path().toLower().endsWith(QLatin1String(".mp3"));
}

QRgb bookPageColor(const std::optional<QString> &background)
{
    if (!background)
        return kDefaultBookPageColor;
    QString digits = *background;
    const qsizetype hash = digits.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        digits.remove(hash, 1);
    static const QRegularExpression sixHexDigits(QStringLiteral("^[0-9A-Fa-f]{6}$"));
    if (!sixHexDigits.match(digits).hasMatch())
        return kDefaultBookPageColor;
    // Six digits carry no alpha, so it is set here: "#102030" gives 0xFF102030.
    return QRgb(0xFF000000u | digits.toUInt(nullptr, 16));
}

bool bookHasEnglish(const PictureBook &book)
{
    if (book.titleEn && !book.titleEn->trimmed().isEmpty())
        return true;
    for (const BookPage &page : book.pages) {
        for (const BookSentence &sentence : page.sentences) {
            if (sentence.textEn && !sentence.textEn->trimmed().isEmpty())
                return true;
        }
    }
    return false;
}

bool bookReadingCanComplete(int pageIndex, const QSet<QString> &failedSentenceKeys, int pageCount)
{
    // The count is tested first because an empty book with index -1 would otherwise pass as being
    // on its last page.
    return pageCount > 0 && pageIndex == pageCount - 1 && failedSentenceKeys.isEmpty();
}

bool bookPlaybackContextIsCurrent(const std::optional<QString> &currentBookId, int serial, int pageIndex,
                                  const std::optional<QString> &rememberedBookId, int rememberedSerial,
                                  int rememberedPageIndex)
{
    return currentBookId == rememberedBookId && serial == rememberedSerial && pageIndex == rememberedPageIndex;
}

QString bookSentenceKey(int pageIndex, int sentenceIndex)
{
    // The colon keeps keys apart: 1 and 12 give "1:12", 11 and 2 give "11:2".
    return QString::number(pageIndex) + QLatin1Char(':') + QString::number(sentenceIndex);
}

bool bookIsLocked(int totalLearned, int requiredChars)
{
    return totalLearned < requiredChars;
}

qint64 bookMissingCharacters(int totalLearned, int requiredChars)
{
    // Both sides are widened before subtracting, since the difference of two ints can overflow an
    // int.
    return bookIsLocked(totalLearned, requiredChars) ? qint64(requiredChars) - qint64(totalLearned) : 0;
}

QString bookCardLine(const PictureBook &book, int totalLearned)
{
    if (bookIsLocked(totalLearned, book.requiredChars))
        return QString::number(book.requiredChars) + QStringLiteral("字解锁");
    // A page count below zero is a server's mistake, not a book of fewer than no pages.
    return book.level + QStringLiteral(" · ") + QString::number(std::max(0, book.totalPages)) + QStringLiteral("页");
}

QString bookUnlockMessage(int totalLearned, int requiredChars)
{
    return QStringLiteral("再认识 ") + QString::number(bookMissingCharacters(totalLearned, requiredChars))
        + QStringLiteral(" 个字即可解锁");
}

} // namespace mt

#pragma once

#include "data/models/picture_book.h"

#include <QRgb>
#include <QSet>
#include <QString>
#include <optional>

// The rules of the book page that need no screen: which sentence voices are playable, the page
// colour, the English switch, when a reading may be completed, whether a late voice completion
// still belongs to what is shown, and the shelf's lock.
namespace mt {

// The page colour when a page names none (or names it badly).
inline constexpr QRgb kDefaultBookPageColor = 0xFFFFF3E7;

// The sentence's voice passes the voice rule again (trimmed) and its address's path, lower-cased,
// ends with ".mp3".
bool bookSentenceHasAcceptedAudio(const BookSentence &sentence);
// The first "#" removed; exactly six hex digits left give that opaque colour, anything else the
// default page colour.
QRgb bookPageColor(const std::optional<QString> &background);
// An English title or any English sentence line that is not blank.
bool bookHasEnglish(const PictureBook &book);
// On the last page of a book with pages, with no sentence voice failure outstanding.
bool bookReadingCanComplete(int pageIndex, const QSet<QString> &failedSentenceKeys, int pageCount);
// The book, playback serial and page now are the ones a playback remembered when it started.
bool bookPlaybackContextIsCurrent(const std::optional<QString> &currentBookId, int serial, int pageIndex,
                                  const std::optional<QString> &rememberedBookId, int rememberedSerial,
                                  int rememberedPageIndex);
// The key of a sentence in the failure set: page index, ":", sentence index.
QString bookSentenceKey(int pageIndex, int sentenceIndex);

// A book stays locked until the child has learned as many characters as it needs.
bool bookIsLocked(int totalLearned, int requiredChars);
// How many characters are still missing (0 when unlocked); wide enough for any two ints.
qint64 bookMissingCharacters(int totalLearned, int requiredChars);
// The card's grey line: "<n>字解锁" when locked, else "<level> · <pages>页".
QString bookCardLine(const PictureBook &book, int totalLearned);
// The message for a tap on a locked book.
QString bookUnlockMessage(int totalLearned, int requiredChars);

} // namespace mt

#pragma once

#include "data/models/character.h"

#include <QList>
#include <QString>
#include <optional>

namespace mt {

// A word card of the practice step; the target is the word that is spoken.
struct LessonWordOption {
    QString word;
    bool isTarget = false;
    bool operator==(const LessonWordOption &) const = default;
};

// h = (h × 31 + u) mod 2^31 over the UTF-16 code units of the text; orders answer options and
// word cards the same way on every visit.
qint64 stableLessonHash(const QString &text);

// The characters the test step offers: the current one and up to two others of the source list,
// the answer at a slot fixed by the seed and the character's place in the list.
QList<Character> buildTestCharacterOptions(const Character &current, const QList<Character> &source,
                                           const QString &seed);

// At most the first two options; swapped when the seed number is odd.
QList<LessonWordOption> stableLessonOptions(QList<LessonWordOption> options, qint64 seedNumber);

// The two word cards of the practice step: the character's first word (spoken) and a word of
// another character of the source list that differs from it and does not contain the character.
// None when the character has no words or no such second word exists.
QList<LessonWordOption> buildUseWordOptions(const Character &character, const QList<Character> &source,
                                            const QString &seed);

// A trace counts when it stayed inside the grid, is at least 24 pixels long and lasted at least
// 250 ms.
bool isValidWritingTrace(qint64 durationMs, bool stayedInside, double pathLength);
// Inside the square grid of that side; the edges count as inside.
bool insideWritingGuide(double x, double y, double side);

// The side margin of the learn steps for a window width.
int learningPageGutterForWidth(double width);

// The packaged scene picture and pronunciation of the built-in characters; none for the others.
std::optional<QString> learningSceneAssetFor(const QString &character);
std::optional<QString> builtInPronunciationAsset(const QString &character);

} // namespace mt

#pragma once

#include "data/local/sync_service.h"
#include "data/models/character.h"
#include "data/models/daily_plan.h"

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

// The flags the step gate reads.
struct LearnStepFlags {
    bool pronunciationPlayed = false;
    bool meaningUnderstood = false;
    bool wordChosen = false;
    bool traced = false;
    std::optional<QString> testResult; // "correct", "wrong" or none
    bool resultSaved = false;
};

// Whether the step ("recognize", "practice", "write", "test") may be left; never for another.
bool canAdvanceLearnStep(const QString &step, const LearnStepFlags &flags);
// What the child is told when the gate refuses to leave the step.
QString learnStepRefusal(const QString &step);

// The text shown instead of the steps when the character lacks what they need; none when it is
// complete.
std::optional<QString> learningContentIssue(const Character &character);
// The feedback pause, or none at all when the platform asks for no animations.
int learningFeedbackDuration(int durationMs, bool animationsOff);

// Whole seconds clamped to 1..3600: "40秒", "1分15秒", "60分00秒".
QString lessonDurationLabel(qint64 durationMs);
// "5月2日复习" in local time; "同步后生成复习时间" when absent or not a date-time.
QString reviewTimeLabel(const std::optional<QString> &text);
// The summary's reward line for the last recorded answer's state and the stars earned.
QString lessonRewardLabel(std::optional<SyncState> state, int stars);
// Wrong answers of a character for the summary: the plan's count today plus its pending ones
// when there is a plan, otherwise the page's own count.
int settlementWrongCount(const std::optional<DailyPlan> &plan, qint64 charId, int localCount);

} // namespace mt

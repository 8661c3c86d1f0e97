// A child's figures, computed from the stored learning, game, reading and placement records on the server's
// day boundary: what the statistics, achievements, recommendation and analysis answer from.
#pragma once

#include "learning.h"

#include <QJsonArray>
#include <QString>

#include <array>
#include <cstdint>
#include <set>
#include <vector>

namespace mingtu {

struct WeakChar {
    int charId = 0;
    int correct = 0, wrong = 0;
    double accuracy = 0;  // percent
};

struct ChildFigures {
    int64_t today = 0;  // day number of the server's today
    ProgressMap progress;
    int learned = 0, mastered = 0;
    // Characters still to review today: those of today's review task not yet reviewed. The day's review takes
    // at most five due characters (fixed when the plan is made), so every figure that speaks of characters due
    // for review counts these, the same the recommendation lists.
    int due = 0;
    int learnedToday = 0, learnedLast7Days = 0;
    std::array<int, 7> week{};  // characters first learned Monday..Sunday of this week
    int64_t weekMonday = 0;     // day number of this week's Monday
    int64_t stars = 0, starsToday = 0;
    int64_t answers = 0, correctAnswers = 0, answersToday = 0, reviewsToday = 0;
    int64_t studySeconds = 0, studySecondsToday = 0;
    std::set<int64_t> studyDays;  // days with at least one learning record
    int streak = 0, longestStreak = 0;
    int64_t games = 0, gamesToday = 0, playSeconds = 0;
    int64_t booksRead = 0;  // distinct books read to the end
    std::set<QString> booksFinished;  // their ids
    bool placementDone = false;
    QString level;  // the last placement result, empty without one
    std::vector<WeakChar> weak;  // weakest first

    int studyMinutes() const { return static_cast<int>((studySeconds + 30) / 60); }
    double masteryRate() const;  // percent, one decimal
    double accuracy() const;     // percent of all answers, one decimal
};

ChildFigures childFigures(int64_t child);

// The fixed achievement catalogue with each one's state for these figures.
struct Achievement {
    const char *id;
    QString title, description;
    bool unlocked;
};
std::vector<Achievement> achievements(const ChildFigures &f);

// Game ids and the number of learned characters each needs.
struct GameInfo {
    const char *id;
    int minLearned;
};
const std::vector<GameInfo> &gameCatalogue();

}  // namespace mingtu

#pragma once

#include "data/services/ai_recommend_service.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace mt {

// ---- today's recommendation

// The confidence as a whole percentage: confidence × 100 with the fraction dropped, kept within
// 0 to 100 (a server's 1.7 is no 170 %).
int confidencePercent(double confidence);

// How a recommended game is shown: its name and glyph by game id; an unknown id is its own name
// under the game controller.
struct GameTile {
    QString name;
    QString glyph;
};
GameTile gameTile(const QString &gameId);

// ---- placement test

// The built-in placement questions, used unless the server supplies a full set: characters of the
// first, reviewed volume of the curriculum with their curriculum readings, and wrong options that
// are readings of other characters of that volume.
const QList<TestQuestion> &builtInPlacementQuestions();

// The camp of a recommended level and what it means; any level but "L2" and "L3" is "L1".
QString placementCampName(const QString &level);
QString placementLevelDescription(const QString &level);
// The level as shown: "L1" to "L3", and "L1" for anything else.
QString shownPlacementLevel(const QString &level);

// ---- learning analysis

// The six mastery levels: label and colour by index 0 to 5.
struct MasteryLevel {
    QString label;
    QString colour;
};
const QList<MasteryLevel> &masteryLevels();
// Weekday labels, Monday first.
const QStringList &weekdayLabels();

// The analysis as the screen shows it, read from the server's answer. Counts below zero are 0;
// the average score stays within 0 to 100.
struct LearningAnalysis {
    int totalLearned = 0;
    int masteredCount = 0;
    int weakCount = 0;
    double avgScore = 0;
    int studyStreak = 0;
    int totalStudyTime = 0; // minutes
    QList<int> weeklyTrend;
    QList<int> masteryDistribution = QList<int>(6, 0); // count by level 0 to 5
    QStringList weakChars;
    QStringList suggestions = defaultSuggestions();

    static QStringList defaultSuggestions();
    // Absent members keep their defaults; a member of the wrong type raises a TypeError.
    static LearningAnalysis fromJson(const QJsonObject &json);
};

// "45分" below an hour, else hours with one decimal unless whole ("1.5时", "2时").
QString studyTimeText(qint64 minutes);
// The shortest decimal form with at least one decimal: 85 gives "85.0".
QString averageScoreText(double score);
// mastered / learned as a whole percentage, 0 when nothing is learned, at most 100 (a server
// that counts more mastered than learned characters does not make a rate above 100 %).
qint64 masteryRatePercent(qint64 mastered, qint64 learned);
// A part of a whole as a ratio from 0 to 1 (0 when the whole is below 1).
double shareOf(qint64 part, qint64 whole);
// The same as a whole percentage, the fraction dropped (0 to 100).
int percentOf(qint64 part, qint64 whole);

} // namespace mt

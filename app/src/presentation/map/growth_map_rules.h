#pragma once

#include "data/models/character.h"
#include "data/models/curriculum.h"
#include "data/models/daily_plan.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

// The rules of the growth map that do not depend on the page: names, lesson and character
// states, the course card and the lesson sheet.
namespace mt::growthmap {

// "启蒙发现" ... "幼小衔接" for volumes 1 to 5, with their glyphs.
QString volumeName(int volume);
QString volumeGlyph(int volume);

struct StateLook {
    QString label;
    QColor color;
    QString glyph;
    bool filledGlyph = false;
};

// A lesson's state as the map shows it; `todaysCourse`: the plan's course names this lesson.
// `tomorrow`: the lesson opens with tomorrow's plan (lessonOfTomorrow).
StateLook lessonState(const CurriculumLesson &lesson, const std::optional<CurriculumLessonRef> &globalNextLesson,
                      bool todaysCourse, bool tomorrow = false);
// A character's state; the chips' labels ("复习") or the larger cards' ("需复习").
StateLook charState(CurriculumCharState state, bool card);

// "第" + volume + "册 · 第" + unit + "单元 · 第" + lesson + "课"
QString lessonCoordinates(int volume, int unit, int lesson);
// The summary line of the three statistics, or none when one is missing.
std::optional<QString> statsLine(std::optional<int> learned, std::optional<int> stars, std::optional<int> streak);

// The learn task of a plan.
std::optional<DailyPlanTask> learnTask(const DailyPlan &plan);
bool sameLesson(const CurriculumLessonRef &ref, const CurriculumLesson &lesson);
bool coursesLesson(const DailyCourse &course, const CurriculumLesson &lesson);

// The course card of the shown volume, as the view draws it: "kind" is "retry" (no lesson to
// show), "elsewhere" (today's lesson lies in another volume), "incomplete" (the lesson's data do
// not agree) or "course", with the texts, the character cards and the button's text and state.
QVariantMap courseCard(const CurriculumVolume &shown, const std::optional<DailyPlan> &plan,
                       const QList<Character> &planCharacters);

// When the plan's learn task is done: the lesson the curriculum opens next, which tomorrow's plan
// takes up ("明天开始学…"); none while today's lesson is still open or nothing follows it.
std::optional<CurriculumLessonRef> lessonOfTomorrow(const CurriculumVolume &shown, const std::optional<DailyPlan> &plan);
// Why an unlocked lesson cannot be entered today: the learn hub takes only the plan's course, so
// with a plan every other lesson not yet completed waits for its day. None when it can be entered.
std::optional<QString> lessonWaitText(const CurriculumLesson &lesson, const CurriculumVolume &shown,
                                      const std::optional<DailyPlan> &plan);

// Where a lesson's sheet starts: for today's course not yet completed, the first character left
// of today's learn task; otherwise the lesson's own start (its review start when completed).
// A lesson's characters as the lesson sheet's cards: { id, char, pinyin, label, color, scene }.
QVariantList charCards(const CurriculumLesson &lesson);

std::optional<qint64> sheetStart(const CurriculumLesson &lesson, const std::optional<DailyPlan> &plan);

} // namespace mt::growthmap

#pragma once

#include "data/models/character.h"
#include "data/models/curriculum.h"
#include "data/models/daily_plan.h"

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QUrlQuery>
#include <QVariant>
#include <optional>

namespace mt {

// One curriculum lesson handed from screen to screen inside a location: volume, unit and lesson,
// optionally the character to start at, and whether the lesson is entered as a review. The text
// that location()/hubLocation() render is also an identity key (statistics key, answer-order
// seed, reload test of the learn hub), so it is produced here and only here.
struct CurriculumLessonSelection {
    Q_GADGET
    Q_PROPERTY(int volume MEMBER volume)
    Q_PROPERTY(int unit MEMBER unit)
    Q_PROPERTY(int lesson MEMBER lesson)
    Q_PROPERTY(QVariant startCharId READ startCharIdValue)
    Q_PROPERTY(bool review MEMBER review)
    Q_PROPERTY(QString location READ location)
    Q_PROPERTY(QString hubLocation READ hubLocation)

public:
    int volume = 0;
    int unit = 0;
    int lesson = 0;
    std::optional<qint64> startCharId;
    bool review = false;

    // None when "source" is not exactly "curriculum"; a FormatError "课程地址无效" when volume
    // (1 to 5), unit (1 to 10) or lesson (1 to 10) is missing, not an integer or out of range.
    static std::optional<CurriculumLessonSelection> fromQuery(const QMap<QString, QString> &query);
    static std::optional<CurriculumLessonSelection> fromQuery(const QUrlQuery &query);

    // /learn/session?source=curriculum&volume=..&unit=..&lesson=..[&startCharId=..][&review=1]
    QString location() const;
    // The same query after /learn?
    QString hubLocation() const;

    QVariant startCharIdValue() const { return startCharId ? QVariant(*startCharId) : QVariant(); }

    friend bool operator==(const CurriculumLessonSelection &, const CurriculumLessonSelection &) = default;
};

// The message of a rejected lesson query.
inline const QString kInvalidLessonLocationMessage = QStringLiteral("课程地址无效");

// A location's query as a map from name to (decoded) text; a repeated name keeps its last value.
QMap<QString, QString> queryParameters(const QUrlQuery &query);

// The lesson's coordinates with the given flag and start character.
CurriculumLessonSelection curriculumLessonSelectionFor(const CurriculumLesson &lesson, bool review,
                                                       std::optional<qint64> startCharId);
// Where a lesson starts: none when locked or empty; the server's next character when learning;
// in review the first character due for review, else the first character.
std::optional<qint64> curriculumLessonStart(const CurriculumLesson &lesson, bool review);
// The call to action of a lesson on the growth map.
QString curriculumLessonCta(const CurriculumLesson &lesson, std::optional<qint64> charId);
// The call to action of today's plan for one of its tasks.
QString dailyPlanCta(const DailyPlan &plan, const DailyPlanTask &task, const QList<Character> &characters);

} // namespace mt

Q_DECLARE_METATYPE(mt::CurriculumLessonSelection)

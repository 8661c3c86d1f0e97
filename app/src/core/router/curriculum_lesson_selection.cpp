/*
 * Carries a curriculum lesson through location text and chooses the character and button label
 * that a lesson or a daily plan starts with. Incoming queries are flattened to a map, checked by
 * fromQuery and turned into a selection; location() and hubLocation() write a selection back
 * through one shared renderer, so both carry the same query text. curriculumLessonStart picks a
 * character id, which curriculumLessonCta can turn into a label; dailyPlanCta works from the
 * plan's remaining ids instead. The functions keep no state between calls.
 */
#include "core/router/curriculum_lesson_selection.h"

#include "core/errors/errors.h"

namespace mt {

namespace {

// A decimal integer with an optional sign and nothing around it; none for anything else,
// including numbers beyond the range of qint64.
std::optional<qint64> parseInteger(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    qsizetype i = (text.front() == QLatin1Char('+') || text.front() == QLatin1Char('-')) ? 1 : 0;
    if (i == text.size())
        return std::nullopt;
    // toLongLong alone would accept surrounding spaces, so this scan admits ASCII digits only:
    // "+7" passes, " 7" and "7a" do not.
    for (qsizetype j = i; j < text.size(); ++j) {
        if (text.at(j) < QLatin1Char('0') || text.at(j) > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// A value that failed to parse counts as out of range, which lets fromQuery dereference all three
// coordinates after one check.
bool inRange(const std::optional<qint64> &value, int low, int high)
{
    return value && *value >= low && *value <= high;
}

// Order and spelling must stay stable because the text doubles as a key. Volume 2, unit 3, lesson
// 4 in review without a start character gives
// "source=curriculum&volume=2&unit=3&lesson=4&review=1".
QString renderQuery(const CurriculumLessonSelection &s)
{
    QString query = QStringLiteral("source=curriculum&volume=%1&unit=%2&lesson=%3").arg(s.volume).arg(s.unit).arg(s.lesson);
    if (s.startCharId)
        query += QStringLiteral("&startCharId=%1").arg(*s.startCharId);
    if (s.review)
        query += QStringLiteral("&review=1");
    return query;
}

QString continueFrom(const QString &character)
{
    return QStringLiteral("从“") + character + QStringLiteral("”继续");
}

QString startWith(const QString &character)
{
    return QStringLiteral("开始学“") + character + QStringLiteral("”");
}

const QString kLessonDataBroken = QStringLiteral("课程数据有误");

} // namespace

QMap<QString, QString> queryParameters(const QUrlQuery &query)
{
    QMap<QString, QString> map;
    for (const auto &item : query.queryItems(QUrl::FullyDecoded))
        map.insert(item.first, item.second);
    return map;
}

std::optional<CurriculumLessonSelection> CurriculumLessonSelection::fromQuery(const QMap<QString, QString> &query)
{
    const auto source = query.constFind(QStringLiteral("source"));
    // Tested before the numbers, so a query from another source yields none, without throwing,
    // even when its volume is nonsense.
    if (source == query.constEnd() || *source != QLatin1String("curriculum"))
        return std::nullopt;
    const auto volume = parseInteger(query.value(QStringLiteral("volume")));
    const auto unit = parseInteger(query.value(QStringLiteral("unit")));
    const auto lesson = parseInteger(query.value(QStringLiteral("lesson")));
    if (!inRange(volume, 1, 5) || !inRange(unit, 1, 10) || !inRange(lesson, 1, 10))
        throw FormatError(kInvalidLessonLocationMessage);
    CurriculumLessonSelection s;
    s.volume = int(*volume); // in range, checked above
    s.unit = int(*unit);
    s.lesson = int(*lesson);
    // Unlike the coordinates, a malformed start character raises no error: "startCharId=abc" just
    // leaves it unset.
    s.startCharId = parseInteger(query.value(QStringLiteral("startCharId")));
    s.review = query.value(QStringLiteral("review")) == QLatin1String("1");
    return s;
}

std::optional<CurriculumLessonSelection> CurriculumLessonSelection::fromQuery(const QUrlQuery &query)
{
    return fromQuery(queryParameters(query));
}

QString CurriculumLessonSelection::location() const
{
    return QStringLiteral("/learn/session?") + renderQuery(*this);
}

QString CurriculumLessonSelection::hubLocation() const
{
    return QStringLiteral("/learn?") + renderQuery(*this);
}

CurriculumLessonSelection curriculumLessonSelectionFor(const CurriculumLesson &lesson, bool review,
                                                       std::optional<qint64> startCharId)
{
    CurriculumLessonSelection s;
    s.volume = lesson.volume;
    s.unit = lesson.unit;
    s.lesson = lesson.lesson;
    s.startCharId = startCharId;
    s.review = review;
    return s;
}

std::optional<qint64> curriculumLessonStart(const CurriculumLesson &lesson, bool review)
{
    if (lesson.locked || lesson.chars.isEmpty())
        return std::nullopt;
    if (!review)
        return lesson.nextCharId;
    for (const CurriculumChar &c : lesson.chars) {
        if (c.state == CurriculumCharState::review)
            return c.id;
    }
    return lesson.chars.first().id;
}

QString curriculumLessonCta(const CurriculumLesson &lesson, std::optional<qint64> charId)
{
    // Completion is tested first, so a finished lesson gets the review label even when charId is
    // unset or not in the lesson.
    if (lesson.completed)
        return QStringLiteral("复习本课");
    if (charId) {
        for (const CurriculumChar &c : lesson.chars) {
            if (c.id == *charId)
                return lesson.learnedCount != 0 ? continueFrom(c.character) : startWith(c.character);
        }
    }
    return kLessonDataBroken;
}

QString dailyPlanCta(const DailyPlan &plan, const DailyPlanTask &task, const QList<Character> &characters)
{
    const QList<qint64> remaining = plan.remainingFor(task);
    if (remaining.isEmpty()) {
        return plan.localPendingCompletedIds.isEmpty() ? QStringLiteral("今日课程已完成")
                                                       : QStringLiteral("学习记录待同步");
    }
    for (const Character &c : characters) {
        if (c.id == remaining.first()) {
            // Either list being non-empty counts as progress, so a character completed only
            // locally already switches the label from start to continue.
            const bool started = !plan.completedNewCharIds.isEmpty() || !plan.localPendingCompletedIds.isEmpty();
            return started ? continueFrom(c.character) : startWith(c.character);
        }
    }
    return kLessonDataBroken;
}

} // namespace mt

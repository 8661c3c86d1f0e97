/*
 * Turns curriculum lessons, character states and the day's plan into the labels, colours, glyphs
 * and texts the growth map draws. The functions keep no changing state and work from their
 * arguments alone. courseCard picks a target lesson, checks that the data agree, then fills its
 * map through charCards, lessonCoordinates and lessonOfTomorrow. lessonOfTomorrow also steers the
 * wording of lessonWaitText, and learnTask with coursesLesson ties a plan to a lesson.
 */
#include "presentation/map/growth_map_rules.h"

#include "core/router/curriculum_lesson_selection.h"

#include <QVariantList>

namespace mt::growthmap {

namespace {

const QColor kGrey(0xFF958A83);
const QColor kBlue(0xFF42A5F5);
const QColor kGreen(0xFF3F956C);
const QColor kOrange(0xFFD85C15);
const QColor kBrownGrey(0xFF6C6059);
const QColor kRed(0xFFE95B3F);

// The curriculum's call to action with its quotes turned into corner brackets.
QString bracketed(QString text)
{
    // Only the first opening and the first closing quote are replaced; a second quoted part would
    // keep its quotes.
    const qsizetype open = text.indexOf(QChar(0x201C));
    if (open >= 0)
        text.replace(open, 1, QChar(0x300C));
    const qsizetype close = text.indexOf(QChar(0x201D));
    if (close >= 0)
        text.replace(close, 1, QChar(0x300D));
    return text;
}

} // namespace

static QVariantMap charCard(const CurriculumChar &c)
{
    const StateLook look = charState(c.state, true);
    return QVariantMap{{QStringLiteral("id"), c.id},
                       {QStringLiteral("char"), c.character},
                       {QStringLiteral("pinyin"), c.pinyin},
                       {QStringLiteral("label"), look.label},
                       {QStringLiteral("color"), look.color},
                       {QStringLiteral("scene"), c.scene.value_or(QString())}};
}

QVariantList charCards(const CurriculumLesson &lesson)
{
    QVariantList cards;
    for (const CurriculumChar &c : lesson.chars)
        cards.append(charCard(c));
    return cards;
}

QString volumeName(int volume)
{
    static const QStringList names{QStringLiteral("启蒙发现"), QStringLiteral("生活表达"), QStringLiteral("阅读起步"),
                                   QStringLiteral("阅读进阶"), QStringLiteral("幼小衔接")};
    // Volumes count from 1 and the list from 0: volume 3 reads index 2, "阅读起步", while 0 or 6 gives
    // an empty string instead of reading outside the list.
    return volume >= 1 && volume <= names.size() ? names.at(volume - 1) : QString();
}

QString volumeGlyph(int volume)
{
    static const QStringList glyphs{QStringLiteral("sun"), QStringLiteral("house"), QStringLiteral("book"),
                                    QStringLiteral("storyBook"), QStringLiteral("school")};
    return volume >= 1 && volume <= glyphs.size() ? glyphs.at(volume - 1) : QString();
}

StateLook lessonState(const CurriculumLesson &lesson, const std::optional<CurriculumLessonRef> &globalNextLesson,
                      bool todaysCourse, bool tomorrow)
{
    StateLook look;
    // The first match wins, so the order is the rule. A lock hides everything else, and a due
    // review hides plain completion. `tomorrow` has to precede the current-lesson test, because
    // lessonOfTomorrow returns globalNextLesson itself: an unstarted lesson would match both and
    // read "当前课" instead of "明天学".
    if (lesson.locked)
        look = {QStringLiteral("锁定"), kGrey, QStringLiteral("lock")};
    else if (lesson.completed && lesson.reviewDueCount > 0)
        look = {QStringLiteral("待复习"), kBlue, QStringLiteral("repeat")};
    else if (lesson.completed)
        look = {QStringLiteral("已完成"), kGreen, QStringLiteral("check")};
    else if (tomorrow)
        look = {QStringLiteral("明天学"), kOrange, QStringLiteral("sun")};
    else if (lesson.learnedCount < 1 && globalNextLesson && sameLesson(*globalNextLesson, lesson))
        look = {QStringLiteral("当前课"), kOrange, QStringLiteral("play")};
    else if (lesson.learnedCount < 1)
        look = {QStringLiteral("已解锁"), kBrownGrey, QStringLiteral("lockOpen")};
    else
        look = {QStringLiteral("学习中"), kRed, QStringLiteral("play"), true};
    // Only the label is replaced; colour and glyph still tell the state found above. A lesson that
    // would read "学习中" becomes "今日课程" but keeps the red filled play glyph.
    if (todaysCourse && !lesson.completed)
        look.label = QStringLiteral("今日课程");
    return look;
}

StateLook charState(CurriculumCharState state, bool card)
{
    switch (state) {
    case CurriculumCharState::review:
        return {card ? QStringLiteral("需复习") : QStringLiteral("复习"), kBlue, QStringLiteral("repeat")};
    case CurriculumCharState::learned:
        return {QStringLiteral("已学"), kGreen, QStringLiteral("check")};
    case CurriculumCharState::pending:
        break;
    }
    return {QStringLiteral("待学"), kRed, QStringLiteral("play")};
}

QString lessonCoordinates(int volume, int unit, int lesson)
{
    return QStringLiteral("第%1册 · 第%2单元 · 第%3课").arg(volume).arg(unit).arg(lesson);
}

std::optional<QString> statsLine(std::optional<int> learned, std::optional<int> stars, std::optional<int> streak)
{
    if (!learned || !stars || !streak)
        return std::nullopt;
    return QStringLiteral("已识字 %1 字  ·  星星 %2 颗  ·  连续 %3 天").arg(*learned).arg(*stars).arg(*streak);
}

std::optional<DailyPlanTask> learnTask(const DailyPlan &plan)
{
    // The first learn task in plan order counts; later ones are not looked at.
    for (const DailyPlanTask &task : plan.tasks) {
        if (task.type == QLatin1String("learn"))
            return task;
    }
    return std::nullopt;
}

bool sameLesson(const CurriculumLessonRef &ref, const CurriculumLesson &lesson)
{
    return ref.volume == lesson.volume && ref.unit == lesson.unit && ref.lesson == lesson.lesson;
}

bool coursesLesson(const DailyCourse &course, const CurriculumLesson &lesson)
{
    return course.volume == lesson.volume && course.unit == lesson.unit && course.lesson == lesson.lesson;
}

QVariantMap courseCard(const CurriculumVolume &shown, const std::optional<DailyPlan> &plan,
                       const QList<Character> &planCharacters)
{
    // The plan outranks the curriculum: globalNextLesson may already name the following lesson
    // once today's is learned, yet the card stays on the plan's course.
    std::optional<CurriculumLessonRef> target;
    if (plan)
        target = CurriculumLessonRef{plan->course.volume, plan->course.unit, plan->course.lesson};
    else
        target = shown.globalNextLesson;

    if (!target)
        return {{QStringLiteral("kind"), QStringLiteral("retry")},
                {QStringLiteral("text"), QStringLiteral("课程进度暂不可用，请重新加载")}};
    // This has to precede lessonAt, which takes only unit and lesson: a target in volume 2 would
    // otherwise be looked up by the same numbers in the shown volume 1.
    if (target->volume != shown.volume)
        return {{QStringLiteral("kind"), QStringLiteral("elsewhere")},
                {QStringLiteral("text"), QStringLiteral("当前课在第%1册 · 第%2单元 · 第%3课")
                                             .arg(target->volume)
                                             .arg(target->unit)
                                             .arg(target->lesson)}};

    std::optional<CurriculumLesson> lesson;
    // A lookup that throws a standard exception leaves `lesson` empty, which ends in the
    // "incomplete" card below instead of reaching the caller.
    try {
        lesson = shown.lessonAt(target->unit, target->lesson);
    } catch (const std::exception &) {
    }
    const std::optional<DailyPlanTask> task = plan ? learnTask(*plan) : std::nullopt;
    const QList<qint64> remaining = task ? plan->remainingFor(*task) : QList<qint64>();
    const bool isPlanLesson = lesson && task && coursesLesson(plan->course, *lesson);
    std::optional<qint64> start;
    // For the plan's lesson an empty remainder means no start at all; falling back to
    // globalNextCharId could name a character of another lesson.
    if (isPlanLesson)
        start = remaining.isEmpty() ? std::nullopt : std::optional(remaining.first());
    else
        start = shown.globalNextCharId;

    const auto holds = [](const CurriculumLesson &l, qint64 id) {
        return std::any_of(l.chars.begin(), l.chars.end(), [id](const CurriculumChar &c) { return c.id == id; });
    };
    // The card needs an unlocked lesson of exactly three characters, as its subtitle promises, and
    // a start that lies in it; only the plan's lesson may lack a start. With characters 11, 12, 13
    // and remaining 12, 13 the start is 12 and the button is enabled. With nothing remaining the
    // card still shows, its button disabled. With remaining 40 the result is "incomplete".
    const bool shownCard = lesson && !lesson->locked && lesson->chars.size() == 3 && (isPlanLesson || start)
                           && (!start || holds(*lesson, *start));
    if (!shownCard)
        return {{QStringLiteral("kind"), QStringLiteral("incomplete")},
                {QStringLiteral("text"), QStringLiteral("当前课进度数据不完整，本课未启动。请下拉重新加载。")}};

    QVariantMap card{{QStringLiteral("kind"), QStringLiteral("course")},
                     {QStringLiteral("title"), lessonCoordinates(lesson->volume, lesson->unit, lesson->lesson)},
                     {QStringLiteral("subtitle"), QStringLiteral("当前课 · 固定 3 字 · 认练写测")},
                     {QStringLiteral("chars"), charCards(*lesson)},
                     {QStringLiteral("ctaEnabled"), start.has_value()}};
    if (isPlanLesson) {
        if (const std::optional<CurriculumLessonRef> next = lessonOfTomorrow(shown, plan))
            card.insert(QStringLiteral("nextText"),
                        QStringLiteral("明天开始学") + lessonCoordinates(next->volume, next->unit, next->lesson));
    }
    QString cta;
    // isPlanLesson implies that `task` holds a value, so it can be dereferenced. The plan's
    // wording needs one character per id; when the counts differ, the curriculum's text takes its
    // place.
    if (isPlanLesson && planCharacters.size() == task->charIds.size())
        cta = dailyPlanCta(*plan, *task, planCharacters);
    else
        cta = bracketed(curriculumLessonCta(*lesson, start));
    card.insert(QStringLiteral("cta"), cta);
    return card;
}

std::optional<CurriculumLessonRef> lessonOfTomorrow(const CurriculumVolume &shown, const std::optional<DailyPlan> &plan)
{
    if (!plan)
        return std::nullopt;
    const std::optional<DailyPlanTask> task = learnTask(*plan);
    if (!task || !plan->isTaskComplete(*task) || !shown.globalNextLesson)
        return std::nullopt;
    const CurriculumLessonRef &next = *shown.globalNextLesson;
    const DailyCourse &today = plan->course;
    // The curriculum may still name today's lesson as next although the task is complete; that
    // lesson must not be announced for tomorrow.
    if (next.volume == today.volume && next.unit == today.unit && next.lesson == today.lesson)
        return std::nullopt;
    return next;
}

std::optional<QString> lessonWaitText(const CurriculumLesson &lesson, const CurriculumVolume &shown,
                                      const std::optional<DailyPlan> &plan)
{
    // A locked lesson gives none as well, so none alone does not mean that the lesson is open.
    if (!plan || lesson.locked || lesson.completed || coursesLesson(plan->course, lesson))
        return std::nullopt;
    const std::optional<CurriculumLessonRef> tomorrow = lessonOfTomorrow(shown, plan);
    // Asked before the general test below: a lesson of tomorrow implies a completed learn task, so
    // that test would match too and hide this text.
    if (tomorrow && sameLesson(*tomorrow, lesson))
        return QStringLiteral("今天的课学完啦，这一课明天开始学。");
    const std::optional<DailyPlanTask> task = learnTask(*plan);
    if (task && plan->isTaskComplete(*task))
        return QStringLiteral("今天的课学完啦，学完前面的课再来学这一课。");
    const DailyCourse &today = plan->course;
    return QStringLiteral("先学完今天的") + lessonCoordinates(today.volume, today.unit, today.lesson)
           + QStringLiteral("，再来学这一课。");
}

std::optional<qint64> sheetStart(const CurriculumLesson &lesson, const std::optional<DailyPlan> &plan)
{
    if (plan && coursesLesson(plan->course, lesson) && !lesson.completed) {
        const std::optional<DailyPlanTask> task = learnTask(*plan);
        const QList<qint64> remaining = task ? plan->remainingFor(*task) : QList<qint64>();
        // With nothing left today there is no start; the lesson's own start is not tried in its
        // place.
        return remaining.isEmpty() ? std::nullopt : std::optional(remaining.first());
    }
    return curriculumLessonStart(lesson, lesson.completed);
}

} // namespace mt::growthmap

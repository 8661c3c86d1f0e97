/*
 * Prepares a daily plan in the background by opening its lesson, fetching the characters of its
 * tasks and passing their voice addresses to the audio player. The entry point only starts the
 * coroutine and hands back no result. The player is held weakly, as it may be gone by the time the
 * characters arrive.
 */
#include "presentation/learn/fetch_ahead.h"

#include "app/app_scope.h"
#include "core/audio/audio_player_manager.h"
#include "core/router/curriculum_lesson_selection.h"
#include "data/api/curriculum_api.h"

#include <QPointer>

namespace mt {

namespace {

// Keeps the order of first appearance without repeats: tasks with 3, 5 and 5, 8 give 3, 5, 8.
QList<qint64> idsOfTasks(const DailyPlan &plan)
{
    QList<qint64> ids;
    for (const DailyPlanTask &task : plan.tasks) {
        for (const qint64 id : task.charIds) {
            if (!ids.contains(id))
                ids.append(id);
        }
    }
    return ids;
}

// The lesson's volume and characters are kept on the device when the lesson opens; a failure
// leaves the copies as they were.
QCoro::Task<void> openLessonQuietly(CurriculumApi curriculum, CurriculumLessonSelection selection, qint64 userId)
{
    try {
        auto opening = curriculum.getLesson(selection, userId);
        co_await std::move(opening);
    } catch (...) {
    }
}

// Takes its arguments by value because it runs on after the caller's references may have ended.
QCoro::Task<void> fetchAhead(QPointer<AudioPlayerManager> audio, CharacterApi characters, CurriculumApi curriculum,
                             DailyPlan plan, qint64 userId)
{
    CurriculumLessonSelection selection;
    selection.volume = plan.course.volume;
    selection.unit = plan.course.unit;
    selection.lesson = plan.course.lesson;
    // Both under way before either is awaited.
    auto lesson = openLessonQuietly(curriculum, selection, userId);
    auto fetching = characters.getCharacters(idsOfTasks(plan));
    const QList<std::optional<Character>> fetched = co_await std::move(fetching);
    // Prefetching waits for the lesson as well; its errors are swallowed in openLessonQuietly, so
    // a failed opening does not stop the voices.
    co_await std::move(lesson);
    QList<Character> found;
    for (const std::optional<Character> &c : fetched) {
        if (c)
            found.append(*c);
    }
    if (audio)
        audio->prefetchVoices(voicesOf(found));
}

} // namespace

QList<QUrl> voicesOf(const QList<Character> &characters)
{
    QList<QUrl> voices;
    for (const Character &c : characters) {
        for (const std::optional<QString> &address : {c.audioChar, c.audioZili, c.audioWord0, c.audioSentence}) {
            if (address && !address->trimmed().isEmpty())
                voices.append(QUrl(*address));
        }
    }
    return voices;
}

void fetchAheadForPlan(AppScope &scope, AudioPlayerManager &audio, const DailyPlan &plan, qint64 userId)
{
    // A QCoro task starts at once and continues after its Task object is destroyed, so letting
    // this variable go does not cancel the work.
    auto started = fetchAhead(QPointer<AudioPlayerManager>(&audio), scope.characterApi(),
                              CurriculumApi(scope.apiClient(), scope.storage()), plan, userId);
}

} // namespace mt

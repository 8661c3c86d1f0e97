#pragma once

#include "core/router/curriculum_lesson_selection.h"
#include "data/local/local_storage_service.h"
#include "data/models/character.h"
#include "data/models/curriculum.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

namespace mt {

class ApiClient;

// A validated volume, and whether it came from the device copy.
struct CurriculumVolumeResult {
    CurriculumVolume volume;
    bool fromCache = false;         // the server could not be reached (or failed with 5xx)
    std::optional<QString> notice;  // "当前使用离线课程：" + the failure, for a device copy
};

// A lesson opened for learning.
struct CurriculumLessonSession {
    CurriculumLesson lesson;
    QList<Character> characters; // full records in lesson order (rotated in review mode)
    int startIndex = 0;          // index in characters to begin with
    bool usedCache = false;      // the volume or the characters came from the device copy
    bool lessonCompleted = false;
    std::optional<QString> notice; // warnings for the learner, joined by "；"
};

// Loads curriculum volumes for the current child, keeps the last good copy of each volume and
// lesson on the device so that learning goes on without a network, opens lessons and keeps the
// child's position inside a lesson. Failures are exceptions whose message is the text to show.
class CurriculumApi {
public:
    explicit CurriculumApi(ApiClient *client, LocalStorageService storage = LocalStorageService());

    QCoro::Task<CurriculumVolumeResult> getVolume(qint64 userId, int volume);
    QCoro::Task<CurriculumLessonSession> getLesson(CurriculumLessonSelection selection, qint64 userId);
    // Stores the character at which the lesson resumes (-1: finished; none removes it).
    // Fails when no device copy of the volume exists. Does nothing without a current child.
    QCoro::Task<void> saveCursor(std::optional<qint64> charId, CurriculumLessonSelection selection, qint64 userId);

    // The fixed shape: 10 units of 10 lessons of 3 characters, numbered in order.
    static void validateVolume(const CurriculumVolume &volume);
    // The later of the device's cursor and the server's (or caller's) candidate.
    static std::optional<qint64> furthestResumeId(const CurriculumLesson &lesson, std::optional<qint64> cursor,
                                                  bool review, std::optional<qint64> candidate);

private:
    static QCoro::Task<CurriculumVolumeResult> loadVolume(ApiClient *client, LocalStorageService storage,
                                                          qint64 userId, int volume);
    static QCoro::Task<CurriculumLessonSession> openLesson(ApiClient *client, LocalStorageService storage,
                                                           CurriculumLessonSelection selection, qint64 userId);
    static QCoro::Task<Character> getCharacterStrict(ApiClient *client, CurriculumChar entry);

    ApiClient *client_;
    LocalStorageService storage_;
};

} // namespace mt

#pragma once

#include "core/router/curriculum_lesson_selection.h"
#include "data/api/character_api.h"
#include "data/api/curriculum_api.h"
#include "data/api/daily_plan_api.h"
#include "data/local/sync_service.h"
#include "data/models/character.h"
#include "data/models/daily_plan.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <exception>
#include <optional>

namespace mt {

class ApiClient;

// The characters of the current learning session and the plan and lesson they belong to: today's
// new or review characters, a curriculum lesson, or the characters already learned. Every load
// takes a ticket (account, child, serial); a load whose ticket is no longer the latest of the
// current account and child, or whose child the client no longer points at, changes nothing.
// The holder is discarded on every child selection, so it never mixes two children's data.
class CharacterNotifier : public QObject {
    Q_OBJECT
    Q_PROPERTY(Status status READ status NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
    Q_PROPERTY(int characterCount READ characterCount NOTIFY stateChanged)

public:
    enum class Status { loading, data, error };
    Q_ENUM(Status)

    struct Ticket {
        qint64 userId = 0;
        std::optional<qint64> childId;
        int serial = 0;
    };

    CharacterNotifier(ApiClient *client, CharacterApi characters, CurriculumApi curriculum, DailyPlanApi plans,
                      QObject *parent = nullptr);

    Status status() const { return status_; }
    const QList<Character> &characters() const { return characters_; }
    int characterCount() const { return int(characters_.size()); }
    // The failure that ended the last load (error state only).
    std::exception_ptr failure() const { return failure_; }
    QString errorMessage() const { return errorMessage_; }

    const std::optional<DailyPlan> &currentPlan() const { return currentPlan_; }
    const std::optional<QString> &currentTaskId() const { return currentTaskId_; }
    std::optional<qint64> requestUserId() const { return requestUserId_; }
    std::optional<qint64> requestChildId() const { return requestChildId_; }
    const std::optional<CurriculumLessonSelection> &curriculumSelection() const { return curriculumSelection_; }
    const std::optional<CurriculumLessonSession> &curriculumSession() const { return curriculumSession_; }
    const QList<Character> &planCharacters() const { return planCharacters_; }
    int requestSerial() const { return requestSerial_; }
    // Raised every time the observable state is replaced (loading, data or error): an answer
    // remembers it to tell that no load has replaced the list it was given for.
    int stateRevision() const { return stateRevision_; }

    // The task of the current plan being worked on; none when either is none or none matches.
    std::optional<DailyPlanTask> currentTask() const;

    QCoro::Task<void> loadDailyNew(qint64 userId);
    QCoro::Task<void> loadReview(qint64 userId);
    QCoro::Task<void> loadLearned(qint64 userId);
    QCoro::Task<void> loadCurriculumLesson(CurriculumLessonSelection selection, qint64 userId);

    // Reports a character of the current task as completed; none when no report was made or it
    // no longer matters. Failures of the service reach the caller.
    QCoro::Task<std::optional<SyncResult>> completeCurrentChar(qint64 charId);
    // Folds a learning record's outcome into the current plan; the updated plan, or none.
    QCoro::Task<std::optional<DailyPlan>> applyLearningResult(qint64 charId, SyncResult result, bool isCorrect);
    // Stores where the current lesson resumes (-1: finished).
    QCoro::Task<void> saveCurriculumCursor(qint64 charId);

    // True when the ticket is still the latest one of the current account and child.
    bool isRequestCurrent(const Ticket &ticket) const;

signals:
    void stateChanged();

private:
    Ticket beginRequest(qint64 userId);
    void clearIdentityState();
    void clearCurriculumSession();
    void setLoading();
    void setData(QList<Character> characters);
    void setError(std::exception_ptr failure);
    std::optional<Ticket> currentTicket() const;
    QCoro::Task<void> loadPlanTask(QString taskType, Ticket ticket);
    QCoro::Task<void> loadDaily(QString taskType, qint64 userId);

    ApiClient *client_;
    CharacterApi characterApi_;
    CurriculumApi curriculumApi_;
    DailyPlanApi planApi_;

    Status status_ = Status::loading;
    QList<Character> characters_;
    std::exception_ptr failure_;
    QString errorMessage_;

    std::optional<DailyPlan> currentPlan_;
    std::optional<QString> currentTaskId_;
    std::optional<qint64> requestUserId_;
    std::optional<qint64> requestChildId_;
    std::optional<CurriculumLessonSelection> curriculumSelection_;
    std::optional<CurriculumLessonSession> curriculumSession_;
    QList<Character> planCharacters_;
    int requestSerial_ = 0;
    int stateRevision_ = 0;
};

// The lesson's character ids in curriculum order; none when an entry has an id or order below 1,
// or two entries share an id or an order, or there are no entries.
std::optional<QList<qint64>> orderedCurriculumLessonIds(const CurriculumLesson &lesson);
// True when ids is a duplicate-free subsequence of orderedIds of one to three entries.
bool isOrderedLessonSubset(const QList<qint64> &ids, const QList<qint64> &orderedIds);
// True when the plan's task belongs to exactly this lesson and curriculum version.
bool planMatchesCurriculumLesson(const CurriculumLesson &lesson, const DailyPlan &plan,
                                 const CurriculumLessonSelection &selection, const DailyPlanTask &task,
                                 const CurriculumVolume &volume);

} // namespace mt

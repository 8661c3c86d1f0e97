#pragma once

#include "core/router/curriculum_lesson_selection.h"
#include "data/api/character_api.h"
#include "data/local/sync_service.h"
#include "data/models/character.h"
#include "presentation/learn/learn_rules.h"
#include "presentation/learn/trace_controller.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

Q_MOC_INCLUDE("app/app_scope.h")
Q_MOC_INCLUDE("state/character_notifier.h")

namespace mt {

class ApiClient;
class AppScope;
class AudioPlayerManager;
class CharacterNotifier;
class Clock;

// The learn session page: a list of characters, each taken through recognize, practice, write and
// test, then a summary. It owns the step machine and its gate, the per-character flags, the
// sounds, the answer path of the test (recorded through the
// queue, checked for currency after every wait) and the statistics of the closing summary. The
// list, the plan and the lesson come from the learning state holder; the tracing on the writing
// grid is its TraceController's, whose flag the write step's gate reads.
//
// The page's parameters (userId, isReview, selection) are set before the component completes;
// the load is scheduled right after that and runs once.
class LearnSessionController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // Parameters, fixed once the component is complete.
    Q_PROPERTY(qint64 userId READ userId WRITE setUserId NOTIFY parametersChanged)
    Q_PROPERTY(bool isReview READ isReview WRITE setIsReview NOTIFY parametersChanged)
    Q_PROPERTY(QVariant selection READ selectionValue WRITE setSelectionValue NOTIFY parametersChanged)
    Q_PROPERTY(QString selectionError READ selectionError WRITE setSelectionError NOTIFY parametersChanged)
    Q_PROPERTY(mt::AppScope *scope READ scope WRITE setScope NOTIFY parametersChanged)
    Q_PROPERTY(bool animationsOff READ animationsOff WRITE setAnimationsOff NOTIFY parametersChanged)
    Q_PROPERTY(double writingGridSide READ writingGridSide WRITE setWritingGridSide NOTIFY parametersChanged)
    // The account's choice of tracing check: true (the default) follows the strokes for characters
    // with stroke data; false accepts one trace by the basic rule. It may change at any time.
    Q_PROPERTY(bool strokeAwareTracing READ strokeAwareTracing WRITE setStrokeAwareTracing NOTIFY strokeAwareTracingChanged)
    // The tracing on the writing grid of the current character.
    Q_PROPERTY(mt::TraceController *tracing READ tracing CONSTANT)

    // The page around the steps.
    Q_PROPERTY(QString bodyState READ bodyState NOTIFY sessionChanged)
    Q_PROPERTY(QString bodyText READ bodyText NOTIFY sessionChanged)
    Q_PROPERTY(QString title READ title NOTIFY sessionChanged)
    Q_PROPERTY(QString backTarget READ backTarget NOTIFY sessionChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY sessionChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY sessionChanged)
    Q_PROPERTY(int characterCount READ characterCount NOTIFY sessionChanged)
    Q_PROPERTY(bool lessonFinished READ lessonFinished NOTIFY sessionChanged)
    Q_PROPERTY(bool reviewSession READ isReviewSession NOTIFY sessionChanged)
    Q_PROPERTY(QVariantMap currentCharacter READ currentCharacter NOTIFY sessionChanged)
    Q_PROPERTY(QVariantList wordOptions READ wordOptions NOTIFY sessionChanged)

    // The step and the flags of the current character.
    Q_PROPERTY(QString step READ step NOTIFY stepChanged)
    Q_PROPERTY(int stepIndex READ stepIndex NOTIFY stepChanged)
    Q_PROPERTY(QString primaryActionLabel READ primaryActionLabel NOTIFY stepChanged)
    Q_PROPERTY(bool pronunciationPlayed READ pronunciationPlayed NOTIFY stepChanged)
    Q_PROPERTY(bool meaningUnderstood READ meaningUnderstood NOTIFY stepChanged)
    Q_PROPERTY(QString meaningButtonLabel READ meaningButtonLabel NOTIFY stepChanged)
    Q_PROPERTY(bool wordChosen READ wordChosen NOTIFY stepChanged)
    Q_PROPERTY(bool traced READ traced NOTIFY stepChanged)
    Q_PROPERTY(QString writeFeedback READ writeFeedback NOTIFY stepChanged)
    Q_PROPERTY(QString writeCanvasLabel READ writeCanvasLabel NOTIFY stepChanged)
    Q_PROPERTY(QString clearTraceHint READ clearTraceHint NOTIFY stepChanged)
    // The stroke-aware check applies to the current character (the mode is on and it has data).
    Q_PROPERTY(bool strokeCheckActive READ strokeCheckActive NOTIFY stepChanged)
    // Strokes of the running attempt that matched, in order; the stroke to try again (1-based, 0
    // when none).
    Q_PROPERTY(int tracedStrokeCount READ tracedStrokeCount NOTIFY stepChanged)
    Q_PROPERTY(int retryStroke READ retryStroke NOTIFY stepChanged)
    Q_PROPERTY(QString mascotMood READ mascotMood NOTIFY mascotMoodChanged)
    Q_PROPERTY(QString audioError READ audioError NOTIFY audioErrorChanged)

    // The test step.
    Q_PROPERTY(QString testResult READ testResult NOTIFY testChanged)
    Q_PROPERTY(QVariant selectedOptionId READ selectedOptionId NOTIFY testChanged)
    Q_PROPERTY(bool testPromptPlayed READ testPromptPlayed NOTIFY testChanged)
    Q_PROPERTY(bool resultSaved READ resultSaved NOTIFY testChanged)
    Q_PROPERTY(QString testFeedback READ testFeedback NOTIFY testChanged)
    Q_PROPERTY(QVariantList testOptions READ testOptions NOTIFY testChanged)

    // The closing summary.
    Q_PROPERTY(bool summaryVisible READ summaryVisible NOTIFY summaryChanged)
    Q_PROPERTY(QString summaryTitle READ summaryTitle CONSTANT)
    Q_PROPERTY(QString summaryText READ summaryText NOTIFY summaryChanged)
    Q_PROPERTY(QString summaryActionLabel READ summaryActionLabel NOTIFY summaryChanged)

public:
    static constexpr int kStepFeedbackMs = 800;
    static constexpr int kWrongFeedbackMs = 1000;
    static constexpr int kExplanationDelayMs = 300;
    static constexpr int kUnduckDelayMs = 3000;

    explicit LearnSessionController(QObject *parent = nullptr);
    ~LearnSessionController() override;

    // What the page works with; each defaults to the root scope's holder (the given scope's, or
    // the process-wide one) and the process-wide audio manager and clock. Set before start().
    void setNotifier(CharacterNotifier *notifier);
    void setApiClient(ApiClient *client);
    void setCharacterApi(CharacterApi api);
    void setAudio(AudioPlayerManager *audio);
    void setClock(const Clock *clock);

    // QQmlParserStatus: the load is scheduled once the parameters are in.
    void classBegin() override {}
    void componentComplete() override;
    // Schedules the load on the next turn of the event loop (what componentComplete does).
    void start();

    qint64 userId() const { return userId_; }
    void setUserId(qint64 userId);
    bool isReview() const { return isReview_; }
    void setIsReview(bool isReview);
    QVariant selectionValue() const;
    void setSelectionValue(const QVariant &value);
    const std::optional<CurriculumLessonSelection> &selection() const { return selection_; }
    void setSelection(std::optional<CurriculumLessonSelection> selection);
    QString selectionError() const { return selectionError_; }
    void setSelectionError(const QString &error);
    AppScope *scope() const;
    void setScope(AppScope *scope);
    bool animationsOff() const { return animationsOff_; }
    void setAnimationsOff(bool off);
    double writingGridSide() const { return tracing_->gridSide(); }
    void setWritingGridSide(double side);
    bool strokeAwareTracing() const { return tracing_->strokeAware(); }
    void setStrokeAwareTracing(bool on);
    TraceController *tracing() const { return tracing_; }

    QString bodyState() const;
    QString bodyText() const;
    QString title() const;
    QString backTarget() const;
    QString notice() const;
    int currentIndex() const { return currentIndex_; }
    int characterCount() const;
    bool lessonFinished() const { return lessonFinished_; }
    bool isReviewSession() const;
    bool isCurriculumSession() const { return selection_.has_value(); }
    bool isPrimaryDaily() const;
    QVariantMap currentCharacter() const;
    QVariantList wordOptions() const;

    QString step() const { return step_; }
    int stepIndex() const;
    QString primaryActionLabel() const;
    bool pronunciationPlayed() const { return flags_.pronunciationPlayed; }
    bool meaningUnderstood() const { return flags_.meaningUnderstood; }
    QString meaningButtonLabel() const;
    bool wordChosen() const { return flags_.wordChosen; }
    bool traced() const { return tracing_->traced(); }
    QString writeFeedback() const { return tracing_->feedback(); }
    QString writeCanvasLabel() const { return tracing_->canvasLabel(); }
    QString clearTraceHint() const { return tracing_->clearHint(); }
    bool strokeCheckActive() const { return tracing_->strokeCheckActive(); }
    int tracedStrokeCount() const { return tracing_->matchedStrokes(); }
    int retryStroke() const { return tracing_->retryStroke(); }
    QString mascotMood() const { return mascotMood_; }
    QString audioError() const { return audioError_.value_or(QString()); }

    QString testResult() const { return flags_.testResult.value_or(QString()); }
    QVariant selectedOptionId() const;
    bool testPromptPlayed() const { return testPromptPlayed_; }
    bool resultSaved() const { return flags_.resultSaved; }
    QString testFeedback() const;
    QVariantList testOptions() const;

    bool summaryVisible() const { return summaryVisible_; }
    QString summaryTitle() const { return QStringLiteral("太棒了！"); }
    QString summaryText() const { return summaryText_; }
    QString summaryActionLabel() const;

    // The statistics session and the answer bookkeeping (read by tests and the summary).
    QString telemetrySessionKey() const { return telemetrySessionKey_.value_or(QString()); }
    QString currentTelemetrySessionKey() const;
    const QMap<qint64, int> &wrongCounts() const { return wrongCounts_; }
    const QMap<qint64, QJsonObject> &responses() const { return responses_; }
    std::optional<SyncState> lastSyncState() const { return lastSyncState_; }
    int submissionSerial() const { return submissionSerial_; }
    std::optional<Character> currentChar() const;
    // The characters the test step offers, in their order.
    QList<Character> testCharacterOptions() const;
    // Set by a finished summary; none before.
    int summaryWrongCount() const { return summaryWrongCount_; }
    int summaryStars() const { return summaryStars_; }

    // Actions of the steps. Sounds and answers complete later; the returned tasks are for tests
    // and may be dropped.
    Q_INVOKABLE void nextStep();
    Q_INVOKABLE void playChar();
    Q_INVOKABLE void understandMeaning();
    Q_INVOKABLE void tapWord(int index);
    Q_INVOKABLE void playSentence();
    Q_INVOKABLE void traceDown(double x, double y, double timestampMs);
    Q_INVOKABLE void traceMove(double x, double y, double timestampMs);
    Q_INVOKABLE void traceUp(double x, double y, double timestampMs);
    Q_INVOKABLE void traceCancel();
    Q_INVOKABLE void clearTrace();
    Q_INVOKABLE void playTestPrompt();
    Q_INVOKABLE void selectOption(const QVariant &optionId);
    // The summary's action: closes it and leaves the page.
    Q_INVOKABLE void summaryAction();
    // The summary dismissed by a tap outside it: the page stays on the last test step.
    Q_INVOKABLE void dismissSummary();
    // The back button, and the finished lesson's "返回成长地图".
    Q_INVOKABLE void goBack();
    Q_INVOKABLE void returnToMap();
    // The side margin of a step in a window of that width.
    Q_INVOKABLE int gutterForWidth(double width) const { return learningPageGutterForWidth(width); }

    // The same actions as tasks that complete when they are fully handled.
    QCoro::Task<void> loadCharacters();
    QCoro::Task<bool> playCurrentPronunciation();
    QCoro::Task<void> playCharTask();
    QCoro::Task<void> tapWordTask(int index);
    QCoro::Task<void> playTestPromptTask();
    QCoro::Task<void> handleTestSelect(qint64 optionId);

signals:
    void parametersChanged();
    void strokeAwareTracingChanged();
    void sessionChanged();
    void stepChanged();
    void testChanged();
    void mascotMoodChanged();
    void audioErrorChanged();
    void summaryChanged();
    // A short message for the message bar (shown for 4 seconds).
    void message(const QString &text);
    // The page asks to go to another location.
    void navigationRequested(const QString &location);

private:
    // What an answer remembers when it starts, to tell after each wait whether it still counts.
    struct Submission {
        int serial = 0;
        qint64 charId = 0;
        bool isCorrect = false;
        bool primaryDaily = false;
        std::optional<qint64> requestUserId;
        std::optional<qint64> requestChildId;
        std::optional<QString> planId;
        std::optional<QString> taskId;
        QPointer<CharacterNotifier> notifier;
        int stateRevision = 0;
        std::shared_ptr<bool> accepted = std::make_shared<bool>(false);
    };

    static QCoro::Task<void> runLoad(QPointer<LearnSessionController> self);
    static QCoro::Task<bool> runPronunciation(QPointer<LearnSessionController> self);
    static QCoro::Task<void> runPlayChar(QPointer<LearnSessionController> self);
    static QCoro::Task<bool> runLearningAudio(QPointer<LearnSessionController> self, std::optional<QString> address,
                                              QString label);
    static QCoro::Task<void> runTapWord(QPointer<LearnSessionController> self, int index);
    static QCoro::Task<void> runTestPrompt(QPointer<LearnSessionController> self);
    static QCoro::Task<void> runAnswer(QPointer<LearnSessionController> self, Submission submission,
                                       LearningAnswer answer);
    static QCoro::Task<void> runSaveCursor(QPointer<CharacterNotifier> notifier, qint64 charId);
    static QCoro::Task<void> runIgnoring(QCoro::Task<void> task);

    void resolveDefaults();
    CharacterNotifier *notifier() const { return notifier_; }
    const QList<Character> *characterList() const;
    QList<Character> optionSource(int minimum) const;
    QString lessonSeed() const;
    qint64 nowMs() const;

    bool submissionIsCurrent(const Submission &s) const;
    void answerNoLongerCounts(const Submission &s, const std::optional<QString> &text);
    void activateTelemetrySession();
    void prefetchLessonVoices();
    void resetAnswer();
    void resetCharacterFlags();
    void completeChar();
    void openSummary();
    void startExplanationVoice(qint64 charId);
    void scheduleIdleMood();

    void setStep(const QString &step);
    void setMascotMood(const QString &mood);
    void setAudioError(std::optional<QString> text);
    // The tracing follows the current character.
    void followCurrentCharacter();
    void onNotifierChanged();

    // Parameters and collaborators.
    qint64 userId_ = 0;
    bool isReview_ = false;
    std::optional<CurriculumLessonSelection> selection_;
    QString selectionError_;
    QPointer<AppScope> scope_;
    bool animationsOff_ = false;
    bool started_ = false;
    QPointer<CharacterNotifier> notifier_;
    bool notifierGiven_ = false;
    ApiClient *client_ = nullptr;
    std::optional<CharacterApi> characterApi_;
    QPointer<AudioPlayerManager> audio_;
    const Clock *clock_ = nullptr;

    // Page state.
    int currentIndex_ = 0;
    QString step_ = QStringLiteral("recognize");
    QString mascotMood_ = QStringLiteral("idle");
    LearnStepFlags flags_;
    std::optional<qint64> selectedOptionId_;
    bool testPromptPlayed_ = false;
    bool lessonFinished_ = false;
    std::optional<QString> audioError_;
    qint64 charStartedAt_ = 0;
    qint64 sessionStartedAt_ = 0;
    std::optional<qint64> sessionEndedAt_;
    // The write step's tracing; its flag is the step gate's `traced`.
    TraceController *tracing_;
    QMap<qint64, int> wrongCounts_;
    QMap<qint64, QJsonObject> responses_;
    std::optional<SyncState> lastSyncState_;
    int submissionSerial_ = 0;
    std::optional<QString> telemetrySessionKey_;
    // Raised whenever the current character changes or starts over, so that a sound that ends
    // later never sets a flag of another character.
    int characterSerial_ = 0;
    // The latest voice request: a voice stopped by a later request or by a move on shows no error.
    int voiceRequest_ = 0;

    QTimer moodTimer_;
    bool summaryVisible_ = false;
    QString summaryText_;
    int summaryWrongCount_ = 0;
    int summaryStars_ = 0;
};

} // namespace mt

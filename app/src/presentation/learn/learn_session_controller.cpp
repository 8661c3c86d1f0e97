/*
 * Runs one learn or review session: each character goes through recognise, practise, write and
 * test, and a summary follows the last. The notifier holds characters and plan, while this class
 * holds the position, the current step, its flags and the session's totals. start() fixes the
 * parameters and schedules the load; nextStep() passes the gate and completeChar() moves on; a
 * tapped option runs through handleTestSelect() into runAnswer(), which records it. Work that
 * waits is written as static coroutines holding a QPointer to the page. Three counters, for
 * character, voice and submission, let such work notice on resuming that it has been overtaken.
 */
#include "presentation/learn/learn_session_controller.h"

#include "app/app_scope.h"
#include "core/audio/audio_player_manager.h"
#include "core/errors/errors.h"
#include "core/time/clock.h"
#include "data/api/api_client.h"
#include "presentation/learn/fetch_ahead.h"
#include "state/character_notifier.h"

#include <QJsonValue>
#include <QScopeGuard>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <exception>

namespace mt {

namespace {

const QString kRecognize = QStringLiteral("recognize");
const QString kPractice = QStringLiteral("practice");
const QString kWrite = QStringLiteral("write");
const QString kTest = QStringLiteral("test");
const QString kCorrect = QStringLiteral("correct");
const QString kWrong = QStringLiteral("wrong");
// The order here is the order of the lesson: nextStep() takes the entry after the current one and
// stepIndex() reports the position. The list copies the strings above, so it must be defined after
// them.
const QStringList kSteps{kRecognize, kPractice, kWrite, kTest};
const QString kSaveFailed = QStringLiteral("学习记录保存失败，请重试答题");

// Absent, empty and whitespace-only texts are alike, so an address of two spaces counts as no
// voice.
bool isBlank(const std::optional<QString> &text)
{
    return !text || text->trimmed().isEmpty();
}

// An absent part is written out as "null", which keeps the number and position of the parts in the
// session key fixed.
QString orNull(const std::optional<QString> &text)
{
    return text ? *text : QStringLiteral("null");
}

QString orNull(const std::optional<qint64> &value)
{
    return value ? QString::number(*value) : QStringLiteral("null");
}

} // namespace

LearnSessionController::LearnSessionController(QObject *parent)
    : QObject(parent), tracing_(new TraceController(this))
{
    // The trace's own state is the write step's: its flag, feedback and labels.
    connect(tracing_, &TraceController::changed, this, &LearnSessionController::stepChanged);
    // Connected in the constructor, ahead of outside listeners. Qt calls slots in the order of
    // connection, so the trace already has the new character when they hear of the change.
    connect(this, &LearnSessionController::sessionChanged, this, &LearnSessionController::followCurrentCharacter);
    // Starting a single-shot timer again restarts its pause, so quick successive steps end in one
    // return to idle.
    moodTimer_.setSingleShot(true);
    connect(&moodTimer_, &QTimer::timeout, this, [this] { setMascotMood(QStringLiteral("idle")); });
}

LearnSessionController::~LearnSessionController() = default;

// Swaps the source of characters and plan. The old notifier is disconnected first, otherwise its
// later changes would still reach this page.
void LearnSessionController::setNotifier(CharacterNotifier *notifier)
{
    if (notifier_)
        disconnect(notifier_, nullptr, this, nullptr);
    notifier_ = notifier;
    // Passing null clears the mark, which lets resolveDefaults() put the shared notifier in.
    notifierGiven_ = notifier != nullptr;
    if (notifier_)
        connect(notifier_, &CharacterNotifier::stateChanged, this, &LearnSessionController::onNotifierChanged);
    // The new notifier may already hold data and need not signal again, so the page is told to
    // read it at once.
    onNotifierChanged();
}

void LearnSessionController::setApiClient(ApiClient *client) { client_ = client; }

void LearnSessionController::setCharacterApi(CharacterApi api) { characterApi_ = std::move(api); }

void LearnSessionController::setAudio(AudioPlayerManager *audio) { audio_ = audio; }

void LearnSessionController::setClock(const Clock *clock) { clock_ = clock; }

// Fills in what nobody has set and leaves the rest, so it can be called repeatedly; the load, the
// voices and the answers each call it before using these members.
void LearnSessionController::resolveDefaults()
{
    AppScope *scope = scope_ ? scope_.data() : nullptr;
    // The shared scope is looked up on use, so a page that was given its own scope or its
    // collaborators does not touch it here.
    const auto rootScope = [&scope]() -> AppScope & { return scope ? *scope : AppScope::instance(); };
    if (!notifierGiven_ && !notifier_)
        setNotifier(rootScope().learningState());
    if (!client_)
        client_ = rootScope().apiClient();
    if (!characterApi_)
        characterApi_ = rootScope().characterApi();
    if (!audio_)
        audio_ = &AudioPlayerManager::instance();
}

// QML calls this once the initial properties are assigned. That order matters, because the
// parameter setters refuse changes after start().
void LearnSessionController::componentComplete() { start(); }

void LearnSessionController::start()
{
    if (started_)
        return;
    // From here on user, review mode, selection, selection error and scope are fixed; a running
    // load and the session key count on them.
    started_ = true;
    if (!clock_)
        clock_ = &Clock::instance();
    charStartedAt_ = sessionStartedAt_ = nowMs();
    // A rejected lesson loads nothing: bodyState() turns the error text into "failure".
    if (!selectionError_.isEmpty()) {
        emit sessionChanged();
        return;
    }
    resolveDefaults();
    // Not inside the creation: the load begins once the page exists.
    QTimer::singleShot(0, this, [this] { auto loading = loadCharacters(); });
}

// Falls back to the shared clock, since clock_ may still be unset before start().
qint64 LearnSessionController::nowMs() const { return (clock_ ? clock_ : &Clock::instance())->nowMs(); }

// Parameters ------------------------------------------------------------------------------------

void LearnSessionController::setUserId(qint64 userId)
{
    // Refused without a signal once the session runs: answers already under way are checked
    // against this id.
    if (started_ || userId_ == userId)
        return;
    userId_ = userId;
    emit parametersChanged();
}

void LearnSessionController::setIsReview(bool isReview)
{
    if (started_ || isReview_ == isReview)
        return;
    isReview_ = isReview;
    emit parametersChanged();
}

QVariant LearnSessionController::selectionValue() const
{
    return selection_ ? QVariant::fromValue(*selection_) : QVariant();
}

void LearnSessionController::setSelectionValue(const QVariant &value)
{
    // The type must match exactly, not just be convertible; any other value, undefined included,
    // removes the selection.
    if (value.canConvert<CurriculumLessonSelection>() && value.metaType() == QMetaType::fromType<CurriculumLessonSelection>())
        setSelection(value.value<CurriculumLessonSelection>());
    else
        setSelection(std::nullopt);
}

void LearnSessionController::setSelection(std::optional<CurriculumLessonSelection> selection)
{
    if (started_ || selection_ == selection)
        return;
    selection_ = std::move(selection);
    emit parametersChanged();
}

void LearnSessionController::setSelectionError(const QString &error)
{
    if (started_ || selectionError_ == error)
        return;
    selectionError_ = error;
    emit parametersChanged();
}

AppScope *LearnSessionController::scope() const { return scope_; }

void LearnSessionController::setScope(AppScope *scope)
{
    if (started_ || scope_ == scope)
        return;
    scope_ = scope;
    emit parametersChanged();
}

void LearnSessionController::setAnimationsOff(bool off)
{
    // Unlike the lesson parameters this may change during the session; the pauses read it each
    // time they are scheduled.
    if (animationsOff_ == off)
        return;
    animationsOff_ = off;
    emit parametersChanged();
}

void LearnSessionController::setWritingGridSide(double side)
{
    if (tracing_->gridSide() == side)
        return;
    tracing_->setGridSide(side);
    emit parametersChanged();
}

void LearnSessionController::followCurrentCharacter()
{
    const std::optional<Character> c = currentChar();
    // Without a current character the trace gets an empty text, so that it does not stay on the
    // previous one.
    tracing_->setCharacter(c ? c->character : QString());
}

// Derived state ---------------------------------------------------------------------------------

const QList<Character> *LearnSessionController::characterList() const
{
    // While loading or after an error there is no list, which differs from a loaded but empty one.
    // The returned pointer leads into the notifier, so callers must fetch it anew after a co_await
    // or a signal.
    if (!notifier_ || notifier_->status() != CharacterNotifier::Status::data)
        return nullptr;
    return &notifier_->characters();
}

std::optional<Character> LearnSessionController::currentChar() const
{
    const QList<Character> *list = characterList();
    // An index outside the list gives nullopt, and callers treat that as having nothing to show or
    // play.
    if (!list || currentIndex_ < 0 || currentIndex_ >= list->size())
        return std::nullopt;
    return list->at(currentIndex_);
}

int LearnSessionController::characterCount() const
{
    const QList<Character> *list = characterList();
    return list ? int(list->size()) : 0;
}

bool LearnSessionController::isReviewSession() const
{
    return isReview_ || (selection_ && selection_->review);
}

// True when the notifier has a plan and its current task is of type "learn". A lesson chosen on
// the map can qualify as well. handleTestSelect() and openSummary() rely on this check when they
// use the plan.
bool LearnSessionController::isPrimaryDaily() const
{
    if (isReviewSession() || !notifier_ || !notifier_->currentPlan())
        return false;
    const std::optional<DailyPlanTask> task = notifier_->currentTask();
    return task && task->type == QLatin1String("learn");
}

QString LearnSessionController::bodyState() const
{
    // The order of the tests decides. A rejected query wins because nothing was loaded, and a
    // finished lesson is reported before its list or index is looked at.
    if (!selectionError_.isEmpty())
        return QStringLiteral("failure");
    if (!notifier_ || notifier_->status() == CharacterNotifier::Status::loading)
        return QStringLiteral("loading");
    if (notifier_->status() == CharacterNotifier::Status::error)
        return QStringLiteral("failure");
    if (lessonFinished_)
        return QStringLiteral("finished");
    const QList<Character> &list = notifier_->characters();
    if (list.isEmpty())
        return QStringLiteral("empty");
    // Must stand before the content check, whose at() needs a valid index. The position can come
    // from the stored session and not just from stepping.
    if (currentIndex_ >= list.size())
        return QStringLiteral("invalidIndex");
    if (learningContentIssue(list.at(currentIndex_)))
        return QStringLiteral("contentIssue");
    return QStringLiteral("content");
}

QString LearnSessionController::bodyText() const
{
    const QString state = bodyState();
    if (state == QLatin1String("failure")) {
        if (!selectionError_.isEmpty())
            return QStringLiteral("加载失败: ") + selectionError_;
        return QStringLiteral("加载失败: ") + shownText(notifier_->failure(), kTryLater);
    }
    if (state == QLatin1String("finished"))
        return isReviewSession() ? QStringLiteral("本课复习已完成") : QStringLiteral("本课学习已完成");
    if (state == QLatin1String("empty")) {
        if (selection_)
            return QStringLiteral("本课字单为空");
        return isReview_ ? QStringLiteral("今天没有待复习的字") : QStringLiteral("今天的新字学完啦！");
    }
    if (state == QLatin1String("invalidIndex"))
        return QStringLiteral("续学位置无效，请返回成长地图重试");
    // bodyState() has just found the notifier and the index valid, so both are used here without
    // another test.
    if (state == QLatin1String("contentIssue"))
        return learningContentIssue(notifier_->characters().at(currentIndex_)).value_or(QString());
    return QString();
}

QString LearnSessionController::title() const
{
    if (selection_)
        return QStringLiteral("第%1册 · %2-%3课").arg(selection_->volume).arg(selection_->unit).arg(selection_->lesson);
    // The index counts from 0 and the title from 1: the first character of a daily session reads
    // "学习 1".
    return (isReview_ ? QStringLiteral("复习 ") : QStringLiteral("学习 ")) + QString::number(currentIndex_ + 1);
}

QString LearnSessionController::backTarget() const
{
    if (selection_ || !selectionError_.isEmpty())
        return QStringLiteral("/map");
    return isReview_ ? QStringLiteral("/review") : QStringLiteral("/learn");
}

QString LearnSessionController::notice() const
{
    if (!notifier_ || !notifier_->curriculumSession())
        return QString();
    return shownText(notifier_->curriculumSession()->notice.value_or(QString()), QString());
}

QVariantMap LearnSessionController::currentCharacter() const
{
    const std::optional<Character> c = currentChar();
    if (!c)
        return {};
    return QVariantMap{
        {QStringLiteral("id"), c->id},
        {QStringLiteral("char"), c->character},
        {QStringLiteral("pinyin"), c->pinyin},
        {QStringLiteral("radical"), c->radical},
        {QStringLiteral("strokes"), c->strokes},
        {QStringLiteral("theme"), c->theme},
        {QStringLiteral("ziLi"), c->ziLi},
        {QStringLiteral("words"), c->words},
        {QStringLiteral("sentence"), c->sentence},
        {QStringLiteral("sceneAsset"), learningSceneAssetFor(c->character).value_or(QString())},
        {QStringLiteral("scene"), c->scene.value_or(QString())},
        {QStringLiteral("hasMeaningVoice"), !isBlank(c->audioZili)},
        {QStringLiteral("audioLabel"), QStringLiteral("播放") + c->character + QStringLiteral("的读音")},
    };
}

// Prefers the plan's characters if there are enough of them, else the session's own list. With a
// single plan character, the word cards (minimum 1) draw on the plan while the test (minimum 2)
// uses the session's list.
QList<Character> LearnSessionController::optionSource(int minimum) const
{
    if (notifier_ && notifier_->planCharacters().size() >= minimum)
        return notifier_->planCharacters();
    const QList<Character> *list = characterList();
    return list ? *list : QList<Character>();
}

// The same seed for the whole lesson keeps cards and options in place when they are rebuilt.
// runTapWord() depends on that, as it looks a tapped index up in a freshly built list.
QString LearnSessionController::lessonSeed() const
{
    if (notifier_ && notifier_->currentPlan())
        return notifier_->currentPlan()->planId;
    if (selection_)
        return selection_->location();
    return QStringLiteral("review-session");
}

// The index in each card is what tapWord() expects back. Without a character or without words the
// list is empty.
QVariantList LearnSessionController::wordOptions() const
{
    const std::optional<Character> c = currentChar();
    if (!c)
        return {};
    QList<LessonWordOption> options = buildUseWordOptions(*c, optionSource(1), lessonSeed());
    // Without a second word the spoken word is offered alone, so that the step can be passed.
    if (options.isEmpty() && !c->words.isEmpty())
        options.append(LessonWordOption{c->words.first(), true});
    QVariantList cards;
    for (int i = 0; i < options.size(); ++i) {
        cards.append(QVariantMap{{QStringLiteral("index"), i},
                                 {QStringLiteral("word"), options[i].word},
                                 {QStringLiteral("isTarget"), options[i].isTarget}});
    }
    return cards;
}

int LearnSessionController::stepIndex() const { return int(kSteps.indexOf(step_)); }

QString LearnSessionController::primaryActionLabel() const
{
    return step_ == kTest ? QStringLiteral("完成学习") : QStringLiteral("继续");
}

QString LearnSessionController::meaningButtonLabel() const
{
    return flags_.meaningUnderstood ? QStringLiteral("字义已理解") : QStringLiteral("点场景理解字义");
}

void LearnSessionController::setStrokeAwareTracing(bool on)
{
    if (on == tracing_->strokeAware())
        return;
    tracing_->setStrokeAware(on);
    emit strokeAwareTracingChanged();
}

QVariant LearnSessionController::selectedOptionId() const
{
    return selectedOptionId_ ? QVariant(*selectedOptionId_) : QVariant();
}

// An answer shows in two phases: testResult is set at the tap, resultSaved after runAnswer() has
// finished. The text in between says that saving is under way.
QString LearnSessionController::testFeedback() const
{
    if (flags_.testResult == kCorrect)
        return flags_.resultSaved ? QStringLiteral("答对了，学习记录已保存") : QStringLiteral("答对了，正在保存学习记录…");
    if (flags_.testResult == kWrong)
        return QStringLiteral("这个答案不对，马上回到练习再读一遍");
    return QString();
}

QList<Character> LearnSessionController::testCharacterOptions() const
{
    const std::optional<Character> c = currentChar();
    if (!c)
        return {};
    // Asks for a source of at least two, as the current character alone offers no choice.
    return buildTestCharacterOptions(*c, optionSource(2), lessonSeed());
}

QVariantList LearnSessionController::testOptions() const
{
    const std::optional<Character> c = currentChar();
    QVariantList tiles;
    for (const Character &option : testCharacterOptions()) {
        // Just the tapped tile can turn correct or wrong, so a wrong answer does not reveal the
        // right one. c is dereferenced below without a test because there are no options to loop
        // over when it is absent.
        const bool selected = selectedOptionId_ == option.id;
        QString role = QStringLiteral("normal");
        if (selected && option.id == c->id && flags_.testResult == kCorrect)
            role = QStringLiteral("correct");
        else if (selected && option.id != c->id && flags_.testResult == kWrong)
            role = QStringLiteral("wrong");
        const bool correct = role == QLatin1String("correct");
        const bool wrong = role == QLatin1String("wrong");
        tiles.append(QVariantMap{
            {QStringLiteral("id"), option.id},
            {QStringLiteral("char"), option.character},
            {QStringLiteral("selected"), selected},
            {QStringLiteral("role"), role},
            {QStringLiteral("borderColor"), correct ? QStringLiteral("#ff3f956c")
                                            : wrong ? QStringLiteral("#ffef5350")
                                                    : QStringLiteral("#ffffc078")},
            {QStringLiteral("fillColor"), correct ? QStringLiteral("#ffe6f4ec")
                                          : wrong ? QStringLiteral("#ffffe9e4")
                                                  : QStringLiteral("#fffffefc")},
            {QStringLiteral("borderWidth"), selected ? 3 : 2},
            {QStringLiteral("enabled"), testPromptPlayed_ && !flags_.testResult},
            {QStringLiteral("accessibleName"), QStringLiteral("选择汉字 ") + option.character},
            {QStringLiteral("objectName"), QStringLiteral("learn-test-option-%1").arg(option.id)},
        });
    }
    return tiles;
}

QString LearnSessionController::summaryActionLabel() const
{
    return isPrimaryDaily() || selection_ ? QStringLiteral("返回成长地图") : QStringLiteral("返回首页");
}

// Names the session the totals belong to. User 7 with child 3 on both sides, plan p1 and task t1
// gives "7:3:3:p1:t1:daily"; without a plan and task it is "7:3:3:null:null:daily".
QString LearnSessionController::currentTelemetrySessionKey() const
{
    std::optional<qint64> clientChild = client_ ? client_->childId() : std::nullopt;
    std::optional<qint64> requestChild = notifier_ ? notifier_->requestChildId() : std::nullopt;
    std::optional<QString> planId;
    std::optional<QString> taskId;
    if (notifier_) {
        if (notifier_->currentPlan())
            planId = notifier_->currentPlan()->planId;
        taskId = notifier_->currentTaskId();
    }
    const QString kind = selection_ ? selection_->location()
                                    : (isReview_ ? QStringLiteral("review") : QStringLiteral("daily"));
    return QStringList{QString::number(userId_), orNull(clientChild), orNull(requestChild), orNull(planId),
                       orNull(taskId), kind}
        .join(QLatin1Char(':'));
}

// Setters of the page state -----------------------------------------------------------------------

void LearnSessionController::onNotifierChanged()
{
    // Body, step and test all derive from the notifier's data, so its change is passed on to each.
    // sessionChanged comes first because it also hands the trace its character.
    emit sessionChanged();
    emit stepChanged();
    emit testChanged();
}

void LearnSessionController::setStep(const QString &step)
{
    if (step_ == step)
        return;
    step_ = step;
    emit stepChanged();
    // The test tiles are announced with the step, so listeners to either signal see the move.
    emit testChanged();
}

void LearnSessionController::setMascotMood(const QString &mood)
{
    if (mascotMood_ == mood)
        return;
    mascotMood_ = mood;
    emit mascotMoodChanged();
}

void LearnSessionController::setAudioError(std::optional<QString> text)
{
    if (audioError_ == text)
        return;
    audioError_ = std::move(text);
    emit audioErrorChanged();
}

// Gives the tiles back after an answer that was not kept. testPromptPlayed_ stays as it is, so
// after a failed save the child can choose again without hearing the prompt once more.
void LearnSessionController::resetAnswer()
{
    flags_.testResult.reset();
    selectedOptionId_.reset();
    flags_.resultSaved = false;
    emit testChanged();
    emit stepChanged();
}

void LearnSessionController::resetCharacterFlags()
{
    // Makes voice and feedback work begun for the previous character stale; on resuming it
    // compares this number and leaves the new character's flags alone.
    ++characterSerial_;
    step_ = kRecognize;
    flags_ = LearnStepFlags();
    selectedOptionId_.reset();
    testPromptPlayed_ = false;
    tracing_->reset();
    // A voice of the previous character that ends now may no longer set an error. Raised before
    // the error is cleared, so the cleared state lasts.
    ++voiceRequest_;
    setAudioError(std::nullopt);
    emit stepChanged();
    emit testChanged();
}

// Lets the present mood stand for the feedback pause. Without a pause the mood changes at once,
// and a timer still running is stopped as it has nothing left to do.
void LearnSessionController::scheduleIdleMood()
{
    const int ms = learningFeedbackDuration(kStepFeedbackMs, animationsOff_);
    if (ms == 0) {
        moodTimer_.stop();
        setMascotMood(QStringLiteral("idle"));
        return;
    }
    moodTimer_.start(ms);
}

void LearnSessionController::activateTelemetrySession()
{
    const QString key = currentTelemetrySessionKey();
    // With an unchanged key the totals go on, even over a reload. A different child, plan, task or
    // lesson clears answers, wrong counts and times, so that the summary does not mix two
    // sessions.
    if (telemetrySessionKey_ == key)
        return;
    telemetrySessionKey_ = key;
    responses_.clear();
    wrongCounts_.clear();
    lastSyncState_.reset();
    sessionEndedAt_.reset();
    sessionStartedAt_ = nowMs();
}

// Loading -----------------------------------------------------------------------------------------

QCoro::Task<void> LearnSessionController::loadCharacters()
{
    return runLoad(QPointer<LearnSessionController>(this));
}

// For work whose failure must not reach the caller. The exception ends here, so callers have to
// look at the resulting state to learn whether it succeeded.
QCoro::Task<void> LearnSessionController::runIgnoring(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        // Nothing waits for this work; a failure leaves what it would have changed as it was.
    }
}

QCoro::Task<void> LearnSessionController::runLoad(QPointer<LearnSessionController> self)
{
    if (!self)
        co_return;
    self->resolveDefaults();
    // An answer still being recorded belongs to the session before the reload; the new number
    // stops it from touching the new one.
    ++self->submissionSerial_;
    self->currentIndex_ = 0;
    self->sessionStartedAt_ = self->nowMs();
    self->resetCharacterFlags();
    emit self->sessionChanged();

    QPointer<CharacterNotifier> notifier = self->notifier_;
    // Pointer, api and parameters are copied while the page certainly exists; after a co_await
    // self may be null.
    CharacterApi api = *self->characterApi_;
    const qint64 userId = self->userId_;
    const std::optional<CurriculumLessonSelection> selection = self->selection_;

    if (!selection) {
        // For the daily and review lists, sending the stored answers runs alongside the load and
        // is not waited for.
        auto flushing = runIgnoring(api.flushPendingLearning(userId));
        if (notifier) {
            auto loading = runIgnoring(self->isReview_ ? notifier->loadReview(userId) : notifier->loadDailyNew(userId));
            co_await std::move(loading);
        }
        if (!self)
            co_return;
        // The first character's time begins when it can be seen, so the wait for the load does not
        // count towards its answer.
        self->charStartedAt_ = self->nowMs();
        self->activateTelemetrySession();
        self->prefetchLessonVoices();
        co_return;
    }

    // A lesson chosen on the map waits for the stored answers to be sent, or to fail, before it is
    // loaded.
    auto flushing = runIgnoring(api.flushPendingLearning(userId));
    co_await std::move(flushing);
    if (!self)
        co_return;
    if (notifier) {
        auto loading = runIgnoring(notifier->loadCurriculumLesson(*selection, userId));
        co_await std::move(loading);
    }
    if (!self)
        co_return;
    // Errors of the load were swallowed above, so the session is tested rather than assumed.
    // Without one, index 0 stays and the notifier's status tells the page what to show.
    if (notifier && notifier->curriculumSession()) {
        const CurriculumLessonSession &session = *notifier->curriculumSession();
        // The lesson goes on where the session says, which need not be the first character.
        self->currentIndex_ = session.startIndex;
        self->lessonFinished_ = session.lessonCompleted;
        self->charStartedAt_ = self->nowMs();
        emit self->sessionChanged();
        emit self->stepChanged();
        emit self->testChanged();
    }
    self->activateTelemetrySession();
    self->prefetchLessonVoices();
}

// Every voice the loaded lesson can play is fetched ahead, so that the lesson goes on when the
// network goes away half-way.
void LearnSessionController::prefetchLessonVoices()
{
    const QList<Character> *list = characterList();
    // After a failed load there is no list and nothing is fetched.
    if (!list || !audio_)
        return;
    audio_->prefetchVoices(voicesOf(*list));
}

// Step machine ------------------------------------------------------------------------------------

void LearnSessionController::nextStep()
{
    // The trace keeps its own flag in tracing_, so it is merged into a copy for the gate.
    LearnStepFlags flags = flags_;
    flags.traced = tracing_->traced();
    if (!canAdvanceLearnStep(step_, flags)) {
        emit message(learnStepRefusal(step_));
        return;
    }
    // Must come before the lookup below, since kSteps has no entry after "test".
    if (step_ == kTest) {
        completeChar();
        return;
    }
    // From "write" at index 2 this gives index 3, "test".
    const QString next = kSteps.at(kSteps.indexOf(step_) + 1);
    if (next == kTest) {
        // The tiles stay locked until the prompt has been heard in this visit to the test.
        testPromptPlayed_ = false;
        emit testChanged();
    }
    setStep(next);
    setMascotMood(QStringLiteral("encourage"));
    // A voice from the step just left may not report an error in the new one.
    ++voiceRequest_;
    setAudioError(std::nullopt);
    // Played after the error was cleared: the prompt can fail before its first wait, and clearing
    // later would wipe that message.
    if (next == kTest)
        playTestPrompt();
    scheduleIdleMood();
}

// Moves on to the next character, or opens the summary after the last. With three characters,
// indexes 0 and 1 move on and index 2 ends the lesson.
void LearnSessionController::completeChar()
{
    const QList<Character> *list = characterList();
    if (list && currentIndex_ < list->size() - 1) {
        ++currentIndex_;
        resetCharacterFlags();
        // A pending return to idle would otherwise cut the "talk" mood short.
        moodTimer_.stop();
        setMascotMood(QStringLiteral("talk"));
        charStartedAt_ = nowMs();
        // Read before sessionChanged, because the list belongs to the notifier and a listener
        // might change it.
        const qint64 nextId = list->at(currentIndex_).id;
        emit sessionChanged();
        // Keeps the place in a chosen lesson. The page does not wait for it, and a failure is
        // ignored.
        if (selection_ && notifier_) {
            auto saving = runSaveCursor(notifier_, nextId);
        }
        // The timer is bound to the page and dies with it. The id lets the delayed call see
        // whether this character is still the one shown.
        QTimer::singleShot(kExplanationDelayMs, this, [this, nextId] { startExplanationVoice(nextId); });
        return;
    }
    openSummary();
}

QCoro::Task<void> LearnSessionController::runSaveCursor(QPointer<CharacterNotifier> notifier, qint64 charId)
{
    // Takes the notifier instead of the page, so the saving does not depend on the page staying
    // open.
    if (!notifier)
        co_return;
    auto saving = runIgnoring(notifier->saveCurriculumCursor(charId));
    co_await std::move(saving);
}

void LearnSessionController::startExplanationVoice(qint64 charId)
{
    const std::optional<Character> c = currentChar();
    // The delay has passed by now: a page that moved on, or a character without an explanation
    // voice, stays silent and the music is not lowered.
    if (!c || c->id != charId || isBlank(c->audioZili) || !audio_)
        return;
    // The timer below runs in the player's context, so this plain pointer is not used after the
    // player is destroyed. The music returns after a fixed delay, not at the end of the voice.
    AudioPlayerManager *audio = audio_;
    audio->duckBgm();
    auto playing = audio->playVoice(QUrl(*c->audioZili));
    // The music comes back even when the page has closed in the meantime.
    QTimer::singleShot(kUnduckDelayMs, audio, [audio] { audio->unduckBgm(); });
}

// Gathers time, wrong answers, stars and the next review into one text. Nothing is recorded here;
// the figures come from what runAnswer() left behind.
void LearnSessionController::openSummary()
{
    const QList<Character> *list = characterList();
    sessionEndedAt_ = nowMs();
    const qint64 duration = *sessionEndedAt_ - sessionStartedAt_;

    // Outside the daily lesson no plan is passed on, and settlementWrongCount() goes by this
    // page's own counts.
    const std::optional<DailyPlan> plan =
        isPrimaryDaily() ? notifier_->currentPlan() : std::optional<DailyPlan>();
    int wrong = 0;
    if (list) {
        for (const Character &c : *list)
            wrong += settlementWrongCount(plan, c.id, wrongCounts_.value(c.id, 0));
    }
    int stars = 0;
    // responses_ holds the latest response per character, so repeated attempts do not add up.
    // Values that are not finite numbers are skipped and fractions are cut: 2.7 adds 2.
    for (const QJsonObject &response : std::as_const(responses_)) {
        const QJsonValue earned = response.value(QLatin1String("earnedStars"));
        if (earned.isDouble() && std::isfinite(earned.toDouble()))
            stars += int(earned.toDouble());
    }
    std::optional<QString> nextReview;
    if (const std::optional<Character> last = currentChar()) {
        // A character without a response yields an undefined value, which leaves nextReview empty;
        // reviewTimeLabel() has a text for that.
        const QJsonValue value = responses_.value(last->id).value(QLatin1String("nextReview"));
        if (!value.isNull() && !value.isUndefined())
            nextReview = value.isString() ? value.toString() : value.toVariant().toString();
    }

    const QString headline = !selection_ ? QStringLiteral("今天的学习任务完成啦！")
        : isReviewSession()              ? QStringLiteral("本课复习完成啦！")
                                         : QStringLiteral("本课学习完成啦！");
    summaryWrongCount_ = wrong;
    summaryStars_ = stars;
    summaryText_ = headline + QStringLiteral("\n本课用时 ") + lessonDurationLabel(duration) + QStringLiteral("\n错题 ")
        + QString::number(wrong) + QStringLiteral(" 次\n") + reviewTimeLabel(nextReview) + QStringLiteral("\n")
        + lessonRewardLabel(lastSyncState_, stars);
    summaryVisible_ = true;
    emit summaryChanged();
}

void LearnSessionController::summaryAction()
{
    // The same condition as in summaryActionLabel(): the button's text and its target must change
    // together.
    const QString target = isPrimaryDaily() || selection_ ? QStringLiteral("/map") : QStringLiteral("/");
    summaryVisible_ = false;
    emit summaryChanged();
    emit navigationRequested(target);
}

void LearnSessionController::dismissSummary()
{
    if (!summaryVisible_)
        return;
    summaryVisible_ = false;
    emit summaryChanged();
}

void LearnSessionController::goBack() { emit navigationRequested(backTarget()); }

void LearnSessionController::returnToMap() { emit navigationRequested(QStringLiteral("/map")); }

// Sounds ------------------------------------------------------------------------------------------

QCoro::Task<bool> LearnSessionController::playCurrentPronunciation()
{
    return runPronunciation(QPointer<LearnSessionController>(this));
}

// Shared by the play button and the test prompt. The result says whether the voice was played;
// what follows from that is left to the caller.
QCoro::Task<bool> LearnSessionController::runPronunciation(QPointer<LearnSessionController> self)
{
    if (!self)
        co_return false;
    self->resolveDefaults();
    const std::optional<Character> c = self->currentChar();
    if (!c)
        co_return false;
    const std::optional<QString> asset = builtInPronunciationAsset(c->character);
    // With neither a recorded voice nor a packaged one there is nothing to try, so the error shows
    // at once and no request number is used up.
    if (isBlank(c->audioChar) && !asset) {
        self->setAudioError(QStringLiteral("单字音频暂不可用，请稍后重试"));
        co_return false;
    }
    // At least one source exists at this point; a blank address becomes an empty QUrl and the
    // asset is there to fall back on.
    const QUrl address = isBlank(c->audioChar) ? QUrl() : QUrl(*c->audioChar);
    QPointer<AudioPlayerManager> audio = self->audio_;
    if (!audio)
        co_return false;
    // Taken before playback starts, so that any later voice, step or character raises the counter
    // past it.
    const int request = ++self->voiceRequest_;
    auto playing = audio->playVoiceWithAssetFallback(address, asset);
    const bool played = co_await std::move(playing);
    // A voice stopped by a later one (or by leaving the character) did not fail: only the latest
    // request may show an error.
    if (!self || self->voiceRequest_ != request)
        co_return played;
    // Success also clears the message of an earlier failure.
    self->setAudioError(played ? std::nullopt : std::optional<QString>(QStringLiteral("单字音频播放失败，请重试")));
    co_return played;
}

void LearnSessionController::playChar() { auto playing = playCharTask(); }

QCoro::Task<void> LearnSessionController::playCharTask() { return runPlayChar(QPointer<LearnSessionController>(this)); }

QCoro::Task<void> LearnSessionController::runPlayChar(QPointer<LearnSessionController> self)
{
    if (!self)
        co_return;
    const int character = self->characterSerial_;
    auto playing = runPronunciation(self);
    const bool played = co_await std::move(playing);
    // Compares the character and not the voice request: a voice heard for this character counts
    // even if another was started since.
    if (!self || self->characterSerial_ != character)
        co_return;
    if (self->flags_.pronunciationPlayed != played) {
        // The flag follows the latest result, so a replay that returns false takes it back.
        self->flags_.pronunciationPlayed = played;
        emit self->stepChanged();
    }
}

// Plays the meaning, word and sentence voices. Address and label are taken by value because the
// coroutine outlives the call that started it; the label becomes the start of the error text.
QCoro::Task<bool> LearnSessionController::runLearningAudio(QPointer<LearnSessionController> self,
                                                           std::optional<QString> address, QString label)
{
    if (!self)
        co_return false;
    self->resolveDefaults();
    if (isBlank(address)) {
        self->setAudioError(label + QStringLiteral("音频暂不可用，请稍后重试"));
        co_return false;
    }
    self->setAudioError(std::nullopt);
    QPointer<AudioPlayerManager> audio = self->audio_;
    if (!audio)
        co_return false;
    const int request = ++self->voiceRequest_;
    auto playing = audio->playVoice(QUrl(*address));
    const bool played = co_await std::move(playing);
    // Failure is reported just for the latest voice. The old error was already cleared before
    // playing, so success needs nothing here.
    if (self && !played && self->voiceRequest_ == request)
        self->setAudioError(label + QStringLiteral("音频播放失败，请重试"));
    co_return played;
}

void LearnSessionController::understandMeaning()
{
    if (!flags_.meaningUnderstood) {
        // The tap itself counts as understanding. It is set before the voice and does not depend
        // on it, so a missing recording does not hold the child up.
        flags_.meaningUnderstood = true;
        emit stepChanged();
    }
    const std::optional<Character> c = currentChar();
    if (c && !isBlank(c->audioZili))
        auto playing = runLearningAudio(QPointer<LearnSessionController>(this), c->audioZili, QStringLiteral("字义"));
}

void LearnSessionController::tapWord(int index) { auto tapping = tapWordTask(index); }

QCoro::Task<void> LearnSessionController::tapWordTask(int index)
{
    return runTapWord(QPointer<LearnSessionController>(this), index);
}

QCoro::Task<void> LearnSessionController::runTapWord(QPointer<LearnSessionController> self, int index)
{
    if (!self)
        co_return;
    // The cards are built again rather than remembered; the fixed seed puts them in the order the
    // child saw.
    const QVariantList cards = self->wordOptions();
    const std::optional<Character> c = self->currentChar();
    if (index < 0 || index >= cards.size() || !c)
        co_return;
    const bool isTarget = cards.at(index).toMap().value(QStringLiteral("isTarget")).toBool();
    const int character = self->characterSerial_;
    // Any card plays the same recording, the word to be recognised. A child who taps the other
    // card hears the target and is then asked to listen again.
    auto playing = runLearningAudio(self, c->audioWord0, QStringLiteral("词语"));
    const bool played = co_await std::move(playing);
    if (!self || self->characterSerial_ != character)
        co_return;
    // Passing needs the right card and a voice that was really played. If the target's voice
    // failed, runLearningAudio() has already shown the error and no second message follows.
    if (isTarget && played && !self->flags_.wordChosen) {
        self->flags_.wordChosen = true;
        emit self->stepChanged();
    } else if (!isTarget) {
        emit self->message(QStringLiteral("再听一次，看看豆豆先读了哪个词"));
    }
}

// Purely an extra: listening to the sentence sets no flag, so the step gate does not depend on it.
void LearnSessionController::playSentence()
{
    const std::optional<Character> c = currentChar();
    if (c)
        auto playing = runLearningAudio(QPointer<LearnSessionController>(this), c->audioSentence, QStringLiteral("例句"));
}

// Tracing -----------------------------------------------------------------------------------------

void LearnSessionController::traceDown(double x, double y, double timestampMs)
{
    // Brings the trace up to date before the first point, so that a stroke is taken for the
    // character now shown.
    followCurrentCharacter();
    tracing_->down(x, y, timestampMs);
}

void LearnSessionController::traceMove(double x, double y, double timestampMs) { tracing_->move(x, y, timestampMs); }

void LearnSessionController::traceUp(double x, double y, double timestampMs) { tracing_->up(x, y, timestampMs); }

void LearnSessionController::traceCancel() { tracing_->cancel(); }

void LearnSessionController::clearTrace() { tracing_->clear(); }

// The test step -----------------------------------------------------------------------------------

void LearnSessionController::playTestPrompt() { auto playing = playTestPromptTask(); }

QCoro::Task<void> LearnSessionController::playTestPromptTask()
{
    return runTestPrompt(QPointer<LearnSessionController>(this));
}

QCoro::Task<void> LearnSessionController::runTestPrompt(QPointer<LearnSessionController> self)
{
    if (!self)
        co_return;
    // Replaying locks the tiles until the voice has ended, so that no answer is given halfway
    // through the prompt.
    if (self->testPromptPlayed_) {
        self->testPromptPlayed_ = false;
        emit self->testChanged();
    }
    const int character = self->characterSerial_;
    auto playing = runPronunciation(self);
    const bool played = co_await std::move(playing);
    // A prompt that ends after the child moved on must not unlock the next character's tiles.
    if (!self || self->characterSerial_ != character)
        co_return;
    if (self->testPromptPlayed_ != played) {
        self->testPromptPlayed_ = played;
        emit self->testChanged();
    }
    if (!played)
        emit self->message(QStringLiteral("题目读音未播放，请重试"));
}

void LearnSessionController::selectOption(const QVariant &optionId)
{
    bool ok = false;
    const double id = optionId.toDouble(&ok);
    // QML numbers may arrive as doubles. Text that is not a number is refused, and so are infinity
    // and NaN, whose conversion to an integer is undefined.
    if (!ok || !std::isfinite(id))
        return;
    auto answering = handleTestSelect(qint64(id));
}

// Asked after the waits of an answer: is the page still where the child tapped? One difference in
// submission, notifier, user, child, plan, task, revision or character makes the answer stale.
bool LearnSessionController::submissionIsCurrent(const Submission &s) const
{
    if (submissionSerial_ != s.serial)
        return false;
    CharacterNotifier *notifier = notifier_;
    if (!notifier || notifier != s.notifier)
        return false;
    // An unknown user fails the check outright, so two absent ids do not pass for a match.
    if (!s.requestUserId || userId_ != *s.requestUserId || notifier->requestUserId() != s.requestUserId)
        return false;
    // Notifier and client must both still stand for the child of the tap; they are separate
    // objects and can change at different moments.
    if (notifier->requestChildId() != s.requestChildId || !client_ || client_->childId() != s.requestChildId)
        return false;
    const std::optional<QString> planId =
        notifier->currentPlan() ? std::optional<QString>(notifier->currentPlan()->planId) : std::nullopt;
    if (planId != s.planId || notifier->currentTaskId() != s.taskId)
        return false;
    if (notifier->stateRevision() != s.stateRevision)
        return false;
    const std::optional<Character> c = currentChar();
    return c && c->id == s.charId;
}

// The common way out for an answer that failed or was overtaken. It brings the totals in line with
// the present session, frees the tiles and shows the text if there is one.
void LearnSessionController::answerNoLongerCounts(const Submission &s, const std::optional<QString> &text)
{
    // If the child, plan or task changed, the key differs and the old totals are dropped; with the
    // same key this call changes nothing.
    if (!submissionIsCurrent(s))
        activateTelemetrySession();
    // A later answer (or a reload) owns the tiles now: only the answer that is still the latest
    // one gives them back.
    if (submissionSerial_ == s.serial)
        resetAnswer();
    if (text && !text->isEmpty())
        emit message(shownText(*text, kSaveFailed));
}

QCoro::Task<void> LearnSessionController::handleTestSelect(qint64 optionId)
{
    // One answer at a time: testResult is set before the first wait, so a second tap during saving
    // ends here.
    if (flags_.testResult)
        co_return;
    if (!testPromptPlayed_) {
        emit message(QStringLiteral("先听清题目读音，再选择汉字"));
        co_return;
    }
    const std::optional<Character> c = currentChar();
    if (!c)
        co_return;
    resolveDefaults();
    // Done before the snapshot, so this answer is counted in the session that is valid at the tap.
    activateTelemetrySession();

    // A snapshot of who answers what, taken before anything waits; submissionIsCurrent() later
    // compares the page with it.
    Submission s;
    s.serial = ++submissionSerial_;
    s.charId = c->id;
    s.notifier = notifier_;
    if (notifier_) {
        s.requestUserId = notifier_->requestUserId();
        s.requestChildId = notifier_->requestChildId();
        if (notifier_->currentPlan())
            s.planId = notifier_->currentPlan()->planId;
        s.taskId = notifier_->currentTaskId();
        s.stateRevision = notifier_->stateRevision();
    }
    s.isCorrect = optionId == c->id;

    const qint64 now = nowMs();
    // Whole seconds from 1 to 600: 400 ms count as 1, 12900 ms as 12 and twenty minutes as 600. A
    // clock that was set back also gives 1.
    const int duration = int(std::clamp<qint64>((now - charStartedAt_) / 1000, 1, 600));
    // A second attempt at the same character is timed from this tap, not from when the character
    // appeared.
    charStartedAt_ = now;

    // The tile changes colour at once, while resultSaved stays false until the recording has come
    // through.
    flags_.testResult = s.isCorrect ? kCorrect : kWrong;
    selectedOptionId_ = optionId;
    flags_.resultSaved = false;
    emit testChanged();
    emit stepChanged();
    setMascotMood(s.isCorrect ? QStringLiteral("happy") : QStringLiteral("wrong"));

    s.primaryDaily = isPrimaryDaily();
    LearningAnswer answer;
    answer.charId = c->id;
    answer.durationSeconds = duration;
    answer.isCorrect = s.isCorrect;
    answer.isReview = isReviewSession();
    answer.quality = s.isCorrect ? 4 : 1;
    answer.userId = userId_;
    // Just the daily lesson's answer carries plan, task and versions. isPrimaryDaily() has found
    // both plan and task, which the dereferences here depend on.
    if (s.primaryDaily) {
        const DailyPlan &plan = *notifier_->currentPlan();
        answer.planId = plan.planId;
        answer.taskId = notifier_->currentTask()->taskId;
        answer.expectedPlanVersion = plan.version;
        answer.curriculumVersion = plan.curriculumVersion;
        answer.contentVersion = plan.contentVersion;
    }
    // The callback owns a share of the flag and can still set it when the page is gone. Copies of
    // s point to the same flag, so runAnswer() sees the change.
    std::shared_ptr<bool> accepted = s.accepted;
    answer.onTargetAccepted = [accepted] { *accepted = true; };

    // Nothing after this wait touches the page, so it may be destroyed while the answer is being
    // recorded.
    auto running = runAnswer(QPointer<LearnSessionController>(this), s, std::move(answer));
    co_await std::move(running);
}

QCoro::Task<void> LearnSessionController::runAnswer(QPointer<LearnSessionController> self, Submission s,
                                                    LearningAnswer answer)
{
    if (!self)
        co_return;
    // Whatever escapes this answer, its tiles come back to life.
    const int unwinding = std::uncaught_exceptions();
    // A higher count of uncaught exceptions than at the start means this coroutine is being left
    // by a throw, and the tiles are then released. An ordinary co_return leaves them as they are.
    const auto release = qScopeGuard([self, serial = s.serial, unwinding] {
        if (std::uncaught_exceptions() > unwinding && self && self->submissionSerial_ == serial)
            self->resetAnswer();
    });
    // Filled by resolveDefaults() in handleTestSelect(); the copy stays usable if the page closes
    // during the wait.
    CharacterApi api = *self->characterApi_;
    const std::optional<CurriculumLessonSelection> selection = self->selection_;
    SyncResult result;
    std::optional<QJsonObject> response;
    bool failed = false;
    try {
        auto recording = api.recordLearning(std::move(answer));
        result = co_await std::move(recording);
        if (!self)
            co_return;
        if (result.data.isObject())
            response = result.data.toObject();
        // Three things must agree: the callback reported acceptance, the result says the same, and
        // the page has not moved on. Otherwise the answer does not count here and the result's
        // message is shown.
        if (!*s.accepted || !result.targetAccepted || !self->submissionIsCurrent(s)) {
            self->answerNoLongerCounts(s, result.message);
            co_return;
        }

        // In the daily lesson right and wrong answers alike are applied to the plan. Getting no
        // plan back is treated like a changed plan.
        if (s.primaryDaily) {
            std::optional<DailyPlan> plan;
            if (QPointer<CharacterNotifier> notifier = s.notifier) {
                auto applying = notifier->applyLearningResult(s.charId, result, s.isCorrect);
                plan = co_await std::move(applying);
            }
            if (!self)
                co_return;
            if (!plan || !self->submissionIsCurrent(s)) {
                self->answerNoLongerCounts(s, QStringLiteral("课程计划已变化，请返回地图重新进入"));
                co_return;
            }
        } else if (s.isCorrect && !selection) {
            // Reached by a correct answer outside the daily task and without a chosen lesson, such
            // as in a plain review. Wrong answers leave the character uncompleted.
            std::optional<SyncResult> reported;
            if (QPointer<CharacterNotifier> notifier = s.notifier) {
                auto completing = notifier->completeCurrentChar(s.charId);
                reported = co_await std::move(completing);
            }
            if (!self)
                co_return;
            // A completion that is not yet synced replaces the result, so the closing message and
            // the reward line speak of the less finished state. response keeps the data of the
            // recording itself.
            if (reported && reported->state != SyncState::synced)
                result = *reported;
        }

        if (s.isCorrect && selection) {
            // The id after the answered one, or -1 if none follows. With ids 4, 9, 6 an answer to
            // 9 gives 6, and an answer to 6 gives -1.
            qint64 nextCursor = -1;
            if (const QList<Character> *list = self->characterList()) {
                for (qsizetype i = 0; i + 1 < list->size(); ++i) {
                    if (list->at(i).id == s.charId) {
                        nextCursor = list->at(i + 1).id;
                        break;
                    }
                }
            }
            if (QPointer<CharacterNotifier> notifier = s.notifier) {
                auto saving = notifier->saveCurriculumCursor(nextCursor);
                co_await std::move(saving);
            }
            if (!self)
                co_return;
            // The page may have changed while the cursor was being saved, so the answer is checked
            // again before it is counted.
            if (!self->submissionIsCurrent(s)) {
                self->answerNoLongerCounts(s, std::nullopt);
                co_return;
            }
        }
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    // Handled after the try block and after the test of self, since the page may have closed
    // before the failure.
    if (failed) {
        self->answerNoLongerCounts(s, kSaveFailed);
        co_return;
    }
    // The last check before the totals change; the branches above do not all repeat it after their
    // own waits.
    if (!self->submissionIsCurrent(s)) {
        self->answerNoLongerCounts(s, std::nullopt);
        co_return;
    }

    // The summary's reward line depends on the state of the last answer recorded.
    self->lastSyncState_ = result.state;
    // Replaces an earlier response for the same character, so a right answer after a wrong one
    // supplies the stars and the review time.
    if (response)
        self->responses_.insert(s.charId, *response);
    if (s.isCorrect) {
        // Switches the feedback from saving to saved, and is among the flags the step gate reads.
        self->flags_.resultSaved = true;
        emit self->testChanged();
        emit self->stepChanged();
    } else {
        self->wrongCounts_[s.charId] += 1;
        // Locks the tiles for the next try until the prompt has been heard again. The wrong mark
        // stays visible until backToPractice() removes it.
        self->testPromptPlayed_ = false;
        emit self->testChanged();
        const int ms = learningFeedbackDuration(kWrongFeedbackMs, self->animationsOff_);
        const int character = self->characterSerial_;
        const int serial = s.serial;
        // A plain pointer is enough: the function runs either right now or from a timer bound to
        // the page, which is dropped when the page is destroyed.
        LearnSessionController *page = self;
        const auto backToPractice = [page, character, serial] {
            // Only the answer shown is taken back; a newer character or answer stays as it is.
            if (page->characterSerial_ != character || page->submissionSerial_ != serial)
                return;
            page->resetAnswer();
            // The word has to be chosen again on the way back to the test. The flags for
            // pronunciation and meaning are kept, and the trace is not reset here.
            page->flags_.wordChosen = false;
            page->setStep(kPractice);
            // setStep() stays silent if the step is already "practice", yet the cleared word flag
            // has to be announced.
            emit page->stepChanged();
        };
        if (ms == 0)
            backToPractice();
        else
            QTimer::singleShot(ms, page, backToPractice);
    }
    // The answer has counted by now; this message just tells that it has not reached the synced
    // state.
    if (result.state != SyncState::synced)
        emit self->message(shownText(result.message, kSaveFailed));
}

} // namespace mt

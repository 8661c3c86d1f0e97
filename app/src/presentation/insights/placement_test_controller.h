#pragma once

#include "data/services/ai_recommend_service.h"
#include "presentation/shell/page_controller.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace mt {

// The placement test: 20 characters, each with readings to choose from, then the server's score
// and recommended level. The server's questions when it sends a full set, the built-in ones
// otherwise, so the test runs offline up to the report; a skip reports a skipped test.
class PlacementTestController : public PageController {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString level READ level WRITE setLevel NOTIFY parametersChanged)

    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(bool showResult READ showResult NOTIFY changed)
    Q_PROPERTY(bool usesServerQuestions READ usesServerQuestions NOTIFY changed)
    Q_PROPERTY(int questionCount READ questionCount NOTIFY changed)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY changed)
    Q_PROPERTY(int correctCount READ correctCount NOTIFY changed)
    Q_PROPERTY(int wrongCount READ wrongCount NOTIFY changed)
    Q_PROPERTY(bool answered READ answered NOTIFY changed)
    Q_PROPERTY(QVariant selectedAnswer READ selectedAnswerValue NOTIFY changed)
    Q_PROPERTY(QString character READ character NOTIFY changed)
    Q_PROPERTY(QVariantList options READ options NOTIFY changed)
    Q_PROPERTY(QString progressText READ progressText NOTIFY changed)
    Q_PROPERTY(QString correctText READ correctText NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString mainActionLabel READ mainActionLabel NOTIFY changed)
    Q_PROPERTY(bool mainActionEnabled READ mainActionEnabled NOTIFY changed)
    Q_PROPERTY(int score READ score NOTIFY changed)
    // The result shown is that of a skipped test: no figures of answers, no score.
    Q_PROPERTY(bool skipped READ skipped NOTIFY changed)
    Q_PROPERTY(double scoreRatio READ scoreRatio NOTIFY changed)
    Q_PROPERTY(bool scoreLow READ scoreLow NOTIFY changed)
    Q_PROPERTY(QString resultLevel READ resultLevel NOTIFY changed)
    Q_PROPERTY(QString levelLine READ levelLine NOTIFY changed)
    Q_PROPERTY(QString levelDescription READ levelDescription NOTIFY changed)

public:
    static inline const QString kSaveFailed = QStringLiteral("测评结果保存失败，请重试");

    explicit PlacementTestController(QObject *parent = nullptr);

    QString level() const { return level_; }
    void setLevel(const QString &level);

    bool loading() const { return loading_; }
    bool saving() const { return saving_; }
    bool showResult() const { return showResult_; }
    bool usesServerQuestions() const { return usesServerQuestions_; }
    const QList<TestQuestion> &questions() const { return questions_; }
    int questionCount() const { return int(questions_.size()); }
    int currentIndex() const { return currentIndex_; }
    int correctCount() const { return correctCount_; }
    int wrongCount() const { return std::max(0, questionCount() - correctCount_); }
    bool answered() const { return answered_; }
    std::optional<QString> selectedAnswer() const { return selectedAnswer_; }
    QVariant selectedAnswerValue() const { return selectedAnswer_ ? QVariant(*selectedAnswer_) : QVariant(); }
    QString character() const;
    // The shown question's options: { index, text, state, mark }, state "right", "wrong",
    // "selected" or "plain", mark a glyph name or empty.
    QVariantList options() const;
    QString progressText() const;
    QString correctText() const;
    double progress() const;
    QString mainActionLabel() const;
    bool mainActionEnabled() const;
    int score() const { return score_; }
    bool skipped() const { return skipped_; }
    double scoreRatio() const { return score_ / 100.0; }
    // The ring is orange below 70.
    bool scoreLow() const { return score_ < 70; }
    QString resultLevel() const { return resultLevel_; }
    // The level and its camp ("L2 进阶营").
    QString levelLine() const;
    QString levelDescription() const;

    // Loads the questions again and starts over.
    void reload() override;
    // Taps the option of that index: it becomes the selected answer while the question is open.
    Q_INVOKABLE void selectOption(int index);
    // The main button: confirms the selected answer, then moves on, or reports after the last.
    Q_INVOKABLE void mainAction();
    // "确定跳过" in the skip dialog: reports a skipped test with no right answers.
    Q_INVOKABLE void confirmSkip();
    // "开始学习" on the result: leaves the test, giving the level.
    Q_INVOKABLE void finish();
    // Leaves the test unfinished; nothing is reported.
    Q_INVOKABLE void leave();

signals:
    void changed();
    void notice(const QString &text);
    void navigationRequested(const QString &location);
    // The test is closed from its result, with the recommended level.
    void finished(const QString &level);
    // The questions have loaded (from the server or not).
    void loaded();
    // A report has ended, whichever way.
    void reportEnded();

private:
    void forgetShown() override;
    void resetTest(QList<TestQuestion> questions, bool fromServer);
    std::optional<TestQuestion> currentQuestion() const;
    void saveResult(int correctCount, bool skipped);
    static QCoro::Task<void> load(QPointer<PlacementTestController> self);
    static QCoro::Task<void> report(QPointer<PlacementTestController> self, int testSerial, qint64 userId,
                                    int correctCount, int totalQuestions, bool skipped);

    QString level_ = QStringLiteral("L1");
    QList<TestQuestion> questions_;
    bool usesServerQuestions_ = false;
    int currentIndex_ = 0;
    int correctCount_ = 0;
    std::optional<QString> selectedAnswer_;
    bool answered_ = false;
    bool loading_ = true;
    bool saving_ = false;
    bool showResult_ = false;
    int score_ = 0;
    bool skipped_ = false;
    QString resultLevel_ = QStringLiteral("L1");
    // Moves on with every new test, so that a report of an earlier one changes nothing.
    int testSerial_ = 0;
};

} // namespace mt

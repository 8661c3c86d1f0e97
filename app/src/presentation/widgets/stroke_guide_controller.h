#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QTimer;
class QVariantAnimation;

namespace mt {

struct CharacterStrokeData;

// The stroke-order demonstration of one character: each stroke grows like a moving pen for
// 800 ms, rests for 300 ms, and the next one follows; completed is emitted after the last rest.
// The character is looked up once, when the guide is made; a guide for another character is a new
// guide. Replay restarts from the first stroke at any moment and supersedes the running sequence.
class StrokeGuideController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString character READ character WRITE setCharacter NOTIFY characterChanged)
    Q_PROPERTY(bool hasData READ hasData NOTIFY characterChanged)
    Q_PROPERTY(int strokeCount READ strokeCount NOTIFY characterChanged)
    Q_PROPERTY(int currentStroke READ currentStroke NOTIFY stateChanged)
    Q_PROPERTY(bool isAnimating READ isAnimating NOTIFY stateChanged)
    Q_PROPERTY(QString headerText READ headerText NOTIFY stateChanged)
    Q_PROPERTY(QString currentStrokeName READ currentStrokeName NOTIFY stateChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY stateChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)

public:
    static constexpr int strokeDurationMs = 800;
    static constexpr int restMs = 300;

    explicit StrokeGuideController(QObject *parent = nullptr);
    ~StrokeGuideController() override;

    QString character() const { return character_; }
    // Taken before the guide is complete; later changes are ignored (a new character is a new guide).
    void setCharacter(const QString &character);

    bool hasData() const { return data_ != nullptr; }
    int strokeCount() const;
    int currentStroke() const { return currentStroke_; }
    bool isAnimating() const { return isAnimating_; }
    // The eased progress of the stroke being drawn, 0 to 1.
    double progress() const { return progress_; }

    // "第 N/M 笔", N capped at M.
    QString headerText() const;
    // The name of the stroke being drawn; empty once all strokes are drawn.
    QString currentStrokeName() const;
    QString statusText() const;

    Q_INVOKABLE void replay();

    // Starts the guide outside QML (tests); QML starts it when the component is complete.
    void start();

    void classBegin() override {}
    void componentComplete() override { start(); }

signals:
    void characterChanged();
    void stateChanged();
    void progressChanged();
    // A demonstration has played all strokes.
    void completed();

private:
    void playNextStroke();
    void strokeDrawn();
    void restEnded();

    QString character_;
    const CharacterStrokeData *data_ = nullptr;
    bool started_ = false;
    int currentStroke_ = 0;
    bool isAnimating_ = false;
    double progress_ = 0;
    QVariantAnimation *clock_;
    QTimer *rest_;
};

} // namespace mt

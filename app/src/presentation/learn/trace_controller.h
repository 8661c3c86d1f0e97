#pragma once

#include "presentation/learn/stroke_trace_check.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace mt {

struct CharacterStrokeData;

// The tracing on the writing grid of one character: the pen's events, the ink the child leaves,
// and whether the character counts as traced.
//
// With stroke data and the stroke-aware check on (the default), the trace is guided: the child
// writes the strokes in order; a stroke that matches the next expected one stays inked and the
// following one is shown, a stroke that does not is named for another try and its ink is handed
// to the fading layer. The character counts once every stroke matched and the whole trace keeps
// the basic rule (inside the grid, long enough, not too quick); strokes after that are not taken
// until the trace is cleared. Without stroke data, or with the
// check switched off, the basic rule alone decides on every finished trace, and every trace stays
// inked. Ink is kept until the trace is cleared or a new character begins.
//
// Positions are in the grid's pixels (0 to the grid's side); ink is kept in the unit square of the
// model box (writingModelBox), so it follows the grid when the window is resized.
class TraceController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the learn session")
    Q_PROPERTY(double gridSide READ gridSide NOTIFY changed)
    Q_PROPERTY(QString character READ character NOTIFY changed)
    Q_PROPERTY(bool strokeAware READ strokeAware NOTIFY changed)
    Q_PROPERTY(bool traced READ traced NOTIFY changed)
    // The stroke-aware check applies to this character (the check is on and it has data).
    Q_PROPERTY(bool strokeCheckActive READ strokeCheckActive NOTIFY changed)
    // Strokes of the running attempt that matched, in order.
    Q_PROPERTY(int matchedStrokes READ matchedStrokes NOTIFY changed)
    // The stroke to write next (0-based) while the guided trace waits for it; -1 otherwise.
    Q_PROPERTY(int nextStroke READ nextStroke NOTIFY changed)
    // The stroke to try again (1-based); 0 when none.
    Q_PROPERTY(int retryStroke READ retryStroke NOTIFY changed)
    Q_PROPERTY(QString feedback READ feedback NOTIFY changed)
    Q_PROPERTY(QString canvasLabel READ canvasLabel NOTIFY changed)
    // "清除重描" wipes the ink and the flag: it is offered once there is something to wipe.
    Q_PROPERTY(bool canClear READ canClear NOTIFY changed)
    Q_PROPERTY(QString clearHint READ clearHint NOTIFY changed)

public:
    explicit TraceController(QObject *parent = nullptr);

    double gridSide() const { return gridSide_; }
    void setGridSide(double side);
    QString character() const { return character_; }
    // Another character starts everything over, the flag included.
    void setCharacter(const QString &character);
    bool strokeAware() const { return strokeAware_; }
    // A change of rule starts the running attempt over under the new rule; the flag stays.
    void setStrokeAware(bool on);

    bool traced() const { return traced_; }
    bool strokeCheckActive() const { return strokeData() != nullptr; }
    int matchedStrokes() const { return strokeCheckActive() ? int(kept_.size()) : 0; }
    int nextStroke() const;
    int retryStroke() const { return retryStroke_.value_or(0); }
    QString feedback() const;
    QString canvasLabel() const;
    bool canClear() const { return traced_ || !kept_.isEmpty(); }
    QString clearHint() const;

    // The ink, in the unit square of the model box: the strokes that stay, the stroke being drawn,
    // and the last stroke that was named for another try (drawn fading).
    const QList<TracedStroke> &keptInk() const { return kept_; }
    const TracedStroke &runningInk() const { return running_; }
    const TracedStroke &rejectedInk() const { return rejected_; }

    Q_INVOKABLE void down(double x, double y, double timestampMs);
    Q_INVOKABLE void move(double x, double y, double timestampMs);
    Q_INVOKABLE void up(double x, double y, double timestampMs);
    // The pointer was taken away: the running trace is dropped, the flag stays.
    Q_INVOKABLE void cancel();
    // "清除重描": no ink, no attempt, not traced.
    Q_INVOKABLE void clear();
    // A new character or a new visit: as clear, and the running trace is dropped too.
    void reset();

signals:
    void changed();
    // The ink to draw changed (every pen move while drawing).
    void inkChanged();
    // A stroke was named for another try; its ink is in rejectedInk.
    void strokeRejected();

private:
    const CharacterStrokeData *strokeData() const;
    void guidedUp(double timestampMs);
    void dropRunning();
    void restartAttempt();

    double gridSide_ = 260;
    QString character_;
    bool strokeAware_ = true;
    bool traced_ = false;

    // The running trace, in grid pixels for the basic rule.
    std::optional<double> startedAt_;
    std::optional<QPointF> lastPoint_;
    double pathLength_ = 0;
    bool leftGrid_ = false;

    // The guided attempt (its strokes are the kept ink): when its first stroke began and the
    // length drawn in its matched strokes.
    std::optional<double> attemptStartedAt_;
    double attemptPathLength_ = 0;
    std::optional<int> retryStroke_;

    QList<TracedStroke> kept_;
    TracedStroke running_;
    TracedStroke rejected_;
};

} // namespace mt

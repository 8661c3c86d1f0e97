#pragma once

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace mt {

struct CharacterStrokeData;

// One layer of the writing box, drawn in box coordinates (0 to the item's width): the guide lines,
// the finished strokes, or the stroke being drawn with its pen tip.
class StrokeCanvas : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Layer part READ part WRITE setPart NOTIFY partChanged)
    Q_PROPERTY(QString character READ character WRITE setCharacter NOTIFY characterChanged)
    // Grid: unused. Finished: the number of finished strokes. Current: the index of the stroke.
    Q_PROPERTY(int strokeIndex READ strokeIndex WRITE setStrokeIndex NOTIFY strokeIndexChanged)
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY progressChanged)

public:
    enum Layer { Grid, Finished, Current };
    Q_ENUM(Layer)

    explicit StrokeCanvas(QQuickItem *parent = nullptr);

    Layer part() const { return layer_; }
    void setPart(Layer layer);
    QString character() const { return character_; }
    void setCharacter(const QString &character);
    int strokeIndex() const { return strokeIndex_; }
    void setStrokeIndex(int index);
    double progress() const { return progress_; }
    void setProgress(double progress);

    void paint(QPainter *painter) override;

signals:
    void partChanged();
    void characterChanged();
    void strokeIndexChanged();
    void progressChanged();

private:
    void paintGrid(QPainter *painter) const;
    void paintFinished(QPainter *painter) const;
    void paintCurrent(QPainter *painter) const;

    Layer layer_ = Grid;
    QString character_;
    const CharacterStrokeData *data_ = nullptr;
    int strokeIndex_ = 0;
    double progress_ = 0;
};

} // namespace mt

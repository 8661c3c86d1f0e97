#pragma once

#include <QColor>
#include <QFont>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace mt {

struct CharacterStrokeData;

// One layer of the writing box, drawn in box coordinates (0 to the item's width, the stroke data's
// unit square): the guide lines, the finished strokes, the stroke being drawn with its pen tip, the
// faint model character laid over the strokes' box, or the hint of the stroke to write next (its
// start point and its way, faintly).
class StrokeCanvas : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Layer part READ part WRITE setPart NOTIFY partChanged)
    Q_PROPERTY(QString character READ character WRITE setCharacter NOTIFY characterChanged)
    // Grid: unused. Finished: the number of finished strokes. Current: the index of the stroke.
    Q_PROPERTY(int strokeIndex READ strokeIndex WRITE setStrokeIndex NOTIFY strokeIndexChanged)
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY progressChanged)
    // Model and NextStroke: the colour to draw in; Model: the font of the glyph.
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY fontChanged)
    Q_PROPERTY(bool hasData READ hasData NOTIFY characterChanged)

public:
    enum Layer { Grid, Finished, Current, Model, NextStroke };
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
    QColor color() const { return color_; }
    void setColor(const QColor &color);
    QFont font() const { return font_; }
    void setFont(const QFont &font);
    bool hasData() const { return data_ != nullptr; }

    void paint(QPainter *painter) override;

signals:
    void partChanged();
    void characterChanged();
    void strokeIndexChanged();
    void progressChanged();
    void colorChanged();
    void fontChanged();

private:
    void paintGrid(QPainter *painter) const;
    void paintFinished(QPainter *painter) const;
    void paintCurrent(QPainter *painter) const;
    void paintModel(QPainter *painter) const;
    void paintNextStroke(QPainter *painter) const;

    Layer layer_ = Grid;
    QString character_;
    const CharacterStrokeData *data_ = nullptr;
    int strokeIndex_ = 0;
    double progress_ = 0;
    QColor color_ = QColor::fromRgba(0xFFE95B3F);
    QFont font_;
};

} // namespace mt

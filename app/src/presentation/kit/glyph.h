#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace mt {

// A line glyph of the application's own icon set, drawn in one colour at any size.
// Each glyph has an outlined and a filled form; names: house, refresh, book, map, family,
// star, play, check, arrowRight, sparkle, pencil, ear, mail, lock, face, checkCircle, speak,
// lightbulb, arrowLeft, trophy, speaker, speakerMuted, hand, celebration, barChart, eye, timer,
// hourglass, gamepad, flame, letters, crosshair, mosaic, cancelCircle, percent, dragHandle, search,
// sortLines, calendar, alertCircle, analytics, trendingUp, pieChart, warning, brokenPicture.
class MtGlyph : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(bool filled READ filled WRITE setFilled NOTIFY filledChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(bool valid READ valid NOTIFY nameChanged)
public:
    explicit MtGlyph(QQuickItem *parent = nullptr);

    QString name() const { return name_; }
    void setName(const QString &name);
    bool filled() const { return filled_; }
    void setFilled(bool filled);
    QColor color() const { return color_; }
    void setColor(const QColor &color);
    bool valid() const;

    // The SVG document of a glyph in a colour; empty for an unknown name.
    static QByteArray svg(const QString &name, bool filled, const QColor &color);
    static QStringList names();

    void paint(QPainter *painter) override;

signals:
    void nameChanged();
    void filledChanged();
    void colorChanged();

private:
    QString name_;
    bool filled_ = false;
    QColor color_ = Qt::black;
};

} // namespace mt

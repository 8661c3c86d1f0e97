#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace mt {

// A point of the writing box's unit square: x from the left edge (0) to the right (1), y from the
// top (0) down to the bottom (1).
struct StrokePoint {
    double x = 0;
    double y = 0;
    bool operator==(const StrokePoint &) const = default;
};

// One stroke: its name ("横", "竖钩", ...) and the pen's path, straight between the points.
struct Stroke {
    QString name;
    QList<StrokePoint> points;
};

// A character's strokes in writing order.
struct CharacterStrokeData {
    QList<Stroke> strokes;
    int totalStrokes() const { return int(strokes.size()); }
};

// The stroke order of the characters built into the application. The table is made on the first
// lookup and shared, unchanged, by every reader for the life of the process.
class StrokeDataRepository {
public:
    // The data stored under exactly this text (no trimming or normalisation); null when none.
    static const CharacterStrokeData *getStrokeData(const QString &character);
    // The characters of the table, in its order.
    static QStringList characters();
};

} // namespace mt

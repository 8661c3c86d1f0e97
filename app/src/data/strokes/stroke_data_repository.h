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

// The stroke order of the characters the application teaches. The 26 characters of the built-in
// table keep the table's own values; every other curriculum character is answered from the packaged
// stroke resource, which is read the first time a lookup misses the table (never at start-up) and
// only once. A record, once made, is shared unchanged by every reader for the life of the process.
// Lookups happen on the user-interface thread only.
class StrokeDataRepository {
public:
    // The data stored under exactly this text (no trimming or normalisation); null when none.
    static const CharacterStrokeData *getStrokeData(const QString &character);
    // The characters of the built-in table, in its order.
    static QStringList characters();

    // The packaged resource alone, without the table (null when the resource has no such
    // character); reading it loads the resource as a table miss does.
    static const CharacterStrokeData *packagedStrokeData(const QString &character);
    // The characters of the packaged resource, in its order.
    static QStringList packagedCharacters();
    // Whether the packaged resource has been read yet.
    static bool packagedResourceLoaded();
};

} // namespace mt

/*
 * Finds the strokes of a character, first in a table compiled into the program and then in a
 * packaged binary resource. The table is built on first use and does not change afterwards. The
 * resource is read and indexed once, when a lookup first needs it, and its records are decoded one
 * at a time and cached. Callers get pointers into these static stores, so they must not delete
 * them. Packaged lookups move a shared read position and fill the caches without a lock, so they
 * must not run at the same time.
 */
#include "data/strokes/stroke_data_repository.h"

#include <QFile>
#include <QHash>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace mt {

namespace {

// One stroke as written in the source table. The name points at a string literal, which lives as
// long as the program, so nothing has to free it.
struct StrokeRow {
    const char16_t *name;
    QList<StrokePoint> points;
};

// One source row: a character and its strokes, whose list order is carried over into the finished
// data.
struct CharacterRow {
    const char16_t *character;
    QList<StrokeRow> strokes;
};

// The finished table. byCharacter holds addresses of elements inside rows, so rows must not grow,
// shrink or be copied away once the index is filled.
struct Table {
    std::vector<std::pair<QString, CharacterStrokeData>> rows; // in the table's order
    QHash<QString, const CharacterStrokeData *> byCharacter;
};

// Stroke counts and names are the application's own, also where they differ from a dictionary's.
const Table &table()
{
    // A function-level static is initialised once, on the first call, even when several threads
    // arrive together. The source rows are local to the lambda and are gone when it returns; only
    // the converted data stays.
    static const Table built = [] {
        // Points are fractions of the character's box, with x growing to the right and y growing
        // downward. In 十 the 横 runs from x 0.1 to 0.9 at about half height, and the 竖 runs from y
        // 0.15 down to 0.85. A bent stroke carries its corner as a point: the 横折 of 口 turns at
        // (0.75, 0.2).
        const std::vector<CharacterRow> source = {
            {u"一", {
            {u"横", {{0.1, 0.5}, {0.5, 0.48}, {0.9, 0.5}}},
        }},
            {u"二", {
            {u"横", {{0.2, 0.35}, {0.5, 0.33}, {0.8, 0.35}}},
            {u"横", {{0.1, 0.65}, {0.5, 0.63}, {0.9, 0.65}}},
        }},
            {u"三", {
            {u"横", {{0.25, 0.25}, {0.5, 0.23}, {0.75, 0.25}}},
            {u"横", {{0.2, 0.5}, {0.5, 0.48}, {0.8, 0.5}}},
            {u"横", {{0.1, 0.75}, {0.5, 0.73}, {0.9, 0.75}}},
        }},
            {u"十", {
            {u"横", {{0.1, 0.5}, {0.5, 0.48}, {0.9, 0.5}}},
            {u"竖", {{0.5, 0.15}, {0.5, 0.5}, {0.5, 0.85}}},
        }},
            {u"人", {
            {u"撇", {{0.5, 0.15}, {0.4, 0.4}, {0.2, 0.8}}},
            {u"捺", {{0.5, 0.15}, {0.6, 0.4}, {0.85, 0.8}}},
        }},
            {u"大", {
            {u"横", {{0.1, 0.35}, {0.5, 0.33}, {0.9, 0.35}}},
            {u"撇", {{0.5, 0.15}, {0.45, 0.4}, {0.2, 0.85}}},
            {u"捺", {{0.5, 0.35}, {0.6, 0.55}, {0.85, 0.85}}},
        }},
            {u"小", {
            {u"竖钩", {{0.5, 0.15}, {0.5, 0.6}, {0.45, 0.75}}},
            {u"撇", {{0.35, 0.45}, {0.25, 0.6}, {0.15, 0.75}}},
            {u"点", {{0.65, 0.45}, {0.75, 0.6}, {0.85, 0.75}}},
        }},
            {u"口", {
            {u"竖", {{0.25, 0.2}, {0.25, 0.5}, {0.25, 0.8}}},
            {u"横折", {{0.25, 0.2}, {0.5, 0.18}, {0.75, 0.2}, {0.75, 0.5}, {0.75, 0.8}}},
            {u"横", {{0.25, 0.8}, {0.5, 0.78}, {0.75, 0.8}}},
        }},
            {u"日", {
            {u"竖", {{0.25, 0.15}, {0.25, 0.5}, {0.25, 0.85}}},
            {u"横折", {{0.25, 0.15}, {0.5, 0.13}, {0.75, 0.15}, {0.75, 0.5}, {0.75, 0.85}}},
            {u"横", {{0.25, 0.5}, {0.5, 0.48}, {0.75, 0.5}}},
            {u"横", {{0.25, 0.85}, {0.5, 0.83}, {0.75, 0.85}}},
        }},
            {u"月", {
            {u"撇", {{0.35, 0.15}, {0.3, 0.4}, {0.15, 0.85}}},
            {u"横折钩", {{0.35, 0.15}, {0.55, 0.13}, {0.75, 0.15}, {0.75, 0.5}, {0.7, 0.8}}},
            {u"横", {{0.3, 0.45}, {0.5, 0.43}, {0.7, 0.45}}},
            {u"横", {{0.25, 0.65}, {0.45, 0.63}, {0.65, 0.65}}},
        }},
            {u"水", {
            {u"竖钩", {{0.5, 0.12}, {0.5, 0.5}, {0.45, 0.85}}},
            {u"横撇", {{0.35, 0.35}, {0.45, 0.33}, {0.3, 0.55}}},
            {u"撇", {{0.4, 0.55}, {0.3, 0.7}, {0.15, 0.85}}},
            {u"捺", {{0.55, 0.5}, {0.7, 0.65}, {0.88, 0.82}}},
        }},
            {u"火", {
            {u"点", {{0.3, 0.35}, {0.28, 0.42}}},
            {u"点", {{0.7, 0.35}, {0.72, 0.42}}},
            {u"撇", {{0.5, 0.15}, {0.4, 0.45}, {0.2, 0.85}}},
            {u"捺", {{0.5, 0.4}, {0.65, 0.6}, {0.85, 0.82}}},
        }},
            {u"木", {
            {u"横", {{0.1, 0.4}, {0.5, 0.38}, {0.9, 0.4}}},
            {u"竖", {{0.5, 0.12}, {0.5, 0.5}, {0.5, 0.88}}},
            {u"撇", {{0.5, 0.4}, {0.35, 0.6}, {0.15, 0.82}}},
            {u"捺", {{0.5, 0.4}, {0.65, 0.6}, {0.88, 0.82}}},
        }},
            {u"土", {
            {u"横", {{0.25, 0.3}, {0.5, 0.28}, {0.75, 0.3}}},
            {u"竖", {{0.5, 0.15}, {0.5, 0.5}, {0.5, 0.75}}},
            {u"横", {{0.1, 0.75}, {0.5, 0.73}, {0.9, 0.75}}},
        }},
            {u"田", {
            {u"竖", {{0.2, 0.15}, {0.2, 0.5}, {0.2, 0.85}}},
            {u"横折", {{0.2, 0.15}, {0.5, 0.13}, {0.8, 0.15}, {0.8, 0.5}, {0.8, 0.85}}},
            {u"横", {{0.2, 0.5}, {0.5, 0.48}, {0.8, 0.5}}},
            {u"竖", {{0.5, 0.15}, {0.5, 0.5}, {0.5, 0.85}}},
            {u"横", {{0.2, 0.85}, {0.5, 0.83}, {0.8, 0.85}}},
        }},
            {u"牛", {
            {u"撇", {{0.35, 0.15}, {0.25, 0.3}}},
            {u"横", {{0.2, 0.25}, {0.5, 0.23}, {0.8, 0.25}}},
            {u"横", {{0.15, 0.5}, {0.5, 0.48}, {0.85, 0.5}}},
            {u"竖", {{0.5, 0.15}, {0.5, 0.5}, {0.5, 0.88}}},
        }},
            {u"羊", {
            {u"点", {{0.35, 0.12}, {0.33, 0.18}}},
            {u"点", {{0.65, 0.12}, {0.67, 0.18}}},
            {u"横", {{0.2, 0.25}, {0.5, 0.23}, {0.8, 0.25}}},
            {u"横", {{0.15, 0.48}, {0.5, 0.46}, {0.85, 0.48}}},
            {u"竖", {{0.5, 0.15}, {0.5, 0.5}, {0.5, 0.88}}},
        }},
            {u"鱼", {
            {u"撇", {{0.5, 0.08}, {0.35, 0.2}}},
            {u"横折", {{0.35, 0.12}, {0.5, 0.1}, {0.65, 0.12}, {0.65, 0.25}, {0.65, 0.38}}},
            {u"横", {{0.35, 0.25}, {0.5, 0.23}, {0.65, 0.25}}},
            {u"横", {{0.25, 0.45}, {0.5, 0.43}, {0.75, 0.45}}},
            {u"竖", {{0.5, 0.38}, {0.5, 0.6}, {0.5, 0.78}}},
            {u"横", {{0.2, 0.6}, {0.5, 0.58}, {0.8, 0.6}}},
            {u"横", {{0.15, 0.78}, {0.5, 0.76}, {0.85, 0.78}}},
            {u"撇", {{0.35, 0.85}, {0.2, 0.95}}},
            {u"捺", {{0.65, 0.85}, {0.8, 0.95}}},
        }},
            {u"鸟", {
            {u"撇", {{0.45, 0.08}, {0.3, 0.2}}},
            {u"横折钩", {{0.3, 0.12}, {0.5, 0.1}, {0.7, 0.12}, {0.7, 0.35}, {0.65, 0.5}}},
            {u"横", {{0.3, 0.28}, {0.5, 0.26}, {0.7, 0.28}}},
            {u"竖", {{0.5, 0.28}, {0.5, 0.45}, {0.5, 0.62}}},
            {u"横", {{0.25, 0.5}, {0.5, 0.48}, {0.75, 0.5}}},
            {u"横", {{0.2, 0.68}, {0.5, 0.66}, {0.8, 0.68}}},
            {u"撇", {{0.35, 0.75}, {0.2, 0.9}}},
            {u"捺", {{0.65, 0.75}, {0.82, 0.9}}},
        }},
            {u"花", {
            {u"横", {{0.1, 0.15}, {0.5, 0.13}, {0.9, 0.15}}},
            {u"竖", {{0.5, 0.08}, {0.5, 0.2}, {0.5, 0.32}}},
            {u"撇", {{0.5, 0.15}, {0.35, 0.28}, {0.2, 0.4}}},
            {u"捺", {{0.5, 0.15}, {0.65, 0.28}, {0.82, 0.4}}},
            {u"撇", {{0.35, 0.45}, {0.25, 0.65}, {0.12, 0.88}}},
            {u"竖", {{0.5, 0.4}, {0.5, 0.65}, {0.5, 0.9}}},
            {u"竖弯钩", {{0.65, 0.45}, {0.65, 0.7}, {0.7, 0.85}, {0.85, 0.88}}},
        }},
            {u"草", {
            {u"横", {{0.1, 0.12}, {0.5, 0.1}, {0.9, 0.12}}},
            {u"竖", {{0.5, 0.05}, {0.5, 0.18}, {0.5, 0.3}}},
            {u"撇", {{0.5, 0.12}, {0.35, 0.25}, {0.2, 0.38}}},
            {u"捺", {{0.5, 0.12}, {0.65, 0.25}, {0.82, 0.38}}},
            {u"竖", {{0.3, 0.4}, {0.3, 0.65}, {0.3, 0.9}}},
            {u"横折", {{0.3, 0.4}, {0.5, 0.38}, {0.7, 0.4}, {0.7, 0.65}, {0.7, 0.9}}},
            {u"横", {{0.3, 0.65}, {0.5, 0.63}, {0.7, 0.65}}},
            {u"横", {{0.3, 0.9}, {0.5, 0.88}, {0.7, 0.9}}},
            {u"竖", {{0.5, 0.4}, {0.5, 0.65}, {0.5, 0.9}}},
        }},
            {u"林", {
            {u"横", {{0.05, 0.35}, {0.25, 0.33}, {0.45, 0.35}}},
            {u"竖", {{0.25, 0.12}, {0.25, 0.5}, {0.25, 0.88}}},
            {u"撇", {{0.25, 0.35}, {0.15, 0.6}, {0.05, 0.82}}},
            {u"捺", {{0.25, 0.35}, {0.35, 0.6}, {0.48, 0.82}}},
            {u"横", {{0.55, 0.35}, {0.75, 0.33}, {0.95, 0.35}}},
            {u"竖", {{0.75, 0.12}, {0.75, 0.5}, {0.75, 0.88}}},
            {u"撇", {{0.75, 0.35}, {0.65, 0.6}, {0.55, 0.82}}},
            {u"捺", {{0.75, 0.35}, {0.85, 0.6}, {0.98, 0.82}}},
        }},
            {u"石", {
            {u"横", {{0.15, 0.2}, {0.4, 0.18}, {0.65, 0.2}}},
            {u"撇", {{0.4, 0.12}, {0.3, 0.35}, {0.15, 0.55}}},
            {u"竖", {{0.3, 0.35}, {0.3, 0.6}, {0.3, 0.85}}},
            {u"横折", {{0.3, 0.5}, {0.5, 0.48}, {0.7, 0.5}, {0.7, 0.68}, {0.7, 0.85}}},
            {u"横", {{0.3, 0.85}, {0.5, 0.83}, {0.7, 0.85}}},
        }},
            {u"米", {
            {u"点", {{0.3, 0.2}, {0.28, 0.26}}},
            {u"点", {{0.7, 0.2}, {0.72, 0.26}}},
            {u"横", {{0.1, 0.4}, {0.5, 0.38}, {0.9, 0.4}}},
            {u"竖", {{0.5, 0.1}, {0.5, 0.5}, {0.5, 0.9}}},
            {u"撇", {{0.5, 0.4}, {0.35, 0.65}, {0.15, 0.88}}},
            {u"捺", {{0.5, 0.4}, {0.65, 0.65}, {0.88, 0.88}}},
        }},
            {u"禾", {
            {u"撇", {{0.5, 0.08}, {0.35, 0.2}}},
            {u"横", {{0.15, 0.25}, {0.5, 0.23}, {0.85, 0.25}}},
            {u"竖", {{0.5, 0.12}, {0.5, 0.45}, {0.5, 0.78}}},
            {u"撇", {{0.5, 0.45}, {0.35, 0.65}, {0.15, 0.88}}},
            {u"捺", {{0.5, 0.45}, {0.65, 0.65}, {0.88, 0.88}}},
        }},
            {u"虫", {
            {u"竖", {{0.3, 0.12}, {0.3, 0.35}, {0.3, 0.58}}},
            {u"横折", {{0.3, 0.12}, {0.5, 0.1}, {0.7, 0.12}, {0.7, 0.35}, {0.7, 0.58}}},
            {u"横", {{0.3, 0.35}, {0.5, 0.33}, {0.7, 0.35}}},
            {u"横", {{0.2, 0.58}, {0.5, 0.56}, {0.8, 0.58}}},
            {u"竖", {{0.5, 0.45}, {0.5, 0.65}, {0.5, 0.85}}},
            {u"点", {{0.25, 0.75}, {0.22, 0.82}}},
            {u"点", {{0.75, 0.75}, {0.78, 0.82}}},
        }},
        };
        Table t;
        t.rows.reserve(source.size());
        for (const CharacterRow &row : source) {
            CharacterStrokeData data;
            for (const StrokeRow &stroke : row.strokes)
                data.strokes.append(Stroke{QString::fromUtf16(stroke.name), stroke.points});
            t.rows.emplace_back(QString::fromUtf16(row.character), std::move(data));
        }
        // The index is filled in a second pass, after the last row is added, so that no later
        // growth of the vector can move an element whose address was taken. The loop must bind by
        // reference, since the address of a copy would be dead after its turn.
        for (const auto &[character, data] : t.rows)
            t.byCharacter.insert(character, &data);
        // Returning the local table moves it or builds it in place, and either way the vector
        // keeps its elements where they are. A copy would leave byCharacter pointing at the old
        // rows.
        return t;
    }();
    return built;
}

// The packaged stroke resource written by tools/strokes: "MTSO", a version byte, the stroke names,
// then per character its text, its strokes and their points (see tools/strokes/build.mjs). The
// index of where each character starts is made when the resource is read; a character's record is
// decoded on its first lookup and kept.
class PackagedStrokes {
public:
    // The first call constructs the object, and with that reads and indexes the resource; later
    // calls only return it.
    static PackagedStrokes &instance()
    {
        static PackagedStrokes packaged;
        return packaged;
    }

    // The flag lives outside the instance so that it can be asked without causing the load. It is
    // handed out by reference because the constructor sets it.
    static bool &loaded()
    {
        static bool isLoaded = false;
        return isLoaded;
    }

    // Looks in the decoded records first, then in the index, and decodes only on the first
    // request. Null means that the character isn't indexed or that its record gave no strokes.
    const CharacterStrokeData *find(const QString &character)
    {
        const auto known = decoded_.constFind(character);
        // The test is against the end of the hash and not for a null pointer, because a stored
        // null is a valid answer: this character was tried and has no data.
        if (known != decoded_.constEnd())
            return *known;
        const auto at = offsets_.constFind(character);
        if (at == offsets_.constEnd())
            return nullptr;
        std::optional<CharacterStrokeData> data = decodeAt(*at);
        const CharacterStrokeData *record = nullptr;
        // A record that breaks off, names an unknown stroke or holds no strokes leaves the pointer
        // null.
        if (data && data->totalStrokes() > 0) {
            // Earlier callers may still hold pointers to records. Adding at the end of a deque
            // leaves existing elements in place, where a vector could move them.
            records_.push_back(std::move(*data));
            record = &records_.back();
        }
        // Failures are stored as well, so a bad record is decoded only once.
        decoded_.insert(character, record);
        return record;
    }

    QStringList characters() const { return order_; }

private:
    static constexpr const char *resourcePath = ":/mingtu/strokes/stroke_order.bin";

    PackagedStrokes()
    {
        // Set before the file is opened, so the flag tells that loading was begun and not that it
        // succeeded.
        loaded() = true;
        QFile file(QString::fromLatin1(resourcePath));
        if (file.open(QIODevice::ReadOnly))
            bytes_ = file.readAll();
        // A damaged or missing resource leaves every character of it without data.
        if (!index()) {
            // Indexing may have stopped halfway with some entries already stored. Dropping them
            // all means that a damaged resource offers nothing, instead of the characters that
            // happened to come before the damage.
            offsets_.clear();
            order_.clear();
            names_.clear();
        }
    }

    // The readers below ask this before they touch the bytes, which keeps the read position from
    // passing the end.
    bool has(qsizetype n) const { return at_ + n <= bytes_.size(); }
    std::optional<quint8> u8()
    {
        if (!has(1))
            return std::nullopt;
        // The position moves only after a successful read; at the end of the data it stays where
        // it is.
        return quint8(bytes_[at_++]);
    }
    std::optional<quint16> u16()
    {
        if (!has(2))
            return std::nullopt;
        // The low byte comes first: bytes 0x88 0x13 give 0x1388, which is 5000. The casts to
        // quint8 matter because a plain char may be signed, and a byte of 0x80 or more would then
        // spread its sign over the upper bits.
        const quint16 v = quint16(quint8(bytes_[at_]) | (quint8(bytes_[at_ + 1]) << 8));
        at_ += 2;
        return v;
    }
    std::optional<QString> text()
    {
        // The length byte counts UTF-8 bytes and not characters, so 水 is stored with a length of
        // 3. When the text is cut short the length has already been consumed, which does no harm
        // because index gives up at that point.
        const auto length = u8();
        if (!length || !has(*length))
            return std::nullopt;
        const QString s = QString::fromUtf8(bytes_.constData() + at_, *length);
        at_ += *length;
        return s;
    }
    // Steps over one character's strokes; false when the data ends inside them.
    bool skipStrokes()
    {
        const auto strokes = u8();
        if (!strokes)
            return false;
        for (int i = 0; i < *strokes; ++i) {
            // A stroke is a name number, a point count and four bytes for each point, so one with
            // 3 points takes 2 + 12 = 14 bytes. The name number is not compared with the name list
            // here; decodeAt does that.
            const auto name = u8();
            const auto points = u8();
            if (!name || !points || !has(qsizetype(*points) * 4))
                return false;
            at_ += qsizetype(*points) * 4;
        }
        return true;
    }

    // Walks the entire resource once to note where each character's strokes start, without
    // decoding points. It returns false at the first piece that doesn't fit, possibly with lists
    // partly filled, which the constructor then clears.
    bool index()
    {
        at_ = 0;
        if (!bytes_.startsWith("MTSO"))
            return false;
        // The prefix test above has shown that these four bytes exist, so the position can be set
        // directly.
        at_ = 4;
        const auto version = u8();
        const auto nameCount = u8();
        // An empty optional also differs from 1, so a resource that ends before the version byte
        // is refused by the same test.
        if (version != 1 || !nameCount)
            return false;
        for (int i = 0; i < *nameCount; ++i) {
            const auto name = text();
            if (!name)
                return false;
            // The place in this list is the number that strokes use for their name, so the names
            // must stay in file order.
            names_ << *name;
        }
        const auto count = u16();
        if (!count)
            return false;
        offsets_.reserve(*count);
        for (int i = 0; i < *count; ++i) {
            const auto character = text();
            if (!character)
                return false;
            // The start is noted after the character's text, so it points at the stroke count,
            // which is the first thing decodeAt reads.
            const qsizetype start = at_;
            if (!skipStrokes())
                return false;
            // For a character that occurs twice, the list keeps its first place and is not given a
            // second entry, while the insert below replaces the offset, so the later record is the
            // one used.
            if (!offsets_.contains(*character))
                order_ << *character;
            offsets_.insert(*character, start);
        }
        return true;
    }

    // Decodes the record at an offset taken from the index. It reuses the read position that index
    // used, which is free once indexing is done. Any failure gives none for the whole character,
    // never a shortened set of strokes.
    std::optional<CharacterStrokeData> decodeAt(qsizetype offset)
    {
        at_ = offset;
        const auto strokes = u8();
        if (!strokes)
            return std::nullopt;
        CharacterStrokeData data;
        data.strokes.reserve(*strokes);
        for (int i = 0; i < *strokes; ++i) {
            const auto name = u8();
            const auto count = u8();
            // The name number has to be below the number of names read, or the lookup in names_
            // would run past its end.
            if (!name || !count || *name >= names_.size())
                return std::nullopt;
            Stroke stroke{names_[*name], {}};
            stroke.points.reserve(*count);
            for (int p = 0; p < *count; ++p) {
                // x and y are read in separate statements because their order in the data is
                // fixed, while the order in which function arguments are evaluated is not.
                const auto x = u16();
                const auto y = u16();
                if (!x || !y)
                    return std::nullopt;
                // Coordinates are stored in ten-thousandths: 4800 becomes 0.48, the same scale as
                // the built-in table.
                stroke.points.append(StrokePoint{*x / 10000.0, *y / 10000.0});
            }
            data.strokes.append(std::move(stroke));
        }
        return data;
    }

    // Kept after indexing, since records are decoded from it on later lookups.
    QByteArray bytes_;
    // The read position shared by all readers; index and decodeAt each set it before they start.
    qsizetype at_ = 0;
    QStringList names_;
    // The indexed characters in the order they first appear, which the hash below can't preserve.
    QStringList order_;
    // For each character, the position of its stroke count in bytes_.
    QHash<QString, qsizetype> offsets_;
    // Lookup results so far, pointing into records_, or null for a character whose record gave no
    // strokes.
    QHash<QString, const CharacterStrokeData *> decoded_;
    std::deque<CharacterStrokeData> records_; // stable addresses
};

} // namespace

// The built-in table wins when both sources know a character, and the resource is not loaded until
// a character is missing from the table.
const CharacterStrokeData *StrokeDataRepository::getStrokeData(const QString &character)
{
    if (const CharacterStrokeData *built = table().byCharacter.value(character, nullptr))
        return built;
    return packagedStrokeData(character);
}

// Lists the built-in characters alone, in table order; those of the resource come from
// packagedCharacters.
QStringList StrokeDataRepository::characters()
{
    QStringList characters;
    for (const auto &row : table().rows)
        characters << row.first;
    return characters;
}

// Goes past the built-in table, so for a character found in both sources it can give other strokes
// than getStrokeData.
const CharacterStrokeData *StrokeDataRepository::packagedStrokeData(const QString &character)
{
    return PackagedStrokes::instance().find(character);
}

// Loads the resource if that has not happened yet. A listed character may still have no data,
// because stroke names are checked only when its record is decoded.
QStringList StrokeDataRepository::packagedCharacters()
{
    return PackagedStrokes::instance().characters();
}

// Only reads the flag and never starts the load, so it stays false until a packaged lookup or
// listing has been made.
bool StrokeDataRepository::packagedResourceLoaded()
{
    return PackagedStrokes::loaded();
}

} // namespace mt

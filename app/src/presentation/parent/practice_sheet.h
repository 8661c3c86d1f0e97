#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace mt {

// One character of a practice sheet: what its rows show.
struct PracticeSheetEntry {
    QString character;
    QString pinyin;
    QStringList words; // the first two are printed
};

// Where the parts of a sheet were drawn, in the page's points (1/72 inch from the page's top left
// corner), so that a test can find them in the rendered pages.
struct PracticeSheetLayout {
    struct Block {
        QString character;
        int page = 0;           // 0-based
        QRectF model;           // the character written whole
        QList<QRectF> steps;    // one cell per stroke, in writing order
        QList<QRectF> copies;   // the tracing row: faint copies, then empty cells
        int faintCopies = 0;    // how many of the copies hold the faint character
    };
    QList<Block> blocks;
    int pages = 0;
};

// A printable A4 sheet of 田字格 rows for a list of characters: for each, the character with its
// pinyin, its stroke order as numbered steps (the strokes written so far in grey, the new one in
// red), a row of faint copies to trace and empty cells to write in, and its two words. Everything
// is drawn from the packaged stroke data, so the steps and the copies are the shapes the child
// traces in the application; a character without stroke data is printed from the font, without
// steps.
class PracticeSheet {
public:
    QString title;    // "小明的练习纸"
    QString subtitle; // "本周学的字 · 2027-01-04"
    QList<PracticeSheetEntry> entries;

    // Writes the sheet as a PDF file at path; the error text to show when it could not (empty on
    // success). The layout of what was drawn goes to `layout` when given.
    QString writePdf(const QString &path, PracticeSheetLayout *layout = nullptr) const;
};

} // namespace mt

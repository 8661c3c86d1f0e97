/*
 * Draws the application's small icons from a built-in table of SVG fragments, keyed by name, each
 * with an outlined and a filled form. A change of name, form or colour is stored, announced and
 * followed by a repaint request. The repaint builds a complete SVG document for the current state
 * and hands it to Qt's SVG renderer, scaled into the middle of the item. The table is shared by
 * all items and is read-only once built, while each item holds just its own three values. A name
 * that is not in the table is no error: it gives an empty document and nothing is painted.
 */
#include "presentation/kit/glyph.h"

#include <QPainter>
#include <QSvgRenderer>

#include <map>

namespace mt {

namespace {

// One icon in its two forms, as SVG fragments without the surrounding svg element, which svg()
// adds. The pointers refer to string literals, joined from adjacent pieces at compile time, so
// they live as long as the program and nobody has to free them.
struct GlyphForms {
    // Used while the item's filled flag is false, which is how an item starts.
    const char *outlined;
    // Used while the flag is true. Closed shapes are filled with the colour and details on top are
    // drawn in literal white, so those details do not follow the item's colour. Open shapes such
    // as arrows have no area to fill and mostly get a thicker stroke instead: the arrows go from 2
    // to 2.6. The refresh drawing is the same in both forms.
    const char *filled;
};

// 24 x 24 drawings; "C" stands for the colour. Outlined forms are 2-pixel rounded strokes.
#define MT_LINE "fill='none' stroke='C' stroke-linecap='round' stroke-linejoin='round'"
// The usual outlined style. The stroke width is already part of it, so a fragment that needs
// another width has to start from MT_LINE, as the check mark does with 2.4: XML does not allow the
// same attribute twice on one element. The macro is expanded where it is used, so MT_LINE must
// stay defined until the table ends.
#define MT_STROKE MT_LINE " stroke-width='2'"
// Solid style, stroked in the same colour as the fill. The stroke rounds the corners and also
// grows the shape by half its width on every side, so a width of 2.6 adds 1.3 units around the
// house. No width is set here, and each use gives its own, which lets a drawing be tuned until it
// looks as heavy as its neighbours.
#define MT_FILL "fill='C' stroke='C' stroke-linejoin='round'"

// Gives access to the one icon table. It is built on the first call, not at program start, and C++
// guarantees that this happens once even when two threads arrive together. After that it is only
// read.
const std::map<QString, GlyphForms> &glyphs()
{
    // To add an icon, give it a unique key and two fragments drawn in the 0 to 24 square. Quote
    // attributes with single quotes and write the colour exactly as a quoted capital C, because
    // svg() searches for those three characters. A map keeps one entry per key, so a repeated key
    // would silently lose one of its drawings. The order of the entries here does not matter,
    // since the map sorts them by key.
    static const std::map<QString, GlyphForms> table = {
        {QStringLiteral("house"),
         {"<path " MT_STROKE " d='M4 10.6 12 4l8 6.6V19a1.5 1.5 0 0 1-1.5 1.5h-4V15.5a2.5 2.5 0 0 0-5 0v5h-4A1.5 1.5 0 0 1 4 19z'/>",
          "<path " MT_FILL " stroke-width='2.6' d='M4 10.6 12 4l8 6.6V19a1.5 1.5 0 0 1-1.5 1.5h-4V15.5a2.5 2.5 0 0 0-5 0v5h-4A1.5 1.5 0 0 1 4 19z'/>"}},
        {QStringLiteral("refresh"),
         {"<path fill='none' stroke='C' stroke-width='2.2' stroke-linecap='round' stroke-linejoin='round' d='M20 12a8 8 0 1 1-2.34-5.66L20 8.5M20 3.5v5h-5'/>",
          "<path fill='none' stroke='C' stroke-width='2.2' stroke-linecap='round' stroke-linejoin='round' d='M20 12a8 8 0 1 1-2.34-5.66L20 8.5M20 3.5v5h-5'/>"}},
        {QStringLiteral("book"),
         {"<path " MT_STROKE " d='M12 6.6C10 5 7 4.5 3.5 5v13.5C7 18 10 18.5 12 20c2-1.5 5-2 8.5-1.5V5C17 4.5 14 5 12 6.6zM12 6.6V20'/>",
          "<path " MT_FILL " stroke-width='1.6' d='M11.1 6.2C9.2 4.9 6.6 4.5 3.6 4.9 3.1 5 2.9 5.3 2.9 5.8v12.4c0 .5.3.8.8.8 3-.3 5.5.1 7.4 1.3zM12.9 6.2c1.9-1.3 4.5-1.7 7.5-1.3.5.1.7.4.7.9v12.4c0 .5-.3.8-.8.8-3-.3-5.5.1-7.4 1.3z'/>"}},
        {QStringLiteral("map"),
         {"<path " MT_STROKE " d='M3.5 6.2 9 4l6 2.2L20.5 4v13.8L15 20l-6-2.2L3.5 20zM9 4v13.8M15 6.2V20'/>",
          "<path " MT_FILL " stroke-width='1.6' d='M3.5 6.2 8.2 4.3v13.3l-4.7 1.9z'/><path " MT_FILL
          " stroke-width='1.6' fill-opacity='.6' stroke-opacity='.6' d='M9.8 4.3l4.4 1.6v13.4l-4.4-1.6z'/><path " MT_FILL
          " stroke-width='1.6' d='M15.8 5.9l4.7-1.9v13.3l-4.7 1.9z'/>"}},
        {QStringLiteral("family"),
         {"<g " MT_STROKE "><circle cx='8.5' cy='6.8' r='2.8'/><path d='M3.5 20v-3a5 5 0 0 1 10 0v3'/>"
          "<circle cx='17.3' cy='10.8' r='2.1'/><path d='M14.6 20v-1.6a2.7 2.7 0 0 1 5.4 0V20'/></g>",
          "<g " MT_FILL " stroke-width='1.6'><circle cx='8.5' cy='6.8' r='3.1'/><path d='M3.2 19.6v-2.6a5.3 5.3 0 0 1 10.6 0v2.6z'/>"
          "<circle cx='17.3' cy='10.6' r='2.3'/><path d='M14.8 19.6v-1.3a2.5 2.5 0 0 1 5 0v1.3z'/></g>"}},
        {QStringLiteral("star"),
         {"<path " MT_STROKE " d='M12 3.8l2.5 5.1 5.6.8-4 3.9 1 5.6-5.1-2.6-5 2.6 1-5.6-4.1-3.9 5.6-.8z'/>",
          "<path " MT_FILL " stroke-width='2' d='M12 3.8l2.5 5.1 5.6.8-4 3.9 1 5.6-5.1-2.6-5 2.6 1-5.6-4.1-3.9 5.6-.8z'/>"}},
        {QStringLiteral("play"),
         {"<path " MT_STROKE " d='M8 5.5v13l10-6.5z'/>", "<path " MT_FILL " stroke-width='2.4' d='M8 5.5v13l10-6.5z'/>"}},
        {QStringLiteral("check"),
         {"<path " MT_LINE " stroke-width='2.4' d='M5 12.5l4.5 4.5L19 7.5'/>",
          "<path " MT_LINE " stroke-width='3' d='M5 12.5l4.5 4.5L19 7.5'/>"}},
        {QStringLiteral("arrowRight"),
         {"<path " MT_STROKE " d='M5 12h14M13 6l6 6-6 6'/>", "<path " MT_LINE " stroke-width='2.6' d='M5 12h14M13 6l6 6-6 6'/>"}},
        {QStringLiteral("sparkle"),
         {"<path " MT_STROKE " d='M12 3.5c.8 4.6 3.9 7.7 8.5 8.5-4.6.8-7.7 3.9-8.5 8.5-.8-4.6-3.9-7.7-8.5-8.5 4.6-.8 7.7-3.9 8.5-8.5z'/>",
          "<path " MT_FILL " stroke-width='1.6' d='M12 3.5c.8 4.6 3.9 7.7 8.5 8.5-4.6.8-7.7 3.9-8.5 8.5-.8-4.6-3.9-7.7-8.5-8.5 4.6-.8 7.7-3.9 8.5-8.5z'/>"}},
        {QStringLiteral("pencil"),
         {"<path " MT_STROKE " d='M4 20l1-4.5L16 4.5l3.5 3.5-11 11zM14 7l3.5 3.5'/>",
          "<path " MT_FILL " stroke-width='1.6' d='M4 20l1-4.5L16 4.5l3.5 3.5-11 11z'/>"}},
        {QStringLiteral("ear"),
         {"<path " MT_STROKE " d='M7 9a5 5 0 0 1 10 0c0 3-3 4-3 7a3 3 0 0 1-5.5 1.6M10 9.5a2 2 0 0 1 4 0'/>",
          "<path " MT_LINE " stroke-width='2.6' d='M7 9a5 5 0 0 1 10 0c0 3-3 4-3 7a3 3 0 0 1-5.5 1.6M10 9.5a2 2 0 0 1 4 0'/>"}},
        {QStringLiteral("mail"),
         {"<g " MT_STROKE "><rect x='3.5' y='5.5' width='17' height='13' rx='2.5'/><path d='M4.5 7.5 12 13l7.5-5.5'/></g>",
          "<rect " MT_FILL " stroke-width='1.6' x='3.5' y='5.5' width='17' height='13' rx='2.5'/>"
          "<path fill='none' stroke='white' stroke-width='1.8' stroke-linecap='round' stroke-linejoin='round' d='M5.5 8.2 12 12.8l6.5-4.6'/>"}},
        {QStringLiteral("lock"),
         {"<g " MT_STROKE "><rect x='5' y='10.5' width='14' height='10' rx='2.5'/><path d='M8.2 10.5V8a3.8 3.8 0 0 1 7.6 0v2.5M12 14.5v2.2'/></g>",
          "<rect " MT_FILL " stroke-width='1.6' x='5' y='10.5' width='14' height='10' rx='2.5'/>"
          "<path " MT_LINE " stroke-width='2.2' d='M8.2 10.5V8a3.8 3.8 0 0 1 7.6 0v2.5'/>"
          "<path fill='none' stroke='white' stroke-width='2' stroke-linecap='round' d='M12 14.3v2.4'/>"}},
        {QStringLiteral("face"),
         {"<g " MT_STROKE "><circle cx='12' cy='12' r='8.5'/><path d='M8.8 14.3a4 4 0 0 0 6.4 0'/></g>"
          "<circle fill='C' cx='9.2' cy='10.2' r='1.2'/><circle fill='C' cx='14.8' cy='10.2' r='1.2'/>",
          "<circle " MT_FILL " stroke-width='1.6' cx='12' cy='12' r='8.8'/>"
          "<circle fill='white' cx='9.2' cy='10.2' r='1.25'/><circle fill='white' cx='14.8' cy='10.2' r='1.25'/>"
          "<path fill='none' stroke='white' stroke-width='1.8' stroke-linecap='round' d='M8.8 14.3a4 4 0 0 0 6.4 0'/>"}},
        {QStringLiteral("speak"),
         {"<g " MT_STROKE "><circle cx='9' cy='8' r='3.2'/><path d='M3.5 20a5.5 5.5 0 0 1 11 0M16.5 6.5a4 4 0 0 1 0 5M19 4a7.5 7.5 0 0 1 0 10'/></g>",
          "<circle " MT_FILL " stroke-width='1' cx='9' cy='8' r='3.6'/><path " MT_FILL " stroke-width='1' d='M3.5 20a5.5 5.5 0 0 1 11 0z'/>"
          "<path " MT_LINE " stroke-width='2.2' d='M16.5 6.5a4 4 0 0 1 0 5M19 4a7.5 7.5 0 0 1 0 10'/>"}},
        {QStringLiteral("lightbulb"),
         {"<path " MT_STROKE " d='M9 17.5h6M10 21h4M8.5 14.5A6 6 0 1 1 15.5 14.5c-.7.6-1 1.3-1 2.2V17.5h-5v-.8c0-.9-.3-1.6-1-2.2z'/>",
          "<path " MT_FILL " stroke-width='1.4' d='M8.5 14.5A6 6 0 1 1 15.5 14.5c-.7.6-1 1.3-1 2.2V17h-5v-.3c0-.9-.3-1.6-1-2.2z'/>"
          "<path " MT_LINE " stroke-width='2' d='M9.5 19h5M10.5 21.5h3'/>"}},
        {QStringLiteral("arrowLeft"),
         {"<path " MT_STROKE " d='M19 12H5M11 6l-6 6 6 6'/>", "<path " MT_LINE " stroke-width='2.6' d='M19 12H5M11 6l-6 6 6 6'/>"}},
        {QStringLiteral("trophy"),
         {"<path " MT_STROKE " d='M7 4.5h10v4.5a5 5 0 0 1-10 0zM7 6.5H4.5a3 3 0 0 0 3 4M17 6.5h2.5a3 3 0 0 1-3 4M12 14v3.5M8.5 20h7M9.5 17.5h5'/>",
          "<path " MT_FILL " stroke-width='1.4' d='M7 4.5h10v4.5a5 5 0 0 1-10 0zM9.5 17.5h5v2.5h-5z'/>"
          "<path " MT_LINE " stroke-width='2' d='M7 6.5H4.5a3 3 0 0 0 3 4M17 6.5h2.5a3 3 0 0 1-3 4M12 14v3.5M8.5 20.5h7'/>"}},
        {QStringLiteral("barChart"),
         {"<path " MT_STROKE " d='M6 19.5V12M12 19.5V5.5M18 19.5V9.5M3.5 19.5h17'/>",
          "<g " MT_FILL " stroke-width='1.2'><rect x='4.2' y='11' width='3.6' height='8.5' rx='1'/>"
          "<rect x='10.2' y='4.5' width='3.6' height='15' rx='1'/><rect x='16.2' y='8.5' width='3.6' height='11' rx='1'/></g>"}},
        {QStringLiteral("eye"),
         {"<g " MT_STROKE "><path d='M2.5 12S6 5.5 12 5.5 21.5 12 21.5 12 18 18.5 12 18.5 2.5 12 2.5 12z'/><circle cx='12' cy='12' r='3'/></g>",
          "<path " MT_FILL " stroke-width='1.4' d='M2.5 12S6 5.5 12 5.5 21.5 12 21.5 12 18 18.5 12 18.5 2.5 12 2.5 12z'/>"
          "<circle fill='white' cx='12' cy='12' r='3.2'/>"}},
        {QStringLiteral("timer"),
         {"<g " MT_STROKE "><circle cx='12' cy='13.5' r='7'/><path d='M12 13.5V10M10 3.5h4M18 6.5l1.2-1.2'/></g>",
          "<circle " MT_FILL " stroke-width='1.4' cx='12' cy='13.5' r='7.4'/>"
          "<path fill='none' stroke='white' stroke-width='2' stroke-linecap='round' d='M12 13.5V10'/>"
          "<path " MT_LINE " stroke-width='2' d='M10 3.5h4M18 6.5l1.2-1.2'/>"}},
        {QStringLiteral("hourglass"),
         {"<path " MT_STROKE " d='M6.5 3.5h11M6.5 20.5h11M8 3.5c0 4 4 5.5 4 8.5s-4 4.5-4 8.5M16 3.5c0 4-4 5.5-4 8.5s4 4.5 4 8.5'/>",
          "<path " MT_FILL " stroke-width='1.4' d='M8 3.5h8c0 4-4 5.5-4 8.5 0-3-4-4.5-4-8.5zM12 12c0 3 4 4.5 4 8.5H8c0-4 4-5.5 4-8.5z'/>"
          "<path " MT_LINE " stroke-width='2' d='M6.5 3.5h11M6.5 20.5h11'/>"}},
        {QStringLiteral("gamepad"),
         {"<g " MT_STROKE "><path d='M7.5 7.5h9a4.5 4.5 0 0 1 4.5 4.5v.5a4 4 0 0 1-7.2 2.5h-3.6A4 4 0 0 1 3 12.5V12a4.5 4.5 0 0 1 4.5-4.5z'/>"
          "<path d='M7.5 10.5v3M6 12h3'/></g><circle fill='C' cx='15.5' cy='11' r='1.1'/><circle fill='C' cx='17.5' cy='13' r='1.1'/>",
          "<path " MT_FILL " stroke-width='1.4' d='M7.5 7.5h9a4.5 4.5 0 0 1 4.5 4.5v.5a4 4 0 0 1-7.2 2.5h-3.6A4 4 0 0 1 3 12.5V12a4.5 4.5 0 0 1 4.5-4.5z'/>"
          "<path fill='none' stroke='white' stroke-width='1.8' stroke-linecap='round' d='M7.5 10.5v3M6 12h3'/>"
          "<circle fill='white' cx='15.5' cy='11' r='1.1'/><circle fill='white' cx='17.5' cy='13' r='1.1'/>"}},
        {QStringLiteral("flame"),
         {"<path " MT_STROKE " d='M12 3.5c.6 3 4.8 5.2 4.8 9.8a4.8 4.8 0 0 1-9.6 0c0-2.1 1-3.7 2.1-4.8.3 1.6 1.1 2.6 2.1 2.6-.5-3.1 0-5.6.6-7.6z'/>",
          "<path " MT_FILL " stroke-width='1.4' d='M12 3.5c.6 3 4.8 5.2 4.8 9.8a4.8 4.8 0 0 1-9.6 0c0-2.1 1-3.7 2.1-4.8.3 1.6 1.1 2.6 2.1 2.6-.5-3.1 0-5.6.6-7.6z'/>"}},
        {QStringLiteral("letters"),
         {"<g " MT_STROKE "><rect x='3.5' y='4' width='17' height='16' rx='3'/><path d='M8 9h8M12 9v7M9 16h6'/></g>",
          "<rect " MT_FILL " stroke-width='1.4' x='3.5' y='4' width='17' height='16' rx='3'/>"
          "<path fill='none' stroke='white' stroke-width='2' stroke-linecap='round' d='M8 9h8M12 9v7M9 16h6'/>"}},
        {QStringLiteral("speaker"),
         {"<g " MT_STROKE "><path d='M4 9.5h3.5L12 5.5v13l-4.5-4H4z'/><path d='M15.5 9a4 4 0 0 1 0 6M18 6.5a7.5 7.5 0 0 1 0 11'/></g>",
          "<path " MT_FILL " stroke-width='1.6' d='M4 9.5h3.5L12 5.5v13l-4.5-4H4z'/>"
          "<path " MT_LINE " stroke-width='2.2' d='M15.5 9a4 4 0 0 1 0 6M18 6.5a7.5 7.5 0 0 1 0 11'/>"}},
        {QStringLiteral("speakerMuted"),
         {"<g " MT_STROKE "><path d='M4 9.5h3.5L12 5.5v13l-4.5-4H4z'/><path d='M15.5 9.5l5 5M20.5 9.5l-5 5'/></g>",
          "<path " MT_FILL " stroke-width='1.6' d='M4 9.5h3.5L12 5.5v13l-4.5-4H4z'/>"
          "<path " MT_LINE " stroke-width='2.2' d='M15.5 9.5l5 5M20.5 9.5l-5 5'/>"}},
        {QStringLiteral("hand"),
         {"<path " MT_STROKE " d='M9 11V4.8a1.6 1.6 0 0 1 3.2 0V10l4.6.9c1.5.3 2.5 1.6 2.4 3.1l-.4 4A3.3 3.3 0 0 1 15.5 21h-3.7a3.3 3.3 0 0 1-2.6-1.3L5.6 15a1.7 1.7 0 0 1 2.5-2.2z'/>",
          "<path " MT_FILL " stroke-width='1.4' d='M9 11V4.8a1.6 1.6 0 0 1 3.2 0V10l4.6.9c1.5.3 2.5 1.6 2.4 3.1l-.4 4A3.3 3.3 0 0 1 15.5 21h-3.7a3.3 3.3 0 0 1-2.6-1.3L5.6 15a1.7 1.7 0 0 1 2.5-2.2z'/>"}},
        {QStringLiteral("celebration"),
         {"<g " MT_STROKE "><path d='M4 20l4.5-11.5 7 7z'/><path d='M13 4.5c0 2-1 3-2.5 3.5M19.5 11c-2 0-3 1-3.5 2.5M15 8.5l4-4M17 3.5v1M20.5 7h-1'/></g>",
          "<path " MT_FILL " stroke-width='1.4' d='M4 20l4.5-11.5 7 7z'/>"
          "<path " MT_LINE " stroke-width='2' d='M13 4.5c0 2-1 3-2.5 3.5M19.5 11c-2 0-3 1-3.5 2.5M15 8.5l4-4M17 3.5v1M20.5 7h-1'/>"}},
        {QStringLiteral("checkCircle"),
         {"<g " MT_STROKE "><circle cx='12' cy='12' r='8.5'/><path d='M8 12.3l2.8 2.8L16.2 9.6'/></g>",
          "<circle " MT_FILL " stroke-width='1.6' cx='12' cy='12' r='8.8'/>"
          "<path fill='none' stroke='white' stroke-width='2.2' stroke-linecap='round' stroke-linejoin='round' d='M8 12.3l2.8 2.8L16.2 9.6'/>"}},
        {QStringLiteral("cloud"),
         {"<path " MT_STROKE " d='M7 18.5a4 4 0 0 1-.6-7.96A5.5 5.5 0 0 1 17 9.2a4.7 4.7 0 0 1 .2 9.3z'/>",
          "<path " MT_FILL " stroke-width='1.6' d='M7 18.5a4 4 0 0 1-.6-7.96A5.5 5.5 0 0 1 17 9.2a4.7 4.7 0 0 1 .2 9.3z'/>"}},
        {QStringLiteral("repeat"),
         {"<path " MT_STROKE " d='M4.5 11V9.5a3 3 0 0 1 3-3h11M15.5 3.5l3 3-3 3M19.5 13v1.5a3 3 0 0 1-3 3h-11M8.5 20.5l-3-3 3-3'/>",
          "<path " MT_LINE " stroke-width='2.6' d='M4.5 11V9.5a3 3 0 0 1 3-3h11M15.5 3.5l3 3-3 3M19.5 13v1.5a3 3 0 0 1-3 3h-11M8.5 20.5l-3-3 3-3'/>"}},
        {QStringLiteral("lockOpen"),
         {"<g " MT_STROKE "><rect x='5' y='10.5' width='14' height='10' rx='2.5'/><path d='M8.2 10.5V8a3.8 3.8 0 0 1 7.3-1.5M12 14.5v2.2'/></g>",
          "<rect " MT_FILL " stroke-width='1.6' x='5' y='10.5' width='14' height='10' rx='2.5'/>"
          "<path " MT_LINE " stroke-width='2.2' d='M8.2 10.5V8a3.8 3.8 0 0 1 7.3-1.5'/>"}},
        {QStringLiteral("sun"),
         {"<g " MT_STROKE "><circle cx='12' cy='12' r='4'/><path d='M12 2.8v2M12 19.2v2M2.8 12h2M19.2 12h2M5.5 5.5l1.4 1.4M17.1 17.1l1.4 1.4M5.5 18.5l1.4-1.4M17.1 6.9l1.4-1.4'/></g>",
          "<circle " MT_FILL " stroke-width='1.4' cx='12' cy='12' r='4.4'/>"
          "<path " MT_LINE " stroke-width='2.2' d='M12 2.8v2M12 19.2v2M2.8 12h2M19.2 12h2M5.5 5.5l1.4 1.4M17.1 17.1l1.4 1.4M5.5 18.5l1.4-1.4M17.1 6.9l1.4-1.4'/>"}},
        {QStringLiteral("storyBook"),
         {"<g " MT_STROKE "><path d='M6 3.5h11.5v17H6a1.5 1.5 0 0 1-1.5-1.5V5A1.5 1.5 0 0 1 6 3.5z'/><path d='M4.5 17.5A1.5 1.5 0 0 1 6 16h11.5M9 7.5h5.5M9 10.5h4'/></g>",
          "<path " MT_FILL " stroke-width='1.4' d='M6 3.5h11.5v12.5H6a1.5 1.5 0 0 0-1.5 1.5V5A1.5 1.5 0 0 1 6 3.5z'/>"
          "<path " MT_LINE " stroke-width='2' d='M4.5 17.5A1.5 1.5 0 0 1 6 16h11.5v4.5H6a1.5 1.5 0 0 1-1.5-1.5z'/>"}},
        {QStringLiteral("school"),
         {"<g " MT_STROKE "><path d='M3 9.5 12 4.5l9 5-9 5z'/><path d='M6.5 11.5v4.5c1.5 1.5 3.5 2.3 5.5 2.3s4-.8 5.5-2.3v-4.5M21 9.5v5'/></g>",
          "<path " MT_FILL " stroke-width='1.4' d='M3 9.5 12 4.5l9 5-9 5z'/>"
          "<path " MT_FILL " stroke-width='1.4' d='M6.5 12.3 12 15.3l5.5-3V16c-1.5 1.5-3.5 2.3-5.5 2.3S8 17.5 6.5 16z'/>"
          "<path " MT_LINE " stroke-width='2' d='M21 9.5v5'/>"}},
        {QStringLiteral("crosshair"),
         {"<g " MT_STROKE "><circle cx='12' cy='12' r='7.5'/><circle cx='12' cy='12' r='2.5'/><path d='M12 2.5v4M12 17.5v4M2.5 12h4M17.5 12h4'/></g>",
          "<circle " MT_FILL " stroke-width='1.4' cx='12' cy='12' r='7.8'/><circle fill='white' cx='12' cy='12' r='2.6'/>"
          "<path " MT_LINE " stroke-width='2.2' d='M12 2.5v3M12 18.5v3M2.5 12h3M18.5 12h3'/>"}},
        {QStringLiteral("mosaic"),
         {"<g " MT_STROKE "><rect x='4' y='4' width='7' height='7' rx='1.5'/><rect x='13' y='4' width='7' height='7' rx='1.5'/>"
          "<rect x='4' y='13' width='7' height='7' rx='1.5'/><rect x='13' y='13' width='7' height='7' rx='1.5'/></g>",
          "<g " MT_FILL " stroke-width='1.2'><rect x='4' y='4' width='7' height='7' rx='1.5'/><rect x='13' y='4' width='7' height='7' rx='1.5'/>"
          "<rect x='4' y='13' width='7' height='7' rx='1.5'/><rect x='13' y='13' width='7' height='7' rx='1.5'/></g>"}},
        {QStringLiteral("cancelCircle"),
         {"<g " MT_STROKE "><circle cx='12' cy='12' r='8.5'/><path d='M9 9l6 6M15 9l-6 6'/></g>",
          "<circle " MT_FILL " stroke-width='1.6' cx='12' cy='12' r='8.8'/>"
          "<path fill='none' stroke='white' stroke-width='2.2' stroke-linecap='round' d='M9 9l6 6M15 9l-6 6'/>"}},
        {QStringLiteral("percent"),
         {"<g " MT_STROKE "><path d='M18.5 5.5l-13 13'/><circle cx='7.5' cy='7.5' r='2.5'/><circle cx='16.5' cy='16.5' r='2.5'/></g>",
          "<g " MT_LINE " stroke-width='2.6'><path d='M18.5 5.5l-13 13'/><circle cx='7.5' cy='7.5' r='2.3'/><circle cx='16.5' cy='16.5' r='2.3'/></g>"}},
        {QStringLiteral("dragHandle"),
         {"<g fill='C'><circle cx='9' cy='6.5' r='1.6'/><circle cx='15' cy='6.5' r='1.6'/><circle cx='9' cy='12' r='1.6'/>"
          "<circle cx='15' cy='12' r='1.6'/><circle cx='9' cy='17.5' r='1.6'/><circle cx='15' cy='17.5' r='1.6'/></g>",
          "<g fill='C'><circle cx='9' cy='6.5' r='2'/><circle cx='15' cy='6.5' r='2'/><circle cx='9' cy='12' r='2'/>"
          "<circle cx='15' cy='12' r='2'/><circle cx='9' cy='17.5' r='2'/><circle cx='15' cy='17.5' r='2'/></g>"}},
        {QStringLiteral("search"),
         {"<g " MT_STROKE "><circle cx='10.5' cy='10.5' r='6'/><path d='M15 15l5 5'/></g>",
          "<circle " MT_FILL " stroke-width='1.4' cx='10.5' cy='10.5' r='6.4'/><circle fill='white' cx='10.5' cy='10.5' r='3.6'/>"
          "<path " MT_LINE " stroke-width='3' d='M15.2 15.2l4.8 4.8'/>"}},
        {QStringLiteral("sortLines"),
         {"<path " MT_STROKE " d='M4 7h16M4 12h11M4 17h6'/>", "<path " MT_LINE " stroke-width='2.8' d='M4 7h16M4 12h11M4 17h6'/>"}},
        {QStringLiteral("calendar"),
         {"<g " MT_STROKE "><rect x='3.5' y='5' width='17' height='15.5' rx='2.5'/><path d='M3.5 10h17M8 3v4M16 3v4'/></g>",
          "<rect " MT_FILL " stroke-width='1.4' x='3.5' y='5' width='17' height='15.5' rx='2.5'/>"
          "<path fill='none' stroke='white' stroke-width='1.8' stroke-linecap='round' d='M4.5 10h15M8 13.5h.1M12 13.5h.1M16 13.5h.1M8 17h.1M12 17h.1'/>"
          "<path " MT_LINE " stroke-width='2.2' d='M8 3v3.5M16 3v3.5'/>"}},
        {QStringLiteral("alertCircle"),
         {"<g " MT_STROKE "><circle cx='12' cy='12' r='8.5'/><path d='M12 7.5v5.5M12 16.4v.1'/></g>",
          "<circle " MT_FILL " stroke-width='1.6' cx='12' cy='12' r='8.8'/>"
          "<path fill='none' stroke='white' stroke-width='2.4' stroke-linecap='round' d='M12 7.5v5.5M12 16.4v.1'/>"}},
        {QStringLiteral("analytics"),
         {"<g " MT_STROKE "><rect x='3.5' y='3.5' width='17' height='17' rx='3'/><path d='M8 16.5v-4M12 16.5v-9M16 16.5v-6'/></g>",
          "<rect " MT_FILL " stroke-width='1.4' x='3.5' y='3.5' width='17' height='17' rx='3'/>"
          "<path fill='none' stroke='white' stroke-width='2.2' stroke-linecap='round' d='M8 16.5v-4M12 16.5v-9M16 16.5v-6'/>"}},
        {QStringLiteral("trendingUp"),
         {"<path " MT_STROKE " d='M3.5 17l6-6 4 4 7-7.5M15 7.5h5.5V13'/>",
          "<path " MT_LINE " stroke-width='2.8' d='M3.5 17l6-6 4 4 7-7.5M15 7.5h5.5V13'/>"}},
        {QStringLiteral("pieChart"),
         {"<g " MT_STROKE "><path d='M11 4.5a8 8 0 1 0 8.5 8.5H11z'/><path d='M14 2.8a7.4 7.4 0 0 1 7.2 7.2H14z'/></g>",
          "<g " MT_FILL " stroke-width='1.4'><path d='M11 4.5a8 8 0 1 0 8.5 8.5H11z'/><path fill-opacity='.6' stroke-opacity='.6' d='M14 2.8a7.4 7.4 0 0 1 7.2 7.2H14z'/></g>"}},
        {QStringLiteral("warning"),
         {"<g " MT_STROKE "><path d='M10.3 4.8a2 2 0 0 1 3.4 0l7.4 12.7a2 2 0 0 1-1.7 3H4.6a2 2 0 0 1-1.7-3z'/><path d='M12 9.5v4.5M12 17v.1'/></g>",
          "<path " MT_FILL " stroke-width='1.4' d='M10.3 4.8a2 2 0 0 1 3.4 0l7.4 12.7a2 2 0 0 1-1.7 3H4.6a2 2 0 0 1-1.7-3z'/>"
          "<path fill='none' stroke='white' stroke-width='2.4' stroke-linecap='round' d='M12 9.5v4.5M12 17v.1'/>"}},
        {QStringLiteral("brokenPicture"),
         {"<g " MT_STROKE "><path d='M10 4.5H5A1.5 1.5 0 0 0 3.5 6v12A1.5 1.5 0 0 0 5 19.5h4.5L11 11.5 8.5 8.5z'/>"
          "<path d='M13 4.5h6A1.5 1.5 0 0 1 20.5 6v12a1.5 1.5 0 0 1-1.5 1.5h-7.5l1.5-8-2.5-3z'/>"
          "<path d='M3.5 16l2.8-2.8 2.2 2.2'/><circle cx='16.5' cy='8.5' r='1.4'/></g>",
          "<path " MT_FILL " stroke-width='1.4' d='M10 4.5H5A1.5 1.5 0 0 0 3.5 6v12A1.5 1.5 0 0 0 5 19.5h4.5L11 11.5 8.5 8.5z'/>"
          "<path " MT_FILL " stroke-width='1.4' d='M13 4.5h6A1.5 1.5 0 0 1 20.5 6v12a1.5 1.5 0 0 1-1.5 1.5h-7.5l1.5-8-2.5-3z'/>"
          "<circle fill='white' cx='16.5' cy='8.5' r='1.5'/>"}},
        {QStringLiteral("chevronRight"),
         {"<path " MT_STROKE " d='M9.5 6l6 6-6 6'/>", "<path " MT_LINE " stroke-width='2.8' d='M9.5 6l6 6-6 6'/>"}},
    };
    // Returned by reference, so each caller sees the same map and iterators from separate calls
    // can be compared with each other.
    return table;
}

#undef MT_STROKE
#undef MT_LINE
#undef MT_FILL

} // namespace

// A new item has an empty name, which is not in the table, so it paints nothing until a name is
// set.
MtGlyph::MtGlyph(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    // Smooths the item itself in the scene. The drawing inside it is smoothed separately, by the
    // painter hint set in paint().
    setAntialiasing(true);
    // Same size as the drawing square, so without an explicit size one drawing unit is one logical
    // pixel and the usual outline is 2 pixels wide. At 48 by 48 the same outline becomes 4 pixels,
    // because strokes scale with the drawing.
    setImplicitSize(24, 24);
}

// Takes any string, known or not. An unknown name is stored as well, and the previous icon
// disappears with the next repaint; valid() tells the two cases apart.
void MtGlyph::setName(const QString &name)
{
    // Setting the same value again must stay silent, otherwise bindings that depend on the name
    // would be evaluated again and the icon drawn again for nothing.
    if (name_ == name)
        return;
    // Stored before the signal goes out, because handlers and bindings read the new value back
    // through name() and valid().
    name_ = name;
    // This also announces a possible change of valid, which has no signal of its own as it depends
    // on nothing but the name.
    emit nameChanged();
    // Only asks for a repaint. Several property changes in a row, such as name and colour
    // together, are normally covered by one paint() call.
    update();
}

// Switches between the two forms of the same icon. Neither valid() nor the item's size depends on
// it, so a repaint is enough.
void MtGlyph::setFilled(bool filled)
{
    if (filled_ == filled)
        return;
    filled_ = filled;
    emit filledChanged();
    update();
}

// The alpha of the colour counts too: svg() turns it into the opacity of the whole drawing, white
// details included.
void MtGlyph::setColor(const QColor &color)
{
    // QColor compares the colour model along with the components, so the same shade given as HSV
    // instead of RGB counts as a change. That costs one extra signal and repaint.
    if (color_ == color)
        return;
    color_ = color;
    emit colorChanged();
    update();
}

// Tells whether paint() has something to draw for the current name. The lookup is exact and
// case-sensitive, so arrowRight is found and arrowright is not.
bool MtGlyph::valid() const
{
    return glyphs().count(name_) > 0;
}

// Lists the keys in the map's sorted order, not in the order they are written in the table:
// alertCircle comes first and warning last. The comparison goes by character code, so a key
// starting with a capital letter would come before all the lower-case ones.
QStringList MtGlyph::names()
{
    QStringList result;
    for (const auto &entry : glyphs())
        result << entry.first;
    return result;
}

// Static, so a document can be had without an item. The steps are: look up the name, copy the
// chosen fragment, put the colour in, then wrap the result in an svg element. The table itself is
// never changed, and the same arguments give the same bytes each time.
QByteArray MtGlyph::svg(const QString &name, bool filled, const QColor &color)
{
    const auto it = glyphs().find(name);
    // The empty result is the signal for an unknown name. A known name cannot give an empty
    // document, since the svg element is added in any case.
    if (it == glyphs().end())
        return {};
    // Makes a copy of the literal, which the replacement below may then change freely.
    QByteArray body(filled ? it->second.filled : it->second.outlined);
    // The quotes are part of the search on purpose. A capital C is also the curve command in path
    // data, as in the outlined book, and a search for the bare letter would break those paths.
    // With the quotes only whole attribute values match: for a teal of 0, 128, 128 each one
    // becomes '#008080'. HexRgb leaves the alpha out, because Qt's form with alpha puts it in
    // front of the red, which SVG does not understand.
    body.replace("'C'", "'" + color.name(QColor::HexRgb).toLatin1() + "'");
    // The viewBox has to match the square the fragments are drawn in. It maps 0 to 24 onto
    // whatever rectangle the renderer is given, so a different value here would shift or resize
    // every icon.
    QByteArray doc = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'";
    // Brings back the alpha that the colour text has lost. Half-transparent red with an alpha of
    // 128 out of 255 is written as '#ff0000' in the fragment and as an opacity of 0.502 here.
    // QByteArray::number writes a decimal point whatever the locale, and an alpha of 1 out of 255
    // still gives 0.004 with three decimals. Opaque colours skip the attribute.
    if (color.alphaF() < 1.0)
        doc += " opacity='" + QByteArray::number(color.alphaF(), 'f', 3) + "'";
    // The bracket closes the opening svg tag, which was left open so that the opacity could still
    // be added to it.
    return doc + ">" + body + "</svg>";
}

// Builds and parses the document anew on each call and keeps nothing between calls. That is
// affordable because the item's painted result is kept as a texture, so this runs after an
// update() or a change of size and not for each frame. It only reads the item's fields and must
// not set properties or emit signals, since it may run on the render thread.
void MtGlyph::paint(QPainter *painter)
{
    const QByteArray doc = svg(name_, filled_, color_);
    // Unknown or empty name: the item stays transparent instead of handing the renderer a document
    // it cannot parse.
    if (doc.isEmpty())
        return;
    // A local object on purpose. QSvgRenderer is a QObject and belongs to the thread that creates
    // it, so a renderer kept in the item could end up shared between the render thread and the GUI
    // thread.
    QSvgRenderer renderer(doc);
    painter->setRenderHint(QPainter::Antialiasing);
    // The largest square that fits. By default the renderer stretches the drawing to the rectangle
    // it is given, so using the item's full size would distort the icon in an item that is not
    // square.
    const qreal side = qMin(width(), height());
    // Centres the square along the longer side. In an item 40 wide and 24 high the side is 24, the
    // left edge is at (40 - 24) / 2 = 8 and the top at 0.
    renderer.render(painter, QRectF((width() - side) / 2, (height() - side) / 2, side, side));
}

} // namespace mt

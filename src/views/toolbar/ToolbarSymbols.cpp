/*
 * Turns a symbol name into a one-colour pixmap. The name is looked up in a table of small drawing
 * functions; a hit is drawn on a fresh canvas, a miss is handed to symbolImage. toolbarSymbol sets
 * up the transform, the pen and an empty brush before it calls the glyph, so the glyphs hold only
 * shapes in unit coordinates and rely on that setup. A new symbol therefore needs just a new table
 * entry, with y growing downwards.
 */
#include "views/toolbar/ToolbarSymbols.h"

#include "views/overlays/SymbolImage.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <functional>
#include <map>

namespace mosaro {
namespace {

// Each glyph draws in a unit box (0..1) with the pen already set.
using Glyph = std::function<void(QPainter&)>;

// The ring shared by the circled symbols. The 0.05 margin leaves room for half the pen width
// around the edge.
void circle(QPainter& p) {
    p.drawEllipse(QRectF(0.05, 0.05, 0.9, 0.9));
}

// The table is built on the first call and shared by later ones, so the returned reference stays
// valid between calls. Names must match a key exactly, including case.
const std::map<QString, Glyph>& glyphs() {
    static const std::map<QString, Glyph> table = {
        {"line.3.horizontal",
         [](QPainter& p) {
             for (qreal y : {0.22, 0.5, 0.78}) {
                 p.drawLine(QPointF(0.1, y), QPointF(0.9, y));
             }
         }},
        {"plus",
         [](QPainter& p) {
             p.drawLine(QPointF(0.5, 0.1), QPointF(0.5, 0.9));
             p.drawLine(QPointF(0.1, 0.5), QPointF(0.9, 0.5));
         }},
        {"sparkles",
         [](QPainter& p) {
             // Each quadTo uses the centre as its control point, which pulls the four sides
             // inwards and leaves sharp tips at distance r above, right, below and left.
             auto star = [&p](QPointF c, qreal r) {
                 QPainterPath s;
                 s.moveTo(c.x(), c.y() - r);
                 s.quadTo(c, QPointF(c.x() + r, c.y()));
                 s.quadTo(c, QPointF(c.x(), c.y() + r));
                 s.quadTo(c, QPointF(c.x() - r, c.y()));
                 s.quadTo(c, QPointF(c.x(), c.y() - r));
                 p.save();
                 // The caller leaves the brush empty, so the star borrows the pen's colour to be
                 // solid. The save and restore around it keep the fill from reaching later shapes.
                 p.setBrush(p.pen().color());
                 p.drawPath(s);
                 p.restore();
             };
             star({0.4, 0.55}, 0.38);
             star({0.78, 0.2}, 0.18);
             star({0.8, 0.8}, 0.14);
         }},
        {"folder.badge.plus",
         [](QPainter& p) {
             QPainterPath f;
             f.moveTo(0.05, 0.8);
             f.lineTo(0.05, 0.2);
             f.lineTo(0.35, 0.2);
             f.lineTo(0.42, 0.3);
             f.lineTo(0.75, 0.3);
             f.lineTo(0.75, 0.45);
             // Starts a second stroke from the lower left corner instead of closing the outline.
             // The right edge ends at y 0.45 and the bottom at x 0.5, which keeps the lower right
             // corner open for the plus.
             f.moveTo(0.05, 0.8);
             f.lineTo(0.5, 0.8);
             p.drawPath(f);
             p.drawLine(QPointF(0.77, 0.55), QPointF(0.77, 0.95));
             p.drawLine(QPointF(0.57, 0.75), QPointF(0.97, 0.75));
         }},
        {"textformat",
         [](QPainter& p) {
             // A font's pixel size is a whole number, so text cannot be sized within a box one
             // unit high. The letters are laid out in a 100 x 100 box and scaled by 0.01 back to
             // the unit box.
             QFont f;
             f.setPixelSize(100);
             f.setBold(true);
             p.save();
             p.scale(0.01, 0.01);
             p.setFont(f);
             p.drawText(QRectF(0, 0, 100, 100), Qt::AlignCenter, QStringLiteral("Aa"));
             p.restore();
         }},
        {"trash",
         [](QPainter& p) {
             p.drawLine(QPointF(0.1, 0.22), QPointF(0.9, 0.22));
             p.drawLine(QPointF(0.38, 0.22), QPointF(0.42, 0.08));
             p.drawLine(QPointF(0.42, 0.08), QPointF(0.58, 0.08));
             p.drawLine(QPointF(0.58, 0.08), QPointF(0.62, 0.22));
             QPainterPath b;
             b.moveTo(0.2, 0.22);
             b.lineTo(0.26, 0.92);
             b.lineTo(0.74, 0.92);
             b.lineTo(0.8, 0.22);
             p.drawPath(b);
         }},
        {"pencil.circle",
         [](QPainter& p) {
             circle(p);
             p.drawLine(QPointF(0.32, 0.68), QPointF(0.66, 0.34));
             p.drawLine(QPointF(0.3, 0.7), QPointF(0.28, 0.72));
         }},
        {"chevron.right",
         [](QPainter& p) {
             p.drawLine(QPointF(0.35, 0.15), QPointF(0.7, 0.5));
             p.drawLine(QPointF(0.7, 0.5), QPointF(0.35, 0.85));
         }},
        {"chevron.up",
         [](QPainter& p) {
             p.drawLine(QPointF(0.15, 0.68), QPointF(0.5, 0.32));
             p.drawLine(QPointF(0.5, 0.32), QPointF(0.85, 0.68));
         }},
        {"chevron.down",
         [](QPainter& p) {
             p.drawLine(QPointF(0.15, 0.32), QPointF(0.5, 0.68));
             p.drawLine(QPointF(0.5, 0.68), QPointF(0.85, 0.32));
         }},
        {"square.and.arrow.down",
         [](QPainter& p) {
             // The same open tray as in the upward variant; only the arrowhead differs, here at
             // the shaft's lower end, y 0.65.
             p.drawPolyline(
                 QPolygonF({{0.3, 0.4}, {0.15, 0.4}, {0.15, 0.92}, {0.85, 0.92}, {0.85, 0.4}, {0.7, 0.4}}));
             p.drawLine(QPointF(0.5, 0.05), QPointF(0.5, 0.65));
             p.drawPolyline(QPolygonF({{0.35, 0.5}, {0.5, 0.65}, {0.65, 0.5}}));
         }},
        {"square.and.arrow.up",
         [](QPainter& p) {
             p.drawPolyline(
                 QPolygonF({{0.3, 0.4}, {0.15, 0.4}, {0.15, 0.92}, {0.85, 0.92}, {0.85, 0.4}, {0.7, 0.4}}));
             p.drawLine(QPointF(0.5, 0.05), QPointF(0.5, 0.65));
             p.drawPolyline(QPolygonF({{0.35, 0.2}, {0.5, 0.05}, {0.65, 0.2}}));
         }},
        {"bag",
         [](QPainter& p) {
             p.drawRect(QRectF(0.15, 0.35, 0.7, 0.57));
             // Arc angles count in sixteenths of a degree, anticlockwise from three o'clock. This
             // is the upper half of an ellipse centred at y 0.35, so the handle's ends meet the
             // bag's top edge.
             p.drawArc(QRectF(0.33, 0.1, 0.34, 0.5), 0, 180 * 16);
         }},
        {"folder",
         [](QPainter& p) {
             QPainterPath f;
             f.moveTo(0.05, 0.85);
             f.lineTo(0.05, 0.2);
             f.lineTo(0.38, 0.2);
             f.lineTo(0.46, 0.3);
             f.lineTo(0.95, 0.3);
             f.lineTo(0.95, 0.85);
             f.closeSubpath();
             p.drawPath(f);
         }},
        {"arrow.clockwise",
         [](QPainter& p) {
             // Runs anticlockwise from 60 to 360 degrees, leaving the gap at the upper right. The
             // arc's start, near (0.69, 0.17), is where the arrowhead sits.
             p.drawArc(QRectF(0.12, 0.12, 0.76, 0.76), 60 * 16, 300 * 16);
             p.drawPolyline(QPolygonF({{0.55, 0.05}, {0.72, 0.17}, {0.56, 0.3}}));
         }},
        {"photo.on.rectangle",
         [](QPainter& p) {
             p.drawRect(QRectF(0.22, 0.1, 0.73, 0.6));
             // Only the left and bottom edges of the rear sheet are drawn, as if the front frame
             // hid the rest.
             p.drawPolyline(QPolygonF({{0.05, 0.3}, {0.05, 0.9}, {0.78, 0.9}}));
             p.drawPolyline(QPolygonF({{0.3, 0.62}, {0.5, 0.4}, {0.65, 0.55}, {0.75, 0.45}, {0.9, 0.62}}));
         }},
        {"arrow.up.arrow.down.circle",
         [](QPainter& p) {
             circle(p);
             p.drawLine(QPointF(0.38, 0.25), QPointF(0.38, 0.72));
             p.drawPolyline(QPolygonF({{0.28, 0.35}, {0.38, 0.25}, {0.48, 0.35}}));
             p.drawLine(QPointF(0.62, 0.28), QPointF(0.62, 0.75));
             p.drawPolyline(QPolygonF({{0.52, 0.65}, {0.62, 0.75}, {0.72, 0.65}}));
         }},
        {"slider.horizontal.3",
         [](QPainter& p) {
             // The knobs' x positions, one for each line from top to bottom; y takes the values
             // 0.2, 0.5 and 0.8.
             const qreal knobs[] = {0.65, 0.3, 0.55};
             qreal y = 0.2;
             for (qreal k : knobs) {
                 p.drawLine(QPointF(0.05, y), QPointF(0.95, y));
                 p.drawEllipse(QPointF(k, y), 0.08, 0.08);
                 y += 0.3;
             }
         }},
        {"gear",
         [](QPainter& p) {
             p.drawEllipse(QPointF(0.5, 0.5), 0.15, 0.15);
             p.drawEllipse(QPointF(0.5, 0.5), 0.32, 0.32);
             // Eight teeth 45 degrees apart, each from the outer ring at 0.32 out to 0.45. The
             // first runs from (0.82, 0.5) to (0.95, 0.5).
             for (int i = 0; i < 8; ++i) {
                 const qreal a = i * M_PI / 4;
                 p.drawLine(QPointF(0.5 + 0.32 * qCos(a), 0.5 + 0.32 * qSin(a)),
                            QPointF(0.5 + 0.45 * qCos(a), 0.5 + 0.45 * qSin(a)));
             }
         }},
        {"globe",
         [](QPainter& p) {
             circle(p);
             p.drawEllipse(QRectF(0.3, 0.05, 0.4, 0.9));
             p.drawLine(QPointF(0.05, 0.5), QPointF(0.95, 0.5));
         }},
        {"arrow.down.circle",
         [](QPainter& p) {
             circle(p);
             p.drawLine(QPointF(0.5, 0.25), QPointF(0.5, 0.72));
             p.drawPolyline(QPolygonF({{0.32, 0.55}, {0.5, 0.72}, {0.68, 0.55}}));
         }},
        {"questionmark.circle",
         [](QPainter& p) {
             circle(p);
             // Starts at the bottom and turns anticlockwise through the right and the top to end
             // at the left. The bottom lies at (0.5, 0.5), exactly where the stem begins.
             p.drawArc(QRectF(0.35, 0.22, 0.3, 0.28), -90 * 16, 270 * 16);
             p.drawLine(QPointF(0.5, 0.5), QPointF(0.5, 0.6));
             // The round cap makes a single point a dot as wide as the pen.
             p.drawPoint(QPointF(0.5, 0.75));
         }},
        {"envelope",
         [](QPainter& p) {
             p.drawRect(QRectF(0.05, 0.2, 0.9, 0.6));
             p.drawPolyline(QPolygonF({{0.05, 0.2}, {0.5, 0.55}, {0.95, 0.2}}));
         }},
        {"info.circle",
         [](QPainter& p) {
             circle(p);
             p.drawPoint(QPointF(0.5, 0.3));
             p.drawLine(QPointF(0.5, 0.45), QPointF(0.5, 0.75));
         }},
        {"power",
         [](QPainter& p) {
             // Runs from 120 degrees round to 420, which is 60, so the gap is centred at the top
             // where the vertical bar passes through.
             p.drawArc(QRectF(0.12, 0.15, 0.76, 0.76), 120 * 16, 300 * 16);
             p.drawLine(QPointF(0.5, 0.05), QPointF(0.5, 0.45));
         }},
        {"circle", [](QPainter& p) { circle(p); }},
        {"command",
         [](QPainter& p) {
             p.drawRect(QRectF(0.35, 0.35, 0.3, 0.3));
             for (QPointF c :
                  {QPointF(0.25, 0.25), QPointF(0.75, 0.25), QPointF(0.25, 0.75), QPointF(0.75, 0.75)}) {
                 p.drawEllipse(c, 0.1, 0.1);
             }
         }},
        {"arrow.right.to.line",
         [](QPainter& p) {
             p.drawLine(QPointF(0.05, 0.5), QPointF(0.7, 0.5));
             p.drawPolyline(QPolygonF({{0.5, 0.3}, {0.7, 0.5}, {0.5, 0.7}}));
             p.drawLine(QPointF(0.9, 0.15), QPointF(0.9, 0.85));
         }},
    };
    return table;
}

} // namespace

// Covers only the table here: a name that symbolImage alone could supply gives false.
bool hasToolbarSymbol(const QString& name) {
    return glyphs().count(name) > 0;
}

QPixmap toolbarSymbol(const QString& name, qreal pointSize, const QColor& color, qreal devicePixelRatio) {
    const auto it = glyphs().find(name);
    if (it == glyphs().end()) {
        return symbolImage(name, pointSize, color, devicePixelRatio);
    }
    const qreal side = symbolSide(pointSize);
    QPixmap pixmap = symbolCanvas(side, devicePixelRatio);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The glyph's box is set in by 8 % on each side, so strokes near its edge are not cut off.
    // With a side of 20 the inset is 1.6 and the box 16.8 wide.
    const qreal inset = side * 0.08;
    p.translate(inset, inset);
    p.scale(side - 2 * inset, side - 2 * inset);
    // The painter is already scaled, so the wanted width is divided by the same scale. For a side
    // of 20 that is 1.8 / 16.8, drawn 1.8 wide; below a side of about 13.3 the minimum of 1.2
    // takes over.
    QPen pen(color, qMax<qreal>(1.2, side * 0.09) / (side - 2 * inset), Qt::SolidLine, Qt::RoundCap,
             Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    it->second(p);
    return pixmap;
}

} // namespace mosaro

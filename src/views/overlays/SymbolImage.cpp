/*
 * Draws each named symbol with QPainter paths instead of loading an image. symbolImage() makes a
 * transparent canvas, derives a padded box, a centre, a radius and a line width from the point
 * size, and picks a branch by exact name. Filled symbols paint a solid shape first and then cut
 * their mark out of it with clearStroke(), so the background shows through; outlined ones swap the
 * brush for a pen. The measures are fractions of the box or the line width, so a symbol keeps its
 * proportions as it grows.
 */
#include "views/overlays/SymbolImage.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace mosaro {
namespace {

// A folder in a unit square: tab at the top left, body below.
QPainterPath folderPath(const QRectF& r) {
    // In a 100 by 100 rectangle the tab is 42 wide and 28 high, the body starts at 14 and the
    // corners have radius 8. The tab is twice tabH high so that its rounded lower corners
    // disappear inside the body.
    const qreal tabW = r.width() * 0.42, tabH = r.height() * 0.14, radius = r.width() * 0.08;
    QPainterPath path;
    path.addRoundedRect(QRectF(r.left(), r.top(), tabW, tabH * 2), radius, radius);
    path.addRoundedRect(QRectF(r.left(), r.top() + tabH, r.width(), r.height() - tabH), radius, radius);
    // Merges the two overlapping rectangles into one outline. Without it a stroke would show the
    // edges inside the folder, and the path's default odd-even fill would leave the overlap empty.
    return path.simplified();
}

// Erases the stroked path to transparency. The shape to cut must already be on the canvas, since
// whatever is drawn afterwards covers the cut again. Save and restore keep the clear mode and the
// pen from leaking into later drawing.
void clearStroke(QPainter& p, const QPainterPath& path, qreal width) {
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    // Clear mode ignores the colour of the pen; its width, caps and joins decide what is removed.
    p.setPen(QPen(Qt::black, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.restore();
}

} // namespace

QPixmap symbolCanvas(qreal side, qreal devicePixelRatio) {
    // Rounded up to whole device pixels so that the symbol is not cropped: a side of 19.2 at ratio
    // 2 needs 38.4 and gets 39 pixels.
    QPixmap pixmap(QSize(qCeil(side * devicePixelRatio), qCeil(side * devicePixelRatio)));
    // With the ratio set, a painter on this pixmap works in logical points, so the drawing code
    // never multiplies by the ratio itself.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap holds undefined pixels. The transparent fill also gives it the alpha channel
    // that clearStroke() needs.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QPixmap symbolImage(const QString& name, qreal pointSize, const QColor& color, qreal devicePixelRatio) {
    const qreal side = symbolSide(pointSize);
    QPixmap pixmap = symbolCanvas(side, devicePixelRatio);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // An 8 % margin on each side leaves room for strokes that run along the edge of the box. At 16
    // points the side is 19.2, the margin 1.536 and the box 16.128 wide.
    const QRectF box(side * 0.08, side * 0.08, side * 0.84, side * 0.84);
    // A tenth of the side, but at least 1.2 so that small symbols stay visible. The minimum takes
    // over below 10 points, where the side is less than 12.
    const qreal line = qMax<qreal>(1.2, side * 0.1);
    const QPointF c = box.center();
    const qreal r = box.width() / 2;
    // The starting state suits filled shapes: no outline, brush in the symbol's colour. Branches
    // that draw outlines must set their own pen and switch the brush off.
    p.setPen(Qt::NoPen);
    p.setBrush(color);

    // Names are compared whole and with their case, and each stands in one branch, so the order of
    // the branches does not matter.
    if (name == QLatin1String("plus.circle.fill")) {
        p.drawEllipse(box);
        QPainterPath plus;
        plus.moveTo(c.x() - r * 0.45, c.y());
        plus.lineTo(c.x() + r * 0.45, c.y());
        plus.moveTo(c.x(), c.y() - r * 0.45);
        plus.lineTo(c.x(), c.y() + r * 0.45);
        clearStroke(p, plus, line);
    } else if (name == QLatin1String("arrow.down.circle.fill") ||
               name == QLatin1String("arrow.up.circle.fill")) {
        p.drawEllipse(box);
        // Y grows downwards, so 1 puts the tip below the centre and -1 mirrors the whole arrow
        // about it.
        const qreal d = name == QLatin1String("arrow.up.circle.fill") ? -1 : 1; // the way the arrow points
        QPainterPath arrow;
        arrow.moveTo(c.x(), c.y() - d * r * 0.5);
        arrow.lineTo(c.x(), c.y() + d * r * 0.45);
        // The head is one continuous line through the tip, which gives it a round join there. The
        // shaft stops at 0.45 r, just short of the tip at 0.47 r.
        arrow.moveTo(c.x() - r * 0.38, c.y() + d * r * 0.08);
        arrow.lineTo(c.x(), c.y() + d * r * 0.47);
        arrow.lineTo(c.x() + r * 0.38, c.y() + d * r * 0.08);
        clearStroke(p, arrow, line);
    } else if (name == QLatin1String("folder.fill")) {
        // A tenth of the box is taken off at the top and at the bottom, which makes the folder
        // wider than it is high.
        p.drawPath(folderPath(box.adjusted(0, box.height() * 0.1, 0, -box.height() * 0.1)));
    } else if (name == QLatin1String("folder.badge.questionmark")) {
        // The body stops at 82 % of the box both across and down, leaving the lower right corner
        // for the badge, which starts at 58 % and overlaps it.
        const QRectF body(box.left(), box.top() + box.height() * 0.12, box.width() * 0.82,
                          box.height() * 0.7);
        p.setPen(QPen(color, line * 0.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(folderPath(body));
        const QRectF badge(box.right() - box.width() * 0.42, box.bottom() - box.height() * 0.42,
                           box.width() * 0.42, box.height() * 0.42);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(badge);
        QFont font;
        // Keeps the pixel size positive and the mark visible on small symbols. At 16 points the
        // badge is about 6.8 high, 80 % of that truncates to 5, and the minimum makes it 6.
        font.setPixelSize(qMax(6, int(badge.height() * 0.8)));
        font.setBold(true);
        p.setFont(font);
        // The question mark is cut out of the disc. Clear mode stays on until the painter ends, so
        // nothing may be drawn after the text in this branch.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        // Text needs a real pen to have any effect, and the disc has just been drawn with none.
        p.setPen(Qt::black);
        p.drawText(badge, Qt::AlignCenter, QStringLiteral("?"));
    } else if (name == QLatin1String("chevron.down")) {
        // An open path of two strokes meeting at the centre line, from 35 % down to 68 % of the
        // box height.
        QPainterPath chevron;
        chevron.moveTo(box.left() + box.width() * 0.18, box.top() + box.height() * 0.35);
        chevron.lineTo(c.x(), box.top() + box.height() * 0.68);
        chevron.lineTo(box.right() - box.width() * 0.18, box.top() + box.height() * 0.35);
        p.setPen(QPen(color, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(chevron);
    } else if (name == QLatin1String("checkmark")) {
        QPainterPath check;
        check.moveTo(box.left() + box.width() * 0.12, c.y());
        check.lineTo(box.left() + box.width() * 0.4, box.bottom() - box.height() * 0.2);
        check.lineTo(box.right() - box.width() * 0.1, box.top() + box.height() * 0.18);
        // A fifth heavier than the usual line, since this mark stands alone without a disc behind
        // it.
        p.setPen(QPen(color, line * 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(check);
    } else if (name == QLatin1String("checkmark.circle.fill")) {
        p.drawEllipse(box);
        QPainterPath check;
        check.moveTo(c.x() - r * 0.45, c.y());
        check.lineTo(c.x() - r * 0.12, c.y() + r * 0.35);
        check.lineTo(c.x() + r * 0.45, c.y() - r * 0.35);
        clearStroke(p, check, line);
    } else if (name == QLatin1String("xmark.circle.fill") || name == QLatin1String("xmark")) {
        const bool filled = name != QLatin1String("xmark");
        // Half the width of the cross. Inside the disc its ends lie about 0.54 r from the centre,
        // well within the edge; the bare cross reaches about 0.99 r.
        const qreal k = filled ? r * 0.38 : r * 0.7;
        QPainterPath cross;
        cross.moveTo(c.x() - k, c.y() - k);
        cross.lineTo(c.x() + k, c.y() + k);
        cross.moveTo(c.x() + k, c.y() - k);
        cross.lineTo(c.x() - k, c.y() + k);
        if (filled) {
            // The disc has to come before the cut, or it would fill the cross again.
            p.drawEllipse(box);
            clearStroke(p, cross, line);
        } else {
            p.setPen(QPen(color, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(cross);
        }
    } else if (name == QLatin1String("info.circle.fill")) {
        p.drawEllipse(box);
        QPainterPath stem;
        stem.moveTo(c.x(), c.y() - r * 0.05);
        stem.lineTo(c.x(), c.y() + r * 0.5);
        // The dot of the "i": a segment of only 0.01 r, which the round caps turn into a spot as
        // wide as the line.
        stem.moveTo(c.x(), c.y() - r * 0.45);
        stem.lineTo(c.x(), c.y() - r * 0.44);
        clearStroke(p, stem, line);
    } else if (name == QLatin1String("exclamationmark.triangle.fill")) {
        QPainterPath triangle;
        triangle.moveTo(c.x(), box.top());
        triangle.lineTo(box.right(), box.bottom());
        triangle.lineTo(box.left(), box.bottom());
        triangle.closeSubpath();
        p.drawPath(triangle);
        QPainterPath mark;
        // The mark sits low, from 0.2 r above the centre to 0.73 r below it, where the triangle is
        // wide enough to hold it. Its last segment is a dot made by the round caps.
        mark.moveTo(c.x(), c.y() - r * 0.2);
        mark.lineTo(c.x(), c.y() + r * 0.4);
        mark.moveTo(c.x(), c.y() + r * 0.72);
        mark.lineTo(c.x(), c.y() + r * 0.73);
        clearStroke(p, mark, line);
    } else if (name == QLatin1String("square.grid.3x3.fill")) {
        // Two gaps of 8 % leave 84 % for three tiles, so each is 28 % of the box and the grid
        // fills it exactly.
        const qreal gap = box.width() * 0.08, tile = (box.width() - 2 * gap) / 3;
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) {
                p.drawRoundedRect(
                    QRectF(box.left() + col * (tile + gap), box.top() + row * (tile + gap), tile, tile),
                    tile * 0.2, tile * 0.2);
            }
        }
    } else if (name == QLatin1String("macwindow") || name == QLatin1String("macwindow.on.rectangle")) {
        const bool onRectangle = name != QLatin1String("macwindow");
        // Takes 12 % off the top and bottom, leaving a frame 76 % as high as the box.
        QRectF frame = box.adjusted(0, box.height() * 0.12, 0, -box.height() * 0.12);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(color, line * 0.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (onRectangle) {
            // A window in front of a wider screen.
            p.drawRoundedRect(frame, r * 0.12, r * 0.12);
            // The front window keeps 64 % of the screen's width and 70 % of its height. It sits
            // nearer the bottom and stays inside the screen, so the two outlines do not cross.
            frame = frame.adjusted(frame.width() * 0.18, frame.height() * 0.22, -frame.width() * 0.18,
                                   -frame.height() * 0.08);
        }
        p.drawRoundedRect(frame, r * 0.1, r * 0.1);
        // The lower edge of the title bar, a quarter of the way down whichever frame was drawn
        // last.
        p.drawLine(QPointF(frame.left(), frame.top() + frame.height() * 0.25),
                   QPointF(frame.right(), frame.top() + frame.height() * 0.25));
    } else if (name == QLatin1String("circle.fill")) {
        // A dot 60 % as wide as the box, unlike the full-size discs behind the other marks.
        p.drawEllipse(QRectF(c.x() - r * 0.6, c.y() - r * 0.6, r * 1.2, r * 1.2));
    } else if (name == QLatin1String("tag.fill")) {
        QPainterPath tag;
        // A five-sided tag: square at the top left, running to a point at the right, with slanted
        // lower sides.
        tag.moveTo(box.left() + box.width() * 0.1, box.top() + box.height() * 0.1);
        tag.lineTo(c.x() + r * 0.05, box.top() + box.height() * 0.1);
        tag.lineTo(box.right() - box.width() * 0.05, c.y() + r * 0.05);
        tag.lineTo(c.x() + r * 0.05, box.bottom() - box.height() * 0.05);
        tag.lineTo(box.left() + box.width() * 0.1, c.y() + r * 0.05);
        tag.closeSubpath();
        p.drawPath(tag);
        QPainterPath hole;
        // The ring is cut with a stroke, which also clears line * 0.4 outside it, so the hole
        // comes out wider than r * 0.12.
        hole.addEllipse(QPointF(box.left() + box.width() * 0.3, box.top() + box.height() * 0.3), r * 0.12,
                        r * 0.12);
        clearStroke(p, hole, line * 0.8);
    } else if (name == QLatin1String("eye.slash")) {
        QPainterPath eye;
        eye.moveTo(box.left(), c.y());
        // A quadratic curve rises halfway to its control point, so the lids reach 0.5 r above and
        // below the centre and leave room for the pupil of radius 0.25 r.
        eye.quadTo(c.x(), box.top(), box.right(), c.y());
        eye.quadTo(c.x(), box.bottom(), box.left(), c.y());
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(color, line * 0.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(eye);
        p.drawEllipse(c, r * 0.25, r * 0.25);
        p.drawLine(QPointF(box.left() + box.width() * 0.12, box.top() + box.height() * 0.08),
                   QPointF(box.right() - box.width() * 0.12, box.bottom() - box.height() * 0.08));
    } else if (name == QLatin1String("square") || name == QLatin1String("checkmark.square.fill") ||
               name == QLatin1String("minus.square.fill")) {
        // Inset by 0.1 r on each side, which leaves a square of side 1.8 r; the three variants
        // share it and so line up when one replaces another.
        const QRectF square = box.adjusted(r * 0.1, r * 0.1, -r * 0.1, -r * 0.1);
        if (name == QLatin1String("square")) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(color, line * 0.7));
            p.drawRoundedRect(square, r * 0.25, r * 0.25);
        } else if (name == QLatin1String("minus.square.fill")) {
            p.drawRoundedRect(square, r * 0.25, r * 0.25);
            QPainterPath bar;
            bar.moveTo(c.x() - r * 0.42, c.y());
            bar.lineTo(c.x() + r * 0.42, c.y());
            clearStroke(p, bar, line);
        } else {
            p.drawRoundedRect(square, r * 0.25, r * 0.25);
            QPainterPath check;
            check.moveTo(c.x() - r * 0.42, c.y());
            check.lineTo(c.x() - r * 0.12, c.y() + r * 0.32);
            check.lineTo(c.x() + r * 0.42, c.y() - r * 0.34);
            clearStroke(p, check, line);
        }
    } else if (name == QLatin1String("app")) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(color, line * 0.6));
        p.drawRoundedRect(box.adjusted(r * 0.1, r * 0.1, -r * 0.1, -r * 0.1), r * 0.4, r * 0.4);
    } else if (name == QLatin1String("arrow.right.to.line") || name == QLatin1String("arrow.right.square") ||
               name == QLatin1String("plus.square")) {
        const QPen pen(color, line * 0.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // The branches below only collect strokes here; they are drawn together with the shared
        // pen at the end.
        QPainterPath mark;
        if (name == QLatin1String("arrow.right.to.line")) {
            // The arrow's tip stops 0.45 r from the right edge and the upright bar stands 0.1 r
            // from it, so a gap stays between them.
            mark.moveTo(box.left() + r * 0.1, c.y());
            mark.lineTo(box.right() - r * 0.45, c.y());
            mark.moveTo(box.right() - r * 0.85, c.y() - r * 0.4);
            mark.lineTo(box.right() - r * 0.45, c.y());
            mark.lineTo(box.right() - r * 0.85, c.y() + r * 0.4);
            mark.moveTo(box.right() - r * 0.1, c.y() - r * 0.7);
            mark.lineTo(box.right() - r * 0.1, c.y() + r * 0.7);
        } else {
            p.drawRoundedRect(box.adjusted(r * 0.1, r * 0.1, -r * 0.1, -r * 0.1), r * 0.25, r * 0.25);
            if (name == QLatin1String("plus.square")) {
                mark.moveTo(c.x() - r * 0.45, c.y());
                mark.lineTo(c.x() + r * 0.45, c.y());
                mark.moveTo(c.x(), c.y() - r * 0.45);
                mark.lineTo(c.x(), c.y() + r * 0.45);
            } else {
                mark.moveTo(c.x() - r * 0.45, c.y());
                mark.lineTo(c.x() + r * 0.4, c.y());
                mark.moveTo(c.x() + r * 0.05, c.y() - r * 0.35);
                mark.lineTo(c.x() + r * 0.4, c.y());
                mark.lineTo(c.x() + r * 0.05, c.y() + r * 0.35);
            }
        }
        p.drawPath(mark);
    } else if (name == QLatin1String("doc.plaintext") || name == QLatin1String("doc.plaintext.fill")) {
        // A sheet 1.3 r wide and 1.9 r high, centred in the box.
        const QRectF sheet(c.x() - r * 0.65, box.top() + r * 0.05, r * 1.3, box.height() - r * 0.1);
        const bool filled = name.endsWith(QLatin1String(".fill"));
        p.setPen(filled ? Qt::NoPen : QPen(color, line * 0.6));
        p.setBrush(filled ? QBrush(color) : QBrush(Qt::NoBrush));
        p.drawRoundedRect(sheet, r * 0.18, r * 0.18);
        QPainterPath lines;
        for (int i = 0; i < 3; ++i) {
            // Text lines at 32, 52 and 72 % of the sheet's height, each covering the middle half
            // of its width.
            const qreal y = sheet.top() + sheet.height() * (0.32 + 0.2 * i);
            lines.moveTo(sheet.left() + sheet.width() * 0.25, y);
            lines.lineTo(sheet.right() - sheet.width() * 0.25, y);
        }
        // On a solid sheet the lines are cut out, as the same colour would not show; on an
        // outlined one the pen set above draws them.
        if (filled) {
            clearStroke(p, lines, line * 0.45);
        } else {
            p.drawPath(lines);
        }
    } else if (name == QLatin1String("folder") || name == QLatin1String("folder.badge.plus")) {
        const bool badge = name == QLatin1String("folder.badge.plus");
        // With a badge the folder shrinks to the upper left, with the same measures as the
        // question-mark variant, so the two match side by side.
        const QRectF body = badge ? QRectF(box.left(), box.top() + box.height() * 0.12, box.width() * 0.82,
                                           box.height() * 0.7)
                                  : box.adjusted(0, box.height() * 0.1, 0, -box.height() * 0.1);
        p.setPen(QPen(color, line * 0.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(folderPath(body));
        if (badge) {
            const QRectF disc(box.right() - box.width() * 0.42, box.bottom() - box.height() * 0.42,
                              box.width() * 0.42, box.height() * 0.42);
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(disc);
            QPainterPath plus;
            plus.moveTo(disc.center().x() - disc.width() * 0.25, disc.center().y());
            plus.lineTo(disc.center().x() + disc.width() * 0.25, disc.center().y());
            plus.moveTo(disc.center().x(), disc.center().y() - disc.height() * 0.25);
            plus.lineTo(disc.center().x(), disc.center().y() + disc.height() * 0.25);
            // The plus is half as wide as the small disc, so its stroke is halved too and does not
            // eat up the badge.
            clearStroke(p, plus, line * 0.5);
        }
    } else if (name == QLatin1String("trash")) {
        p.setPen(QPen(color, line * 0.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        // The height of the lid, shared by the lid line and the upper ends of the can, so that
        // they meet.
        const qreal top = box.top() + r * 0.3;
        p.drawLine(QPointF(box.left() + r * 0.15, top), QPointF(box.right() - r * 0.15, top));
        p.drawLine(QPointF(c.x() - r * 0.25, box.top() + r * 0.08),
                   QPointF(c.x() + r * 0.25, box.top() + r * 0.08));
        QPainterPath can;
        // The can is open at the top, where the lid closes it, and tapers from 1.3 r wide to 1.1 r
        // at the bottom.
        can.moveTo(box.left() + r * 0.35, top);
        can.lineTo(box.left() + r * 0.45, box.bottom() - r * 0.05);
        can.lineTo(box.right() - r * 0.45, box.bottom() - r * 0.05);
        can.lineTo(box.right() - r * 0.35, top);
        p.drawPath(can);
    } else if (name == QLatin1String("square.grid.3x3")) {
        p.setPen(QPen(color, line * 0.45));
        p.setBrush(Qt::NoBrush);
        const qreal cellSide = box.width() / 3;
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                // Each cell shrinks by 0.3 of the line on every side. Neighbouring edges are then
                // 0.6 apart, and with a pen 0.45 wide a gap of 0.15 of the line stays visible.
                p.drawRect(
                    QRectF(box.left() + column * cellSide, box.top() + row * cellSide, cellSide, cellSide)
                        .adjusted(line * 0.3, line * 0.3, -line * 0.3, -line * 0.3));
            }
        }
    } else if (name == QLatin1String("bell.fill")) {
        // A dome on a flared rim, with the clapper below.
        QPainterPath bell;
        // Starts at the left end of the rim, 78 % down, and curves in to the side of the dome.
        bell.moveTo(box.left() + box.width() * 0.1, box.top() + box.height() * 0.78);
        bell.quadTo(box.left() + box.width() * 0.22, box.top() + box.height() * 0.62,
                    box.left() + box.width() * 0.22, box.top() + box.height() * 0.42);
        // Both control points lie at 2 % of the height and the ends at 42 %, so the top of the
        // dome comes to 12 %: a quarter of 42 plus three quarters of 2.
        bell.cubicTo(box.left() + box.width() * 0.22, box.top() + box.height() * 0.02,
                     box.right() - box.width() * 0.22, box.top() + box.height() * 0.02,
                     box.right() - box.width() * 0.22, box.top() + box.height() * 0.42);
        bell.quadTo(box.right() - box.width() * 0.22, box.top() + box.height() * 0.62,
                    box.right() - box.width() * 0.1, box.top() + box.height() * 0.78);
        bell.closeSubpath();
        p.drawPath(bell);
        // The clapper spans 78 to 98 % of the height, so it touches the rim from below.
        p.drawEllipse(QPointF(c.x(), box.top() + box.height() * 0.88), box.width() * 0.12,
                      box.height() * 0.1);
    } else if (name == QLatin1String("link")) {
        // Two rounded links, crossed at the middle.
        p.setPen(QPen(color, line * 0.8, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Moves the origin to the centre before turning, so the links can be laid out level around
        // zero and still come out diagonal. The reverse order would turn the offset as well.
        p.translate(c);
        p.rotate(-45);
        const QSizeF link(r * 1.1, r * 0.7);
        // One link runs from -0.99 r to 0.11 r along the axis and the other from -0.11 r to 0.99
        // r, so they overlap by 0.22 r in the middle.
        p.drawRoundedRect(QRectF(QPointF(-link.width() * 0.9, -link.height() / 2), link), link.height() / 2,
                          link.height() / 2);
        p.drawRoundedRect(QRectF(QPointF(-link.width() * 0.1, -link.height() / 2), link), link.height() / 2,
                          link.height() / 2);
    } else {
        p.end();
        return {};
    }
    // Ends the painting before the pixmap is handed out, so that no painter is still active on it.
    p.end();
    return pixmap;
}

} // namespace mosaro

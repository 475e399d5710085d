#pragma once

// The shadow under the toolbar's backgrounds: black at 45 %, radius 4,
// 1 point down, drawn as a few widening translucent outlines of the shape.

class QPainter;
class QPainterPath;

namespace mosaro {

void paintToolbarShadow(QPainter& painter, const QPainterPath& shape);

} // namespace mosaro

#pragma once

// The background of the toolbar strip: a rounded rectangle of black at 28 %
// with a white hairline at 35 % and a soft shadow. The system's glass
// material does not exist here, so the painted form is the only one.

#include <QRectF>

class QPainter;

namespace mosaro {

struct ToolbarRoundedBackgroundModifier {
    qreal cornerRadius = 24;

    // Room the shadow needs around the shape.
    static constexpr qreal shadowMargin = 5;
    void paint(QPainter& painter, const QRectF& rect) const;
};

} // namespace mosaro

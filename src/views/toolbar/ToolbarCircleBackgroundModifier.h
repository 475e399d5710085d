#pragma once

// The round background of the edit-mode button: a circle in fill, outlined
// in stroke, with a soft shadow. glassTint belongs to the system glass
// material, which does not exist here; it is kept for callers that set it.

#include <QColor>
#include <QRectF>

class QPainter;

namespace mosaro {

struct ToolbarCircleBackgroundModifier {
    QColor fill;
    QColor stroke;
    QColor glassTint;

    void paint(QPainter& painter, const QRectF& rect) const;
    friend bool operator==(const ToolbarCircleBackgroundModifier&,
                           const ToolbarCircleBackgroundModifier&) = default;
};

} // namespace mosaro

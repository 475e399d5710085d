#pragma once

// With MOSARO_LOG_CELL_FRAMES=1, a page selector logs where each of its dots
// or bubbles lies in its window ("Selector frame style=... index= page= x= y=
// w= h="), each time the row changes, so end-to-end checks can point at them.

#include <QRectF>
#include <QString>

#include <utility>
#include <vector>

class QWidget;

namespace mosaro {

class SelectorFrameLogger {
public:
    explicit SelectorFrameLogger(const char* style) : style_(style) {}
    // frames: page id and frame in the selector's coordinates, in row order.
    void log(const QWidget& selector, const std::vector<std::pair<qint64, QRectF>>& frames);

private:
    const char* style_;
    QString last_;
};

} // namespace mosaro

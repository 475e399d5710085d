/*
 * Formats a selector's frames as text, one line per frame, and logs them only when that text
 * differs from the last one logged.
 */
#include "views/main/SelectorFrameLogger.h"

#include "settings/MosaroLogger.h"

#include <QtWidgets/QWidget>

namespace mosaro {

void SelectorFrameLogger::log(const QWidget& selector, const std::vector<std::pair<qint64, QRectF>>& frames) {
    // Read once per process, so changing the variable later has no effect.
    static const bool enabled = qEnvironmentVariableIntValue("MOSARO_LOG_CELL_FRAMES") == 1;
    if (!enabled || !selector.isVisible()) {
        return;
    }
    QStringList lines;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // Rounds outwards to whole pixels: x 10.4 with width 8.2 becomes 10 and 9.
        const QRect frame = frames[i].second.toAlignedRect();
        const QPoint origin = selector.mapTo(selector.window(), frame.topLeft());
        lines << QStringLiteral("Selector frame style=%1 index=%2 page=%3 x=%4 y=%5 w=%6 h=%7")
                     .arg(QString::fromLatin1(style_))
                     .arg(i)
                     .arg(frames[i].first)
                     .arg(origin.x())
                     .arg(origin.y())
                     .arg(frame.width())
                     .arg(frame.height());
    }
    const QString all = lines.join(QLatin1Char('\n'));
    // One moved frame logs the whole row again. Positions are relative to the window, so moving
    // the window alone logs nothing.
    if (all == last_) {
        return;
    }
    last_ = all;
    for (const QString& line : lines) {
        qCDebug(MosaroLogger::ui(), "%s", qUtf8Printable(line));
    }
}

} // namespace mosaro

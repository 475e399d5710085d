/*
 * Compares each drag position with the strip stored from the previous one, so staying inside a
 * strip reports nothing more.
 */
#include "views/main/EdgeStripTracker.h"

namespace mosaro {

EdgeStripTracker::Strip EdgeStripTracker::stripAt(QPointF position, QSizeF area) {
    if (position.y() < 0 || position.y() > area.height() || position.x() < 0 || position.x() > area.width()) {
        return Strip::none;
    }
    // Left is tested first, so it wins where the area is under 100 wide.
    if (position.x() < stripWidth) {
        return Strip::left;
    }
    if (position.x() >= area.width() - stripWidth) {
        return Strip::right;
    }
    return Strip::none;
}

EdgeStripTracker::Strip EdgeStripTracker::dragMoved(QPointF position, QSizeF area) {
    const Strip now = stripAt(position, area);
    const Strip entered = now != current_ ? now : Strip::none;
    current_ = now;
    return entered;
}

} // namespace mosaro

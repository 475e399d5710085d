/*
 * Clamps a proposed window size from below, using a minimum that Configuration gives for the
 * screen width.
 */
#include "shell/WindowResizeDelegate.h"

#include "settings/Configuration.h"

#include <cmath>

namespace mosaro {

WindowResizeDelegate::WindowResizeDelegate(
    std::function<std::optional<double>(const KeyableWindow&)> screenWidth)
    : screenWidth_(std::move(screenWidth)) {}

QSize WindowResizeDelegate::windowWillResize(const KeyableWindow& window, const QSize& proposed) const {
    // Calling an empty std::function throws, so without one the width is passed as unknown.
    const std::optional<double> width = screenWidth_ ? screenWidth_(window) : std::nullopt;
    const QSizeF minimum = Configuration::shared().minimumWindowSize(width);
    // Rounded up: a minimum of 400.2 gives 401, never less than asked.
    return QSize(std::max(proposed.width(), int(std::ceil(minimum.width()))),
                 std::max(proposed.height(), int(std::ceil(minimum.height()))));
}

} // namespace mosaro

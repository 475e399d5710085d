#pragma once

// The window-mode grid window's delegate: a proposed size is raised, each
// side on its own, to at least the settings' minimum window size for the
// window's screen.

#include <QSize>

#include <functional>
#include <optional>

namespace mosaro {

class KeyableWindow;

class WindowResizeDelegate {
public:
    // screenWidth gives the visible width of the window's screen, if any.
    explicit WindowResizeDelegate(
        std::function<std::optional<double>(const KeyableWindow&)> screenWidth = {});

    QSize windowWillResize(const KeyableWindow& window, const QSize& proposed) const;

private:
    std::function<std::optional<double>(const KeyableWindow&)> screenWidth_;
};

} // namespace mosaro

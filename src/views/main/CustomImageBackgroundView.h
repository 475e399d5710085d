#pragma once

// The user's picture as the window's background: decoded off the main
// thread, already reduced while decoding to at most the size it is shown at
// (the screen in full-screen mode, 800 x 600 points in window mode; never
// enlarged), then stretched over the whole window, optionally under a dark
// blur.

#include "settings/SettingsEnums.h"

#include <QImage>
#include <QSizeF>
#include <QString>

#include <optional>

namespace mosaro {

struct ScreenInfo;

namespace CustomImageBackgroundView {

inline constexpr QSizeF windowModeTarget{800, 600};

// The size the picture is reduced to for a target: the picture's own size
// when it fits both ways, else scaled by min(H / h, W / w).
QSizeF drawnSize(QSizeF image, QSizeF target);
// What the picture is made for; none without a screen.
std::optional<QSizeF> targetSize(const std::optional<ScreenInfo>& screen, WindowMode mode);
// Decodes the file reduced to the target, darkened and blurred when asked;
// a null image when it is missing or not a picture. Safe on any thread.
QImage load(const QString& path, QSizeF target, bool blur);
// The dark blur laid over the picture.
QImage darkBlur(const QImage& image);

} // namespace CustomImageBackgroundView

} // namespace mosaro

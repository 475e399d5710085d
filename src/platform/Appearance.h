#pragma once

// What the desktop says about its look: dark or light, reduced transparency,
// the colour of ordinary labels. Read from the application palette and the
// environment (MOSARO_APPEARANCE=dark|light, MOSARO_REDUCE_TRANSPARENCY=1);
// tests install their own answers.

#include <QColor>

#include <functional>
#include <optional>

namespace mosaro::Appearance {

bool isDark();
bool shouldReduceTransparency();
// The system's label colour for the current appearance, or for a given one.
QColor labelColor();
QColor labelColor(bool dark);
// The system's window background colour for an appearance.
QColor windowBackgroundColor(bool dark);
// The system's orange for the current appearance, or for a given one.
QColor systemOrange();
QColor systemOrange(bool dark);

// Test overrides; nothing restores the real answer.
void overrideDark(std::optional<bool> dark);
void overrideReduceTransparency(std::optional<bool> reduce);

} // namespace mosaro::Appearance

/*
 * Answers questions about the desktop's look, taking a test override first and then the
 * environment; darkness also falls back to the palette. The colour functions without an argument
 * pass the current isDark() answer to their counterparts, so an override changes them too.
 */
#include "platform/Appearance.h"

#include <QGuiApplication>
#include <QPalette>

#include <atomic>

namespace mosaro::Appearance {
namespace {
// -1: no override, 0: false, 1: true
std::atomic<int> darkOverride{-1};
std::atomic<int> reduceOverride{-1};
} // namespace

bool isDark() {
    // Loaded once into a local, so that a change from another thread cannot fall between the check
    // and the answer.
    if (int o = darkOverride.load(); o >= 0) {
        return o == 1;
    }
    const QByteArray env = qgetenv("MOSARO_APPEARANCE");
    if (env == "dark") {
        return true;
    }
    if (env == "light") {
        return false;
    }
    // Without a GUI application there is no palette to judge by, so the answer is light.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return false;
    }
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    // Lightness runs from 0 to 1: a window grey of 50 gives about 0.2 and is dark, while 236 gives
    // about 0.93 and is light.
    return window.lightnessF() < 0.5;
}

bool shouldReduceTransparency() {
    if (int o = reduceOverride.load(); o >= 0) {
        return o == 1;
    }
    return qgetenv("MOSARO_REDUCE_TRANSPARENCY") == "1";
}

QColor labelColor() {
    return labelColor(isDark());
}

QColor labelColor(bool dark) {
    // The platform's label colour: near-opaque white on dark, black on light.
    return dark ? QColor::fromRgbF(1, 1, 1, 0.85f) : QColor::fromRgbF(0, 0, 0, 0.85f);
}

QColor windowBackgroundColor(bool dark) {
    return dark ? QColor(50, 50, 50) : QColor(236, 236, 236);
}

QColor systemOrange() {
    return systemOrange(isDark());
}

QColor systemOrange(bool dark) {
    return dark ? QColor(255, 159, 10) : QColor(255, 149, 0);
}

void overrideDark(std::optional<bool> dark) {
    darkOverride.store(dark ? (*dark ? 1 : 0) : -1);
}
void overrideReduceTransparency(std::optional<bool> reduce) {
    reduceOverride.store(reduce ? (*reduce ? 1 : 0) : -1);
}

} // namespace mosaro::Appearance

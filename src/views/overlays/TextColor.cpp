/*
 * Derives text and button colours from a widget's palette or a given fill. Where contrast matters,
 * a colour is moved in small steps and measured with Luminance until it passes readableRatio. The
 * button look builds on the same darkening of its fill.
 */
#include "views/overlays/TextColor.h"

#include "settings/Luminance.h"

#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

namespace mosaro {

QColor secondaryTextColor(const QWidget* widget) {
    QColor c = widget->palette().color(QPalette::WindowText);
    c.setAlphaF(0.55);
    return c;
}

void setWindowTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

namespace {
// 4.5:1 with a little to spare for the painter's rounding.
constexpr double readableRatio = 4.6;
} // namespace

QColor readableFadedTextColor(const QWidget* widget, qreal opacity) {
    const QColor text = widget->palette().color(QPalette::WindowText);
    const QColor ground = widget->palette().color(QPalette::Window);
    QColor faded = text;
    // From 0.55 the loop tries 0.55, 0.60 and so on, measuring the text as blended over the
    // background. If no step passes, the text ends up opaque, whatever its contrast.
    for (qreal a = opacity; a < 1.0; a += 0.05) {
        faded.setAlphaF(float(a));
        if (Luminance::contrast(Luminance::over(faded, ground), ground) >= readableRatio) {
            return faded;
        }
    }
    faded.setAlphaF(1);
    return faded;
}

QColor fillUnderWhiteText(const QColor& fill) {
    QColor c = fill.toRgb();
    c.setAlpha(255);
    // Each step divides the brightness by 1.05; the loop also stops at black, which cannot get
    // darker.
    while (Luminance::contrast(Qt::white, c) < readableRatio && c.value() > 0) {
        c = c.darker(105);
    }
    return c;
}

void setMainButtonLook(QPushButton* button, const QColor& fill) {
    // Flat, so that the fill is the colour given: a style's gradient would
    // lighten it under the title.
    const QColor deep = fillUnderWhiteText(fill);
    // The transparent border reserves the room of the focus ring, so gaining focus does not shift
    // the title.
    button->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; color: white; border: 2px solid transparent;"
                       " border-radius: 5px; padding: 2px 12px; }"
                       " QPushButton:focus { border-color: rgba(255, 255, 255, 217); }"
                       " QPushButton:pressed { background-color: %2; }"
                       " QPushButton:disabled { background-color: rgba(%3, %4, %5, 102);"
                       " color: rgba(255, 255, 255, 179); }")
            .arg(deep.name(), deep.darker(120).name())
            .arg(deep.red())
            .arg(deep.green())
            .arg(deep.blue()));
}

} // namespace mosaro

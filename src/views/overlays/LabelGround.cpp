#include "views/overlays/LabelGround.h"

#include "platform/Appearance.h"
#include "settings/Configuration.h"
#include "settings/Luminance.h"
#include "views/main/BackgroundView.h"

#include <QtWidgets/QWidget>

namespace mosaro {

QRectF LabelGround::windowArea(const QWidget* widget, const QRectF& rect) {
    if (!widget) {
        return QRectF();
    }
    // The nearest background view beside the widget or an ancestor, else the window.
    const QWidget* owner = widget->window();
    const QWidget* ground = owner;
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* background = w->findChild<BackgroundView*>(QString(), Qt::FindDirectChildrenOnly)) {
            owner = w;
            ground = background;
            break;
        }
        if (w->isWindow()) {
            break;
        }
    }
    if (ground->width() <= 0 || ground->height() <= 0) {
        return QRectF();
    }
    QPointF origin = widget == owner ? QPointF() : QPointF(widget->mapTo(owner, QPoint(0, 0)));
    if (ground != owner) {
        origin -= ground->pos();
    }
    const QRectF placed = rect.translated(origin);
    return QRectF(placed.x() / ground->width(), placed.y() / ground->height(),
                  placed.width() / ground->width(), placed.height() / ground->height());
}

namespace {

// The nearest panel that lays its own ground under the widget, if any.
const LabelGround* panelUnder(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* panel = dynamic_cast<const LabelGround*>(w)) {
            return panel;
        }
        if (w->isWindow()) {
            break;
        }
    }
    return nullptr;
}

// 4.5:1 with a little to spare for the painter's rounding.
constexpr double readableRatio = 4.6;

} // namespace

bool LabelGround::isDarkUnder(const QWidget* widget, const QRectF& rect) {
    const QRectF area = windowArea(widget, rect);
    if (const LabelGround* panel = panelUnder(widget)) {
        return Luminance::isDark(Luminance::of(panel->groundColor(area)));
    }
    return Configuration::shared().windowIsDark(area);
}

QColor LabelGround::labelColorUnder(const QWidget* widget, const QRectF& rect) {
    const QRectF area = windowArea(widget, rect);
    const LabelGround* panel = panelUnder(widget);
    const QColor ground =
        panel ? panel->groundColor(area) : Configuration::shared().windowBackgroundColor(area);
    const bool dark =
        panel ? Luminance::isDark(Luminance::of(ground)) : Configuration::shared().windowIsDark(area);
    QColor label = Appearance::labelColor(dark);
    // On a ground half-way between light and dark the faded label falls short: opaque then.
    if (Luminance::contrast(Luminance::over(label, ground), ground) < readableRatio) {
        label.setAlphaF(1);
    }
    return label;
}

} // namespace mosaro

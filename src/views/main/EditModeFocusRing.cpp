/*
 * Paints the ring in two layers: a cached pixmap with the glow and the outline, and over it a
 * stroke cut to the current progress, both under one opacity. Two animations write the opacity and
 * the progress and ask for a repaint of the edge bands; painting only reads those values. The size
 * and the appearance are checked when the pixmap is used, while a change of geometry has to drop
 * it. The mouse mask is cut from the same bands, so it must be renewed whenever they change shape.
 */
#include "views/main/EditModeFocusRing.h"

#include "platform/Appearance.h"
#include "views/overlays/AnimationCurves.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace mosaro {
namespace {

QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(float(opacity));
    return color;
}

// A rounded rectangle that starts at the left end of its top edge and runs
// clockwise, so that a stroke cut at a fraction grows from there.
QPainterPath outlinePath(const QRectF& r, double radius) {
    // Half the shorter side is the limit, so that neighbouring arcs never overlap: a 40 x 20
    // rectangle asked for 26 gets 10. A negative side would break std::clamp, which is why both
    // callers check isValid() first.
    const double rr = std::clamp(radius, 0.0, std::min(r.width(), r.height()) / 2);
    const double d = 2 * rr;
    QPainterPath path;
    path.moveTo(r.left() + rr, r.top());
    path.lineTo(r.right() - rr, r.top());
    // Qt counts angles counter-clockwise from three o'clock, so a start of 90 with a sweep of -90
    // runs clockwise from the top of the corner to its right side.
    path.arcTo(QRectF(r.right() - d, r.top(), d, d), 90, -90);
    path.lineTo(r.right(), r.bottom() - rr);
    path.arcTo(QRectF(r.right() - d, r.bottom() - d, d, d), 0, -90);
    path.lineTo(r.left() + rr, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - d, d, d), 270, -90);
    path.lineTo(r.left(), r.top() + rr);
    path.arcTo(QRectF(r.left(), r.top(), d, d), 180, -90);
    return path;
}

// The part of the closed path from its start to the fraction of its length.
QPainterPath leadingPart(const QPainterPath& path, double fraction) {
    QPainterPath part;
    if (fraction <= 0) {
        return part;
    }
    if (fraction >= 1) {
        return path;
    }
    // Flattens the arcs into straight segments whose lengths can be added up. Only the first
    // subpath is used, which is enough for the single outline that outlinePath() builds.
    const QList<QPolygonF> polygons = path.toSubpathPolygons();
    if (polygons.isEmpty() || polygons.first().size() < 2) {
        return part;
    }
    const QPolygonF& points = polygons.first();
    double total = 0;
    for (qsizetype i = 1; i < points.size(); ++i) {
        total += QLineF(points[i - 1], points[i]).length();
    }
    // Uses up the wanted length segment by segment. With segments of 30 and 50 and a fraction of
    // 0.5, 40 is wanted: the first is taken whole, and the second is cut at 10 / 50 = 0.2 of its
    // length.
    double left = total * fraction;
    part.moveTo(points.first());
    for (qsizetype i = 1; i < points.size() && left > 0; ++i) {
        const QLineF segment(points[i - 1], points[i]);
        const double length = segment.length();
        if (length >= left) {
            part.lineTo(segment.pointAt(left / length));
            break;
        }
        part.lineTo(points[i]);
        left -= length;
    }
    return part;
}

} // namespace

EditModeFocusRing::Colors EditModeFocusRing::colors(bool dark) {
    const QColor base = dark ? Appearance::systemOrange() : QColor::fromRgbF(0.82f, 0.28f, 0.0f);
    // Filled by position, so the order must stay that of the fields in Colors: base, glow,
    // outline, progress, stroke width.
    return {base, withOpacity(base, dark ? 0.22 : 0.32), withOpacity(base, dark ? 0.3 : 0.52),
            withOpacity(base, 0.95), dark ? 2.5 : 3.5};
}

// Both animations are children of the ring and are deleted with it. The progress stays 0 here even
// for an active ring; the first showEvent sets it to 1.
EditModeFocusRing::EditModeFocusRing(bool isActive, QWidget* parent, double cornerRadius, double inset,
                                     double glowDepth)
    : QWidget(parent), isActive_(isActive), cornerRadius_(cornerRadius), inset_(inset), glowDepth_(glowDepth),
      opacity_(isActive ? 1 : 0), opacityAnimation_(new QVariantAnimation(this)),
      progressAnimation_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("edit_mode_focus_ring"));
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);

    opacityAnimation_->setEasingCurve(AnimationCurves::easeInOut());
    connect(opacityAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        opacity_ = value.toDouble();
        repaintBands();
    });
    progressAnimation_->setEasingCurve(AnimationCurves::easeOut());
    connect(progressAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        ringProgress_ = value.toDouble();
        repaintBands();
    });
    applyHitTesting();
}

void EditModeFocusRing::setIsActive(bool active) {
    if (active == isActive_) {
        return;
    }
    isActive_ = active;
    // Done before the fade, so clicks already pass through while a ring switched off is still
    // visible.
    applyHitTesting();
    const double target = active ? 1 : 0;
    if (!hasAppeared_) {
        // Nothing on screen yet: the first showing sets the stroke.
        opacity_ = target;
        return;
    }
    // Both runs start from the values drawn now, so a switch in mid-run turns back without a jump.
    // Switched off at a progress of 0.4, the stroke goes from 0.4 to 0 in the full 200 ms.
    restart(opacityAnimation_, fadeMilliseconds, opacity_, target);
    restart(progressAnimation_, active ? runInMilliseconds : retractMilliseconds, ringProgress_, target);
}

void EditModeFocusRing::restart(QVariantAnimation* animation, int milliseconds, double from, double to) {
    {
        // Reset quietly: the old run's time with the new values would draw a stale frame.
        const QSignalBlocker quiet(animation);
        animation->stop();
        animation->setCurrentTime(0);
        animation->setDuration(milliseconds);
        animation->setStartValue(from);
        animation->setEndValue(to);
    }
    // Stands outside the blocker's scope, so that valueChanged reaches the handlers from the start
    // of the run.
    animation->start();
}

void EditModeFocusRing::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    // staticLayer() compares only the size and the appearance, so a change of geometry has to
    // throw the pixmap away explicitly.
    invalidateLayer();
}

void EditModeFocusRing::setInset(double inset) {
    inset_ = inset;
    invalidateLayer();
}

void EditModeFocusRing::setGlowDepth(double depth) {
    glowDepth_ = depth;
    // The depth shapes the mask as well as the picture.
    applyHitTesting();
    invalidateLayer();
}

void EditModeFocusRing::setClipCornerRadius(double radius) {
    clipCornerRadius_ = radius;
    invalidateLayer();
}

void EditModeFocusRing::setAllowsHitTesting(bool allows) {
    allowsHitTesting_ = allows;
    applyHitTesting();
}

QRegion EditModeFocusRing::bandRegion() const {
    // Rounded up, so that partly covered pixels are included. At 400 x 90 with a depth of 60, the
    // top and bottom bands get 45 each, no middle is left and the whole rectangle is returned.
    const int vertical = int(std::ceil(std::min(glowDepth_, height() / 2.0)));
    const int horizontal = int(std::ceil(std::min(glowDepth_, width() / 2.0)));
    QRegion region(rect());
    const QRect inner = rect().adjusted(horizontal, vertical, -horizontal, -vertical);
    if (inner.isValid()) {
        region -= inner;
    }
    return region;
}

void EditModeFocusRing::applyHitTesting() {
    const bool takesClicks = isActive_ && allowsHitTesting_;
    setAttribute(Qt::WA_TransparentForMouseEvents, !takesClicks);
    // The middle is empty space: clicks there reach what lies beneath.
    if (takesClicks) {
        // A mask also hides what is painted outside it: a glow depth smaller than the reach of the
        // strokes would cut them off while the ring takes clicks.
        setMask(bandRegion());
    } else {
        clearMask();
    }
}

void EditModeFocusRing::repaintBands() {
    update(bandRegion());
}

void EditModeFocusRing::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first showing jumps to the end state; later ones leave the values and any running
    // animation alone.
    if (!hasAppeared_) {
        hasAppeared_ = true;
        ringProgress_ = isActive_ ? 1 : 0;
        opacity_ = isActive_ ? 1 : 0;
    }
}

void EditModeFocusRing::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The mask is made for one size and must be renewed; the pixmap is caught by the size check in
    // staticLayer().
    applyHitTesting();
}

void EditModeFocusRing::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A new appearance takes effect at once.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        invalidateLayer();
    }
}

QPainterPath EditModeFocusRing::clipPath() const {
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), clipCornerRadius_, clipCornerRadius_);
    return clip;
}

QPixmap EditModeFocusRing::staticLayer(const Colors& c) {
    const qreal ratio = devicePixelRatioF();
    // Counted in device pixels: 300 x 200 at a ratio of 1.5 gives 450 x 300. Comparing these also
    // notices a move to a screen with another ratio.
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (staticLayer_.size() == pixels && staticLayerDark_ == Appearance::isDark() && !pixels.isEmpty()) {
        return staticLayer_;
    }
    staticLayerDark_ = Appearance::isDark();
    staticLayer_ = QPixmap(pixels);
    staticLayer_.setDevicePixelRatio(ratio);
    staticLayer_.fill(Qt::transparent);
    // An empty size gives a null pixmap, which a QPainter cannot paint on.
    if (pixels.isEmpty()) {
        return staticLayer_;
    }
    QPainter p(&staticLayer_);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    if (clipCornerRadius_ > 0) {
        p.setClipPath(clipPath());
    }

    // Glow bands, strongest at the edge; on a small view each takes half.
    const QColor clear = withOpacity(c.glow, 0);
    const double vertical = std::min(glowDepth_, bounds.height() / 2);
    const double horizontal = std::min(glowDepth_, bounds.width() / 2);
    // The gradient runs from the outer edge inwards. Two bands overlap in each corner, so the glow
    // is stronger there.
    auto band = [&](const QRectF& area, QPointF from, QPointF to) {
        QLinearGradient gradient(from, to);
        gradient.setColorAt(0, c.glow);
        gradient.setColorAt(1, clear);
        p.fillRect(area, gradient);
    };
    band({0, 0, bounds.width(), vertical}, {0, 0}, {0, vertical});
    band({0, bounds.height() - vertical, bounds.width(), vertical}, {0, bounds.height()},
         {0, bounds.height() - vertical});
    band({0, 0, horizontal, bounds.height()}, {0, 0}, {horizontal, 0});
    band({bounds.width() - horizontal, 0, horizontal, bounds.height()}, {bounds.width(), 0},
         {bounds.width() - horizontal, 0});

    // The pen is centred on this rectangle: with an inset of 5 and a width of 6, the outline
    // covers 2 to 8 from the edge. A view no more than 10 wide or high then has no ring, only the
    // glow.
    const QRectF ring = bounds.adjusted(inset_, inset_, -inset_, -inset_);
    if (ring.isValid()) {
        QPen pen(c.outline, outlineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        p.strokePath(outlinePath(ring, cornerRadius_), pen);
    }
    return staticLayer_;
}

void EditModeFocusRing::invalidateLayer() {
    staticLayer_ = QPixmap();
    update();
}

void EditModeFocusRing::paintEvent(QPaintEvent*) {
    // A fully faded ring returns before its pixmap is built.
    if (opacity_ <= 0) {
        return;
    }
    const Colors c = colors(Appearance::isDark());
    // Bands and outline change only with the size and the appearance.
    const QPixmap layer = staticLayer(c);
    QPainter p(this);
    // The painter keeps this opacity for the stroke below, so glow, outline and stroke fade
    // together.
    p.setOpacity(opacity_);
    p.drawPixmap(0, 0, layer);

    const QRectF ring = QRectF(rect()).adjusted(inset_, inset_, -inset_, -inset_);
    const QPainterPath stroke =
        ring.isValid() ? leadingPart(outlinePath(ring, cornerRadius_), ringProgress_) : QPainterPath();
    if (stroke.isEmpty()) {
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    // The pixmap was clipped when it was built; the stroke is drawn straight onto the widget and
    // needs the clip again.
    if (clipCornerRadius_ > 0) {
        p.setClipPath(clipPath());
    }
    QPen pen(c.progress, c.progressWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    p.strokePath(stroke, pen);
}

// While the ring is on, a click on it goes no further.
void EditModeFocusRing::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void EditModeFocusRing::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

void EditModeFocusRing::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}

} // namespace mosaro

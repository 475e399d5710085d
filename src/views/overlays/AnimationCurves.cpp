#include "views/overlays/AnimationCurves.h"

#include <QPointF>

#include <cmath>
#include <numbers>

namespace mosaro::AnimationCurves {
namespace {

constexpr double damping = 0.8;
constexpr double tolerance = 0.001;

// Time to settle, in units of the undamped angular frequency's inverse: the
// envelope of the step response falls below the tolerance.
double settleTime() {
    return std::log(1 / (tolerance * std::sqrt(1 - damping * damping))) / damping;
}

// Step response of the spring, time scaled so that 1 is the settle time.
qreal springStep(qreal progress) {
    if (progress >= 1) {
        return 1;
    }
    const double t = progress * settleTime(); // in units of 1 / omega0
    const double root = std::sqrt(1 - damping * damping);
    const double envelope = std::exp(-damping * t);
    return 1 - envelope * (std::cos(root * t) + damping / root * std::sin(root * t));
}

QEasingCurve bezier(double x1, double y1, double x2, double y2) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

} // namespace

QEasingCurve easeIn() {
    return bezier(0.42, 0, 1, 1);
}

QEasingCurve easeOut() {
    return bezier(0, 0, 0.58, 1);
}

QEasingCurve easeInOut() {
    return bezier(0.42, 0, 0.58, 1);
}

Spring spring(double response) {
    QEasingCurve curve;
    curve.setCustomType(&springStep);
    const double omega = 2 * std::numbers::pi / response;
    return {curve, int(std::lround(settleTime() / omega * 1000))};
}

} // namespace mosaro::AnimationCurves

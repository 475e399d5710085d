#pragma once

// The timing curves the views animate with: the cubic ease curves of the
// platform's animations and an underdamped spring, each as a Qt easing curve.

#include <QEasingCurve>

namespace mosaro::AnimationCurves {

QEasingCurve easeIn();
QEasingCurve easeOut();
QEasingCurve easeInOut();

// A spring of damping fraction 0.8 that starts at rest: the curve over the
// time it takes to come within 0.1 % of its target, and that time.
struct Spring {
    QEasingCurve curve;
    int milliseconds = 0;
};
// response: the period of the undamped spring, in seconds.
Spring spring(double response);

} // namespace mosaro::AnimationCurves

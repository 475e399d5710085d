#pragma once

// Whether the pointer is close to the top edge of the window, for controls
// that only show near the top. Every assignment is announced, like any
// published value; isMouseNearTopChanged only when the value changes.

#include <QObject>

namespace mosaro {

class MouseTrackingViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isMouseNearTop READ isMouseNearTop WRITE setIsMouseNearTop NOTIFY isMouseNearTopChanged)
public:
    explicit MouseTrackingViewModel(QObject* parent = nullptr) : QObject(parent) {}

    bool isMouseNearTop() const { return isMouseNearTop_; }
    void setIsMouseNearTop(bool near);

signals:
    void objectWillChange();
    void isMouseNearTopChanged(bool near);

private:
    bool isMouseNearTop_ = false;
};

} // namespace mosaro

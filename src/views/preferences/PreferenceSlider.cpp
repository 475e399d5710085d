#include "views/preferences/PreferenceSlider.h"

#include <QWheelEvent>

namespace mosaro {

PreferenceSlider::PreferenceSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    // A click or Tab gives the focus; the wheel alone does not.
    setFocusPolicy(Qt::StrongFocus);
}

void PreferenceSlider::wheelEvent(QWheelEvent* event) {
    if (!hasFocus()) {
        event->ignore(); // on to the parent
        return;
    }
    QSlider::wheelEvent(event);
}

} // namespace mosaro

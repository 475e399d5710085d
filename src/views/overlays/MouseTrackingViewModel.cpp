/*
 * objectWillChange fires while the getter still returns the old value, isMouseNearTopChanged after
 * the store.
 */
#include "views/overlays/MouseTrackingViewModel.h"

namespace mosaro {

void MouseTrackingViewModel::setIsMouseNearTop(bool near) {
    emit objectWillChange();
    if (near == isMouseNearTop_) {
        return;
    }
    isMouseNearTop_ = near;
    emit isMouseNearTopChanged(near);
}

} // namespace mosaro

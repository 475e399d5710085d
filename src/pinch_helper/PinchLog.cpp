/*
 * Creates the category on first use, with debug messages off by default.
 */
#include "pinch_helper/PinchLog.h"

namespace mosaro {

const QLoggingCategory& pinchLog() {
    static const QLoggingCategory logger("com.quorvane.mosaro.pinchhelper.gesture", QtInfoMsg);
    return logger;
}

} // namespace mosaro

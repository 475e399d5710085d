#pragma once

// The helper's own logger for its gesture decisions (not one of the
// application's categories): "com.quorvane.mosaro.pinchhelper.gesture".

#include <QLoggingCategory>

namespace mosaro {

const QLoggingCategory& pinchLog();

} // namespace mosaro

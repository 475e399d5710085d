#pragma once

// Puts real alerts and file panels behind the core's dialog calls.

#include <QtWidgets/QWidget>

namespace mosaro::PlatformDialogs {

void install();

} // namespace mosaro::PlatformDialogs

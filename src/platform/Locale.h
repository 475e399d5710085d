#pragma once

// The user's preferred interface languages, most wanted first, as BCP 47
// codes ("de-DE", "zh-Hans-CN"); from Qt's system locale.

#include <QStringList>

namespace mosaro::Locale {

QStringList preferredLanguages();

} // namespace mosaro::Locale

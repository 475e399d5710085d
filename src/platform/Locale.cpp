/*
 * Passes on the system's interface languages in the order Qt gives.
 */
#include "platform/Locale.h"

#include <QLocale>

namespace mosaro::Locale {

QStringList preferredLanguages() {
    return QLocale::system().uiLanguages();
}

} // namespace mosaro::Locale

/*
 * Defines one lazily created logging category per accessor through a macro, and recovers the short
 * category name from a logger by stripping the shared prefix.
 */
#include "settings/MosaroLogger.h"

namespace mosaro {

// Function-local statics: created once on first use, safe from any thread.
#define MOSARO_LOGGER(member, category)                                                                      \
    const QLoggingCategory& MosaroLogger::member() {                                                         \
        static const QLoggingCategory logger("Mosaro." category, QtInfoMsg);                                 \
        return logger;                                                                                       \
    }

// The category must be a string literal: it is joined to "Mosaro." at compile time, and
// QLoggingCategory keeps the pointer. That prefix has to match subsystem, which categoryOf() uses.
MOSARO_LOGGER(ui, "ui")
MOSARO_LOGGER(database, "database")
MOSARO_LOGGER(dragDrop, "dragdrop")
MOSARO_LOGGER(filesystem, "filesystem")
MOSARO_LOGGER(hotkey, "hotkey")
MOSARO_LOGGER(search, "search")
MOSARO_LOGGER(general, "general")
MOSARO_LOGGER(analytics, "analytics")
MOSARO_LOGGER(pinch, "pinch")

#undef MOSARO_LOGGER

QByteArray MosaroLogger::categoryOf(const QLoggingCategory& logger) {
    const QByteArray name(logger.categoryName());
    const QByteArray prefix = QByteArray(subsystem) + '.';
    // "Mosaro.ui" gives "ui"; a name without the prefix, such as Qt's "default", gives an empty
    // array.
    return name.startsWith(prefix) ? name.mid(prefix.size()) : QByteArray();
}

} // namespace mosaro

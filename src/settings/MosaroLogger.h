#pragma once

// The loggers of both programs: one subsystem, nine categories. Each category
// is a QLoggingCategory named "<subsystem>.<category>" ("Mosaro.dragdrop");
// debug messages are off unless enabled through QT_LOGGING_RULES, so a debug
// trace costs one check. Write with qCDebug / qCInfo / qCWarning / qCCritical
// and printf-style formats.

#include <QLoggingCategory>

namespace mosaro {

struct MosaroLogger {
    static constexpr const char* subsystem = "Mosaro";

    static const QLoggingCategory& ui();
    static const QLoggingCategory& database();
    static const QLoggingCategory& dragDrop();
    static const QLoggingCategory& filesystem();
    static const QLoggingCategory& hotkey();
    static const QLoggingCategory& search();
    static const QLoggingCategory& general();
    static const QLoggingCategory& analytics();
    static const QLoggingCategory& pinch();

    // The category part of a logger's name ("dragdrop" for dragDrop()).
    static QByteArray categoryOf(const QLoggingCategory& logger);
};

} // namespace mosaro

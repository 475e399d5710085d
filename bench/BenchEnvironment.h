#pragma once

// What every benchmark program sets up once: a temporary HOME and system root
// (default settings, no installed applications unless a benchmark makes
// some), a GUI application for the settings to read, and the built bundle as
// the main bundle for its resources.

#include "platform/Bundle.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

namespace mosaro::bench {

// App is QGuiApplication, or QApplication for benchmarks that paint widgets.
template <typename App = QGuiApplication> void setUpOnce() {
    static const bool done = [] {
        static QTemporaryDir home;
        static QTemporaryDir systemRoot;
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("MOSARO_SYSTEM_ROOT", QFile::encodeName(systemRoot.path()));
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        static int argc = 1;
        static char name[] = "mosaro_bench";
        static char* argv[] = {name, nullptr};
        new App(argc, argv); // lives until exit
        Bundle::setMainBundlePath(QStringLiteral(MOSARO_BENCH_BUNDLE_PATH));
        return true;
    }();
    (void)done;
}

} // namespace mosaro::bench

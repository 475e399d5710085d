// make-sample-apps: writes a tree of sample application bundles.
//
//   make-sample-apps --root DIR [--home DIR] [--count N] [--odd] [--no-icons]

#include "make-sample-apps/SampleApps.h"

#include <QCommandLineParser>
#include <QGuiApplication>

#include <cstdio>

// Turns the command line into one SampleOptions value, hands it to makeSampleApps and reports the
// returned tree. Arguments are checked before that call, so a rejected command line ends the run
// with nothing written. The exit status is 2 for a missing root or a bad count, 1 when the tree
// carries errors and 0 otherwise. Errors go to stderr and the summary to stdout.
int main(int argc, char* argv[]) {
    // Icons are drawn off screen; no display needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Must come before the QGuiApplication is built, since its constructor picks the platform
        // plugin. A value already set by the caller is kept.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("make-sample-apps"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Writes sample application bundles into <root>/Applications, <root>/System/Applications "
        "and <home>/Applications. Running it again with the same options leaves the same tree."));
    parser.addHelpOption();
    const QCommandLineOption root(QStringLiteral("root"), QStringLiteral("System root to fill (required)."),
                                  QStringLiteral("dir"));
    const QCommandLineOption home(QStringLiteral("home"),
                                  QStringLiteral("Home folder; some bundles go to its Applications."),
                                  QStringLiteral("dir"));
    const QCommandLineOption count(QStringLiteral("count"),
                                   QStringLiteral("Number of regular bundles (default 40)."),
                                   QStringLiteral("n"), QStringLiteral("40"));
    const QCommandLineOption odd(
        QStringLiteral("odd"),
        QStringLiteral("Also write the odd cases: binary Info.plist, no identifier, a link, "
                       "a hidden bundle, a nested bundle, a Utilities folder, Tool.APP."));
    const QCommandLineOption noIcons(QStringLiteral("no-icons"),
                                     QStringLiteral("Leave out the icons (faster)."));
    parser.addOptions({root, home, count, odd, noIcons});
    // Does not return for --help or an unknown option: it prints its text and exits the process.
    parser.process(app);

    // The second test catches --root "", which counts as set but names no folder.
    if (!parser.isSet(root) || parser.value(root).isEmpty()) {
        std::fprintf(stderr, "make-sample-apps: --root is required (see --help)\n");
        return 2;
    }
    bool countOk = false;
    // toInt gives 0 on failure, so only countOk tells "abc" from a valid "0". "-1" parses and is
    // turned down by the range test; 3000000000 overflows int and fails to parse.
    const int n = parser.value(count).toInt(&countOk);
    if (!countOk || n < 0) {
        std::fprintf(stderr, "make-sample-apps: --count wants a number >= 0, not \"%s\"\n",
                     qPrintable(parser.value(count)));
        return 2;
    }

    mosaro::tools::SampleOptions options;
    options.root = parser.value(root);
    // Without --home this is an empty string, which means no home Applications folder.
    options.home = parser.value(home);
    options.count = n;
    options.odd = parser.isSet(odd);
    options.icons = !parser.isSet(noIcons);

    const mosaro::tools::SampleTree tree = mosaro::tools::makeSampleApps(options);
    for (const QString& error : tree.errors) {
        std::fprintf(stderr, "make-sample-apps: %s\n", qPrintable(error));
    }
    // Printed even after errors, so a partly failed run still tells what was written.
    std::printf("make-sample-apps: %s\n", qPrintable(tree.summary(options)));
    return tree.ok() ? 0 : 1;
}

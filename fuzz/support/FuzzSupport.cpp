/*
 * Gives fuzz targets a private temporary folder and the small file helpers that work inside it.
 * setUp creates the folder and points the environment variables at it before the Qt application is
 * constructed, then silences logging and sets the bundle path. workFolder and clearWorkFolder
 * dereference the shared root pointer, so setUp has to run before them. Failed setup, failed
 * writes and failed checks end in fail.
 */
#include "support/FuzzSupport.h"

#include "model/LaunchpadDB.h"
#include "platform/Bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace mosaro::fuzz {
namespace {

QTemporaryDir* root = nullptr;

void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

void setUp() {
    if (root) {
        return;
    }
    root = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/mosaro-fuzz-XXXXXX"));
    if (!root->isValid()) {
        fail("no temporary folder");
    }
    // Everything the code under test writes stays in here.
    QDir(root->path()).mkpath(QStringLiteral("home"));
    QDir(root->path()).mkpath(QStringLiteral("system"));
    QDir(root->path()).mkpath(QStringLiteral("work"));
    qputenv("HOME", QFile::encodeName(root->path() + QStringLiteral("/home")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root->path() + QStringLiteral("/home/.config")));
    qputenv("MOSARO_SYSTEM_ROOT", QFile::encodeName(root->path() + QStringLiteral("/system")));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QCoreApplication keeps references to argc and argv, so they need static storage that
    // outlives this call.
    static int argc = 1;
    static char name[] = "mosaro-fuzz";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
    qInstallMessageHandler(dropMessage);
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    Bundle::setMainBundlePath(QStringLiteral(MOSARO_FUZZ_BUNDLE_PATH));
    // Nothing else holds the files: a lock is never waited for long.
    LaunchpadDB::setBusyPolicy({50, 1, {}});
    // The temporary folder goes when the fuzzer exits normally.
    std::atexit([] {
        delete root;
        root = nullptr;
    });
}

QString workFolder() {
    return root->path() + QStringLiteral("/work");
}

void clearWorkFolder() {
    QDir work(workFolder());
    work.removeRecursively();
    QDir().mkpath(workFolder());
}

QByteArray bytes(const std::uint8_t* data, std::size_t size) {
    // Copies the input, so the array stays valid after the fuzzer reuses its buffer.
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

void writeFile(const QString& path, const QByteArray& contents) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write counts as a failure too, so a target never goes on with a truncated input.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(contents) != contents.size()) {
        fail("cannot write the input file");
    }
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A file that cannot be opened looks the same to the caller as an empty one.
        return {};
    }
    return file.readAll();
}

void fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::fflush(stderr);
    // abort skips the atexit handler, so the temporary folder stays on disk after a failed check.
    std::abort();
}

} // namespace mosaro::fuzz

/*
 * Swaps process-wide state for a test and puts it back in destructors: environment variables, the
 * standard user defaults and the dispatch clock. The old values are read in the member
 * initialisers, before a constructor body overwrites them. Since the state belongs to the whole
 * process, objects that change the same item must be destroyed in the reverse order of their
 * creation. The remaining functions prepare files, and report failure through a test assertion or,
 * for the tree copy, a result.
 */
#include "support/TestEnvironment.h"

#include "platform/UserDefaults.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>

namespace mosaro::test {

TempEnvironment::TempEnvironment()
    : oldHome_(qgetenv("HOME")), oldRoot_(qgetenv("MOSARO_SYSTEM_ROOT")),
      oldConfig_(qgetenv("XDG_CONFIG_HOME")) {
    qputenv("HOME", QFile::encodeName(home_.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home_.path() + QStringLiteral("/.config")));
    qputenv("MOSARO_SYSTEM_ROOT", QFile::encodeName(root_.path()));
    // Comes after the HOME change, so that the standard path is worked out inside the temporary
    // HOME.
    UserDefaults::setStandard(std::make_shared<UserDefaults>(UserDefaults::standardPath()));
}

namespace {

// Puts a variable back as it was: its old value, or unset when it had none.
void restoreVariable(const char* name, const QByteArray& old) {
    // qgetenv() gives a null array for an unset variable, which differs from one set to an empty
    // value.
    if (old.isNull()) {
        qunsetenv(name);
    } else {
        qputenv(name, old);
    }
}

} // namespace

ScopedEnvironmentVariable::ScopedEnvironmentVariable(const char* name, const QByteArray& value)
    : name_(name), old_(qgetenv(name)) {
    qputenv(name, value);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() {
    restoreVariable(name_, old_);
}

TempEnvironment::~TempEnvironment() {
    UserDefaults::setStandard(nullptr);
    qputenv("HOME", oldHome_);
    restoreVariable("XDG_CONFIG_HOME", oldConfig_);
    restoreVariable("MOSARO_SYSTEM_ROOT", oldRoot_);
}

void TempEnvironment::writeFile(const QString& path, const QByteArray& contents) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(contents);
}

void TempEnvironment::setModified(const QString& path, const QDateTime& at) {
    // The first entry is the access time, the second the modification time; both get whole
    // seconds.
    const timespec times[2] = {{time_t(at.toSecsSinceEpoch()), 0}, {time_t(at.toSecsSinceEpoch()), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0)
        << path.toStdString();
}

bool copyTree(const QString& from, const QString& to) {
    if (!QDir().mkpath(to)) {
        return false;
    }
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(entry.filePath());
        // The iterator returns a folder before its contents, so the parent of each target exists
        // by then. QFile::copy() does not overwrite, so a file already at the target ends the copy
        // with false.
        if (entry.isDir()) {
            if (!QDir().mkpath(target)) {
                return false;
            }
        } else if (!QFile::copy(entry.filePath(), target)) {
            return false;
        }
    }
    return true;
}

ManualClockScope::ManualClockScope() : clock_(std::make_shared<ManualClock>()) {
    Dispatch::setClock(clock_);
}

ManualClockScope::~ManualClockScope() {
    Dispatch::setClock(nullptr);
}

void ManualClockScope::advance(Seconds seconds) {
    // Time moves first, so that work becoming due at the new time is there for the drain.
    clock_->advance(seconds);
    MainQueue::drain();
}

} // namespace mosaro::test

#include "support/TestEnvironment.h"

#include "platform/UserDefaults.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace mosaro::test {

TempEnvironment::TempEnvironment()
    : oldHome_(qgetenv("HOME")), oldRoot_(qgetenv("MOSARO_SYSTEM_ROOT")),
      oldConfig_(qgetenv("XDG_CONFIG_HOME")) {
    qputenv("HOME", QFile::encodeName(home_.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home_.path() + QStringLiteral("/.config")));
    qputenv("MOSARO_SYSTEM_ROOT", QFile::encodeName(root_.path()));
    UserDefaults::setStandard(std::make_shared<UserDefaults>(UserDefaults::standardPath()));
}

TempEnvironment::~TempEnvironment() {
    UserDefaults::setStandard(nullptr);
    qputenv("HOME", oldHome_);
    if (oldConfig_.isNull()) {
        qunsetenv("XDG_CONFIG_HOME");
    } else {
        qputenv("XDG_CONFIG_HOME", oldConfig_);
    }
    if (oldRoot_.isNull()) {
        qunsetenv("MOSARO_SYSTEM_ROOT");
    } else {
        qputenv("MOSARO_SYSTEM_ROOT", oldRoot_);
    }
}

void TempEnvironment::writeFile(const QString& path, const QByteArray& contents) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(contents);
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
    clock_->advance(seconds);
    MainQueue::drain();
}

} // namespace mosaro::test

/*
 * Finds application bundles on disk and answers questions from their Info.plist, which is read
 * once when the Bundle is made. Both readInfoPlist forms, by path and relative to an open folder,
 * pass their parse result to infoPlist, which decides what counts as a dictionary and what is
 * logged. The main bundle is made on first use and kept in a slot shared by all threads under
 * mainMutex.
 */
#include "platform/Bundle.h"

#include "platform/OpenFolder.h"
#include "platform/PropertyList.h"
#include "settings/MosaroLogger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <memory>
#include <mutex>

namespace mosaro {
namespace {

std::mutex mainMutex;
std::unique_ptr<Bundle>& mainSlot() {
    static std::unique_ptr<Bundle> slot;
    return slot;
}

QString executableFolder() {
    // Qt knows the folder only once the application object exists; before that, Linux's link to
    // the running executable is resolved instead.
    if (QCoreApplication::instance()) {
        return QCoreApplication::applicationDirPath();
    }
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
}

// Bundles are read again on every scan: each refused file is logged once.
void logRefusedOnce(const QString& file, const QString& reason) {
    static std::mutex mutex;
    static QSet<QString> logged;
    {
        std::lock_guard lock(mutex);
        // The key is file and reason together, so a file that later fails for another reason is
        // logged again.
        if (logged.contains(file + QLatin1Char('\n') + reason)) {
            return;
        }
        logged.insert(file + QLatin1Char('\n') + reason);
    }
    qCWarning(MosaroLogger::filesystem(), "Skipping unreadable %s: %s", qUtf8Printable(file),
              qUtf8Printable(reason));
}

} // namespace

std::optional<Bundle> Bundle::open(const QString& path) {
    QFileInfo info(path);
    if (!info.isDir()) {
        return std::nullopt;
    }
    Bundle bundle;
    // Made absolute here, so a later change of the working directory does not alter the paths
    // built from it.
    bundle.path_ = QDir::cleanPath(info.absoluteFilePath());
    bundle.info_ = readInfoPlist(bundle.path_);
    return bundle;
}

const Bundle& Bundle::main() {
    std::lock_guard lock(mainMutex);
    auto& slot = mainSlot();
    if (!slot) {
        const QString exeDir = executableFolder();
        QString bundlePath = exeDir;
        // "/opt/Foo.app/Contents/MacOS" becomes "/opt/Foo.app".
        if (exeDir.endsWith(QLatin1String("/Contents/MacOS"))) {
            bundlePath = QDir::cleanPath(exeDir + QStringLiteral("/../.."));
        }
        auto opened = open(bundlePath);
        slot = std::make_unique<Bundle>(opened ? *opened : Bundle());
    }
    return *slot;
}

void Bundle::setMainBundlePath(const QString& path) {
    std::lock_guard lock(mainMutex);
    auto opened = open(path);
    // This destroys the former Bundle, so a reference obtained from main must not be kept across
    // this call.
    mainSlot() = std::make_unique<Bundle>(opened ? *opened : Bundle());
}

std::optional<QVariantMap> Bundle::readInfoPlist(const QString& bundlePath) {
    const QString file = bundlePath + QStringLiteral("/Contents/Info.plist");
    QString error;
    // infoPlist takes error by reference, so it sees the text readFile leaves there whichever
    // argument is evaluated first.
    return infoPlist(file, PropertyList::readFile(file, &error), error);
}

std::optional<QVariantMap> Bundle::readInfoPlist(const OpenFolder& folder, const QString& name) {
    const QString relative = name + QStringLiteral("/Contents/Info.plist");
    QString error;
    std::optional<QVariant> parsed;
    // Reading and parsing share error, so the log names the step that failed.
    if (const auto bytes = folder.readFile(relative, PropertyList::maxFileBytes, &error)) {
        parsed = PropertyList::parse(*bytes, &error);
    }
    return infoPlist(folder.path() + QLatin1Char('/') + relative, parsed, error);
}

std::optional<QVariantMap> Bundle::infoPlist(const QString& file, const std::optional<QVariant>& parsed,
                                             const QString& error) {
    if (!parsed) {
        const QFileInfo info(file);
        // A missing file is normal and stays silent. exists follows links, so a link to nothing
        // needs the second test to be logged.
        if (info.exists() || info.isSymLink()) {
            logRefusedOnce(file, error);
        }
        return std::nullopt;
    }
    if (parsed->metaType().id() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    return parsed->toMap();
}

std::optional<QString> Bundle::stringValue(const QString& key) const {
    if (!info_) {
        return std::nullopt;
    }
    auto it = info_->constFind(key);
    // No conversion is made: a key holding the number 5 gives nothing, not "5".
    if (it == info_->constEnd() || it->metaType().id() != QMetaType::QString) {
        return std::nullopt;
    }
    return it->toString();
}

std::optional<QString> Bundle::identifier() const {
    return stringValue(QStringLiteral("CFBundleIdentifier"));
}

QString Bundle::identifierOrDefault() const {
    auto id = identifier();
    // An empty identifier counts as none.
    return id && !id->isEmpty() ? *id : QString::fromLatin1(defaultIdentifier);
}

QString Bundle::resourcesPath() const {
    return path_ + QStringLiteral("/Contents/Resources");
}

std::optional<QString> Bundle::pathForResource(const QString& name, const QString& type) const {
    const QString candidate = resourcesPath() + QLatin1Char('/') + name + QLatin1Char('.') + type;
    if (QFileInfo::exists(candidate)) {
        return candidate;
    }
    return std::nullopt;
}

std::optional<QString> Bundle::executablePath() const {
    auto exe = stringValue(QStringLiteral("CFBundleExecutable"));
    // The value must be a bare name: "../run" gives nothing. Unlike pathForResource, this does not
    // check that the file exists.
    if (!exe || exe->isEmpty() || exe->contains(QLatin1Char('/'))) {
        return std::nullopt;
    }
    return path_ + QStringLiteral("/Contents/MacOS/") + *exe;
}

} // namespace mosaro

/*
 * Opens, identifies and lists applications that live in ".app" folders, working from the file
 * system, /proc and X11 properties. Both process queries end in applicationForProcess, which turns
 * a process id into an executable path, finds the bundle around it and reads its identifier from
 * Info.plist; one gets its ids from /proc, the other from the active window. Opening and icons go
 * the other way, from a bundle path through its Info.plist to a file inside it. The shared
 * instance and the application locator are process-wide and guarded by one mutex.
 */
#include "platform/Workspace.h"

#include "platform/Bundle.h"
#include "settings/MosaroLogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QProcess>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace mosaro {
namespace {

// Guards both slots below. It is not recursive, so nothing that might call back into the static
// methods may run while it is held.
std::mutex sharedMutex;
// The slots are function statics, built on first use, so code that runs during static
// initialisation elsewhere can already reach them.
std::shared_ptr<Workspace>& sharedSlot() {
    static std::shared_ptr<Workspace> slot;
    return slot;
}
Workspace::ApplicationLocator& locatorSlot() {
    static Workspace::ApplicationLocator slot;
    return slot;
}

// Names from an Info.plist are appended to a folder path. A slash or ".." in one, as in
// "../../other", would lead out of that folder, so only a single path component passes.
bool isPlainFileName(const QString& name) {
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".") &&
           name != QLatin1String("..");
}

// The type is checked before conversion because QVariant would also turn a number or a boolean
// into text. A missing key gives an invalid variant and so ends up as nothing too.
std::optional<QString> stringOf(const std::optional<QVariantMap>& info, const QString& key) {
    if (!info) {
        return std::nullopt;
    }
    const QVariant value = info->value(key);
    if (value.metaType().id() != QMetaType::QString) {
        return std::nullopt;
    }
    return value.toString();
}

// Returns false in every case so that a caller can set the reason and fail in one statement; error
// may be null.
bool refuse(QString* error, const QString& reason) {
    if (error) {
        *error = reason;
    }
    return false;
}

// The largest image in the file; null when nothing can be read.
QImage largestImage(const QString& file) {
    QImageReader reader(file);
    QImage best;
    // imageCount gives 0 when the format cannot tell, so at least one read is tried.
    const int count = std::max(reader.imageCount(), 1);
    for (int i = 0; i < count; ++i) {
        // The first image is read without a jump, since a handler that holds a single image need
        // not support jumping.
        if (i > 0 && !reader.jumpToImage(i)) {
            break;
        }
        // Sizes are compared by area in 64 bits, so the product cannot overflow an int. With
        // images of 16x16, 256x256 and 32x32 the areas are 256, 65536 and 1024, and the second is
        // kept; on a tie the earlier one stays.
        const QImage image = reader.read();
        if (!image.isNull() && (best.isNull() || qint64(image.width()) * image.height() >
                                                     qint64(best.width()) * best.height())) {
            best = image;
        }
    }
    return best;
}

// The 1 asks for an existing atom only. If no client has created the name, the result is
// XCB_ATOM_NONE, which cardinalProperty takes as "no such property". The call waits for the
// server's answer.
xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    if (!reply) {
        return XCB_ATOM_NONE;
    }
    const xcb_atom_t result = reply->atom;
    std::free(reply);
    return result;
}

// The first 32-bit value of a window property, whatever type it was given.
std::optional<uint32_t> cardinalProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    if (property == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    // The length of 1 counts 32-bit units, so at most four bytes are fetched. The reply is
    // allocated by xcb and has to be freed here on each path that got one.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr);
    if (!reply) {
        return std::nullopt;
    }
    std::optional<uint32_t> result;
    if (reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
        uint32_t value = 0;
        std::memcpy(&value, xcb_get_property_value(reply), sizeof(value));
        result = value;
    }
    std::free(reply);
    return result;
}

} // namespace

std::shared_ptr<Workspace> Workspace::shared() {
    std::lock_guard lock(sharedMutex);
    auto& slot = sharedSlot();
    // Created lazily, and again after setShared(nullptr) has emptied the slot. Callers hold their
    // own reference, so replacing the workspace does not destroy one still in use.
    if (!slot) {
        slot = std::make_shared<Workspace>();
    }
    return slot;
}

void Workspace::setShared(std::shared_ptr<Workspace> workspace) {
    std::lock_guard lock(sharedMutex);
    sharedSlot() = std::move(workspace);
}

bool Workspace::openApplication(const QString& bundlePath, QString* error) {
    // The path is not tidied up first: with a trailing slash QFileInfo sees an empty file name,
    // and the bundle is refused.
    const QFileInfo folder(bundlePath);
    if (!folder.fileName().endsWith(QLatin1String(".app")) || !folder.isDir()) {
        return refuse(error, QStringLiteral("%1 is not an application bundle").arg(bundlePath));
    }
    const auto info = Bundle::readInfoPlist(bundlePath);
    if (!info) {
        return refuse(error, QStringLiteral("%1 has no readable Info.plist").arg(bundlePath));
    }
    const auto name = stringOf(info, QStringLiteral("CFBundleExecutable"));
    if (!name || !isPlainFileName(*name)) {
        return refuse(error, QStringLiteral("%1 names no plain executable").arg(bundlePath));
    }
    // Made absolute because the new process gets this folder as its working directory, where a
    // relative path would no longer point to the executable.
    const QString macOS = folder.absoluteFilePath() + QStringLiteral("/Contents/MacOS");
    const QString executable = macOS + QLatin1Char('/') + *name;
    const QFileInfo exe(executable);
    if (!exe.isFile() || !exe.isExecutable()) {
        return refuse(error, QStringLiteral("%1 is missing or not executable").arg(executable));
    }
    if (!QProcess::startDetached(executable, {}, macOS)) {
        return refuse(error, QStringLiteral("%1 could not be started").arg(executable));
    }
    return true;
}

void Workspace::setApplicationLocator(ApplicationLocator locator) {
    std::lock_guard lock(sharedMutex);
    locatorSlot() = std::move(locator);
}

std::optional<QString> Workspace::urlForApplication(const QString& bundleIdentifier) {
    if (bundleIdentifier.isEmpty()) {
        return std::nullopt;
    }
    // The locator is copied under the lock and called after it is released, so a slow lookup
    // blocks nobody and one that calls shared() does not deadlock.
    ApplicationLocator locator;
    {
        std::lock_guard lock(sharedMutex);
        locator = locatorSlot();
    }
    if (!locator) {
        qCDebug(MosaroLogger::filesystem(), "No application locator to find %s",
                qUtf8Printable(bundleIdentifier));
        return std::nullopt;
    }
    return locator(bundleIdentifier);
}

QImage Workspace::iconForFile(const QString& path) {
    const auto bundle = Bundle::open(path);
    if (!bundle) {
        return {};
    }
    const QDir resources(bundle->resourcesPath());
    if (auto named = bundle->stringValue(QStringLiteral("CFBundleIconFile"));
        named && isPlainFileName(*named)) {
        // The extension is optional in the property list: both "App" and "App.icns" lead to
        // App.icns. A file that is missing or yields no image falls through to the search below.
        const QString file =
            named->endsWith(QLatin1String(".icns")) ? *named : *named + QStringLiteral(".icns");
        if (resources.exists(file)) {
            if (QImage image = largestImage(resources.filePath(file)); !image.isNull()) {
                return image;
            }
        }
    }
    // Sorted by name, so the same bundle gives the same icon on each call.
    const QStringList icons = resources.entryList({QStringLiteral("*.icns")}, QDir::Files, QDir::Name);
    for (const QString& file : icons) {
        if (QImage image = largestImage(resources.filePath(file)); !image.isNull()) {
            return image;
        }
    }
    return {};
}

std::vector<RunningApplication> Workspace::runningApplications() {
    std::vector<RunningApplication> result;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric) {
            continue;
        }
        // A process may end between the listing and this call, or its link may be unreadable; it
        // then yields nothing and is skipped, as is one outside a bundle.
        if (auto app = applicationForProcess(pid); app && app->bundlePath) {
            result.push_back(std::move(*app));
        }
    }
    // The directory listing is in name order, which puts "10" before "9"; this restores numeric
    // order.
    std::sort(result.begin(), result.end(), [](const RunningApplication& a, const RunningApplication& b) {
        return a.processId < b.processId;
    });
    return result;
}

std::optional<RunningApplication> Workspace::frontmostApplication() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) {
        return std::nullopt; // no X11 here (offscreen, Wayland)
    }
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    if (!screens.data) {
        return std::nullopt;
    }
    // The window manager keeps the active window's id on the root window, here that of the first
    // screen. The id then leads to the process through the property the client set on its own
    // window.
    const auto window =
        cardinalProperty(connection, screens.data->root, internAtom(connection, "_NET_ACTIVE_WINDOW"));
    if (!window || *window == XCB_WINDOW_NONE) {
        return std::nullopt;
    }
    const auto pid = cardinalProperty(connection, *window, internAtom(connection, "_NET_WM_PID"));
    if (!pid || *pid == 0) {
        return std::nullopt;
    }
    return applicationForProcess(*pid);
}

void Workspace::activate(const RunningApplication& application) {
    qCDebug(MosaroLogger::ui(), "Not bringing %s (process %lld) forward: not supported here",
            qUtf8Printable(application.bundleIdentifier.value_or(application.executablePath)),
            static_cast<long long>(application.processId));
}

std::optional<QString> Workspace::enclosingBundle(const QString& path) {
    const QString clean = QDir::cleanPath(path);
    qsizetype end = clean.lastIndexOf(QLatin1Char('/'));
    // Walks up one folder at a time, starting above the last component, so path itself is not
    // considered. For /opt/A.app/Contents/B.app/Contents/MacOS/b it tries MacOS, then Contents,
    // then returns /opt/A.app/Contents/B.app. Stopping at 0 also matters for the search below,
    // where a start of -1 would mean the end of the string.
    while (end > 0) {
        const QString folder = clean.left(end);
        if (folder.endsWith(QLatin1String(".app")) && !folder.endsWith(QLatin1String("/.app"))) {
            return folder;
        }
        end = clean.lastIndexOf(QLatin1Char('/'), end - 1);
    }
    return std::nullopt;
}

std::optional<RunningApplication> Workspace::applicationForProcess(qint64 processId) {
    QString executable = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(processId));
    if (executable.isEmpty()) {
        return std::nullopt;
    }
    // Linux adds this suffix, ten characters long, once the file has been unlinked, for example
    // when an update replaced a running program. Without the cut the executable path would name no
    // real file.
    if (executable.endsWith(QLatin1String(" (deleted)"))) {
        executable.chop(10);
    }
    RunningApplication app;
    app.processId = processId;
    app.executablePath = executable;
    app.bundlePath = enclosingBundle(executable);
    if (app.bundlePath) {
        app.bundleIdentifier =
            stringOf(Bundle::readInfoPlist(*app.bundlePath), QStringLiteral("CFBundleIdentifier"));
    }
    return app;
}

} // namespace mosaro

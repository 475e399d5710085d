#pragma once

// The shared workspace: opens application bundles, finds an application by
// its bundle identifier, gives a file's icon and lists the running
// applications. An application is opened by starting its bundle's own
// executable, Contents/MacOS/<CFBundleExecutable>, directly and detached.
// Tests install their own workspace with setShared.

#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace mosaro {

// A running process, and the application bundle it was started from.
struct RunningApplication {
    qint64 processId = 0;
    std::optional<QString> bundleIdentifier; // from the bundle's Info.plist
    std::optional<QString> bundlePath;       // the enclosing ".app" folder
    QString executablePath;

    friend bool operator==(const RunningApplication&, const RunningApplication&) = default;
};

class Workspace {
public:
    virtual ~Workspace() = default;

    static std::shared_ptr<Workspace> shared();
    // nullptr puts the system workspace back.
    static void setShared(std::shared_ptr<Workspace> workspace);

    // Starts the executable of the ".app" folder at bundlePath (used as given)
    // with no arguments, detached. Anything that is not such a bundle with a
    // plain executable name and an executable file is refused: false, and
    // the reason in error.
    virtual bool openApplication(const QString& bundlePath, QString* error = nullptr);

    // Path of the application with this bundle identifier, as the locator
    // finds it; nothing for an empty identifier or without a locator.
    virtual std::optional<QString> urlForApplication(const QString& bundleIdentifier);

    // Finds an installed application by the identifier its bundle declares.
    // The catalogue of installed applications is not the workspace's own: the
    // program hands in its lookup at start.
    using ApplicationLocator = std::function<std::optional<QString>(const QString& bundleIdentifier)>;
    static void setApplicationLocator(ApplicationLocator locator);

    // The icon of a bundle: Contents/Resources/<CFBundleIconFile>(.icns), else
    // the first *.icns there, at its largest size. A null image for anything
    // that is not a bundle folder or has no readable icon.
    virtual QImage iconForFile(const QString& path);

    // Processes whose executable lies inside a ".app" bundle, by process id.
    virtual std::vector<RunningApplication> runningApplications();

    // The owner of the active X11 window (EWMH); nothing without an X11
    // connection, such as under the offscreen platform.
    virtual std::optional<RunningApplication> frontmostApplication();

    // Brings an application forward. Not supported here: logged, nothing else.
    virtual void activate(const RunningApplication& application);

    // The innermost ".app" folder that holds path, if any.
    static std::optional<QString> enclosingBundle(const QString& path);
    // A running application's record for a process id; nothing when its
    // executable cannot be read.
    static std::optional<RunningApplication> applicationForProcess(qint64 processId);
};

} // namespace mosaro

#pragma once

// Static helpers around the installed applications. The catalogue never
// fails: an unreadable folder or bundle only makes the listing shorter.

#include "settings/OsxApp.h"

#include <QHash>
#include <QImage>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace mosaro {

class Bundle;
class LaunchpadDB;
class MosaroAppNode;
class Workspace;

class Utils {
public:
    Utils() = delete;

    struct AppRecord {
        QString title;
        QString bundleId; // empty when the bundle has none
        std::optional<QString> category;
    };

    // "/Applications", "/System/Applications" (under the system root), and
    // "~/Applications" when something exists there.
    static QStringList applicationFolders();

    // Every application bundle under the folders (default: applicationFolders),
    // ordered by bundle identifier, then by resolved path.
    static std::vector<OsxApp> installedApps(const std::optional<QStringList>& folders = std::nullopt);
    static std::vector<OsxApp> installedApps(const std::optional<QStringList>& folders,
                                             bool useLocalizedNames);
    // Asked between bundles; true ends the listing.
    using StopCheck = std::function<bool()>;
    // The same, cut short when stopped says so: then nothing.
    static std::optional<std::vector<OsxApp>> installedApps(const std::optional<QStringList>& folders,
                                                            bool useLocalizedNames, const StopCheck& stopped);

    // Walks one folder into records. Keys: the listed path for a bundle with
    // an identifier, the made-up identifier for one without.
    static void scanFolder(const QString& folder, QHash<QString, OsxApp>& records);

    static AppRecord appRecord(const QString& bundlePath);
    static AppRecord appRecord(const QString& bundlePath, bool useLocalizedNames);
    // The same with the bundle's Info.plist already read (nothing when it could not be).
    static AppRecord appRecord(const QString& bundlePath, bool useLocalizedNames,
                               const std::optional<QVariantMap>& info);
    static std::optional<QString> shortcutName(const QString& bundlePath);
    static QString appTitle(const QString& bundlePath, bool useLocalizedNames,
                            const std::optional<QString>& shortcutName);
    static QString bundleTitle(const std::optional<Bundle>& bundle, const QString& bundlePath);
    static QString bundleTitle(const std::optional<Bundle>& bundle, const QString& bundlePath,
                               bool useLocalizedNames);
    static bool isAutomaticTitle(const QString& title, const QString& bundlePath);
    // The names a bundle goes by, whatever title is shown for it: its file
    // name without ".app", "CFBundleName", "CFBundleDisplayName" and the
    // localised title the catalogue gives it.
    static QStringList bundleNames(const QString& bundlePath);

    // The application with this bundle identifier in the application folders
    // (the preferred copy when there are several); only bundles whose
    // Info.plist declares the identifier count. The workspace's locator.
    static std::optional<QString> applicationPath(const QString& bundleIdentifier);

    // One record per bundle identifier: the one the grid follows (followedPaths)
    // when it is among them, else the first by folder rank and path. The count
    // is the number of identifiers that had two or more records.
    static std::pair<std::vector<OsxApp>, int>
    resolveDuplicateApps(const std::vector<OsxApp>& apps, const QHash<QString, QString>& followedPaths);

    // 0 "/Applications", 1 the home "Applications", 2 "/System/Applications",
    // 3 anything else.
    static int locationRank(const QString& path, const QString& homeApplicationsPath);

    // Locale-independent order of canonically normalised text.
    static bool ordinalLess(const QString& a, const QString& b);

    // A name or title as a menu entry shows it: an "&" in it ("Graphics &
    // Design") is a character, not the mark of a keyboard mnemonic.
    static QString menuText(QString text);

    // Launches the item's application (main thread): by its custom path, else
    // by its bundle identifier. Hides the grid first and records the open in
    // db and in the item when db is given. False when nothing was opened.
    static bool launchApp(MosaroAppNode& app, LaunchpadDB* db);
    // Brings forward the first running application with exactly this identifier.
    static void activateRunningApp(Workspace& workspace, const QString& bundleId);

    // Icons, 256 x 256; a null image when there is none. Any thread.
    static QImage iconForApp(const MosaroAppNode& app, LaunchpadDB* db);
    static QImage iconFromCustomPath(const QString& path, const QString& title);
    static QImage iconFromBundleId(const QString& bundleId, const QString& title);
    // The whole image drawn into a transparent 256 x 256 premultiplied ARGB bitmap.
    static QImage rasterizeIcon(const QImage& image);
    // One level of symbolic link: the destination as stored, a relative one
    // taken against the link's folder; anything else unchanged.
    static QString resolveSymlinks(const QString& path);

    // "~/Library/Application Support/<bundle id>", created when missing.
    static QString appSupportDirectory();
    // Where the system Launchpad keeps its database (it may not exist).
    static QString systemLaunchpadDatabasePath();

private:
    // appTitle with the bundle's Info.plist already read.
    static QString appTitle(const QString& bundlePath, bool useLocalizedNames,
                            const std::optional<QString>& shortcutName, const QVariantMap& info);
    // False when stopped ended the walk.
    static bool scanFolder(const QString& folder, QHash<QString, OsxApp>& records, QSet<QString>& ancestors,
                           bool useLocalizedNames, const StopCheck& stopped);
};

} // namespace mosaro

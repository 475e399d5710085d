/*
 * Builds the catalogue of installed applications and decides what each one is called and which
 * copy of it counts. A listing walks the folders recursively into one hash of records, reading
 * Info.plist for each bundle, and then flattens the hash into a sorted vector. The title rules are
 * shared by the scan, by queries about a single bundle and by the check for automatic titles.
 * Finding a path by identifier runs a full listing and lets the duplicate resolution pick the
 * copy. Overloads that lack the flag for localized names take it from the shared configuration.
 */
#include "settings/Utils.h"

#include "platform/Bundle.h"
#include "platform/FileManager.h"
#include "platform/Folders.h"
#include "platform/OpenFolder.h"
#include "settings/Configuration.h"
#include "settings/MosaroLogger.h"
#include "views/overlays/AppIdentity.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <mutex>

namespace mosaro {
namespace {

QString stringOf(const QVariantMap& info, const QString& key) {
    // toString alone would turn a number into its digits; the type check makes any value that is
    // not a string count as empty.
    const QVariant v = info.value(key);
    return v.metaType().id() == QMetaType::QString ? v.toString() : QString();
}

std::optional<QString> optionalStringOf(const QVariantMap& info, const QString& key) {
    // Keeps a missing key apart from an empty string, which appTitle treats differently: only a
    // missing shortcut name makes it read the plist.
    const QVariant v = info.value(key);
    if (v.metaType().id() == QMetaType::QString) {
        return v.toString();
    }
    return std::nullopt;
}

// The file name without its last extension (Foo.app gives Foo).
QString baseTitle(const QString& bundlePath) {
    // A dot in first place is no extension, so ".app" stays whole. With a trailing slash fileName
    // is empty, and so is the title.
    const QString name = QFileInfo(bundlePath).fileName();
    const auto dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

QString lastComponent(const QString& path) {
    // Drops trailing slashes first, unlike QFileInfo::fileName: "/a/Foo.app/" gives "Foo.app". The
    // root "/" gives an empty component.
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/'))) {
        trimmed.chop(1);
    }
    const auto slash = trimmed.lastIndexOf(QLatin1Char('/'));
    return slash >= 0 ? trimmed.mid(slash + 1) : trimmed;
}

QString withoutLastExtension(const QString& name) {
    const auto dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

// Items whose names are not valid UTF-8 are invisible to the listing and
// cannot be opened by a path the grid could keep; each is logged once.
void logUndecodableNames(const QString& folder) {
    // Shared by all scans in the process, which may run on several threads.
    static std::mutex mutex;
    static QSet<QString> logged;
    for (const QString& name : FileManager::undecodableNames(folder)) {
        if (name.startsWith(QLatin1Char('.'))) {
            continue; // hidden, as in the listing
        }
        const QString path = folder + QLatin1Char('/') + name;
        {
            // Test and insert sit under one lock, so two scans of the same folder cannot both log
            // a name. The lock is released before the message is written.
            std::lock_guard lock(mutex);
            if (logged.contains(path)) {
                continue;
            }
            logged.insert(path);
        }
        qCWarning(MosaroLogger::filesystem(),
                  "Skipping %s: its name is not valid UTF-8, so it cannot be listed or opened reliably",
                  qUtf8Printable(path));
    }
}

bool hasPrefixFolder(const QString& path, const QString& folder) {
    // The added slash keeps out siblings that merely begin alike: "/Applications2/Foo.app" is not
    // inside "/Applications".
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// The title a display name gives: without an "app" extension, else as it is.
QString titleFromDisplayName(const QString& bundlePath, const QString& display) {
    // An empty name, or the path handed back unchanged, counts as having no display name.
    if (display.isEmpty() || display == bundlePath) {
        return baseTitle(bundlePath);
    }
    const QString last = lastComponent(display);
    const auto dot = last.lastIndexOf(QLatin1Char('.'));
    // Other endings belong to the name: "Draw 2.5" stays as it is, while "Foo.APP" becomes "Foo".
    if (dot > 0 && last.mid(dot + 1).compare(QLatin1String("app"), Qt::CaseInsensitive) == 0) {
        return withoutLastExtension(last);
    }
    return display;
}

} // namespace

QString Utils::menuText(QString text) {
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

bool Utils::ordinalLess(const QString& a, const QString& b) {
    // UTF-8 bytes sort in code point order, which the UTF-16 units of a QString do not do above
    // U+FFFF. Normalising first makes a composed "é" equal to an "e" with a combining accent.
    return a.normalized(QString::NormalizationForm_C).toUtf8() <
           b.normalized(QString::NormalizationForm_C).toUtf8();
}

QStringList Utils::applicationFolders() {
    QStringList folders{Folders::system(QStringLiteral("/Applications")),
                        Folders::system(QStringLiteral("/System/Applications"))};
    const QString home = Folders::userApplications();
    // exists follows links and is false for a dangling one, so isSymLink keeps such a link in the
    // list. scanFolder later passes over it like any folder that is not there.
    if (QFileInfo::exists(home) || QFileInfo(home).isSymLink()) {
        folders.append(home);
    }
    return folders;
}

std::vector<OsxApp> Utils::installedApps(const std::optional<QStringList>& folders) {
    return installedApps(folders, Configuration::shared().useLocalizedAppNames());
}

std::vector<OsxApp> Utils::installedApps(const std::optional<QStringList>& folders, bool localized) {
    // The walk returns nothing only when the check says stop, and this one never does, so there is
    // always a value to dereference.
    return *installedApps(folders, localized, [] { return false; });
}

std::optional<std::vector<OsxApp>> Utils::installedApps(const std::optional<QStringList>& folders,
                                                        bool localized, const StopCheck& stopped) {
    QHash<QString, OsxApp> records;
    // Only an absent list falls back to the default folders; an empty one scans nothing. The
    // records are shared between the folders, while each starts with no ancestors.
    for (const QString& folder : folders ? *folders : applicationFolders()) {
        QSet<QString> ancestors;
        if (!scanFolder(folder, records, ancestors, localized, stopped)) {
            return std::nullopt;
        }
    }
    // Sort keys computed once: identifier, then resolved path (or identifier).
    struct Keyed {
        QByteArray id;
        QByteArray path;
        OsxApp app;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(records.size());
    for (auto it = records.begin(); it != records.end(); ++it) {
        // Without a resolved path the identifier stands in, so the second key is still defined.
        const OsxApp& app = it.value();
        // The path is resolved already.
        const QString& pathKey = app.customPath ? *app.customPath : app.bundleId;
        keyed.push_back({app.bundleId.normalized(QString::NormalizationForm_C).toUtf8(),
                         pathKey.normalized(QString::NormalizationForm_C).toUtf8(), app});
    }
    // Hash order is arbitrary, so the sort is what makes the listing repeatable. A bundle reached
    // through two folder links has two records with equal keys, and these may come in either
    // order.
    std::sort(keyed.begin(), keyed.end(),
              [](const Keyed& a, const Keyed& b) { return a.id != b.id ? a.id < b.id : a.path < b.path; });
    std::vector<OsxApp> result;
    result.reserve(keyed.size());
    for (auto& k : keyed) {
        result.push_back(std::move(k.app));
    }
    return result;
}

void Utils::scanFolder(const QString& folder, QHash<QString, OsxApp>& records) {
    // Adds to the records the caller passes in and does not clear them. The check never stops the
    // walk, so its result carries no information here.
    QSet<QString> ancestors;
    scanFolder(folder, records, ancestors, Configuration::shared().useLocalizedAppNames(),
               [] { return false; });
}

bool Utils::scanFolder(const QString& folder, QHash<QString, OsxApp>& records, QSet<QString>& ancestors,
                       bool useLocalizedNames, const StopCheck& stopped) {
    // The ancestors are the canonical paths of the folders on the current way down; each call adds
    // its own and removes it when it finishes. True means carry on, also for a folder that was
    // skipped; false unwinds the whole recursion.
    QDir dir(folder);
    if (!dir.exists() || !dir.isReadable()) {
        qCDebug(MosaroLogger::filesystem(), "Failed to list %s", qUtf8Printable(folder));
        return true;
    }
    // Links to folders are followed. A folder that is already being walked
    // further up (a cycle of links) is not entered again; every other folder,
    // also one reached twice through different links, is walked.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (!canonical.isEmpty()) {
        // With "/Applications/Loop" linking to "/Applications", the inner call finds its canonical
        // path here and returns, where it would otherwise descend again.
        if (ancestors.contains(canonical)) {
            return true;
        }
        ancestors.insert(canonical);
    }
    // System includes dangling links, so a link to a bundle that has gone still appears among the
    // entries.
    const QFileInfoList entries = dir.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    logUndecodableNames(folder);
    // Each bundle's own time is read relative to the folder; a bundle that is
    // no link resolves to the resolved folder and its name.
    const OpenFolder opened(dir.path());
    // Empty for the root, so that joining with a slash gives "/Foo.app" and not "//Foo.app".
    const QString resolvedFolder = canonical == QLatin1String("/") ? QString() : canonical;
    for (const QFileInfo& entry : entries) {
        if (stopped()) {
            return false;
        }
        const QString name = entry.fileName();
        if (name.startsWith(QLatin1Char('.'))) {
            continue;
        }
        const QString listedPath = entry.filePath();
        // The name alone decides, with case: an entry ending in ".app" gets a record even if
        // nothing in it can be read, and folders inside it are not walked. A folder called
        // "Foo.APP" is walked like any other.
        if (name.endsWith(QLatin1String(".app"))) {
            const AppRecord record =
                appRecord(listedPath, useLocalizedNames, Bundle::readInfoPlist(opened, name));
            const std::optional<OpenFolder::Entry> item = opened.entry(name);
            // An entry whose details cannot be had gets time 0 and stays in the listing.
            const double modDate = item ? item->modificationTime : 0;
            // Joining the names is enough when the folder is resolved and open and the entry is
            // not known to be a link: "/Applications" and "Foo.app" give "/Applications/Foo.app".
            // Every other case goes through normalizedBundlePath.
            const QString resolved = !canonical.isEmpty() && opened.isOpen() && !(item && item->isLink)
                                         ? resolvedFolder + QLatin1Char('/') + name
                                         : normalizedBundlePath(listedPath);
            if (!record.bundleId.isEmpty()) {
                // Keyed by the listed path, so copies that share an identifier stay separate until
                // resolveDuplicateApps chooses between them.
                records.insert(listedPath,
                               OsxApp{record.title, record.bundleId, modDate, resolved, record.category});
            } else {
                // The made-up identifier comes from the resolved path, so a bundle reached by two
                // routes gets one record, and the first one found is kept.
                const QString id = manualAppId(resolved);
                if (!records.contains(id)) {
                    records.insert(id, OsxApp{record.title, id, modDate, resolved, record.category});
                }
            }
            continue;
        }
        // isDir follows links, which is how linked folders come to be walked.
        if (entry.isDir() && !scanFolder(listedPath, records, ancestors, useLocalizedNames, stopped)) {
            return false;
        }
    }
    // Taken out again so that a later sibling link to the same folder is walked too; left in, it
    // would look like a cycle.
    if (!canonical.isEmpty()) {
        ancestors.remove(canonical);
    }
    return true;
}

Utils::AppRecord Utils::appRecord(const QString& bundlePath) {
    return appRecord(bundlePath, Configuration::shared().useLocalizedAppNames());
}

Utils::AppRecord Utils::appRecord(const QString& bundlePath, bool useLocalizedNames) {
    return appRecord(bundlePath, useLocalizedNames, Bundle::readInfoPlist(bundlePath));
}

Utils::AppRecord Utils::appRecord(const QString& bundlePath, bool useLocalizedNames,
                                  const std::optional<QVariantMap>& info) {
    if (info) {
        const auto shortcut = optionalStringOf(*info, QStringLiteral("CrAppModeShortcutName"));
        return AppRecord{appTitle(bundlePath, useLocalizedNames, shortcut, *info),
                         stringOf(*info, QStringLiteral("CFBundleIdentifier")),
                         optionalStringOf(*info, QStringLiteral("LSApplicationCategoryType"))};
    }
    // Reached when the plist could not be read. If the bundle does not open either, the record
    // still has a title, with an empty identifier and no category.
    const auto bundle = Bundle::open(bundlePath);
    AppRecord record{bundleTitle(bundle, bundlePath, useLocalizedNames), QString(), std::nullopt};
    if (bundle) {
        record.bundleId = bundle->identifier().value_or(QString());
        record.category = bundle->stringValue(QStringLiteral("LSApplicationCategoryType"));
    }
    return record;
}

std::optional<QString> Utils::shortcutName(const QString& bundlePath) {
    if (auto info = Bundle::readInfoPlist(bundlePath)) {
        return optionalStringOf(*info, QStringLiteral("CrAppModeShortcutName"));
    }
    return std::nullopt;
}

QString Utils::appTitle(const QString& bundlePath, bool useLocalizedNames,
                        const std::optional<QString>& shortcut) {
    // The order is: the file name when localized names are off, then the shortcut name, then the
    // display name.
    const QString base = baseTitle(bundlePath);
    if (!useLocalizedNames) {
        return base;
    }
    // A shortcut that is given but empty saves reading the plist, yet it does not become the
    // title.
    const std::optional<QString> name = shortcut ? shortcut : shortcutName(bundlePath);
    if (name && !name->isEmpty()) {
        return *name;
    }
    return titleFromDisplayName(bundlePath, FileManager::displayName(bundlePath));
}

QString Utils::appTitle(const QString& bundlePath, bool useLocalizedNames,
                        const std::optional<QString>& shortcut, const QVariantMap& info) {
    // The same rules; the shortcut and display names come from the plist in hand.
    if (!useLocalizedNames || (shortcut && !shortcut->isEmpty())) {
        // Neither of these cases reads the plist again. A missing shortcut must not be passed on
        // here, because that overload would then go back to the file for it.
        return appTitle(bundlePath, useLocalizedNames, shortcut);
    }
    return titleFromDisplayName(bundlePath, FileManager::displayName(bundlePath, info));
}

QString Utils::bundleTitle(const std::optional<Bundle>& bundle, const QString& bundlePath) {
    return bundleTitle(bundle, bundlePath, Configuration::shared().useLocalizedAppNames());
}

QString Utils::bundleTitle(const std::optional<Bundle>& bundle, const QString& bundlePath,
                           bool useLocalizedNames) {
    const std::optional<QString> shortcut =
        bundle ? bundle->stringValue(QStringLiteral("CrAppModeShortcutName")) : std::nullopt;
    return appTitle(bundlePath, useLocalizedNames, shortcut);
}

bool Utils::isAutomaticTitle(const QString& title, const QString& bundlePath) {
    QCollator collator(QLocale::system());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Both titles are tried because the stored one may have been made with localized names on or
    // off. The collator ignores case, so "foo" matches Foo.app.
    return collator.compare(title, baseTitle(bundlePath)) == 0 ||
           collator.compare(title, appTitle(bundlePath, true, std::nullopt)) == 0;
}

QStringList Utils::bundleNames(const QString& bundlePath) {
    QStringList names{baseTitle(bundlePath)};
    if (const auto info = Bundle::readInfoPlist(bundlePath)) {
        for (const QString key : {QStringLiteral("CFBundleName"), QStringLiteral("CFBundleDisplayName")}) {
            if (const QString name = stringOf(*info, key); !name.isEmpty()) {
                names << name;
            }
        }
        // Localized names are forced on here, whatever the configuration says, so the result does
        // not depend on the setting.
        names << appTitle(bundlePath, true, optionalStringOf(*info, QStringLiteral("CrAppModeShortcutName")),
                          *info);
    }
    // The first of equal names stays, so the file name leads the list. Foo.app with "Foo" as its
    // CFBundleName lists it once.
    names.removeDuplicates();
    return names;
}

std::optional<QString> Utils::applicationPath(const QString& bundleIdentifier) {
    if (bundleIdentifier.isEmpty()) {
        return std::nullopt;
    }
    std::vector<OsxApp> matches;
    // Titles play no part in the match, so the listing is made without localized names.
    for (OsxApp& app : installedApps(std::nullopt, false)) {
        // Bundles without an identifier get made-up ones in the catalogue;
        // only identifiers that bundles declare count here.
        if (app.bundleId == bundleIdentifier && app.customPath) {
            const auto info = Bundle::readInfoPlist(*app.customPath);
            if (info && stringOf(*info, QStringLiteral("CFBundleIdentifier")) == bundleIdentifier) {
                matches.push_back(std::move(app));
            }
        }
    }
    if (matches.empty()) {
        return std::nullopt;
    }
    // With no followed paths, location rank and then path decide. The path returned is the
    // normalised one.
    const auto preferred = resolveDuplicateApps(matches, {}).first;
    if (preferred.empty() || !preferred.front().customPath) {
        return std::nullopt;
    }
    return preferred.front().customPath;
}

int Utils::locationRank(const QString& path, const QString& homeApplicationsPath) {
    if (hasPrefixFolder(path, Folders::system(QStringLiteral("/Applications")))) {
        return 0;
    }
    // An empty home folder would turn the prefix into "/", which matches every absolute path.
    if (!homeApplicationsPath.isEmpty() && hasPrefixFolder(path, homeApplicationsPath)) {
        return 1;
    }
    if (hasPrefixFolder(path, Folders::system(QStringLiteral("/System/Applications")))) {
        return 2;
    }
    return 3;
}

std::pair<std::vector<OsxApp>, int>
Utils::resolveDuplicateApps(const std::vector<OsxApp>& apps, const QHash<QString, QString>& followedPaths) {
    const auto groups = groupAppsByBundleId(apps);
    // Normalised like the candidates' paths below, since locationRank only compares text and would
    // miss a folder spelt another way.
    const QString homeApplications = normalizedBundlePath(Folders::userApplications());

    QStringList ids = groups.keys();
    // Hash keys come in arbitrary order; sorting them fixes the order of the result.
    std::sort(ids.begin(), ids.end(), ordinalLess);

    std::vector<OsxApp> result;
    result.reserve(ids.size());
    int duplicated = 0;
    for (const QString& id : ids) {
        const auto& group = groups.value(id);
        if (group.size() > 1) {
            // Counts identifiers, not spare copies: three copies of one application add 1.
            ++duplicated;
        }
        std::vector<OsxApp> candidates = group;
        for (OsxApp& c : candidates) {
            if (c.customPath) {
                c.customPath = normalizedBundlePath(*c.customPath);
            }
        }
        std::optional<std::size_t> chosen;
        // A followed path that matches no candidate is ignored, and the ranking below decides.
        if (auto followed = followedPaths.constFind(id); followed != followedPaths.constEnd()) {
            const QString target = normalizedBundlePath(*followed);
            for (std::size_t i = 0; i < candidates.size(); ++i) {
                if (candidates[i].customPath && *candidates[i].customPath == target) {
                    chosen = i;
                    break;
                }
            }
        }
        if (!chosen) {
            // A copy in the home folder (1) beats one in "/System/Applications" (2). A record
            // without a path ranks 3, behind anything in the application folders. Full ties keep
            // their input order.
            std::stable_sort(candidates.begin(), candidates.end(), [&](const OsxApp& a, const OsxApp& b) {
                const QString pa = a.customPath.value_or(QString());
                const QString pb = b.customPath.value_or(QString());
                const int ra = locationRank(pa, homeApplications);
                const int rb = locationRank(pb, homeApplications);
                return ra != rb ? ra < rb : ordinalLess(pa, pb);
            });
            chosen = 0;
        }
        result.push_back(candidates[*chosen]);
    }
    return {std::move(result), duplicated};
}

} // namespace mosaro

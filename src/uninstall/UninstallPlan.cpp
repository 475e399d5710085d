// Planning an uninstall: which chosen applications go, which stay and why,
// and what of a single application's data under ~/Library is offered too.

#include "model/MosaroAppNode.h"
#include "model/MosaroModel.h"
#include "platform/Bundle.h"
#include "platform/FileAttributes.h"
#include "platform/FileManager.h"
#include "platform/Folders.h"
#include "platform/Workspace.h"
#include "settings/Utils.h"
#include "uninstall/UninstallAppsAction.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <set>

namespace mosaro::UninstallAppsAction {
namespace {

// Compares the bundle identifier with that of the main bundle and with the listed ones, then falls
// back to the path. The paths are compared as text, so both must already be resolved, as buildPlan
// passes them.
bool isSelf(const MosaroAppNode& node, const QString& url, const QString& ownPath) {
    if (node.bundleId) {
        const std::optional<QString> own = Bundle::main().identifier();
        if (own && *node.bundleId == *own) {
            return true;
        }
        for (const char* id : ownBundleIdentifiers) {
            if (*node.bundleId == QLatin1String(id)) {
                return true;
            }
        }
    }
    return url == ownPath;
}

// Only the running application's path is resolved here, so url must come in resolved. The path
// test covers nodes without a bundle identifier; an empty identifier is ruled out first so that it
// cannot equal another empty one.
bool isRunning(const RunningApplication& application, const MosaroAppNode& node, const QString& url) {
    if (node.bundleId && !node.bundleId->isEmpty() && application.bundleIdentifier == *node.bundleId) {
        return true;
    }
    return application.bundlePath && FileManager::resolvedPath(*application.bundlePath) == url;
}

// The slash is added before the prefix test so that a sibling such as /SystemTools is not taken
// for something inside /System.
bool isUnderSystem(const QString& path) {
    const QString system = Folders::system(QStringLiteral("/System"));
    return path == system || path.startsWith(system + QLatin1Char('/'));
}

// Guards the values that findAssociatedData pastes into paths under ~/Library. An empty name would
// yield a whole folder such as Application Support, and ".." or a slash would lead out of it.
bool isSinglePathComponent(const QString& value) {
    return !value.isEmpty() && value != QLatin1String(".") && value != QLatin1String("..") &&
           !value.contains(QLatin1Char('/'));
}

// Either flag is enough. When the flags cannot be had, the path counts as unprotected, and the
// later checks for deletion decide.
bool isProtected(const QString& path) {
    const auto flags = FileAttributes::immutability(path);
    return flags && (flags->system || flags->user);
}

} // namespace

// The same places findAssociatedData looks in, except Containers, which is absent here. A folder
// added there is not picked up by this list on its own.
QStringList privilegedDataFolders() {
    return {QStringLiteral("Preferences"),
            QStringLiteral("Preferences/ByHost"),
            QStringLiteral("Saved Application State"),
            QStringLiteral("Application Support"),
            QStringLiteral("Caches"),
            QStringLiteral("WebKit"),
            QStringLiteral("HTTPStorages"),
            QStringLiteral("Cookies"),
            QStringLiteral("Logs")};
}

// A custom path wins while it exists; a stale one falls through to the lookup by bundle
// identifier. The result may still be a link, so callers that compare paths resolve it first, as
// buildPlan does.
std::optional<QString> resolveApplicationURL(const MosaroAppNode& node) {
    if (node.customPath && !node.customPath->isEmpty() && FileAttributes::exists(*node.customPath)) {
        return QDir::cleanPath(*node.customPath);
    }
    if (node.bundleId && !node.bundleId->isEmpty()) {
        return Workspace::shared()->urlForApplication(*node.bundleId);
    }
    return std::nullopt;
}

// The key must stay the one buildPlan writes for running applications. If the two differ,
// canUninstall turns down a selection made up of running applications alone.
QStringList runningAppTitles(const std::vector<SkippedApp>& skipped) {
    QStringList titles;
    for (const SkippedApp& app : skipped) {
        if (app.reasonKey == QLatin1String("uninstall_reason_running")) {
            titles << app.title;
        }
    }
    return titles;
}

// The second way into a plan, for applications that buildPlan finds it cannot delete directly. The
// bundle and each of its links must pass, since a single unfit link rules the candidate out.
bool isPrivilegedEligible(const Candidate& candidate) {
    const QString u = FileManager::resolvedPath(candidate.url);
    // The bundle must lie directly in the folder: for /Applications/Tools/Foo.app the parent is
    // /Applications/Tools, so it is refused.
    if (QFileInfo(u).path() != FileManager::resolvedPath(Folders::system(QStringLiteral("/Applications")))) {
        return false;
    }
    if (QFileInfo(u).suffix().toLower() != QLatin1String("app") || !FileAttributes::exists(u)) {
        return false;
    }
    if (FileAttributes::isSymbolicLink(u) || isProtected(u)) {
        return false;
    }
    // The helper takes links only from the two application folders.
    const QString system = FileManager::resolvedPath(Folders::system(QStringLiteral("/Applications")));
    const QString user = FileManager::resolvedPath(Folders::userApplications());
    // With no links this holds at once. The folder of the link is resolved, not the link itself,
    // because resolving the link would give the target's folder. The last test makes sure that the
    // link still leads to this bundle.
    return std::all_of(candidate.links.begin(), candidate.links.end(), [&](const QString& link) {
        const QString folder = FileManager::resolvedPath(QFileInfo(link).path());
        return (folder == system || folder == user) && FileAttributes::isSymbolicLink(link) &&
               FileManager::resolvedPath(link) == u;
    });
}

namespace {

// Walks the folders as the scanner does: links to folders are followed, a
// cycle is not entered twice, names starting with a dot are passed over and
// bundles are not looked into.
void collectApplicationLinks(const QString& folder, QSet<QString>& ancestors,
                             QMap<QString, QStringList>& links) {
    // The canonical path is empty for a folder that does not exist, which ends the walk here.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty() || ancestors.contains(canonical)) {
        return;
    }
    // Holds just the folders on the way down to this one, and the entry is taken out again on
    // return. A link back to a parent therefore stops, while a folder reached through two separate
    // links is walked both times.
    ancestors.insert(canonical);
    // For the root the base is empty, so an entry becomes /Foo.app and not //Foo.app.
    const QString base = canonical == QLatin1String("/") ? QString() : canonical;
    for (const QFileInfo& entry : QDir(folder).entryInfoList(
             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted)) {
        const QString name = entry.fileName();
        if (name.startsWith(QLatin1Char('.'))) {
            continue;
        }
        if (name.endsWith(QLatin1String(".app"))) {
            // Maps the resolved bundle to the place of the link itself. With /Applications/Foo.app
            // linking to /Opt/Foo.app, the key is /Opt/Foo.app and the list gets
            // /Applications/Foo.app. Real bundles end here without being recorded or entered.
            if (entry.isSymLink()) {
                links[FileManager::resolvedPath(entry.filePath())] << base + QLatin1Char('/') + name;
            }
        } else if (entry.isDir()) {
            collectApplicationLinks(entry.filePath(), ancestors, links);
        }
    }
    ancestors.remove(canonical);
}

} // namespace

QMap<QString, QStringList> applicationLinks() {
    QMap<QString, QStringList> links;
    for (const QString& folder : Utils::applicationFolders()) {
        // Starts empty for each folder, so one that was already walked under another is walked
        // again; the duplicates this gives are removed below.
        QSet<QString> ancestors;
        collectApplicationLinks(folder, ancestors, links);
    }
    for (QStringList& list : links) {
        // Links found by two routes have the same text, as their folder part is canonical, so
        // plain comparison finds them. Sorting gives a stable order, which the unsorted directory
        // listing does not.
        list.removeDuplicates();
        list.sort();
    }
    return links;
}

// Sorts the items into candidates and skipped applications. Items that are not found or are not
// applications are left out of both. The first test that applies gives the reason, so the order of
// the tests decides what the user reads. It reads the disk and the running applications anew on
// each call.
Plan buildPlan(const QList<qint64>& itemIds, const RootPtr& root) {
    Plan plan;
    const QString ownPath = FileManager::resolvedPath(Bundle::main().path());
    const std::vector<RunningApplication> running = Workspace::shared()->runningApplications();
    QMap<QString, std::size_t> candidateIndex;
    std::optional<QMap<QString, QStringList>> links; // read at the first candidate

    for (const qint64 id : itemIds) {
        const ItemPtr item = MosaroModel::findItemInRoot(root, id);
        if (!item || item->kind() != NodeKind::app) {
            continue;
        }
        const auto& node = static_cast<const MosaroAppNode&>(*item);
        const auto skip = [&](const char* reason) {
            plan.skipped.push_back({node.title, QString::fromLatin1(reason)});
        };
        const std::optional<QString> located = resolveApplicationURL(node);
        if (!located) {
            skip("uninstall_reason_not_found");
            continue;
        }
        const QString url = FileManager::resolvedPath(*located);
        // Several grid items can stand for one bundle. If items 7 and 9 both resolve to
        // /Applications/Foo.app, there is one candidate with both ids and the title of item 7.
        // Skipped applications are not indexed, so each of their items adds its own entry.
        if (const auto known = candidateIndex.constFind(url); known != candidateIndex.constEnd()) {
            plan.candidates[*known].itemIds << id;
            continue;
        }
        // Must come before the running test: this program is itself running and would otherwise be
        // listed among the applications to quit and retry.
        if (isSelf(node, url, ownPath)) {
            skip("uninstall_reason_mosaro");
        } else if (isUnderSystem(url)) {
            skip("uninstall_reason_system");
        } else if (!FileAttributes::exists(url) ||
                   QFileInfo(url).suffix().toLower() != QLatin1String("app")) {
            skip("uninstall_reason_not_found");
        } else if (isProtected(url)) {
            skip("uninstall_reason_protected");
        } else if (std::any_of(running.begin(), running.end(),
                               [&](const RunningApplication& app) { return isRunning(app, node, url); })) {
            skip("uninstall_reason_running");
        } else {
            // Walking the application folders is costly, so it waits for the first item that
            // passes all earlier tests, and the result serves the rest of the loop.
            if (!links) {
                links = applicationLinks();
            }
            Candidate candidate{{id}, node.title, url, links->value(url)};
            // The links count as well as the bundle. One link that cannot be deleted sends the
            // candidate to the privileged check, even if the bundle itself could go.
            const bool deletable =
                FileAttributes::isDeletable(url) &&
                std::all_of(candidate.links.begin(), candidate.links.end(), FileAttributes::isDeletable);
            if (deletable || isPrivilegedEligible(candidate)) {
                // The size before the push is the index of the new entry. An index stays valid
                // when the vector grows, whereas a pointer into it would not.
                candidateIndex.insert(url, plan.candidates.size());
                plan.candidates.push_back(std::move(candidate));
            } else {
                skip("uninstall_reason_permission");
            }
        }
    }

    // Both counts are needed. Two items for the same bundle give one candidate but two ids, and
    // then no associated data is offered.
    if (itemIds.size() == 1 && plan.candidates.size() == 1) {
        const ItemPtr item = MosaroModel::findItemInRoot(root, itemIds.front());
        if (item && item->kind() == NodeKind::app) {
            plan.associatedDataGroups = findAssociatedData(static_cast<const MosaroAppNode&>(*item));
        }
    }
    return plan;
}

bool isByHostPreferenceName(const QString& name, const QString& bundleId) {
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    const QString prefix = bundleId + QLatin1Char('.');
    const QString suffix = QStringLiteral(".plist");
    // The length test keeps prefix and suffix from sharing characters. For the identifier com.a,
    // the name com.a.plist starts with "com.a." and ends with ".plist" around the same dot; its 11
    // characters are fewer than 6 + 6, so it is refused.
    if (!name.startsWith(prefix) || !name.endsWith(suffix) || name.size() < prefix.size() + suffix.size()) {
        return false;
    }
    // The part between must be a UUID and nothing else, so com.a.helper.plist, which may belong to
    // another application, does not match com.a.
    return uuid.match(name.mid(prefix.size(), name.size() - prefix.size() - suffix.size())).hasMatch();
}

// Composes the likely paths from the bundle identifier and the application's names, then keeps
// those that exist and can be deleted. Without an identifier usable as a file name the result is
// empty, even if the names would match something.
std::vector<AssociatedDataGroup> findAssociatedData(const MosaroAppNode& node) {
    if (!node.bundleId || !isSinglePathComponent(*node.bundleId)) {
        return {};
    }
    const QString id = *node.bundleId;
    const QString lib = Folders::home() + QStringLiteral("/Library/");

    // Folders are often named after the application instead of its identifier. The title is taken
    // even when the bundle cannot be found or opened; the bundle then adds the names it has.
    QStringList rawTokens{node.title};
    if (const auto url = resolveApplicationURL(node)) {
        if (const auto bundle = Bundle::open(*url)) {
            for (const char* key : {"CFBundleDisplayName", "CFBundleName", "CFBundleExecutable"}) {
                if (const auto value = bundle->stringValue(QString::fromLatin1(key))) {
                    rawTokens << *value;
                }
            }
        }
    }
    // The set drops names that occur twice, as when title and bundle name agree, and puts the rest
    // in a fixed order. A name such as "A/B" is passed over, since it would point into a
    // subfolder.
    std::set<QString> tokenSet;
    for (const QString& raw : rawTokens) {
        const QString token = raw.trimmed();
        if (isSinglePathComponent(token)) {
            tokenSet.insert(token);
        }
    }
    const QStringList tokens(tokenSet.begin(), tokenSet.end());

    QStringList settings{lib + QStringLiteral("Preferences/") + id + QStringLiteral(".plist"),
                         lib + QStringLiteral("Saved Application State/") + id +
                             QStringLiteral(".savedState")};
    for (const QString& t : tokens) {
        settings << lib + QStringLiteral("Preferences/") + t + QStringLiteral(".plist");
    }
    // These names contain a UUID and cannot be composed in advance, so the folder is listed and
    // its entries are matched instead.
    const QString byHost = lib + QStringLiteral("Preferences/ByHost");
    for (const QString& entry : QDir(byHost).entryList(
             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted)) {
        if (isByHostPreferenceName(entry, id)) {
            settings << byHost + QLatin1Char('/') + entry;
        }
    }

    QStringList appFiles{lib + QStringLiteral("Application Support/") + id,
                         lib + QStringLiteral("Containers/") + id};
    for (const QString& t : tokens) {
        appFiles << lib + QStringLiteral("Application Support/") + t;
    }

    QStringList caches;
    // Four paths for each name: an identifier with two tokens gives twelve. Cookies are files with
    // a suffix; the other three are taken by bare name.
    for (const QString& name : QStringList{id} + tokens) {
        caches << lib + QStringLiteral("Caches/") + name << lib + QStringLiteral("WebKit/") + name
               << lib + QStringLiteral("HTTPStorages/") + name
               << lib + QStringLiteral("Cookies/") + name + QStringLiteral(".binarycookies");
    }

    QStringList logs{lib + QStringLiteral("Logs/") + id};
    for (const QString& t : tokens) {
        logs << lib + QStringLiteral("Logs/") + t;
    }

    std::vector<AssociatedDataGroup> groups;
    const std::pair<const char*, QStringList*> lists[] = {{"uninstall_data_settings", &settings},
                                                          {"uninstall_data_app_files", &appFiles},
                                                          {"uninstall_data_caches", &caches},
                                                          {"uninstall_data_logs", &logs}};
    // The order here is the order of the groups in the plan, and the keys name them.
    for (const auto& [key, urls] : lists) {
        // Needed although the tokens differ from one another: a token can equal the identifier,
        // and then both yield the same path. Each group has its own set, so duplicates are looked
        // for within a group only.
        QSet<QString> seen;
        QStringList kept;
        for (const QString& url : *urls) {
            const QString standard = QDir::cleanPath(url);
            if (seen.contains(standard)) {
                continue;
            }
            seen.insert(standard);
            if (FileAttributes::exists(standard) && FileAttributes::isDeletable(standard)) {
                kept << url;
            }
        }
        // A group in which nothing was found is left out, so the plan holds no empty groups.
        if (!kept.isEmpty()) {
            groups.push_back({QString::fromLatin1(key), kept});
        }
    }
    return groups;
}

} // namespace mosaro::UninstallAppsAction

#include "discovery/AppScanDiff.h"

#include "model/MosaroAppNode.h"
#include "platform/FileManager.h"
#include "settings/MosaroLogger.h"
#include "settings/Utils.h"
#include "views/overlays/AppIdentity.h"

#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace mosaro {
namespace {

bool exists(const QString& path) {
    return QFileInfo::exists(path);
}

// The first entry under a key stays.
template <typename V> void insertFirst(QHash<QString, V>& map, const QString& key, const V& value) {
    if (!map.contains(key)) {
        map.insert(key, value);
    }
}

const char* orNil(const std::optional<QString>& text, QByteArray& holder) {
    holder = text ? text->toUtf8() : QByteArrayLiteral("nil");
    return holder.constData();
}

} // namespace

AppItemSnapshot AppItemSnapshot::of(const AppPtr& node) {
    return AppItemSnapshot{node, node->title, node->bundleId, node->customPath, node->isTitleCustom};
}

QString PathResolver::operator()(const QString& path) {
    if (auto found = cache_.constFind(path); found != cache_.constEnd()) {
        return *found;
    }
    const QString resolved = FileManager::resolvedPath(path);
    cache_.insert(path, resolved);
    return resolved;
}

AppScanDiff::AppScanDiff(std::vector<OsxApp> installed, std::vector<AppItemSnapshot> items,
                         QStringList folders, PathResolver& resolve)
    : installed_(std::move(installed)), items_(std::move(items)), folders_(std::move(folders)),
      resolve_(resolve), collator_(QLocale::system()) {
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
    for (const QString& folder : folders_) {
        resolvedFolders_ << resolve_(folder);
    }
    resolvedItemPaths_.reserve(items_.size());
    for (const AppItemSnapshot& item : items_) {
        resolvedItemPaths_.push_back(item.customPath ? resolve_(*item.customPath) : QString());
    }
    removing_.assign(items_.size(), false);
    exists_.assign(items_.size(), std::nullopt);
}

QSet<QString> AppScanDiff::itemPaths() const {
    QSet<QString> paths;
    for (const QString& path : resolvedItemPaths_) {
        if (!path.isEmpty()) {
            paths.insert(path);
        }
    }
    return paths;
}

bool AppScanDiff::existsAt(std::size_t index) const {
    if (!exists_[index]) {
        exists_[index] = items_[index].customPath && exists(*items_[index].customPath);
    }
    return *exists_[index];
}

bool AppScanDiff::isManual(const QString& bundleId) {
    return bundleId.startsWith(QLatin1String(manualAppPrefix));
}

bool AppScanDiff::liesInside(const QString& path, const QStringList& folders) {
    for (const QString& folder : folders) {
        if (path.size() > folder.size() && path.startsWith(folder) &&
            path.at(folder.size()) == QLatin1Char('/')) {
            return true;
        }
    }
    return false;
}

std::optional<QString> AppScanDiff::effectiveBundleId(std::size_t index) const {
    if (auto found = overrides_.constFind(index); found != overrides_.constEnd()) {
        return *found;
    }
    return items_[index].bundleId;
}

void AppScanDiff::planRemovals(ScanGrace& grace, Seconds now, const std::function<void(Seconds)>& armRescan) {
    const auto& log = MosaroLogger::filesystem();

    // Installed non-manual bundles by resolved path; the first listed wins.
    QHash<QString, std::size_t> installedByPath;
    for (std::size_t i = 0; i < installed_.size(); ++i) {
        const OsxApp& record = installed_[i];
        if (record.customPath && !isManual(record.bundleId)) {
            insertFirst(installedByPath, resolve_(*record.customPath), i);
        }
    }

    // An item whose bundle now carries another identifier takes it over.
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const AppItemSnapshot& item = items_[i];
        if (!item.customPath) {
            continue;
        }
        const auto found = installedByPath.constFind(resolvedItemPaths_[i]);
        if (found == installedByPath.constEnd()) {
            continue;
        }
        const QString& identifier = installed_[*found].bundleId;
        if (!item.bundleId || *item.bundleId != identifier) {
            overrides_.insert(i, identifier);
            changes_.overrides.emplace_back(item.node, identifier);
        }
    }

    // The identifiers the grid holds, and the path it follows for each.
    QHash<QString, QString> gridPaths;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const std::optional<QString> id = effectiveBundleId(i);
        if (!id || id->isEmpty()) {
            continue;
        }
        gridIds_.insert(*id);
        if (items_[i].customPath && !gridPaths.contains(*id)) {
            gridPaths.insert(*id, *items_[i].customPath);
        }
    }

    // One record per bundle identifier. Only identifiers listed more than
    // once need a choice; the others keep their record, in listing order
    // (the listing is ordered by identifier already).
    QHash<QString, int> listed;
    for (const OsxApp& record : installed_) {
        ++listed[record.bundleId];
    }
    std::vector<OsxApp> several;
    for (const OsxApp& record : installed_) {
        if (listed.value(record.bundleId) > 1) {
            several.push_back(record);
        }
    }
    QHash<QString, OsxApp> chosen;
    if (!several.empty()) {
        auto [picked, duplicates] = Utils::resolveDuplicateApps(several, gridPaths);
        duplicates_ = duplicates;
        for (OsxApp& record : picked) {
            chosen.insert(record.bundleId, std::move(record));
        }
    }
    resolved_.reserve(installed_.size());
    for (const OsxApp& record : installed_) {
        if (listed.value(record.bundleId) == 1) {
            OsxApp single = record;
            if (single.customPath) {
                single.customPath = resolve_(*single.customPath);
            }
            resolved_.push_back(std::move(single));
        } else if (auto found = chosen.find(record.bundleId); found != chosen.end()) {
            resolved_.push_back(std::move(*found));
            chosen.erase(found);
        }
    }
    for (const OsxApp& record : resolved_) {
        installedIds_.insert(record.bundleId);
        if (record.customPath) {
            installedPaths_.insert(record.bundleId, *record.customPath);
        }
    }
    planMoves();

    std::vector<std::size_t> candidates;
    QSet<QString> candidateKeys;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (isRemovalCandidate(i)) {
            candidates.push_back(i);
            candidateKeys.insert(graceKey(i));
        }
    }

    // Back within its grace period: the item stays where it is. A manual
    // identifier names a path, so its item is back once it is no longer
    // missing.
    for (auto it = grace.pendingUnavailableBundleIds.begin();
         it != grace.pendingUnavailableBundleIds.end();) {
        if (installedIds_.contains(it.key()) || (isManual(it.key()) && !candidateKeys.contains(it.key()))) {
            qCInfo(log, "'%s' reappeared during removal grace period \u2014 keeping its grid position",
                   qUtf8Printable(it.key()));
            it = grace.pendingUnavailableBundleIds.erase(it);
        } else {
            ++it;
        }
    }

    // Applications that may only be away for a moment (an update, a move
    // between the folders, a bundle replaced in place) get a grace period
    // before their items go, with or without a bundle identifier.
    QSet<QString> unavailable;
    for (const std::size_t i : candidates) {
        const AppItemSnapshot& item = items_[i];
        if (!item.customPath || liesInside(*item.customPath, folders_)) {
            unavailable.insert(graceKey(i));
        }
    }
    QSet<QString> expired;
    for (const QString& id : unavailable) {
        if (auto found = grace.pendingUnavailableBundleIds.find(id);
            found != grace.pendingUnavailableBundleIds.end()) {
            if (now >= *found) {
                grace.pendingUnavailableBundleIds.erase(found);
                expired.insert(id);
            }
            continue;
        }
        grace.pendingUnavailableBundleIds.insert(id, now + grace.unavailableAppGracePeriod);
        qCInfo(log, "'%s' is temporarily unavailable \u2014 waiting %lds before removing", qUtf8Printable(id),
               long(grace.unavailableAppGracePeriod));
        armRescan(grace.unavailableAppGracePeriod);
    }

    for (const std::size_t i : candidates) {
        const QString id = graceKey(i);
        if (!unavailable.contains(id) || expired.contains(id)) {
            removing_[i] = true;
            changes_.removals.push_back(items_[i].node);
        }
    }
}

// Items whose bundle is gone from their path follow it (or the copy
// installed here) under their identifier, in tree order, each only to a
// path that no other item holds.
void AppScanDiff::planMoves() {
    QSet<QString> heldPaths = itemPaths();
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const AppItemSnapshot& item = items_[i];
        if (!item.bundleId || item.bundleId->isEmpty() || isManual(*item.bundleId) || !item.customPath ||
            overrides_.contains(i)) {
            continue;
        }
        const auto installedPath = installedPaths_.constFind(*item.bundleId);
        if (installedPath == installedPaths_.constEnd() || existsAt(i) ||
            resolvedItemPaths_[i] == *installedPath || heldPaths.contains(resolve_(*installedPath))) {
            continue;
        }
        heldPaths.insert(resolve_(*installedPath));
        movedTo_.insert(i, *installedPath);
    }
}

// Installed applications that no item holds, taken over by the item they
// are recognised as: a manual item due to go (its grace period over), by a
// bundle without identifier at the same place below the folders (moved
// between them); an item with neither identifier nor path, by the names
// its bundle goes by. The item takes the application's identifier and
// path, keeping its place; the application is then not added again.
void AppScanDiff::identifyUnheldApplications(const QSet<QString>& removedBundleIds) {
    QSet<QString> heldPaths = itemPaths();
    auto unheld = [&](const OsxApp& record) {
        return record.customPath && !gridIds_.contains(record.bundleId) &&
               !removedBundleIds.contains(record.bundleId) &&
               !heldPaths.contains(resolve_(*record.customPath));
    };
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const AppItemSnapshot& item = items_[i];
        if (overrides_.contains(i)) {
            continue;
        }
        const bool hasId = item.bundleId && !item.bundleId->isEmpty();
        const bool hasPath = item.customPath && !item.customPath->isEmpty();
        const bool manualGoing = hasId && hasPath && isManual(*item.bundleId) && removing_[i];
        if (!manualGoing && (hasId || hasPath)) {
            continue;
        }
        const QString place = manualGoing ? placeInFolders(resolvedItemPaths_[i]) : QString();
        for (std::size_t r = 0; r < resolved_.size(); ++r) {
            const OsxApp& record = resolved_[r];
            if (!unheld(record)) {
                continue;
            }
            const bool same = manualGoing ? isManual(record.bundleId) &&
                                                placeInFolders(resolve_(*record.customPath)) == place
                                          : goesBy(r, item.title);
            if (!same) {
                continue;
            }
            heldPaths.insert(resolve_(*record.customPath));
            gridIds_.insert(record.bundleId);
            overrides_.insert(i, record.bundleId);
            movedTo_.insert(i, *record.customPath);
            changes_.overrides.emplace_back(item.node, record.bundleId);
            if (manualGoing) {
                removing_[i] = false;
                std::erase(changes_.removals, item.node);
            }
            break;
        }
    }
}

// Where a bundle lies below the application folder holding it; for one
// outside them, its file name, as if it lay in one of them.
QString AppScanDiff::placeInFolders(const QString& resolvedPath) const {
    for (const QStringList* folders : {&resolvedFolders_, &folders_}) {
        for (const QString& folder : *folders) {
            if (liesInside(resolvedPath, {folder})) {
                return resolvedPath.mid(folder.size() + 1);
            }
        }
    }
    return QFileInfo(resolvedPath).fileName();
}

// Whether title is one of the names the record's bundle goes by.
bool AppScanDiff::goesBy(std::size_t record, const QString& title) {
    auto names = names_.find(record);
    if (names == names_.end()) {
        QStringList read = Utils::bundleNames(*resolved_[record].customPath);
        read << resolved_[record].title;
        names = names_.insert(record, read);
    }
    return std::any_of(names->cbegin(), names->cend(),
                       [&](const QString& name) { return collator_.compare(name, title) == 0; });
}

bool AppScanDiff::isRemovalCandidate(std::size_t index) const {
    const auto& log = MosaroLogger::filesystem();
    const AppItemSnapshot& item = items_[index];
    if (!item.bundleId || item.bundleId->isEmpty()) {
        return false;
    }
    if (overrides_.contains(index)) {
        return false; // re-identified instead
    }
    if (!item.customPath) {
        return !installedIds_.contains(*item.bundleId);
    }
    const QString& path = *item.customPath;
    if (existsAt(index)) {
        return false;
    }
    if (isManual(*item.bundleId)) {
        qCDebug(log, "Manual app no longer exists at path: %s", qUtf8Printable(path));
        return !exists(path);
    }
    if (liesInside(path, folders_)) {
        // Installed elsewhere: followed by a path update instead, when it can be.
        return !movedTo_.contains(index);
    }
    qCDebug(log, "'%s' no longer exists at %s", qUtf8Printable(item.title), qUtf8Printable(path));
    // An application installed here under its identifier takes it over by a
    // path update (a layout made elsewhere names that machine's paths).
    return !exists(path) && !movedTo_.contains(index);
}

// The key an unavailable item waits under: its identifier, or, when a
// bundle with that identifier is installed at a path another item holds,
// the identifier made from its own path, so that the other copy does not
// count as its return.
QString AppScanDiff::graceKey(std::size_t index) const {
    const AppItemSnapshot& item = items_[index];
    if (item.customPath && !isManual(*item.bundleId) && installedIds_.contains(*item.bundleId)) {
        return manualAppId(resolvedItemPaths_[index]);
    }
    return *item.bundleId;
}

void AppScanDiff::planUpdates(const QSet<QString>& removedBundleIds, ScanGrace& grace,
                              const std::function<bool(const OsxApp&)>& graceElapsed) {
    const auto& log = MosaroLogger::filesystem();
    identifyUnheldApplications(removedBundleIds);

    // Installed applications the grid does not hold and the user did not remove.
    std::vector<const OsxApp*> fresh;
    QSet<QString> freshPaths;
    for (const OsxApp& record : resolved_) {
        if (gridIds_.contains(record.bundleId) || removedBundleIds.contains(record.bundleId)) {
            continue;
        }
        if (record.customPath) {
            freshPaths.insert(resolve_(*record.customPath));
        }
        if (!isManual(record.bundleId)) {
            fresh.push_back(&record);
        }
    }

    const QSet<QString> gridPaths = itemPaths();
    for (auto it = grace.pendingAdditionDeadlines.begin(); it != grace.pendingAdditionDeadlines.end();) {
        if (freshPaths.contains(it.key()) && !gridPaths.contains(it.key())) {
            ++it;
        } else {
            it = grace.pendingAdditionDeadlines.erase(it);
        }
    }
    for (const OsxApp* record : fresh) {
        // A bundle the grid already follows by path cannot be added again;
        // it keeps no deadline either.
        if (record->customPath && gridPaths.contains(resolve_(*record->customPath))) {
            continue;
        }
        if (graceElapsed(*record)) {
            changes_.additions.push_back(*record);
        }
    }

    // The moves of planRemovals and the items recognised above, in tree order.
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const auto target = movedTo_.constFind(i);
        if (removing_[i] || target == movedTo_.constEnd()) {
            continue;
        }
        QByteArray old;
        qCDebug(log, "'%s' path changed: %s \u2192 %s", qUtf8Printable(items_[i].title),
                orNil(items_[i].customPath, old), qUtf8Printable(*target));
        changes_.pathUpdates.emplace_back(items_[i].node, *target);
    }

    // Where automatic titles come from.
    QHash<QString, std::size_t> byIdAndPath;
    for (std::size_t i = 0; i < installed_.size(); ++i) {
        const OsxApp& record = installed_[i];
        if (record.customPath) {
            insertFirst(byIdAndPath, record.bundleId + QChar(u'\0') + resolve_(*record.customPath), i);
        }
    }
    QHash<QString, std::size_t> byId;
    for (std::size_t i = 0; i < resolved_.size(); ++i) {
        insertFirst(byId, resolved_[i].bundleId, i);
    }
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (removing_[i]) {
            continue;
        }
        if (auto update = titleUpdate(i, byIdAndPath, byId)) {
            if (update->title != items_[i].title) {
                qCDebug(log, "'%s' automatic title: '%s'", qUtf8Printable(items_[i].title),
                        qUtf8Printable(update->title));
            }
            changes_.titleUpdates.push_back(std::move(*update));
        }
    }
}

std::optional<TitleUpdate> AppScanDiff::titleUpdate(std::size_t index,
                                                    const QHash<QString, std::size_t>& byIdAndPath,
                                                    const QHash<QString, std::size_t>& byId) {
    const AppItemSnapshot& item = items_[index];
    const std::optional<QString> id = effectiveBundleId(index);
    if (!id) {
        return std::nullopt;
    }
    const OsxApp* record = nullptr;
    if (item.customPath) {
        const auto moved = movedTo_.constFind(index);
        const QString path = moved != movedTo_.constEnd() ? resolve_(*moved) : resolvedItemPaths_[index];
        if (auto found = byIdAndPath.constFind(*id + QChar(u'\0') + path); found != byIdAndPath.constEnd()) {
            record = &installed_[*found];
        }
    } else if (auto found = byId.constFind(*id); found != byId.constEnd()) {
        record = &resolved_[*found];
    }
    if (!record || !record->customPath) {
        return std::nullopt;
    }
    bool isCustom = true;
    if (item.isTitleCustom) {
        isCustom = *item.isTitleCustom;
    } else {
        isCustom = !Utils::isAutomaticTitle(item.title, *record->customPath);
    }
    const QString title = isCustom ? item.title : record->title;
    if (item.isTitleCustom && collator_.compare(item.title, title) == 0) {
        return std::nullopt;
    }
    return TitleUpdate{item.node, title, isCustom};
}

} // namespace mosaro

// The administrator path: one run of the bundled helper program, through
// the privileged runner, for every application and data item that needs it.

#include "platform/Bundle.h"
#include "platform/FileAttributes.h"
#include "platform/FileManager.h"
#include "platform/Folders.h"
#include "platform/PrivilegedRunner.h"
#include "platform/Trash.h"
#include "platform/TrashNaming.h"
#include "uninstall/UninstallAppsAction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <unistd.h>

namespace mosaro::UninstallAppsAction {

// True only for a candidate that is eligible for the administrator path and that the user's own
// rights do not cover.
bool requiresPrivileges(const Candidate& candidate) {
    if (!isPrivilegedEligible(candidate)) {
        return false;
    }
    const std::optional<uid_t> owner = FileAttributes::owner(candidate.url);
    // An owner that cannot be read counts as somebody else, so the candidate goes to the
    // administrator path.
    if (!owner || *owner != ::getuid()) {
        return true;
    }
    // The application's links count as well: a single one that cannot be deleted is enough.
    return !FileAttributes::isDeletable(candidate.url) ||
           std::any_of(candidate.links.begin(), candidate.links.end(),
                       [](const QString& link) { return !FileAttributes::isDeletable(link); });
}

// Accepts only an existing direct child of one of the listed folders in the user's Library. For a
// listed folder F, "F/item" passes the parent test and "F/item/sub" does not. The path is cleaned
// first, so a trailing slash or ".." cannot change which parent is compared.
bool isPrivilegedDataEligible(const QString& url) {
    const QString s = QDir::cleanPath(url);
    const QString parent = QFileInfo(s).path();
    const QString lib = QDir::cleanPath(Folders::home() + QStringLiteral("/Library"));
    bool inDataFolder = false;
    for (const QString& folder : privilegedDataFolders()) {
        inDataFolder = inDataFolder || parent == lib + QLatin1Char('/') + folder;
    }
    if (!inDataFolder || !FileAttributes::exists(s)) {
        return false;
    }
    if (FileAttributes::isSymbolicLink(s)) {
        return false;
    }
    // Flags that cannot be read do not reject the item; only a system or user immutable flag that
    // is known to be set does.
    if (const auto flags = FileAttributes::immutability(s); flags && (flags->system || flags->user)) {
        return false;
    }
    // Any link among the parent folders makes the resolved path differ, which rejects the item.
    return FileManager::resolvedPath(s) == s;
}

namespace {

// A top-folder Trash the helper will make when missing; one that exists must
// be the user's own folder and no link.
bool isUsableTopTrash(const QString& trash) {
    if (!FileAttributes::exists(trash)) {
        return true;
    }
    const std::optional<uid_t> owner = FileAttributes::owner(trash);
    // isDir follows links, so the link test is needed beside it.
    return QFileInfo(trash).isDir() && !FileAttributes::isSymbolicLink(trash) && owner &&
           *owner == ::getuid();
}

} // namespace

// Turns the sources into numbered moves, each with its final place in a Trash. The order is
// application, that application's links, next application, and the data last;
// moveWithPrivilegesNow depends on it to match results. One unusable Trash gives up the whole
// plan, so the result is never a partial list. Nothing is moved here, though the home Trash may be
// created.
std::optional<std::vector<PrivilegedMoveOperation>>
planPrivilegedMoves(const QStringList& urls, int applicationCount, const std::vector<QStringList>& links) {
    // The same home Trash as the user's own moves; the helper is told it. A
    // home reached through a link (/home leading to /data/home) is resolved
    // once; below it no link is taken.
    QString home = Trash::homeTrash();
    // The added slash makes this a test for a whole path component, so "/home/ab/x" is not taken
    // to lie below "/home/a". Only the prefix is replaced: with "/home/a" resolved to
    // "/data/home/a", "/home/a/T" becomes "/data/home/a/T". A Trash outside the home folder keeps
    // its path.
    if (const QString homeDir = QDir::cleanPath(QDir::homePath());
        home.startsWith(homeDir + QLatin1Char('/'))) {
        home = FileManager::resolvedPath(homeDir) + home.mid(homeDir.size());
    }
    const QString homeFiles = home + QStringLiteral("/files");
    if (!Trash::makeHomeTrash()) {
        return std::nullopt;
    }
    // Checked after the Trash was made, because the folder must exist by now, belong to the user
    // and contain no link anywhere in its path.
    const std::optional<uid_t> owner = FileAttributes::owner(homeFiles);
    if (!QFileInfo(homeFiles).isDir() || FileAttributes::isSymbolicLink(homeFiles) || !owner ||
        *owner != ::getuid() || FileManager::resolvedPath(homeFiles) != homeFiles) {
        return std::nullopt;
    }
    std::vector<PrivilegedMoveOperation> operations;
    // Names already promised in this plan. Nothing has moved yet, so the disk alone would not show
    // that two sources want the same name.
    QMap<QString, QSet<QString>> used; // by Trash
    const auto add = [&](const QString& url, bool isApplication, bool isLink) {
        const QString source = QDir::cleanPath(url);
        const QString trash = Trash::trashFor(source, home);
        if (trash != home && !isUsableTopTrash(trash)) {
            return false;
        }
        const QString name = QFileInfo(source).fileName();
        const std::string nativeName = QFile::encodeName(name).toStdString();
        QSet<QString>& taken = used[trash];
        QString candidate = name;
        // The first "Foo.app" keeps its name if it is free; a second one in the same plan starts
        // with clashName for 2 and counts up until neither the disk nor the plan has the name.
        for (int n = 2; Trash::isNameTaken(trash, candidate) || taken.contains(candidate); ++n) {
            candidate = QFile::decodeName(QByteArray::fromStdString(TrashNaming::clashName(nativeName, n)));
        }
        taken.insert(candidate);
        // The index is the operation's position in the list and the number by which the helper's
        // output lines are matched later.
        operations.push_back({int(operations.size()), source, trash + QStringLiteral("/files/") + candidate,
                              isApplication, isLink});
        return true;
    };
    for (int i = 0; i < urls.size(); ++i) {
        const bool isApplication = i < applicationCount;
        if (!add(urls[i], isApplication, false)) {
            return std::nullopt;
        }
        // The links list may be shorter than the applications; those beyond its end simply have no
        // links.
        if (isApplication && std::size_t(i) < links.size()) {
            for (const QString& link : links[std::size_t(i)]) {
                if (!add(link, false, true)) {
                    return std::nullopt;
                }
            }
        }
    }
    return operations;
}

// Writes a header field and then three fields per operation: kind, source and destination. Each
// field ends in a NUL byte, which no path can contain, so blanks and line breaks in file names
// need no escaping.
QByteArray privilegedHelperInput(const std::vector<PrivilegedMoveOperation>& operations) {
    QByteArray input;
    const auto field = [&input](const QByteArray& value) {
        input += value;
        input += '\0';
    };
    field("mosaro-uninstall-2");
    for (const PrivilegedMoveOperation& operation : operations) {
        field(operation.isApplication ? "app" : operation.isLink ? "link" : "data");
        field(QFile::encodeName(operation.sourceURL));
        field(QFile::encodeName(operation.destinationURL));
    }
    return input;
}

QString privilegedHelperPath() {
    return Bundle::main().path() + QStringLiteral("/Contents/MacOS/MosaroUninstallHelper");
}

// Sorts out what the helper may take, plans the moves, runs the helper once and divides its answer
// between applications and data. Blocks until the run returns.
PrivilegedBatchResult moveWithPrivilegesNow(const std::vector<Candidate>& candidates,
                                            const QStringList& dataURLs, const QString& fallbackReason) {
    std::vector<Candidate> eligibleApps;
    std::vector<Candidate> ineligibleApps;
    for (const Candidate& candidate : candidates) {
        (isPrivilegedEligible(candidate) ? eligibleApps : ineligibleApps).push_back(candidate);
    }
    QStringList data;
    for (const QString& url : dataURLs) {
        // Cleaned before comparing, so "/a/b" and "/a/b/" count as one item and are not planned
        // twice.
        const QString standard = QDir::cleanPath(url);
        if (!data.contains(standard)) {
            data << standard;
        }
    }
    QStringList eligibleData;
    QStringList ineligibleData;
    for (const QString& url : data) {
        (isPrivilegedDataEligible(url) ? eligibleData : ineligibleData) << url;
    }

    QStringList urls;
    std::vector<QStringList> links;
    for (const Candidate& candidate : eligibleApps) {
        urls << candidate.url;
        links.push_back(candidate.links);
    }
    urls += eligibleData;
    const int appCount = int(eligibleApps.size());
    const auto operations = urls.isEmpty() ? std::nullopt : planPrivilegedMoves(urls, appCount, links);
    // Nothing eligible or no plan: the helper is not started and everything is reported as failed
    // with the caller's reason.
    if (!operations) {
        return {{{}, candidates, fallbackReason}, {data, fallbackReason}};
    }

    const PrivilegedRunResult run = PrivilegedRunner::shared()->run(
        privilegedHelperPath(), {QStringLiteral("--home-trash"), Trash::homeTrash()},
        privilegedHelperInput(*operations));
    // Success needs an explicit OK line, so an item the helper says nothing about counts as
    // failed.
    const QSet<int> ok = parseSucceededIndices(run.output);
    const QMap<int, QString> reasons = parseFailureReasons(run.output);

    // Applications with their links come first, then the data.
    QList<int> appIndices;
    // Two applications, the first with one link, and one data item get the indices 0, 2 and 3, the
    // link being 1. That gives appIndices {0, 2}, dataIndices {3} and firstData 3.
    QList<int> dataIndices;
    for (const PrivilegedMoveOperation& operation : *operations) {
        if (operation.isApplication) {
            appIndices << operation.index;
        } else if (!operation.isLink) {
            dataIndices << operation.index;
        }
    }
    // Without data this is the end of the list, which leaves the data range below empty.
    const int firstData = dataIndices.isEmpty() ? int(operations->size()) : dataIndices.front();

    PrivilegedBatchResult result;
    for (int i = 0; i < appCount; ++i) {
        (ok.contains(appIndices[i]) ? result.applications.succeeded : result.applications.failed)
            .push_back(eligibleApps[std::size_t(i)]);
    }
    result.applications.failed.insert(result.applications.failed.end(), ineligibleApps.begin(),
                                      ineligibleApps.end());
    // The range from 0 to firstData includes the links, so a link's failure reason appears with
    // the applications.
    result.applications.errorDescription = combinedFailureReason(0, firstData, run.errorDescription, reasons);
    for (int j = 0; j < eligibleData.size(); ++j) {
        if (!ok.contains(dataIndices[j])) {
            result.associatedData.failed << eligibleData[j];
        }
    }
    result.associatedData.failed += ineligibleData;
    result.associatedData.errorDescription =
        combinedFailureReason(firstData, int(operations->size()), run.errorDescription, reasons);
    return result;
}

} // namespace mosaro::UninstallAppsAction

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

#include <unistd.h>

namespace mosaro::UninstallAppsAction {

bool requiresPrivileges(const Candidate& candidate) {
    if (!isPrivilegedEligible(candidate)) {
        return false;
    }
    const std::optional<uid_t> owner = FileAttributes::owner(candidate.url);
    if (!owner || *owner != ::getuid()) {
        return true;
    }
    return !FileAttributes::isDeletable(candidate.url);
}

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
    if (const auto flags = FileAttributes::immutability(s); flags && (flags->system || flags->user)) {
        return false;
    }
    return FileManager::resolvedPath(s) == s;
}

std::optional<std::vector<PrivilegedMoveOperation>> planPrivilegedMoves(const QStringList& urls,
                                                                        int applicationCount) {
    const QString trash = QDir::cleanPath(Trash::filesFolder());
    if (!QDir().mkpath(trash) || !QDir().mkpath(Trash::infoFolder())) {
        return std::nullopt;
    }
    const QFileInfo info(trash);
    const std::optional<uid_t> owner = FileAttributes::owner(trash);
    if (!info.isDir() || FileAttributes::isSymbolicLink(trash) || !owner || *owner != ::getuid() ||
        FileManager::resolvedPath(trash) != trash) {
        return std::nullopt;
    }
    std::vector<PrivilegedMoveOperation> operations;
    QSet<QString> used;
    for (int i = 0; i < urls.size(); ++i) {
        const QString source = QDir::cleanPath(urls[i]);
        const QString name = QFileInfo(source).fileName();
        const std::string nativeName = QFile::encodeName(name).toStdString();
        QString candidate = name;
        for (int n = 2; Trash::isNameTaken(candidate) || used.contains(candidate); ++n) {
            candidate = QFile::decodeName(QByteArray::fromStdString(TrashNaming::clashName(nativeName, n)));
        }
        used.insert(candidate);
        operations.push_back({i, source, trash + QLatin1Char('/') + candidate, i < applicationCount});
    }
    return operations;
}

QByteArray privilegedHelperInput(const std::vector<PrivilegedMoveOperation>& operations,
                                 const QString& applicationsFolder) {
    QByteArray input;
    const auto field = [&input](const QByteArray& value) {
        input += value;
        input += '\0';
    };
    field("mosaro-uninstall-1");
    field(QFile::encodeName(applicationsFolder));
    for (const PrivilegedMoveOperation& operation : operations) {
        field(operation.isApplication ? "app" : "data");
        field(QFile::encodeName(operation.sourceURL));
        field(QFile::encodeName(operation.destinationURL));
    }
    return input;
}

QString privilegedHelperPath() {
    return Bundle::main().path() + QStringLiteral("/Contents/MacOS/MosaroUninstallHelper");
}

PrivilegedBatchResult moveWithPrivilegesNow(const std::vector<Candidate>& candidates,
                                            const QStringList& dataURLs, const QString& fallbackReason) {
    std::vector<Candidate> eligibleApps;
    std::vector<Candidate> ineligibleApps;
    for (const Candidate& candidate : candidates) {
        (isPrivilegedEligible(candidate) ? eligibleApps : ineligibleApps).push_back(candidate);
    }
    QStringList data;
    for (const QString& url : dataURLs) {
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
    for (const Candidate& candidate : eligibleApps) {
        urls << candidate.url;
    }
    urls += eligibleData;
    const int appCount = int(eligibleApps.size());
    const auto operations = urls.isEmpty() ? std::nullopt : planPrivilegedMoves(urls, appCount);
    if (!operations) {
        return {{{}, candidates, fallbackReason}, {data, fallbackReason}};
    }

    const PrivilegedRunResult run = PrivilegedRunner::shared()->run(
        privilegedHelperPath(), {},
        privilegedHelperInput(*operations,
                              FileManager::resolvedPath(Folders::system(QStringLiteral("/Applications")))));
    const QSet<int> ok = parseSucceededIndices(run.output);
    const QMap<int, QString> reasons = parseFailureReasons(run.output);

    PrivilegedBatchResult result;
    for (int i = 0; i < appCount; ++i) {
        (ok.contains(i) ? result.applications.succeeded : result.applications.failed)
            .push_back(eligibleApps[i]);
    }
    result.applications.failed.insert(result.applications.failed.end(), ineligibleApps.begin(),
                                      ineligibleApps.end());
    result.applications.errorDescription = combinedFailureReason(0, appCount, run.errorDescription, reasons);
    for (int j = 0; j < eligibleData.size(); ++j) {
        if (!ok.contains(appCount + j)) {
            result.associatedData.failed << eligibleData[j];
        }
    }
    result.associatedData.failed += ineligibleData;
    result.associatedData.errorDescription =
        combinedFailureReason(appCount, int(urls.size()), run.errorDescription, reasons);
    return result;
}

} // namespace mosaro::UninstallAppsAction

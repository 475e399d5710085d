#pragma once

// The uninstall engine: the plan of what an uninstall removes (candidates,
// skipped applications with their reasons, associated data under the user's
// Library folder), the moves to the Trash with the user's rights, and the
// one administrator run for what needs more. It never throws: planning
// reports problems as skip reasons, every move returns what moved and what
// did not with one optional text for all failures. URLs are plain absolute
// paths here.

#include "model/MosaroNode.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace mosaro {

class MosaroAppNode;

namespace UninstallAppsAction {

struct Candidate {
    QList<qint64> itemIds; // every grid item of the application, in selection order
    QString title;         // the title of the first such item
    QString url;           // the bundle, links resolved and standardised
    // Symbolic links in the application folders that lead to the bundle (the
    // grid may know it by one of them): they go to the Trash with it, or
    // nothing goes.
    QStringList links = {};
    friend bool operator==(const Candidate&, const Candidate&) = default;
};

struct SkippedApp {
    QString title;
    QString reasonKey;
    friend bool operator==(const SkippedApp&, const SkippedApp&) = default;
};

struct AssociatedDataGroup {
    QString titleKey;
    QStringList urls;
    friend bool operator==(const AssociatedDataGroup&, const AssociatedDataGroup&) = default;
};

struct Plan {
    std::vector<Candidate> candidates;
    std::vector<SkippedApp> skipped;
    std::vector<AssociatedDataGroup> associatedDataGroups;
    friend bool operator==(const Plan&, const Plan&) = default;
};

struct Result {
    std::vector<Candidate> succeeded;
    std::vector<Candidate> failed;
    std::optional<QString> errorDescription;
};

struct AssociatedDataResult {
    QStringList failed;
    std::optional<QString> errorDescription;
};

struct PrivilegedBatchResult {
    Result applications;
    AssociatedDataResult associatedData;
};

struct PrivilegedMoveOperation {
    int index = 0;
    QString sourceURL;
    QString destinationURL;
    bool isApplication = false;
    bool isLink = false; // a link to the application of the operation before it
    friend bool operator==(const PrivilegedMoveOperation&, const PrivilegedMoveOperation&) = default;
};

struct RecycleResult {
    QMap<QString, QString> movedURLs; // source as given -> its path in the Trash
    std::optional<QString> errorDescription;
};

// The launcher's editions, all counted as "self".
inline constexpr const char* ownBundleIdentifiers[] = {
    "com.quorvane.mosaro.app", "com.quorvane.mosaro.app.dovozi", "com.quorvane.mosaro.app.dovozi.debug"};

// The folders of the user's Library folder whose direct entries the
// administrator path may move.
QStringList privilegedDataFolders();

// Planning.
Plan buildPlan(const QList<qint64>& itemIds, const RootPtr& root);
std::optional<QString> resolveApplicationURL(const MosaroAppNode& node);
std::vector<AssociatedDataGroup> findAssociatedData(const MosaroAppNode& node);
QStringList runningAppTitles(const std::vector<SkippedApp>& skipped);
bool isPrivilegedEligible(const Candidate& candidate);
// The symbolic links named "*.app" in the application folders, by the
// bundle they resolve to.
QMap<QString, QStringList> applicationLinks();

// Whether name is "<bundleId>.<UUID>.plist", the by-host preference form.
bool isByHostPreferenceName(const QString& name, const QString& bundleId);

// Moving with the user's rights. The *Now forms do the work on the calling
// thread; the others do it on a background queue and hand the result to
// done on the main thread.
RecycleResult recycle(const QStringList& urls);
Result moveApplicationsToTrashNow(const std::vector<Candidate>& candidates);
AssociatedDataResult moveAssociatedDataToTrashNow(const QStringList& urls);
void moveApplicationsToTrash(const std::vector<Candidate>& candidates, std::function<void(Result)> done);
void moveAssociatedDataToTrash(const QStringList& urls, std::function<void(AssociatedDataResult)> done);

// The administrator path.
bool requiresPrivileges(const Candidate& candidate);
bool isPrivilegedDataEligible(const QString& url);
// The first applicationCount URLs are applications; links[i], when given,
// are the links that go with application i (their operations follow it).
// Destinations lie in the Trash that the helper takes each item to: the
// standard home Trash, or the item's own file system's Trash.
std::optional<std::vector<PrivilegedMoveOperation>>
planPrivilegedMoves(const QStringList& urls, int applicationCount,
                    const std::vector<QStringList>& links = {});
QSet<int> parseSucceededIndices(const QString& output);
QMap<int, QString> parseFailureReasons(const QString& output);
std::optional<QString> combinedFailureReason(int first, int end, const std::optional<QString>& scriptError,
                                             const QMap<int, QString>& reasons);
// fallbackReason stands for failures that have no text of their own.
PrivilegedBatchResult moveWithPrivilegesNow(const std::vector<Candidate>& candidates,
                                            const QStringList& dataURLs, const QString& fallbackReason);
// What the helper program reads on its standard input: NUL-terminated
// fields, a version tag, then kind ("app", "link" or "data"), source and
// destination of each operation.
QByteArray privilegedHelperInput(const std::vector<PrivilegedMoveOperation>& operations);
QString privilegedHelperPath();
void moveWithPrivileges(const std::vector<Candidate>& candidates, const QStringList& dataURLs,
                        std::function<void(PrivilegedBatchResult)> done);

} // namespace UninstallAppsAction
} // namespace mosaro

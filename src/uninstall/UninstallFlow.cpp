/*
 * Carries an uninstall from the selected grid items to its outcome. presentation_ holds the popup
 * to show, and the retry, confirm, authorise and open-settings steps return unless it holds the
 * request they belong to. A confirmed plan moves applications with the user's rights first, then
 * through one administrator run if needed, then the chosen data. chooseOutcome turns what failed
 * into the next popup, which may lead to another administrator run. working_ is raised when moves
 * start and lowered by endWork.
 */
#include "uninstall/UninstallFlow.h"

#include "actions/ActionManager.h"
#include "model/MosaroModel.h"
#include "model/MosaroState.h"
#include "platform/AppActivation.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/FileViewer.h"
#include "platform/Folders.h"
#include "platform/UserDefaults.h"
#include "settings/LanguageManager.h"
#include "settings/MosaroLogger.h"
#include "shell/AnalyticsService.h"
#include "shell/ShellBridge.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace mosaro {

using namespace UninstallAppsAction;

namespace {

// Cleaned so that it can be compared as text with other cleaned paths.
QString containersFolder() {
    return QDir::cleanPath(Folders::home() + QStringLiteral("/Library/Containers"));
}

// True for a direct entry such as ~/Library/Containers/x, false for the folder itself and for
// ~/Library/Containers/x/Data. Cleaning first matters: with a trailing slash, QFileInfo would give
// the entry itself as the parent.
bool isDirectlyInContainers(const QString& url) {
    return QFileInfo(QDir::cleanPath(url)).path() == containersFolder();
}

// Only a missing text is replaced; a text that is present is returned as it is.
QString reasonOrUnknown(const std::optional<QString>& error) {
    return error ? *error : localized("uninstall_unknown_error");
}

template <typename T> void append(std::vector<T>& to, const std::vector<T>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// Keeps the grid window from hiding while the system's password prompt has
// the focus, and shows it again afterwards.
void aroundAdministratorRun(bool starting) {
    const auto shell = ShellBridge::shared();
    if (starting) {
        shell->setShouldPreventHiding(true);
    } else {
        // The window is shown while hiding is still prevented; releasing first would let it hide
        // in between.
        shell->showWindow(true, QStringLiteral("uninstall_privileged_complete"));
        shell->setShouldPreventHiding(false);
    }
}

// Two results over parts of the candidates as one, in the candidates' order.
Result mergedResults(const std::vector<Candidate>& order, const Result& first, const Result& second) {
    // Candidates are compared by value over all their fields, so the moves must hand them back
    // unchanged to be recognised here.
    const auto contains = [](const std::vector<Candidate>& list, const Candidate& candidate) {
        return std::find(list.begin(), list.end(), candidate) != list.end();
    };
    Result merged;
    // Success is tested first and wins over failure. With order A, B, C, a first result that moved
    // A and failed C, and a second that moved B, the merge has A and B succeeded and C failed. A
    // candidate in neither result is left out.
    for (const Candidate& candidate : order) {
        if (contains(first.succeeded, candidate) || contains(second.succeeded, candidate)) {
            merged.succeeded.push_back(candidate);
        } else if (contains(first.failed, candidate) || contains(second.failed, candidate)) {
            merged.failed.push_back(candidate);
        }
    }
    // Equal texts appear once, so two runs failing for the same reason do not repeat it; different
    // texts are joined with a semicolon.
    QStringList errors;
    for (const auto& error : {first.errorDescription, second.errorDescription}) {
        if (error && !errors.contains(*error)) {
            errors << *error;
        }
    }
    if (!errors.isEmpty()) {
        merged.errorDescription = errors.join(QStringLiteral("; "));
    }
    return merged;
}

} // namespace

// The manager is the QObject parent and so owns the flow. openURL is a replaceable function that
// uses the desktop services by default.
UninstallFlow::UninstallFlow(ActionManager* manager)
    : QObject(manager), openURL([](const QUrl& url) { return QDesktopServices::openUrl(url); }),
      manager_(manager) {}

// The flow is found again as a direct child of the manager, so repeated calls return the same
// object and share its presentation and work count.
UninstallFlow* UninstallFlow::of(ActionManager& manager) {
    if (auto* flow = manager.findChild<UninstallFlow*>(QString(), Qt::FindDirectChildrenOnly)) {
        return flow;
    }
    return new UninstallFlow(&manager);
}

MosaroState* UninstallFlow::state() const {
    return manager_ ? manager_->appState() : nullptr;
}

// The signal follows the assignment, so listeners that read the presentation see the new one.
// Assigning destroys the old request, which is why callers copy what they need out of it first.
void UninstallFlow::setPresentation(std::optional<UninstallPopupPresentation> presentation) {
    presentation_ = std::move(presentation);
    emit presentationChanged();
}

void UninstallFlow::requestUninstall(const QList<qint64>& itemIds) {
    MosaroState* appState = state();
    if (itemIds.isEmpty() || !appState) {
        return;
    }
    // One running application holds back the whole selection, even if other applications could be
    // removed. The request keeps all the item ids and not just the running ones, so that a retry
    // plans the full selection again. With nothing running and no candidates, the presentation is
    // left as it was.
    Plan plan = buildPlan(itemIds, appState->root());
    const QStringList running = runningAppTitles(plan.skipped);
    if (!running.isEmpty()) {
        setPresentation(RunningAppsUninstallRequest{itemIds, running});
    } else if (!plan.candidates.empty()) {
        setPresentation(std::move(plan));
    }
}

void UninstallFlow::retryRunningAppsUninstall() {
    if (!presentation_ || !std::holds_alternative<RunningAppsUninstallRequest>(*presentation_)) {
        return;
    }
    // Copied because the next line destroys the request that holds the ids.
    const QList<qint64> ids = std::get<RunningAppsUninstallRequest>(*presentation_).itemIds;
    setPresentation(std::nullopt);
    requestUninstall(ids);
    // The new plan opened no popup, so the flow ends here and the activation policy goes back to
    // the user's setting.
    if (!presentation_) {
        restoreActivationPolicy();
    }
}

void UninstallFlow::dismissUninstallPopup() {
    // Clearing the flag also cancels a settings opening that is still waiting for its delay, since
    // the delayed call checks it.
    isOpeningFullDiskAccessSettings_ = false;
    setPresentation(std::nullopt);
    restoreActivationPolicy();
}

void UninstallFlow::confirmUninstall(const QStringList& chosenDataURLs) {
    if (!state() || !presentation_ || !std::holds_alternative<Plan>(*presentation_)) {
        return;
    }
    // A copy, since clearing the presentation destroys the stored plan.
    const Plan plan = std::get<Plan>(*presentation_);
    setPresentation(std::nullopt);
    // Entries directly in the containers folder may need Full Disk Access, so the probe runs
    // before any move. It leaves the application with the regular activation policy until that is
    // restored.
    if (std::any_of(chosenDataURLs.begin(), chosenDataURLs.end(), isDirectlyInContainers)) {
        probeFullDiskAccess();
    }
    // Raised once for the whole chain of moves; the matching endWork call comes at the end of
    // chooseOutcome.
    ++working_;
    QPointer<UninstallFlow> self(this);
    const auto report = [self, chosenDataURLs](const Result& result) {
        if (self) {
            self->reportUninstallOutcome(result, chosenDataURLs);
        }
    };
    // What the user may move goes to the Trash directly; only what needs an
    // administrator goes through the one authorised run.
    std::vector<Candidate> privileged;
    // Each candidate goes into exactly one list, so neither run tries an application that belongs
    // to the other.
    std::vector<Candidate> ordinary;
    for (const Candidate& candidate : plan.candidates) {
        (requiresPrivileges(candidate) ? privileged : ordinary).push_back(candidate);
    }
    // The administrator run starts from the completion of the ordinary move, so the two never
    // overlap and no prompt appears if every candidate is ordinary. The original order is captured
    // because splitting loses it, and mergedResults needs it to put both outcomes back together.
    moveApplicationsToTrash(ordinary, [report, privileged, order = plan.candidates](Result moved) {
        if (privileged.empty()) {
            report(moved);
            return;
        }
        aroundAdministratorRun(true);
        moveWithPrivileges(privileged, {}, [report, moved, order](PrivilegedBatchResult batch) {
            aroundAdministratorRun(false);
            report(mergedResults(order, moved, batch.applications));
        });
    });
}

// The grid is updated before the data moves, so the items of removed applications do not wait for
// it. If no application moved, the chosen data stays where it is and the outcome is chosen without
// a data result.
void UninstallFlow::reportUninstallOutcome(const Result& result, const QStringList& chosenDataURLs) {
    finishUninstall(result.succeeded);
    if (!result.succeeded.empty() && !chosenDataURLs.isEmpty()) {
        QPointer<UninstallFlow> self(this);
        moveAssociatedDataToTrash(chosenDataURLs, [self, result](AssociatedDataResult data) {
            if (self) {
                self->chooseOutcome(result, true, classifyDataFailures(data.failed, data.errorDescription));
            }
        });
        return;
    }
    chooseOutcome(result, false, {});
}

// Picks a single next step, and the order of the branches is the priority: failed applications an
// administrator may move, other failed applications, data needing Full Disk Access, data an
// administrator may move, then remaining data failures. hasDataOutcome tells a finished data move
// without failures from no data move at all.
void UninstallFlow::chooseOutcome(const Result& result, bool hasDataOutcome,
                                  const ClassifiedDataFailures& data) {
    const std::vector<UninstallFailureEntry> fdaEntries = fullDiskAccessFailureEntries(data.fullDiskAccess);
    std::vector<Candidate> eligible;
    std::vector<Candidate> others;
    for (const Candidate& candidate : result.failed) {
        (isPrivilegedEligible(candidate) ? eligible : others).push_back(candidate);
    }
    if (!eligible.empty()) {
        // What the administrator run will not attempt travels along as prior failures, to be
        // reported after that run. If A is eligible and B is not, the request offers A and carries
        // an entry for B.
        std::vector<UninstallFailureEntry> prior = applicationFailureEntries(others, result.errorDescription);
        append(prior, data.rest);
        append(prior, fdaEntries);
        setPresentation(PrivilegedUninstallRequest{eligible, data.administratorEligible, prior});
    } else if (!result.failed.empty()) {
        std::vector<UninstallFailureEntry> entries =
            applicationFailureEntries(result.failed, result.errorDescription);
        append(entries, data.rest);
        append(entries, fdaEntries);
        setPresentation(UninstallFailureReport{QStringLiteral("uninstall_failed_title"), entries});
    } else if (hasDataOutcome && !data.fullDiskAccess.isEmpty()) {
        // The probe touches a protected folder before the user is asked to grant access, and makes
        // the application a regular one meanwhile.
        probeFullDiskAccess();
        setPresentation(FullDiskAccessRequest{data.rest});
    } else if (hasDataOutcome && !data.administratorEligible.isEmpty()) {
        setPresentation(PrivilegedUninstallRequest{{}, data.administratorEligible, data.rest});
    } else if (hasDataOutcome && !data.rest.empty()) {
        setPresentation(UninstallFailureReport{QStringLiteral("uninstall_data_failed_title"), data.rest});
    } else if (hasDataOutcome) {
        // The data moved without failures, so the policy that a probe in confirmUninstall may have
        // changed is set back.
        restoreActivationPolicy();
    }
    // Called last, so that listeners to uninstallFinished already find the next popup in place.
    endWork();
}

void UninstallFlow::endWork() {
    // The floor of 0 keeps an unmatched call from making the count negative, which would hide the
    // next piece of work: from -1, one increment gives 0.
    working_ = std::max(0, working_ - 1);
    emit uninstallFinished();
}

void UninstallFlow::authorizePrivilegedUninstall() {
    if (!state() || !presentation_ || !std::holds_alternative<PrivilegedUninstallRequest>(*presentation_)) {
        return;
    }
    // Copied before the presentation is cleared. A second call then finds no request and returns,
    // so one request starts one run.
    const PrivilegedUninstallRequest request = std::get<PrivilegedUninstallRequest>(*presentation_);
    setPresentation(std::nullopt);
    // After the button's own handling.
    QPointer<UninstallFlow> self(this);
    MainQueue::async([self, request] {
        if (self) {
            self->confirmPrivilegedUninstall(request);
        }
    });
}

void UninstallFlow::confirmPrivilegedUninstall(const PrivilegedUninstallRequest& request) {
    ++working_;
    aroundAdministratorRun(true);
    QPointer<UninstallFlow> self(this);
    moveWithPrivileges(
        request.candidates, request.associatedDataURLs, [self, request](PrivilegedBatchResult batch) {
            // Runs before the check on the flow, so hiding is allowed again even if the flow was
            // destroyed during the prompt.
            aroundAdministratorRun(false);
            if (!self) {
                return;
            }
            self->finishUninstall(batch.applications.succeeded);
            // Failures from the earlier step come first, then those of this run, so the report
            // covers both attempts.
            std::vector<UninstallFailureEntry> entries = request.priorFailures;
            append(entries,
                   applicationFailureEntries(batch.applications.failed, batch.applications.errorDescription));
            const std::vector<UninstallFailureEntry> dataEntries =
                dataFailureEntries(batch.associatedData.failed, batch.associatedData.errorDescription);
            // Prior failures or a failed application select the general title, with data failures
            // appended. The data title is used only when data of this run is all that failed.
            if (!entries.empty()) {
                append(entries, dataEntries);
                self->setPresentation(
                    UninstallFailureReport{QStringLiteral("uninstall_failed_title"), entries});
            } else if (!dataEntries.empty()) {
                self->setPresentation(
                    UninstallFailureReport{QStringLiteral("uninstall_data_failed_title"), dataEntries});
            }
            self->endWork();
        });
}

void UninstallFlow::finishUninstall(const std::vector<Candidate>& succeeded) {
    MosaroState* appState = state();
    // With nothing removed there is no save, no event and no success toast.
    if (succeeded.empty() || !appState) {
        return;
    }
    QList<qint64> ids;
    for (const Candidate& candidate : succeeded) {
        // One application can stand in the grid several times, so ids and applications are counted
        // apart: one candidate with 3 items removes 3 ids, yet the count below is 1 and the
        // single-application message is shown.
        ids << candidate.itemIds;
    }
    // No removed-applications record: the bundles are gone from the folders,
    // and a copy installed again later belongs in the grid.
    if (!MosaroModel::removeItems(ids, appState->root())) {
        qCCritical(MosaroLogger::general(), "Failed to remove uninstalled apps from the grid");
    }
    appState->cleanUpAfterEdit();
    QList<qint64> selection = appState->selectedItemIds();
    // Removed ids must not stay selected. The selection is set only if it really changed.
    selection.removeIf([&ids](qint64 id) { return ids.contains(id); });
    if (selection != appState->selectedItemIds()) {
        appState->setSelectedItemIds(selection);
    }
    // Announced after the cleanup and the selection change, so observers see the finished state,
    // and saving is scheduled after that.
    appState->announceChange();
    if (manager_) {
        manager_->schedulePersist();
    }
    const qint64 count = qint64(succeeded.size());
    AnalyticsService::shared().captureEvent(QStringLiteral("mosaromac_apps_uninstalled"),
                                            {{QStringLiteral("app_count"), count}});
    if (manager_ && manager_->toastManager()) {
        Toast toast;
        toast.message =
            count == 1 ? localized("uninstall_success_single") : localizedFormat("uninstall_success", count);
        toast.type = ToastType::success;
        toast.duration = 3.0;
        manager_->toastManager()->show(toast);
    }
}

void UninstallFlow::openFullDiskAccessSettings() {
    if (!presentation_ || !std::holds_alternative<FullDiskAccessRequest>(*presentation_) ||
        isOpeningFullDiskAccessSettings_) {
        return;
    }
    // Blocks repeated clicks while the delays run. The flag stays set for about 3 seconds: 1
    // before the settings open and 2 after.
    isOpeningFullDiskAccessSettings_ = true;
    probeFullDiskAccess();
    QPointer<UninstallFlow> self(this);
    MainQueue::asyncAfter(1.0, [self] {
        // A dismissal during the first second has cleared the flag, and then nothing is opened.
        if (!self || !self->isOpeningFullDiskAccessSettings_) {
            return;
        }
        self->setPresentation(std::nullopt);
        const QUrl url = fullDiskAccessSettingsURL();
        if (url.isEmpty()) {
            qCInfo(MosaroLogger::general(), "No Full Disk Access settings address is set; nothing to open");
        } else if (!self->openURL || !self->openURL(url)) {
            qCWarning(MosaroLogger::general(), "Could not open the Full Disk Access settings at %s",
                      qUtf8Printable(url.toString()));
        }
        // The regular activation policy is kept for 2 more seconds after the opening attempt,
        // whether or not it worked, before the user's setting returns.
        MainQueue::asyncAfter(2.0, [self] {
            if (self) {
                self->isOpeningFullDiskAccessSettings_ = false;
                restoreActivationPolicy();
            }
        });
    });
}

void UninstallFlow::revealApplicationInFinder() {
    FileViewer::shared()->activateFileViewerSelecting({Bundle::main().path()});
}

QUrl UninstallFlow::fullDiskAccessSettingsURL() {
    return QUrl(
        UserDefaults::standard().string(QStringLiteral("FullDiskAccessSettingsURL")).value_or(QString()));
}

// Tries to open a protected folder and only logs the result; callers get no answer and go on
// either way. The activation policy stays regular afterwards, so a later restoreActivationPolicy
// call has to undo it.
void UninstallFlow::probeFullDiskAccess() {
    AppActivation::shared()->setActivationPolicy(ActivationPolicy::regular);
    errno = 0;
    const QByteArray path =
        QFile::encodeName(Folders::system(QStringLiteral("/Library/Application Support/com.apple.TCC")));
    // O_DIRECTORY makes the call fail on anything but a folder, and O_CLOEXEC keeps the descriptor
    // from programs started meanwhile.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        qCInfo(MosaroLogger::general(), "Full Disk Access registration probe opened protected directory");
    } else {
        qCInfo(MosaroLogger::general(), "Full Disk Access registration probe denied with errno %d", errno);
    }
}

void UninstallFlow::restoreActivationPolicy() {
    // The policy is derived from the saved setting and not from a remembered earlier value, so
    // repeated calls are harmless.
    AppActivation::shared()->setActivationPolicy(
        UserDefaults::standard().boolean(QStringLiteral("ShowInDock")) ? ActivationPolicy::regular
                                                                       : ActivationPolicy::accessory);
}

QString UninstallFlow::abbreviatedPath(const QString& path) {
    const QString home = Folders::home();
    if (path == home) {
        return QStringLiteral("~");
    }
    // The slash keeps a sibling folder from matching: with home /Users/me, /Users/me2/x stays
    // whole. For /Users/me/Library/X, the text from position 9 on is kept, giving ~/Library/X.
    if (path.startsWith(home + QLatin1Char('/'))) {
        return QLatin1Char('~') + path.mid(home.size());
    }
    return path;
}

// A result has one text for all its failures, so every entry gets the same reason. Each entry has
// a fresh id, so equal titles remain distinct.
std::vector<UninstallFailureEntry>
UninstallFlow::applicationFailureEntries(const std::vector<Candidate>& candidates,
                                         const std::optional<QString>& error) {
    std::vector<UninstallFailureEntry> entries;
    const QString reason = candidates.empty() ? QString() : reasonOrUnknown(error);
    for (const Candidate& candidate : candidates) {
        entries.push_back({QUuid::createUuid(), candidate.title, reason});
    }
    return entries;
}

// Works like applicationFailureEntries, with the shortened path as the label.
std::vector<UninstallFailureEntry> UninstallFlow::dataFailureEntries(const QStringList& urls,
                                                                     const std::optional<QString>& error) {
    std::vector<UninstallFailureEntry> entries;
    const QString reason = urls.isEmpty() ? QString() : reasonOrUnknown(error);
    for (const QString& url : urls) {
        entries.push_back({QUuid::createUuid(), abbreviatedPath(url), reason});
    }
    return entries;
}

// Uses a fixed reason about access in place of the error text of the move.
std::vector<UninstallFailureEntry> UninstallFlow::fullDiskAccessFailureEntries(const QStringList& urls) {
    std::vector<UninstallFailureEntry> entries;
    for (const QString& url : urls) {
        entries.push_back({QUuid::createUuid(), abbreviatedPath(url), localized("uninstall_fda_reason")});
    }
    return entries;
}

// Sorts failed data by what could still help. If any path lies directly in the containers folder,
// the others all go to rest and administratorEligible stays empty, so access is asked for first. A
// container entry and an eligible path thus give one fullDiskAccess and one rest entry; the
// eligible path alone would be administratorEligible.
ClassifiedDataFailures UninstallFlow::classifyDataFailures(const QStringList& failed,
                                                           const std::optional<QString>& error) {
    ClassifiedDataFailures result;
    QStringList rest;
    // This pass must finish before the second, which depends on whether any container entry exists
    // in the whole list, wherever it stands.
    for (const QString& url : failed) {
        if (isDirectlyInContainers(url)) {
            result.fullDiskAccess << url;
        }
    }
    for (const QString& url : failed) {
        if (!result.fullDiskAccess.isEmpty()) {
            if (!result.fullDiskAccess.contains(url)) {
                rest << url;
            }
        } else if (isPrivilegedDataEligible(url)) {
            result.administratorEligible << url;
        } else {
            rest << url;
        }
    }
    result.rest = dataFailureEntries(rest, error);
    return result;
}

} // namespace mosaro

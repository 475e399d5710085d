#pragma once

// The uninstall command flow of one window's command entry point: from a
// request for some grid items, through the popups that need the user's word
// and the moves to the Trash, to the grid without the uninstalled
// applications and the report of what failed. It publishes which popup is
// due; the popups call back into it. Lives as a child of its ActionManager.

#include "uninstall/UninstallAppsAction.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace mosaro {

class ActionManager;
class MosaroState;

struct UninstallFailureEntry {
    QUuid id = QUuid::createUuid();
    QString label;  // an application's title or a path with "~" for the home folder
    QString reason; // already localised
};

struct RunningAppsUninstallRequest {
    QList<qint64> itemIds;
    QStringList appTitles;
};

struct PrivilegedUninstallRequest {
    std::vector<UninstallAppsAction::Candidate> candidates;
    QStringList associatedDataURLs;
    std::vector<UninstallFailureEntry> priorFailures;
};

struct FullDiskAccessRequest {
    std::vector<UninstallFailureEntry> priorFailures;
};

struct UninstallFailureReport {
    QString titleKey;
    std::vector<UninstallFailureEntry> entries;
};

// Which popup is shown; one alternative per popup.
using UninstallPopupPresentation =
    std::variant<RunningAppsUninstallRequest, UninstallAppsAction::Plan, PrivilegedUninstallRequest,
                 FullDiskAccessRequest, UninstallFailureReport>;

// The sorted failures of an associated-data move.
struct ClassifiedDataFailures {
    QStringList fullDiskAccess;
    QStringList administratorEligible;
    std::vector<UninstallFailureEntry> rest;
};

class UninstallFlow : public QObject {
    Q_OBJECT
public:
    explicit UninstallFlow(ActionManager* manager);

    // The flow of this command entry point, made on first use.
    static UninstallFlow* of(ActionManager& manager);

    const std::optional<UninstallPopupPresentation>& presentation() const { return presentation_; }
    void setPresentation(std::optional<UninstallPopupPresentation> presentation);
    bool isOpeningFullDiskAccessSettings() const { return isOpeningFullDiskAccessSettings_; }
    // True from a confirmation until its moves are reported.
    bool isWorking() const { return working_ > 0; }

    void requestUninstall(const QList<qint64>& itemIds);
    void retryRunningAppsUninstall();
    void dismissUninstallPopup();
    void confirmUninstall(const QStringList& chosenDataURLs);
    void openFullDiskAccessSettings();
    void revealApplicationInFinder();
    // The authorisation popup's main button.
    void authorizePrivilegedUninstall();
    void confirmPrivilegedUninstall(const PrivilegedUninstallRequest& request);
    void finishUninstall(const std::vector<UninstallAppsAction::Candidate>& succeeded);

    // Helpers next to the flow.
    static void probeFullDiskAccess();
    static std::vector<UninstallFailureEntry>
    applicationFailureEntries(const std::vector<UninstallAppsAction::Candidate>& candidates,
                              const std::optional<QString>& error);
    static std::vector<UninstallFailureEntry> dataFailureEntries(const QStringList& urls,
                                                                 const std::optional<QString>& error);
    static std::vector<UninstallFailureEntry> fullDiskAccessFailureEntries(const QStringList& urls);
    static ClassifiedDataFailures classifyDataFailures(const QStringList& failed,
                                                       const std::optional<QString>& error);
    // A path with the home folder written "~".
    static QString abbreviatedPath(const QString& path);
    static void restoreActivationPolicy();

    // Where the settings button leads; the user default
    // "FullDiskAccessSettingsURL" (empty: nothing opens).
    static QUrl fullDiskAccessSettingsURL();
    // Opens a URL; tests install their own.
    std::function<bool(const QUrl&)> openURL;

signals:
    void presentationChanged();
    // Every move of a confirmation or an authorisation has been reported.
    void uninstallFinished();

private:
    void reportUninstallOutcome(const UninstallAppsAction::Result& result, const QStringList& chosenDataURLs);
    void chooseOutcome(const UninstallAppsAction::Result& result, bool hasDataOutcome,
                       const ClassifiedDataFailures& data);
    void endWork();
    MosaroState* state() const;

    QPointer<ActionManager> manager_;
    std::optional<UninstallPopupPresentation> presentation_;
    bool isOpeningFullDiskAccessSettings_ = false;
    int working_ = 0;
};

} // namespace mosaro

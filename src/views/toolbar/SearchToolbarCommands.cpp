// The command menu's handlers of SearchToolbarView.

#include "views/toolbar/SearchToolbarView.h"

#include "actions/ActionManager.h"
#include "model/LoadGridAction.h"
#include "model/SaveGridAction.h"
#include "platform/Bundle.h"
#include "platform/Dialogs.h"
#include "platform/Dispatch.h"
#include "platform/Updater.h"
#include "settings/AboutPanel.h"
#include "settings/LanguageManager.h"
#include "settings/Utils.h"
#include "shell/AnalyticsService.h"
#include "shell/AppDelegate.h"
#include "views/overlays/ToastManager.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QSysInfo>
#include <QUrlQuery>

#ifndef MOSARO_HELP_PAGE_URL
// A build can define its own value. It has to be a quoted string literal, because it is pasted
// into QStringLiteral below.
#define MOSARO_HELP_PAGE_URL "https://mosaro.app/help"
#endif
#ifndef MOSARO_FEEDBACK_EMAIL
#define MOSARO_FEEDBACK_EMAIL "feedback@mosaro.app"
#endif

namespace mosaro {
namespace {

std::optional<SearchToolbarView::Services>& installedServices() {
    // Created on the first call, and empty until setServices installs something.
    static std::optional<SearchToolbarView::Services> services;
    return services;
}

SearchToolbarView::Services services() {
    // Returns a copy. An installed set replaces the standard one as a whole: a function left empty
    // in it stays empty, which is why the callers test before they call.
    return installedServices().value_or(SearchToolbarView::Services::standard());
}

QString bundleString(const std::optional<QVariantMap>& info, const char* key) {
    if (info) {
        const QVariant value = info->value(QString::fromLatin1(key));
        // Only real strings count. A missing dictionary, a missing key or a number such as 42 all
        // give "Unknown".
        if (value.typeId() == QMetaType::QString) {
            return value.toString();
        }
    }
    return QStringLiteral("Unknown");
}

} // namespace

SearchToolbarView::Services SearchToolbarView::Services::standard() {
    Services s;
    s.checkForUpdates = [] { AppDelegate::shared().updaterController().checkForUpdates(); };
    // The qualification is needed: inside Services the bare name means the member being assigned
    // here, not the free function.
    s.showAboutPanel = [] { mosaro::showAboutPanel(); };
    s.openURL = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    s.quit = [] { QCoreApplication::quit(); };
    return s;
}

void SearchToolbarView::setServices(std::optional<Services> services) {
    // Passing nullopt goes back to the standard services.
    installedServices() = std::move(services);
}

const QString& SearchToolbarView::helpPageURL() {
    static const QString url = QStringLiteral(MOSARO_HELP_PAGE_URL);
    return url;
}

const QString& SearchToolbarView::feedbackEmailAddress() {
    static const QString address = QStringLiteral(MOSARO_FEEDBACK_EMAIL);
    return address;
}

void SearchToolbarView::showImportConfirmation(const char* titleKey, const char* messageKey,
                                               const std::function<void()>& confirmed) {
    Dialogs::Alert alert;
    alert.title = localized(titleKey);
    alert.informativeText = localized(messageKey);
    alert.style = Dialogs::Alert::Style::warning;
    alert.buttons = {localized("import"), localized("cancel")};
    // The result is the position in the button list, so 0 is the import button and any other
    // answer leaves everything as it is. The callback runs before this function returns, so a
    // reference to it is enough.
    if (Dialogs::showAlert(alert) == 0) {
        confirmed();
    }
}

void SearchToolbarView::importFromLaunchpad() {
    QPointer<MosaroState> state = inputs_.database;
    if (!state) {
        return;
    }
    // The state is checked again inside, because it may be destroyed while the alert waits for an
    // answer.
    auto run = [state] {
        if (state) {
            state->importLaunchpadDatabase();
        }
    };
    // Without the file the import itself tells the user so.
    if (QFileInfo::exists(Utils::systemLaunchpadDatabasePath())) {
        showImportConfirmation("confirm_import_title", "confirm_import_message", run);
    } else {
        run();
    }
}

void SearchToolbarView::importFromAppStore() {
    QPointer<MosaroState> state = inputs_.database;
    if (!state) {
        return;
    }
    auto run = [state] {
        if (state) {
            state->importAppStoreDatabase();
        }
    };
    // Same path as for the other import: the question is asked only when there is a file to
    // import, otherwise the import runs straight away.
    if (QFileInfo::exists(MosaroState::appStoreDatabasePath())) {
        showImportConfirmation("confirm_import_title", "confirm_import_message", run);
    } else {
        run();
    }
}

void SearchToolbarView::loadGrid() {
    // The state comes from the action manager here, not from the database input the imports use.
    // Without a manager or a state no event is sent either.
    MosaroState* state = inputs_.actionManager ? inputs_.actionManager->appState() : nullptr;
    if (!state) {
        return;
    }
    // Sent before the load runs, so it counts the attempts and not the successes.
    AnalyticsService::shared().captureEvent(QStringLiteral("mosaromac_grid_loaded"));
    LoadGridAction::run(*state, inputs_.actionManager->toastManager());
}

void SearchToolbarView::saveGrid() {
    // Sends "mosaromac_grid_saved" and runs the save panel; nothing without a state.
    if (inputs_.actionManager) {
        inputs_.actionManager->saveGridToFile();
    }
}

void SearchToolbarView::rebuildFromFileSystem() {
    if (inputs_.setShowRebuildConfirm) {
        // Only asks for the confirmation to be shown; nothing is rebuilt here.
        inputs_.setShowRebuildConfirm(true);
    }
}

void SearchToolbarView::regenerateIcons() {
    QPointer<SearchToolbarView> self(this);
    QPointer<MosaroState> state = inputs_.database;
    QPointer<ToastManager> toastManager = toasts();
    // The work waits for the next turn of the main queue, by which time the state or the toasts
    // may be gone, hence the guarded pointers. Without the state nothing happens; without the
    // toasts the icons are still regenerated, silently.
    MainQueue::async([self, state, toastManager] {
        if (!state) {
            return;
        }
        Toast toast;
        toast.duration = 3.0;
        // The announcement is inside the try as well, so a standard exception from either call
        // ends in the failure toast, and success is only reported after both.
        try {
            state->regenerateIcons();
            state->announceChange();
            toast.message = localized("icons_regenerated_successfully");
            toast.type = ToastType::success;
        } catch (const std::exception&) {
            toast.message = localized("failed_to_regenerate_icons");
            toast.type = ToastType::error;
        }
        if (toastManager) {
            toastManager->show(toast);
        }
    });
}

void SearchToolbarView::sortEverything() {
    if (inputs_.actionManager) {
        inputs_.actionManager->sortEverything();
    }
}

void SearchToolbarView::togglePreferences() {
    if (inputs_.setShowPreferences) {
        // Without a way to ask, the preferences count as hidden, so the call shows them.
        const bool shown = inputs_.showPreferences && inputs_.showPreferences();
        inputs_.setShowPreferences(!shown);
    }
}

void SearchToolbarView::showLanguageSelection() {
    if (inputs_.onShowLanguageSelection) {
        inputs_.onShowLanguageSelection();
    }
}

void SearchToolbarView::checkForUpdates() {
    // Counts the request, even when no update service is set.
    AnalyticsService::shared().captureEvent(QStringLiteral("mosaromac_update_check"));
    if (auto check = services().checkForUpdates) {
        check();
    }
}

void SearchToolbarView::openHelpPage() {
    const QUrl url(helpPageURL(), QUrl::StrictMode);
    // A relative address such as "help/page" can be valid without a scheme. It is not passed on,
    // and no message appears.
    if (url.isValid() && !url.scheme().isEmpty()) {
        openOrSay(url, "could_not_open_help_page", helpPageURL());
    }
}

void SearchToolbarView::openOrSay(const QUrl& url, const char* failureKey, const QString& target) {
    auto open = services().openURL;
    // The order of the test matters: without an opener the function ends silently, with one it is
    // called exactly once, and only its false leads to the toast.
    if (!open || open(url)) {
        return;
    }
    // Nothing on this machine opens it: say so, with the address to use by hand.
    if (ToastManager* toastManager = toasts()) {
        Toast toast;
        toast.message = localizedFormat(failureKey, target);
        toast.type = ToastType::error;
        toast.duration = 3.0;
        toastManager->show(toast);
    }
}

QUrl SearchToolbarView::feedbackMailURL(const std::optional<QVariantMap>& bundleInfo,
                                        const QString& osVersion) {
    // The leading line break leaves room above the dashes for the user's own words.
    const QString body = QStringLiteral("\n---\nMosaro Rudaru Version: ") +
                         bundleString(bundleInfo, "CFBundleShortVersionString") +
                         QStringLiteral("\nBuild: ") + bundleString(bundleInfo, "CFBundleVersion") +
                         QStringLiteral("\nmacOS: ") + osVersion;
    const QString subject = QStringLiteral("Mosaro Feedback");
    // Everything outside the unreserved set is encoded, so "&", "=" and "+"
    // in the texts cannot break the query.
    auto encode = [](const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
    // The encoded subject reads "Mosaro%20Feedback", and each line break in the body becomes
    // "%0A". The address itself goes in as it is.
    const QString text = QStringLiteral("mailto:") + feedbackEmailAddress() + QStringLiteral("?subject=") +
                         encode(subject) + QStringLiteral("&body=") + encode(body);
    // Strict parsing turns a malformed result into an invalid URL, which sendFeedback then does
    // not open.
    return QUrl(text, QUrl::StrictMode);
}

void SearchToolbarView::sendFeedback() {
    const QUrl url = feedbackMailURL(Bundle::main().infoDictionary(), QSysInfo::prettyProductName());
    if (url.isValid()) {
        openOrSay(url, "could_not_open_feedback_mail", feedbackEmailAddress());
    }
}

void SearchToolbarView::showAbout() {
    if (auto about = services().showAboutPanel) {
        about();
    }
}

void SearchToolbarView::quit() {
    // The local variable hides the member of the same name, so the call below runs the service and
    // not this function again.
    if (auto quit = services().quit) {
        quit();
    }
}

} // namespace mosaro

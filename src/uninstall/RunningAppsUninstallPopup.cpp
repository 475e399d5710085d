/*
 * Builds the popup that shows the titles of applications still running and asks the user to quit
 * them and try again. The cancel callback goes to the base frame, while the retry callback lives
 * in the button's click handler.
 */
#include "uninstall/RunningAppsUninstallPopup.h"

#include "settings/ReactiveLocalizedText.h"

#include <QtWidgets/QPushButton>

namespace mosaro {

RunningAppsUninstallPopup::RunningAppsUninstallPopup(QWidget* parent,
                                                     const RunningAppsUninstallRequest& request,
                                                     std::function<void()> onRetry,
                                                     std::function<void()> onCancel)
    : UninstallPopupFrame(parent, cardWidth, QStringLiteral("uninstall_running_title"), std::move(onCancel)) {
    setObjectName(QStringLiteral("running_apps_uninstall_popup"));
    auto* message = new ReactiveLocalizedText(QStringLiteral("uninstall_running_message"), {});
    message->setWordWrap(true);
    addContent(message);
    // The titles are read only here; the request reference is not kept after construction.
    addContent(makeBulletList(request.appTitles, 6));
    QPushButton* retry = makeButton(QStringLiteral("uninstall_running_try_again"), {}, nullptr);
    // An empty callback is allowed, and the click then does nothing.
    connect(retry, &QPushButton::clicked, this, [onRetry = std::move(onRetry)] {
        if (onRetry) {
            onRetry();
        }
    });
    setButtons(true, {}, retry);
}

} // namespace mosaro

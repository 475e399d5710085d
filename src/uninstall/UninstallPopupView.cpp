/*
 * Shows the popup that the flow currently asks for and carries the user's answers back to it. A
 * change of the flow's presentation reaches follow, which opens, replaces or closes the popup, and
 * makePopup picks the widget by the type of the request held. When the layer's flag is cleared,
 * the flow is told to dismiss, so that both agree on whether something is shown.
 */
#include "uninstall/UninstallPopupView.h"

#include "uninstall/FullDiskAccessPopup.h"
#include "uninstall/PrivilegedUninstallPopup.h"
#include "uninstall/RunningAppsUninstallPopup.h"
#include "uninstall/UninstallConfirmationPopup.h"
#include "uninstall/UninstallFailurePopup.h"
#include "uninstall/UninstallFlow.h"

#include <QtWidgets/QWidget>

namespace mosaro {

UninstallPopupView::UninstallPopupView(UninstallFlow* flow, QWidget* parent)
    : PopupLayer(parent), flow_(flow) {
    setObjectName(QStringLiteral("uninstall_popup_view"));
    if (flow_) {
        connect(flow_, &UninstallFlow::presentationChanged, this, &UninstallPopupView::follow);
    }
    connect(this, &PopupLayer::flagCleared, this, [this] {
        if (flow_) {
            flow_->dismissUninstallPopup();
        }
    });
    // The flow may already have a presentation, for which no further signal would come.
    follow();
}

void UninstallPopupView::follow() {
    const bool shown = flow_ && flow_->presentation().has_value();
    // With a popup already up the flag would stay true and change nothing, so the new request
    // needs a rebuild. This happens when the flow goes straight from one popup to the next, for
    // instance from the confirmation to a failure report.
    if (shown && flag()) {
        rebuild();
    } else {
        setFlag(shown);
    }
}

// Needs a living flow with a presentation, since both are dereferenced below without a test;
// follow raises the flag only when both are there.
PopupBaseView* UninstallPopupView::makePopup() {
    // The callbacks hold a guarded pointer, which turns null when the flow is destroyed, so a
    // click after that does nothing.
    QPointer<UninstallFlow> flow = flow_;
    const auto dismiss = [flow] {
        if (flow) {
            flow->dismissUninstallPopup();
        }
    };
    // One overload for each alternative of the presentation. A new alternative without its
    // overload here does not compile, so it cannot be forgotten.
    struct Builder {
        UninstallPopupView* layer;
        QPointer<UninstallFlow> flow;
        std::function<void()> dismiss;
        PopupBaseView* operator()(const RunningAppsUninstallRequest& request) const {
            QPointer<UninstallFlow> f = flow;
            return new RunningAppsUninstallPopup(
                layer, request, [f] { f ? f->retryRunningAppsUninstall() : void(); }, dismiss);
        }
        PopupBaseView* operator()(const UninstallAppsAction::Plan& plan) const {
            QPointer<UninstallFlow> f = flow;
            return new UninstallConfirmationPopup(
                layer, plan, [f](const QStringList& urls) { f ? f->confirmUninstall(urls) : void(); },
                dismiss);
        }
        PopupBaseView* operator()(const PrivilegedUninstallRequest& request) const {
            QPointer<UninstallFlow> f = flow;
            return new PrivilegedUninstallPopup(
                layer, request, [f] { f ? f->authorizePrivilegedUninstall() : void(); }, dismiss);
        }
        PopupBaseView* operator()(const FullDiskAccessRequest& request) const {
            QPointer<UninstallFlow> f = flow;
            return new FullDiskAccessPopup(
                layer, request, [f] { f ? f->openFullDiskAccessSettings() : void(); },
                [f] { f ? f->revealApplicationInFinder() : void(); }, dismiss);
        }
        PopupBaseView* operator()(const UninstallFailureReport& report) const {
            return new UninstallFailurePopup(layer, report, dismiss);
        }
    };
    return std::visit(Builder{this, flow, dismiss}, *flow_->presentation());
}

} // namespace mosaro

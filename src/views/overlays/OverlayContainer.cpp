/*
 * Stacks the popup layers and the open group over the grid and decides when the container itself
 * is visible. The popup layers are built once in the constructor and switched by flags, while the
 * group layer is created and discarded as the open group changes. A layer's layerChanged signal or
 * a change of group leads to update(), which builds a due group layer, restores the stacking and
 * shows or hides the container. Closing travels the other way: flagCleared from a flag-driven
 * layer is passed on as one of the container's closed signals.
 */
#include "views/overlays/OverlayContainer.h"

#include "actions/ActionManager.h"
#include "settings/LanguageManager.h"
#include "uninstall/UninstallFlow.h"
#include "uninstall/UninstallPopupView.h"
#include "views/overlays/GroupOverlay.h"
#include "views/overlays/LanguageSelectionOverlay.h"
#include "views/overlays/MissingAppsOverlay.h"
#include "views/overlays/RebuildConfirmOverlay.h"
#include "views/overlays/RenameOverlay.h"
#include "views/overlays/SortDialogOverlay.h"
#include "views/overlays/ToastManager.h"
#include "views/preferences/PreferencesOverlay.h"

namespace mosaro {

OverlayContainer::OverlayContainer(Inputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
    setObjectName(QStringLiteral("overlay_container"));
    missingApps_ = new MissingAppsOverlay(inputs_.database, inputs_.handleAddSelectedApps, this);
    rename_ = new RenameOverlay(
        [this](const QString& name) {
            // The target is read when the new name arrives, not when the callback is made, so a
            // target replaced in between gets the name.
            if (rename_->itemToRename() && inputs_.performRename) {
                inputs_.performRename(rename_->itemToRename(), name);
            }
        },
        this);
    connect(missingApps_, &PopupLayer::flagCleared, this, &OverlayContainer::missingAppsPopupClosed);
    connect(rename_, &PopupLayer::flagCleared, this, &OverlayContainer::renamePopupClosed);
    connect(missingApps_, &PopupLayer::layerChanged, this, &OverlayContainer::update);
    connect(rename_, &PopupLayer::layerChanged, this, &OverlayContainer::update);
    language_ = new LanguageSelectionOverlay(this);
    rebuildConfirm_ = new RebuildConfirmOverlay([this] { rebuildDatabase(); }, this);
    // The command object is looked up at each call: the one passed in wins, otherwise the
    // database's, and null once neither is alive.
    sortDialog_ = new SortDialogOverlay(
        inputs_.database,
        [this]() -> ActionManager* {
            if (inputs_.actionManager) {
                return inputs_.actionManager;
            }
            return inputs_.database ? ActionManager::of(*inputs_.database) : nullptr;
        },
        this);
    connect(language_, &PopupLayer::flagCleared, this, &OverlayContainer::languageSelectionClosed);
    connect(rebuildConfirm_, &PopupLayer::flagCleared, this, &OverlayContainer::rebuildConfirmClosed);
    connect(sortDialog_, &PopupLayer::flagCleared, this, &OverlayContainer::sortDialogClosed);
    for (PopupLayer* layer : {static_cast<PopupLayer*>(language_), static_cast<PopupLayer*>(rebuildConfirm_),
                              static_cast<PopupLayer*>(sortDialog_)}) {
        connect(layer, &PopupLayer::layerChanged, this, &OverlayContainer::update);
    }
    preferences_ = new PreferencesOverlay(nullptr, this);
    connect(preferences_, &PopupLayer::flagCleared, this, &OverlayContainer::preferencesClosed);
    connect(preferences_, &PopupLayer::layerChanged, this, &OverlayContainer::update);
    ActionManager* manager = inputs_.actionManager ? inputs_.actionManager.data()
                             : inputs_.database    ? ActionManager::of(*inputs_.database)
                                                   : nullptr;
    // Without a manager at construction uninstall_ stays null for the container's lifetime, so
    // each use of it needs a null check; the other popup layers need none.
    if (manager) {
        uninstall_ = new UninstallPopupView(UninstallFlow::of(*manager), this);
        connect(uninstall_, &PopupLayer::layerChanged, this, &OverlayContainer::update);
    }
    // Sets the initial stacking and hides the container if no layer has a popup yet.
    update();
}

void OverlayContainer::setOpenGroup(const GroupPtr& group) {
    // Setting the same group again must not discard the layer on screen.
    if (group == openGroup_) {
        return;
    }
    openGroup_ = group;
    // A fresh layer for every opening, none while no group is open.
    // Closing may come from a click inside the layer: let that event finish first.
    if (group_) {
        // The old layer stays a child until the event loop deletes it, so it is hidden at once and
        // group_ is cleared; update() can then build a successor alongside it.
        group_->hide();
        group_->deleteLater();
        group_ = nullptr;
    }
    update();
}

void OverlayContainer::setSearchText(const QString& text) {
    // Kept even with no group open, because update() hands the latest text to the next group
    // layer; scale and opacity work the same way.
    searchText_ = text;
    if (group_) {
        group_->setSearchText(text);
    }
}

void OverlayContainer::setGroupContentScale(double scale) {
    groupContentScale_ = scale;
    if (group_) {
        group_->setContentScale(scale);
    }
}

void OverlayContainer::setGroupContentOpacity(double opacity) {
    groupContentOpacity_ = opacity;
    if (group_) {
        group_->setContentOpacity(opacity);
    }
}

bool OverlayContainer::hasLayers() const {
    // The group counts as soon as its layer exists, a popup layer only while it holds a popup.
    return group_ != nullptr || missingApps_->currentPopup() || rename_->currentPopup() ||
           language_->currentPopup() || rebuildConfirm_->currentPopup() || sortDialog_->currentPopup() ||
           preferences_->currentPopup() || (uninstall_ && uninstall_->currentPopup());
}

std::vector<std::pair<const char*, QWidget*>> OverlayContainer::openLayers() const {
    // Children are kept in drawing order, back to front.
    std::vector<std::pair<const char*, QWidget*>> layers;
    // raise() and lower() reorder this child list, so walking it backwards gives front to back
    // without a separate stacking record.
    const QObjectList& children = this->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (auto* layer = qobject_cast<PopupLayer*>(*it)) {
            if (layer->currentPopup()) {
                // isHidden(), tested for the group below, reports an explicit hide, so an open
                // group is still listed when an ancestor is not on screen.
                layers.emplace_back(layerName(layer), layer->currentPopup());
            }
        } else if (*it == group_ && group_ && !group_->isHidden()) {
            layers.emplace_back("group", group_);
        }
    }
    return layers;
}

const char* OverlayContainer::layerName(const PopupLayer* layer) const {
    const std::pair<const PopupLayer*, const char*> names[] = {
        {uninstall_, "uninstall popup"}, {sortDialog_, "sort dialog"},
        {rename_, "rename popup"},       {missingApps_, "missing applications"},
        {preferences_, "preferences"},   {rebuildConfirm_, "rebuild confirmation"},
        {language_, "language picker"},
    };
    for (const auto& [known, name] : names) {
        if (layer == known) {
            return name;
        }
    }
    // Fallback for a layer missing from the table; a new popup layer needs an entry there to be
    // told apart.
    return "popup";
}

void OverlayContainer::setRenameTarget(const ItemPtr& item) {
    rename_->setItemToRename(item);
}

void OverlayContainer::setShowRenamePopup(bool show) {
    rename_->setShowRenamePopup(show);
}

void OverlayContainer::setShowMissingAppsPopup(bool show) {
    missingApps_->setShowMissingAppsPopup(show);
}

void OverlayContainer::setShowLanguageSelection(bool show) {
    language_->setShowLanguageSelection(show);
}

void OverlayContainer::setShowRebuildConfirm(bool show) {
    rebuildConfirm_->setShowRebuildConfirm(show);
}

void OverlayContainer::setShowSortDialog(bool show) {
    sortDialog_->setShowSortDialog(show);
}

void OverlayContainer::setShowPreferences(bool show) {
    if (show) {
        // The manager is set before the flag because the panel is built on opening; closing leaves
        // it alone.
        preferences_->setActionManager(inputs_.actionManager ? inputs_.actionManager.data()
                                       : inputs_.database    ? ActionManager::of(*inputs_.database)
                                                             : nullptr);
    }
    preferences_->setShowPreferences(show);
}

void OverlayContainer::rebuildDatabase() {
    QPointer<MosaroState> state = inputs_.database;
    if (!state) {
        return;
    }
    QPointer<ToastManager> toasts = inputs_.toastManager ? inputs_.toastManager : state->toastManager;
    // The callback captures guarded pointers and not this, so it may run after the container is
    // gone; without a live toast manager the result is dropped.
    state->rebuildFromFileSystem([state, toasts] {
        const bool failed = state && state->errorMessage() && !state->errorMessage()->isEmpty();
        Toast toast;
        toast.message = localized(failed ? "failed_to_rebuild_database" : "database_rebuilt_successfully");
        toast.type = failed ? ToastType::error : ToastType::success;
        toast.duration = 3.0;
        if (toasts) {
            toasts->show(toast);
        }
    });
}

// Hides QWidget::update(): inside this class the name restacks the layers and does not request a
// repaint.
void OverlayContainer::update() {
    if (openGroup_ && !group_) {
        GroupOverlay::Inputs in;
        in.openGroup = openGroup_;
        in.database = inputs_.database;
        in.closeGroupWithAnimation = inputs_.closeGroupWithAnimation;
        in.launchApp = inputs_.launchApp;
        in.handleRename = inputs_.handleRename;
        in.groupSwipeHandler = inputs_.groupSwipeHandler;
        in.searchText = searchText_;
        group_ = new GroupOverlay(std::move(in), this);
        // Scale and opacity are applied before show(), so the first frame already matches the
        // animation's current step. The geometry is set here because resizeEvent() reaches the
        // group only on later size changes.
        group_->setContentScale(groupContentScale_);
        group_->setContentOpacity(groupContentOpacity_);
        group_->setGeometry(rect());
        group_->show();
    }
    // Back to front: language picker, rebuild confirmation, the group,
    // preferences, missing applications, rename, sort dialog, uninstall popups.
    rebuildConfirm_->lower();
    // The last widget lowered ends up at the very back, so this must follow the rebuild
    // confirmation: from [group], lowering gives [rebuild, group], then [language, rebuild,
    // group]. The raises below work in reverse, the last one ending in front. The group is neither
    // lowered nor raised and so stays in between.
    language_->lower();
    preferences_->raise();
    missingApps_->raise();
    rename_->raise();
    sortDialog_->raise();
    if (uninstall_) {
        uninstall_->raise();
    }
    // Without a layer the grid beneath gets every click.
    setVisible(hasLayers());
    if (hasLayers()) {
        // Brings the container above its own siblings, since the raises above order only its
        // children.
        raise();
    }
}

void OverlayContainer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (group_) {
        group_->setGeometry(rect());
    }
}

} // namespace mosaro

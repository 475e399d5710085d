#pragma once

// The layer over the toolbar and the grid that holds what can appear above
// the grid. It owns no state: each layer exists while the grid screen's
// condition for it holds and is built anew at every opening. Today it holds
// the open group; the other layers join it in their drawing order.

#include "model/MosaroState.h"
#include "settings/OsxApp.h"

#include <QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <vector>

namespace mosaro {

class ActionManager;
class GroupOverlay;
class LanguageSelectionOverlay;
class RebuildConfirmOverlay;
class SortDialogOverlay;
class ToastManager;
class MissingAppsOverlay;
class PopupLayer;
class PreferencesOverlay;
class RenameOverlay;
class SwipeGestureHandler;
class UninstallPopupView;

class OverlayContainer : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QPointer<MosaroState> database;
        QPointer<SwipeGestureHandler> groupSwipeHandler;
        std::function<void()> closeGroupWithAnimation;
        std::function<void(const ItemPtr&)> launchApp;
        std::function<void(const ItemPtr&)> handleRename;
        // Applies a new, trimmed and non-empty title to an item.
        std::function<void(const ItemPtr&, const QString&)> performRename;
        // Adds the applications picked in the missing-applications popup.
        std::function<void(const std::vector<OsxApp>&)> handleAddSelectedApps;
        // The sort dialog's command object and the rebuild's toasts; when
        // absent, the state's own.
        QPointer<ActionManager> actionManager;
        QPointer<ToastManager> toastManager;
    };
    // Drawing order, back to front; equal ones keep their declaration order.
    static constexpr int groupZIndex = 1;
    static constexpr int preferencesZIndex = 2;
    static constexpr int missingAppsZIndex = 3;
    static constexpr int renameZIndex = 4;
    static constexpr int languageSelectionZIndex = 0;
    static constexpr int rebuildConfirmZIndex = 0;
    static constexpr int sortDialogZIndex = 100;

    explicit OverlayContainer(Inputs inputs, QWidget* parent = nullptr);

    // The open group as the grid screen last read it; nothing closes the layer.
    void setOpenGroup(const GroupPtr& group);
    void setSearchText(const QString& text);
    // How the open group's panel is drawn: scaled about its centre and at an
    // opacity, as the grid screen animates them (0.8 and 0 at rest). Cheap
    // enough to call on every step of an animation.
    double groupContentScale() const { return groupContentScale_; }
    void setGroupContentScale(double scale);
    double groupContentOpacity() const { return groupContentOpacity_; }
    void setGroupContentOpacity(double opacity);
    GroupOverlay* groupOverlay() const { return group_; }
    // True while any layer exists.
    bool hasLayers() const;
    // The layers that exist, front to back as drawn, each with its name: a
    // popup's frame or the open group's panel.
    std::vector<std::pair<const char*, QWidget*>> openLayers() const;

    // The rename popup shows while the flag is set and a target is known;
    // the target stays until replaced.
    void setRenameTarget(const ItemPtr& item);
    void setShowRenamePopup(bool show);
    void setShowMissingAppsPopup(bool show);
    RenameOverlay* renameOverlay() const { return rename_; }
    MissingAppsOverlay* missingAppsOverlay() const { return missingApps_; }
    void setShowLanguageSelection(bool show);
    void setShowRebuildConfirm(bool show);
    void setShowSortDialog(bool show);
    LanguageSelectionOverlay* languageSelectionOverlay() const { return language_; }
    RebuildConfirmOverlay* rebuildConfirmOverlay() const { return rebuildConfirm_; }
    SortDialogOverlay* sortDialogOverlay() const { return sortDialog_; }
    // Each opening builds a new panel, on its first tab, with the window's actions.
    void setShowPreferences(bool show);
    PreferencesOverlay* preferencesOverlay() const { return preferences_; }
    // The uninstall popups, over everything else; nothing without a command entry point.
    UninstallPopupView* uninstallPopupView() const { return uninstall_; }
    // The rebuild's confirm action: rebuilds from the file system, then a
    // success or error toast.
    void rebuildDatabase();

signals:
    // A popup closed itself (done, cancelled, Escape, backdrop): the grid
    // screen clears its flag.
    void renamePopupClosed();
    void missingAppsPopupClosed();
    void languageSelectionClosed();
    void rebuildConfirmClosed();
    void sortDialogClosed();
    void preferencesClosed();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void update();
    const char* layerName(const PopupLayer* layer) const;

    Inputs inputs_;
    GroupPtr openGroup_;
    QString searchText_;
    double groupContentScale_ = 0.8;
    double groupContentOpacity_ = 0;
    GroupOverlay* group_ = nullptr;
    MissingAppsOverlay* missingApps_ = nullptr;
    RenameOverlay* rename_ = nullptr;
    LanguageSelectionOverlay* language_ = nullptr;
    RebuildConfirmOverlay* rebuildConfirm_ = nullptr;
    SortDialogOverlay* sortDialog_ = nullptr;
    PreferencesOverlay* preferences_ = nullptr;
    UninstallPopupView* uninstall_ = nullptr;
};

} // namespace mosaro

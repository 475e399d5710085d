#pragma once

// The row of controls at the top of the grid screen: one centred capsule
// holding the command menu, the search field and, while the grid is in edit
// mode, a thin separator and the edit-mode toolbar. The row keeps no flags
// of its own: every flag belongs to the grid screen and is raised through
// the setters in Inputs. The command menu's handlers live here.

#include "model/MosaroNode.h"
#include "model/MosaroState.h"

#include <QPointer>
#include <QUrl>
#include <QVariantMap>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

namespace mosaro {

class ActionManager;
class EditModeToolbarView;
class HamburgerMenuView;
class SearchFieldView;
class ToastManager;

class SearchToolbarView : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QPointer<MosaroState> database;
        QPointer<ActionManager> actionManager;
        QPointer<ToastManager> toastManager;
        std::function<void()> onRemoveSelectedItems;
        std::function<void(const ItemPtr&)> onRename;
        std::function<void()> onShowLanguageSelection;
        // The grid screen's flags. A command whose flag nobody owns is shown
        // disabled (the AI panel, the preferences until they exist).
        std::function<void(bool)> setShowPreferences;
        std::function<void(bool)> setShowMissingAppsPopup;
        std::function<void(bool)> setShowAICommandPanel;
        std::function<void(bool)> setShowHamburgerMenu;
        std::function<void(bool)> setShowRebuildConfirm;
        std::function<void(bool)> setShowSortDialog;
        // The preferences flag as it stands, for the toggle; absent reads false.
        std::function<bool()> showPreferences;
    };

    // What the commands reach outside the window; tests install their own.
    struct Services {
        std::function<void()> checkForUpdates; // the updater's user-initiated check
        std::function<void()> showAboutPanel;
        std::function<bool(const QUrl&)> openURL;
        std::function<void()> quit;
        static Services standard();
    };
    static void setServices(std::optional<Services> services);

    // Build settings.
    static const QString& helpPageURL();
    static const QString& feedbackEmailAddress();

    static constexpr int capsuleRadius = 24;
    static constexpr int capsuleInset = 4;
    static constexpr int capsuleSpacing = 2;

    explicit SearchToolbarView(Inputs inputs, QWidget* parent = nullptr);

    SearchFieldView* searchField() const { return search_; }
    HamburgerMenuView* hamburgerMenu() const { return menu_; }
    // Exists exactly while the grid is in edit mode.
    EditModeToolbarView* editModeToolbar() const { return editToolbar_; }
    QWidget* separator() const { return separator_; }
    QWidget* capsule() const { return capsule_; }
    // From the grid screen: opens or closes the command menu.
    void setShowHamburgerMenu(bool show);

    // The command handlers, in menu order.
    void importFromLaunchpad();
    void importFromAppStore();
    void loadGrid();
    void saveGrid();
    void rebuildFromFileSystem();
    void regenerateIcons();
    void sortEverything();
    void togglePreferences();
    void showLanguageSelection();
    void checkForUpdates();
    void openHelpPage();
    void sendFeedback();
    void showAbout();
    void quit();

    // The import confirmation; runs confirmed when the first button ("import") is chosen.
    static void showImportConfirmation(const char* titleKey, const char* messageKey,
                                       const std::function<void()>& confirmed);
    // The feedback mail: "mailto:" address, subject and body, percent-encoded.
    static QUrl feedbackMailURL(const std::optional<QVariantMap>& bundleInfo, const QString& osVersion);

private:
    void updateEditMode();
    // Opens url; when nothing can, an error toast of failureKey naming target.
    void openOrSay(const QUrl& url, const char* failureKey, const QString& target);
    ToastManager* toasts() const;
    void toast(const char* key, bool success) const;

    Inputs inputs_;
    QWidget* capsule_;
    HamburgerMenuView* menu_;
    SearchFieldView* search_;
    QWidget* separator_ = nullptr;
    EditModeToolbarView* editToolbar_ = nullptr;
};

} // namespace mosaro

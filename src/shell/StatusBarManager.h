#pragma once

// The launcher's item in the desktop's system tray. A left click toggles the
// grid; a right click or a Control-click (Meta here) opens a small menu: Show,
// Check for Updates, About, Quit. The item exists while "ShowInMenuBar" is not
// false, draws its 18 × 18 point icon in the chosen style, keeps the menu in
// the current language and shows the global hot key beside Show. Where the
// desktop has no tray, there is no item, and the log says so once.

#include "platform/UserDefaults.h"
#include "settings/LanguageManager.h"
#include "settings/SettingsEnums.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSystemTrayIcon>

#include <functional>

class QAction;

namespace mosaro {

class StatusBarManager : public QObject {
    Q_OBJECT
public:
    static constexpr const char* showInMenuBarKey = "ShowInMenuBar";
    static constexpr int iconPoints = 18;

    // What the item reaches outside itself; tests install their own.
    struct Services {
        std::function<bool()> isSystemTrayAvailable;
        std::function<bool()> isWindowVisible; // the grid window exists and is visible
        std::function<void(bool show, const QString& trigger)> showWindow;
        std::function<void(const QString& trigger, bool reactivatePrevious)> hideWindow;
        std::function<void()> checkForUpdates;
        std::function<void()> showAboutPanel;
        std::function<void()> quit;
        static Services standard();
    };

    explicit StatusBarManager(Services services = Services::standard(),
                              UserDefaults& defaults = UserDefaults::standard(),
                              LanguageManager& languageManager = LanguageManager::shared(),
                              QObject* parent = nullptr);
    ~StatusBarManager() override;

    static StatusBarManager& shared();

    // None while hidden (or where there is no tray).
    QSystemTrayIcon* statusBarItem() const { return statusBarItem_; }
    QMenu* menu() const { return menu_; }

    void setupStatusBar();
    void updateStatusBarVisibility();
    void rebuildMenu();
    // A click on the item: the button and the modifiers held.
    void handleStatusBarClick(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    // Puts the icon of the current style on the item, if there is one.
    void applyIconStyle();

    // The icon of a style and whether it is a template (drawn in black, to be
    // tinted for the tray's appearance).
    struct StatusBarImage {
        QImage image;
        bool isTemplate = false;
    };
    static StatusBarImage makeStatusBarImage(MenuBarIconStyle style, qreal devicePixelRatio = 2);

    // A menu item's key equivalent: the key's characters and the modifier
    // mask in the desktop's modifier bits (Command 1 << 20, Option 1 << 19,
    // Control 1 << 18, Shift 1 << 17).
    struct KeyEquivalent {
        QString key;
        quint64 modifierMask = 0;
        friend bool operator==(const KeyEquivalent&, const KeyEquivalent&) = default;
    };
    static KeyEquivalent keyEquivalentFor(const QString& hotkeyDisplayString);
    // "F1" ... "F19" to the function-key characters U+F704 ... U+F716; empty otherwise.
    static QString functionKeyEquivalent(const QString& text);
    // The shortcut a key equivalent stands for (⌘ = Ctrl, ⌃ = Meta).
    static QKeySequence shortcutFor(const KeyEquivalent& equivalent);
    // Sets the item's key equivalent (kept as the properties "keyEquivalent"
    // and "modifierMask") and its shortcut from a hot-key display string.
    static void parseHotkeyString(QAction* item, const QString& hotkeyDisplayString);

signals:
    void statusBarItemChanged();

private:
    void toggleGrid();
    void toggleGridLater();
    void removeItem();
    void popUpMenu();
    QString hotkeyDisplayString() const;
    void checkForUpdatesClicked();

    Services services_;
    UserDefaults& defaults_;
    LanguageManager& languageManager_;
    QPointer<QSystemTrayIcon> statusBarItem_;
    QPointer<QMenu> menu_;
    bool reportedNoTray_ = false;
};

} // namespace mosaro

#pragma once

// The command menu at the left end of the toolbar: a button that toggles a
// popover listing the application's commands in four groups. A row closes
// the popover and then calls its callback; the import row instead expands
// an inline submenu of two sources and leaves the popover open, and the
// sort-dialog row closes the popover and raises the sort-dialog flag. A row
// without a callback stays in its place, disabled. The popover flag belongs
// to the owner: changes made here are reported through setShowMenuPopover.

#include <QtWidgets/QWidget>

#include <functional>
#include <vector>

class QFrame;

namespace mosaro {

class HamburgerMenuItem;
class ToolbarIconButton;

class HamburgerMenuView : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumPopoverWidth = 260;

    struct Inputs {
        std::function<void(bool)> setShowMenuPopover;
        std::function<void()> onPreferences;
        std::function<void()> onImportFromLaunchpad;
        std::function<void()> onImportFromAppStore;
        std::function<void()> onRebuildFromFileSystem;
        std::function<void()> onRegenerateIcons;
        std::function<void()> onLoadGrid;
        std::function<void()> onSaveGrid;
        std::function<void(bool)> setShowSortDialog;
        std::function<void()> onSortEverything;
        std::function<void()> onAbout;
        std::function<void()> onLanguage;
        std::function<void()> onHelp;
        std::function<void()> onSendFeedback;
        std::function<void()> onCheckForUpdates;
        std::function<void()> onQuit;
    };

    explicit HamburgerMenuView(Inputs inputs, QWidget* parent = nullptr);
    ~HamburgerMenuView() override;

    bool showMenuPopover() const { return showMenuPopover_; }
    // From the owner: opens or closes the popover without reporting back.
    void setShowMenuPopover(bool show);
    bool showImportSubmenu() const { return showImportSubmenu_; }

    ToolbarIconButton* menuButton() const { return button_; }
    QFrame* popover() const { return popover_; }
    HamburgerMenuItem* row(const QString& titleKey) const;
    // The rows on show, top to bottom (the submenu only while expanded).
    std::vector<HamburgerMenuItem*> visibleRows() const;
    // The row Up and Down moved to (Return chooses it), or none.
    HamburgerMenuItem* keyRow() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    HamburgerMenuItem* addRow(const QString& titleKey, const QString& icon, const QString& shortcut,
                              bool indented, std::function<void()> onTap, bool enabled);
    void addDivider();
    // A change made by the menu itself: applied and reported to the owner.
    void requestShowMenuPopover(bool show);
    void toggleImportSubmenu();
    void applySubmenu();
    void placePopover();
    // Up and Down: to the next enabled row on show in that direction.
    void moveKeyRow(int step);
    void setKeyRow(HamburgerMenuItem* row);
    // Closes, then runs the command.
    std::function<void()> closing(std::function<void()> command);

    Inputs inputs_;
    bool showMenuPopover_ = false;
    bool showImportSubmenu_ = false;
    ToolbarIconButton* button_;
    QFrame* popover_;
    std::vector<HamburgerMenuItem*> rows_;
    HamburgerMenuItem* keyRow_ = nullptr;
};

} // namespace mosaro

#pragma once

// The settings panel drawn over the grid: a fixed 800 x 600 card with a
// sidebar of the five sections and the chosen section beside it, and a
// close button at its top-right corner. A section is built anew each time
// its tab is chosen; the panel always opens on the appearance tab. While
// the panel exists the key window floats (level 3); when it goes, the key
// window returns to the level of the current window mode.

#include "settings/LanguageManager.h"
#include "views/preferences/PreferenceTab.h"

#include <QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QLabel;
class QListWidget;
class QPushButton;
class QScrollArea;

namespace mosaro {

class ActionManager;

class PreferencesView : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 800;
    static constexpr int panelHeight = 600;
    static constexpr int sidebarMinimumWidth = 220;
    static constexpr int floatingLevel = 3;

    // close: writes false to the host's flag.
    PreferencesView(std::function<void()> close, ActionManager* actionManager, QWidget* parent = nullptr,
                    LanguageManager& languageManager = LanguageManager::shared());
    ~PreferencesView() override;

    // The built-in categories handed to the categories section, in order.
    static const std::vector<std::pair<int, QString>>& builtInCategories();

    std::optional<PreferenceTab> selectedTab() const { return selectedTab_; }
    void setSelectedTab(std::optional<PreferenceTab> tab);

    // The section on screen, nothing while no tab is selected.
    QWidget* currentSection() const { return section_; }
    QListWidget* sidebar() const { return sidebar_; }
    QPushButton* closeButton() const { return closeButton_; }
    QLabel* detailTitle() const { return detailTitle_; }
    QWidget* placeholder() const { return placeholder_; }
    QLabel* sidebarTitle() const { return sidebarTitle_; }

    // The title of a tab's detail column now.
    QString title(PreferenceTab tab) const;

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* makeSection(PreferenceTab tab);
    void retranslate();

    std::function<void()> close_;
    QPointer<ActionManager> actionManager_;
    LanguageManager& manager_;
    std::optional<PreferenceTab> selectedTab_;
    bool raisedLevel_ = false;

    QWidget* body_ = nullptr;
    QListWidget* sidebar_ = nullptr;
    QLabel* sidebarTitle_ = nullptr;
    QLabel* detailTitle_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* section_ = nullptr;
    QWidget* placeholder_ = nullptr;
    QPushButton* closeButton_ = nullptr;
};

// Puts the application's key window, if any, on a window level.
void setKeyWindowLevel(int level);

} // namespace mosaro

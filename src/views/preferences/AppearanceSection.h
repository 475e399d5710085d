#pragma once

// The appearance tab of the preferences: visibility (Dock icon, menu-bar
// item and its icon style, auto-hidden top controls), the window mode, the
// page indicator, the window background (liquid glass, custom image or
// solid colour) and the group background, plus a reset of all of them.
// Settings are written at once; the Dock icon, the menu-bar item and the
// live window follow through the shell actions.

#include "settings/Configuration.h"
#include "settings/LanguageManager.h"

#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace mosaro {

class LocalizedPicker;
class PositionedColorPicker;

class AppearanceSection : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* showInDockKey = "ShowInDock";
    static constexpr const char* showInMenuBarKey = "ShowInMenuBar";

    // What the section asks of the running application beyond the settings.
    struct ShellActions {
        std::function<void()> updateStatusBarVisibility;
        // Gives the existing menu-bar item the icon of the current style.
        std::function<void()> applyMenuBarIconStyle;
        std::function<void()> applyWindowMode;
        std::function<void()> resetWindowFrame;
    };
    // Process-wide; by default they go to the application delegate and the
    // menu-bar item.
    static void setShellActions(ShellActions actions);
    static const ShellActions& shellActions();

    // A transparency block: the slider and its setting.
    struct OpacityBlock {
        QWidget* block = nullptr;
        QSlider* slider = nullptr;
    };

    explicit AppearanceSection(QWidget* parent = nullptr, Configuration& config = Configuration::shared(),
                               LanguageManager& languageManager = LanguageManager::shared());

    bool showInDock() const { return showInDock_; }
    bool showInMenuBar() const { return showInMenuBar_; }
    bool showImagePicker() const { return showImagePicker_; }

    void loadVisibilityFlags();
    void applyDockVisibility(bool visible);
    void applyMenuBarIconStyle();
    void resetAppearanceDefaults();
    // The chooser's result: a file (imported) or nothing (cancelled).
    void importCustomBackground(const std::optional<QString>& path);
    // Runs the image chooser.
    void chooseImage();

    QCheckBox* showInDockToggle() const { return dockToggle_; }
    QCheckBox* showInMenuBarToggle() const { return menuBarToggle_; }
    LocalizedPicker* menuBarIconPicker() const { return menuBarIconPicker_; }
    QCheckBox* autoHideToggle() const { return autoHideToggle_; }
    QButtonGroup* windowModeGroup() const { return windowModeGroup_; }
    QPushButton* resetWindowPositionButton() const { return resetWindowPosition_; }
    QButtonGroup* pageIndicatorGroup() const { return pageIndicatorGroup_; }
    LocalizedPicker* backgroundPicker() const { return backgroundPicker_; }
    QWidget* backgroundColorRow() const { return backgroundColorRow_; }
    PositionedColorPicker* backgroundColorWell() const { return backgroundColorWell_; }
    const OpacityBlock& backgroundOpacity() const { return backgroundOpacity_; }
    QWidget* customImageBlock() const { return customImageBlock_; }
    QPushButton* chooseImageButton() const { return chooseImage_; }
    QPushButton* removeImageButton() const { return removeImage_; }
    QLabel* currentImageCaption() const { return currentImage_; }
    QCheckBox* blurToggle() const { return blurToggle_; }
    QCheckBox* compactGroupToggle() const { return compactGroupToggle_; }
    LocalizedPicker* groupStylePicker() const { return groupStylePicker_; }
    PositionedColorPicker* groupColorWell() const { return groupColorWell_; }
    const OpacityBlock& groupOpacity() const { return groupOpacity_; }
    QPushButton* resetButton() const { return resetButton_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildVisibility(QVBoxLayout* form);
    void buildWindowMode(QVBoxLayout* form);
    void buildPageIndicator(QVBoxLayout* form);
    void buildBackground(QVBoxLayout* form);
    void buildGroups(QVBoxLayout* form);
    QWidget* colorRow(const QString& key, std::function<QColor()> get, std::function<void(const QColor&)> set,
                      PositionedColorPicker** well);
    OpacityBlock opacityBlock(std::function<double()> get, std::function<void(double)> set);
    void setShowInDock(bool value);
    void setShowInMenuBar(bool value);
    void sync();
    // "Current: <name>" in the current language, empty without a picture.
    void showCurrentImageName();

    Configuration& config_;
    LanguageManager& manager_;
    bool showInDock_ = false;
    bool showInMenuBar_ = true;
    bool showImagePicker_ = false;
    bool appeared_ = false;
    // The last values seen, so that only real changes run the handlers.
    MenuBarIconStyle shownIconStyle_;
    WindowMode shownWindowMode_;

    QCheckBox* dockToggle_ = nullptr;
    QCheckBox* menuBarToggle_ = nullptr;
    LocalizedPicker* menuBarIconPicker_ = nullptr;
    QCheckBox* autoHideToggle_ = nullptr;
    QButtonGroup* windowModeGroup_ = nullptr;
    QPushButton* resetWindowPosition_ = nullptr;
    QButtonGroup* pageIndicatorGroup_ = nullptr;
    LocalizedPicker* backgroundPicker_ = nullptr;
    QWidget* backgroundColorRow_ = nullptr;
    PositionedColorPicker* backgroundColorWell_ = nullptr;
    OpacityBlock backgroundOpacity_;
    QWidget* customImageBlock_ = nullptr;
    QPushButton* chooseImage_ = nullptr;
    QPushButton* removeImage_ = nullptr;
    QLabel* currentImage_ = nullptr;
    QCheckBox* blurToggle_ = nullptr;
    QCheckBox* compactGroupToggle_ = nullptr;
    LocalizedPicker* groupStylePicker_ = nullptr;
    PositionedColorPicker* groupColorWell_ = nullptr;
    OpacityBlock groupOpacity_;
    QPushButton* resetButton_ = nullptr;
    std::vector<std::function<void()>> refreshers_;
};

} // namespace mosaro

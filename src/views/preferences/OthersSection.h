/*
 * Keeps plain references to the configuration and the language manager, so both must outlive the
 * widget, while the action manager and the reset dialog sit in guarded pointers that turn null
 * when their objects are deleted. The login methods share openAtLogin_ and loginItemError_: one is
 * the value last asked for, the other the outcome of the last attempt to apply it.
 */
#pragma once

// The others tab of the preferences: the optimisation mode, whether new
// applications join the grid by themselves, localised application names
// (with a reset of every typed name) and opening at login. Everything is
// stored at once.

#include "settings/Configuration.h"
#include "settings/LanguageManager.h"

#include "views/overlays/ConfirmDialog.h"

#include <QPointer>
#include <QtWidgets/QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace mosaro {

class ActionManager;
class ConfirmDialog;
class LocalizedPicker;
class ReactiveLocalizedText;

class OthersSection : public QWidget {
    Q_OBJECT
public:
    // Stored choices are found under this key, so renaming it brings back the default of on.
    static constexpr const char* addNewAppsKey = "AddNewAppsAutomatically";

    explicit OthersSection(ActionManager* actionManager, QWidget* parent = nullptr,
                           Configuration& config = Configuration::shared(),
                           LanguageManager& languageManager = LanguageManager::shared());

    bool openAtLogin() const { return openAtLogin_; }
    // Empty when the last attempt succeeded or none was made.
    const std::optional<QString>& loginItemError() const { return loginItemError_; }

    LocalizedPicker* optimizationPicker() const { return optimizationPicker_; }
    ReactiveLocalizedText* optimizationDescription() const { return optimizationDescription_; }
    QCheckBox* addNewAppsToggle() const { return addNewAppsToggle_; }
    QCheckBox* localizedNamesToggle() const { return localizedNamesToggle_; }
    QPushButton* resetNamesButton() const { return resetNamesButton_; }
    QCheckBox* openAtLoginToggle() const { return openAtLoginToggle_; }
    QLabel* loginErrorLabel() const { return loginErrorLabel_; }

    // Passes the system's state through setOpenAtLogin, so a difference from openAtLogin_ is also
    // applied.
    void readOpenAtLogin();
    void applyOpenAtLogin(bool enabled);
    void applyLocalizedNames();
    void resetAllAppNames();
    // Asks before resetAllAppNames, in a confirmation over the window.
    void confirmResetAllAppNames();
    // Null when there is no dialog; a dismissed one may still be returned until its deferred
    // deletion runs.
    ConfirmDialog* resetConfirmation() const { return resetConfirmation_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setOpenAtLogin(bool value);
    void syncFromConfig();

    QPointer<ActionManager> actionManager_;
    Configuration& config_;
    LanguageManager& manager_;
    // False until the first show, whatever the system says.
    bool openAtLogin_ = false;
    std::optional<QString> loginItemError_;
    bool appeared_ = false;
    QPointer<ConfirmDialog> resetConfirmation_;

    // The constructor assigns all the controls before its first syncFromConfig, which uses them
    // without a null test.
    LocalizedPicker* optimizationPicker_ = nullptr;
    ReactiveLocalizedText* optimizationDescription_ = nullptr;
    QCheckBox* addNewAppsToggle_ = nullptr;
    QCheckBox* localizedNamesToggle_ = nullptr;
    QPushButton* resetNamesButton_ = nullptr;
    QCheckBox* openAtLoginToggle_ = nullptr;
    QLabel* loginErrorLabel_ = nullptr;
};

} // namespace mosaro

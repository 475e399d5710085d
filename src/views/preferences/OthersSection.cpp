/*
 * Builds three cards of controls and ties them to the configuration, the user defaults, the login
 * item and the action manager. An edit goes out through a control's signal, and a change in the
 * configuration comes back through syncFromConfig, which sets the controls without firing them
 * again. Opening at login takes its own path: the box, the first show and the reread after a
 * failure all pass through setOpenAtLogin, which applies only a value that differs from the last
 * one.
 */
#include "views/preferences/OthersSection.h"

#include "actions/ActionManager.h"
#include "model/MosaroState.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "settings/Error.h"
#include "settings/LoginItemManager.h"
#include "views/overlays/ConfirmDialog.h"
#include "views/preferences/PreferencesWidgets.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <exception>

namespace mosaro {

using namespace PreferencesWidgets;

OthersSection::OthersSection(ActionManager* actionManager, QWidget* parent, Configuration& config,
                             LanguageManager& languageManager)
    : QWidget(parent), actionManager_(actionManager), config_(config), manager_(languageManager) {
    setObjectName(QStringLiteral("others_section"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);

    // Optimisation mode.
    auto* modeCard = new CardFrame(this);
    auto* mode = new QVBoxLayout(modeCard);
    mode->setSpacing(8);
    auto* modeRow = new QHBoxLayout;
    auto* modeLabel = label(LocalizationKey("optimize_for"), modeCard, manager_);
    modeRow->addLayout(atLeastWide(modeLabel, 100));
    // The order of the entries is a contract: index 0 is speed and index 1 is memory, both in the
    // connection below and in syncFromConfig.
    optimizationPicker_ = new LocalizedPicker(
        {LocalizationKey("optimization_speed"), LocalizationKey("optimization_memory")}, modeCard, manager_);
    optimizationPicker_->setObjectName(QStringLiteral("optimization_picker"));
    modeRow->addLayout(atLeastWide(optimizationPicker_, 120));
    modeRow->addStretch(1);
    mode->addLayout(modeRow);
    optimizationDescription_ =
        description(LocalizationKey("optimization_speed_description"), modeCard, manager_);
    mode->addWidget(optimizationDescription_);
    column->addWidget(modeCard);

    // Applications.
    auto* appsCard = new CardFrame(this);
    auto* apps = new QVBoxLayout(appsCard);
    apps->setSpacing(8);
    addNewAppsToggle_ = toggle(LocalizationKey("add_new_apps_automatically"), appsCard, manager_);
    apps->addWidget(addNewAppsToggle_);
    apps->addWidget(
        description(LocalizationKey("add_new_apps_automatically_description"), appsCard, manager_));
    auto* divider = new QFrame(appsCard);
    divider->setFrameShape(QFrame::HLine);
    apps->addSpacing(4);
    apps->addWidget(divider);
    apps->addSpacing(4);
    localizedNamesToggle_ = toggle(LocalizationKey("use_localized_app_names"), appsCard, manager_);
    apps->addWidget(localizedNamesToggle_);
    apps->addWidget(description(LocalizationKey("use_localized_app_names_description"), appsCard, manager_));
    resetNamesButton_ = button(LocalizationKey("reset_all_app_names"), appsCard, manager_);
    apps->addWidget(resetNamesButton_, 0, Qt::AlignLeading);
    column->addWidget(appsCard);

    // Login.
    auto* loginCard = new CardFrame(this);
    auto* login = new QVBoxLayout(loginCard);
    login->setSpacing(8);
    openAtLoginToggle_ = toggle(LocalizationKey("open_at_login"), loginCard, manager_);
    login->addWidget(openAtLoginToggle_);
    login->addWidget(description(LocalizationKey("open_at_login_description"), loginCard, manager_));
    loginErrorLabel_ = new QLabel(loginCard);
    loginErrorLabel_->setObjectName(QStringLiteral("login_item_error"));
    // The message comes from a caught error, so plain text keeps any markup in it from being
    // interpreted.
    loginErrorLabel_->setTextFormat(Qt::PlainText);
    loginErrorLabel_->setWordWrap(true);
    loginErrorLabel_->setFont(OnboardingStyle::font(font(), OnboardingStyle::TextStyle::caption));
    OnboardingStyle::setTextColor(loginErrorLabel_, red());
    loginErrorLabel_->hide();
    login->addWidget(loginErrorLabel_);
    column->addWidget(loginCard);
    column->addStretch(1);

    // The controls get their stored values before the connections below exist. The setChecked on
    // addNewAppsToggle_ has no signal blocker, so moving it after its connection could write the
    // default into the user defaults.
    syncFromConfig();
    // A missing key counts as on. The object lookup comes first because a plain boolean read has
    // no way to say that nothing was stored.
    addNewAppsToggle_->setChecked(UserDefaults::standard().object(QLatin1String(addNewAppsKey))
                                      ? UserDefaults::standard().boolean(QLatin1String(addNewAppsKey))
                                      : true);

    // Index 1 selects memory; anything else, including the -1 of an empty selection, selects
    // speed.
    connect(optimizationPicker_, &QComboBox::currentIndexChanged, this, [this](int index) {
        config_.setOptimizationMode(index == 1 ? OptimizationMode::memory : OptimizationMode::speed);
    });
    connect(addNewAppsToggle_, &QCheckBox::toggled, this,
            [](bool on) { UserDefaults::standard().setBool(QLatin1String(addNewAppsKey), on); });
    connect(localizedNamesToggle_, &QCheckBox::toggled, this,
            [this](bool on) { config_.setUseLocalizedAppNames(on); });
    connect(resetNamesButton_, &QPushButton::clicked, this, &OthersSection::confirmResetAllAppNames);
    connect(openAtLoginToggle_, &QCheckBox::toggled, this, &OthersSection::setOpenAtLogin);
    connect(&config_, &Configuration::optimizationModeChanged, this, &OthersSection::syncFromConfig);
    connect(&config_, &Configuration::useLocalizedAppNamesChanged, this, [this] {
        const bool changed = localizedNamesToggle_->isChecked() != config_.useLocalizedAppNames();
        syncFromConfig();
        if (changed) {
            applyLocalizedNames();
        }
    });
}

// Copies the configuration into the picker, its description and the names box. It serves both the
// constructor and the change signals, so it must not cause edits of its own.
void OthersSection::syncFromConfig() {
    const bool memory = config_.optimizationMode() == OptimizationMode::memory;
    optimizationPicker_->setIndexSilently(memory ? 1 : 0);
    optimizationDescription_->setKey(memory ? LocalizationKey("optimization_memory_description")
                                            : LocalizationKey("optimization_speed_description"));
    // Without the block, setChecked would emit toggled and write the value straight back to the
    // configuration.
    const QSignalBlocker block(localizedNamesToggle_);
    localizedNamesToggle_->setChecked(config_.useLocalizedAppNames());
}

// Only the first show reads the login item; hiding and showing the same section again does not. A
// section made anew starts with appeared_ false and reads it again.
void OthersSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!appeared_) {
        appeared_ = true;
        readOpenAtLogin();
    }
}

void OthersSection::readOpenAtLogin() {
    setOpenAtLogin(LoginItemManager::shared().isEnabled());
}

// The box is set under a blocker because its toggled signal is connected to this very method. With
// openAtLogin_ at its initial false, a value of false only sets the box and returns, while true is
// stored and goes on to applyOpenAtLogin.
void OthersSection::setOpenAtLogin(bool value) {
    {
        const QSignalBlocker block(openAtLoginToggle_);
        openAtLoginToggle_->setChecked(value);
    }
    if (value == openAtLogin_) {
        return;
    }
    // Stored before the attempt, so openAtLogin_ holds the requested value even while applying it
    // fails.
    openAtLogin_ = value;
    applyOpenAtLogin(value);
}

// Turns a failure into text for the label instead of letting it reach the signal that led here. An
// Error supplies its own description; other standard exceptions supply what(), read as UTF-8.
void OthersSection::applyOpenAtLogin(bool enabled) {
    try {
        LoginItemManager::shared().setEnabled(enabled);
        loginItemError_.reset();
    } catch (const Error& error) {
        loginItemError_ = error.description();
    } catch (const std::exception& error) {
        loginItemError_ = QString::fromUtf8(error.what());
    }
    loginErrorLabel_->setText(loginItemError_.value_or(QString()));
    loginErrorLabel_->setVisible(loginItemError_.has_value());
    if (loginItemError_) {
        // Back to what the system really has.
        QPointer<OthersSection> self(this);
        // The read is queued, so it runs after the current setOpenAtLogin call has returned rather
        // than inside it. By then the section may be gone, for instance because another tab was
        // chosen, hence the guarded pointer.
        MainQueue::async([self] {
            if (self) {
                self->readOpenAtLogin();
            }
        });
    }
}

// Without an action manager, whether none was given or it has since been destroyed, this and
// resetAllAppNames do nothing.
void OthersSection::applyLocalizedNames() {
    if (actionManager_) {
        actionManager_->refreshAppNames(false);
    }
}

void OthersSection::resetAllAppNames() {
    if (actionManager_) {
        actionManager_->refreshAppNames(true);
    }
}

// While a confirmation exists, further clicks are ignored. The guarded pointer turns null once the
// dialog is deleted, and the next click can then make a new one.
void OthersSection::confirmResetAllAppNames() {
    if (resetConfirmation_) {
        return;
    }
    // Over the whole window, like the other confirmations.
    QPointer<OthersSection> self(this);
    resetConfirmation_ = new ConfirmDialog(
        window(),
        {LocalizationKey("reset_all_app_names_title"), LocalizationKey("reset_all_app_names_message"),
         LocalizationKey("reset_all_app_names_confirm"), LocalizationKey("cancel")},
        ConfirmDialog::ButtonRole::destructive, [self] {
            if (self) {
                self->resetAllAppNames();
            }
        });
    // The dialog is itself the context of the connection, so the raw pointer in the lambda lasts
    // as long as the connection. Deletion is deferred because the dialog is still emitting this
    // signal when the lambda runs.
    connect(resetConfirmation_, &PopupBaseView::isPresentedChanged, resetConfirmation_,
            [dialog = resetConfirmation_.data()](bool presented) {
                if (!presented) {
                    dialog->deleteLater();
                }
            });
    resetConfirmation_->setIsPresented(true);
}

} // namespace mosaro

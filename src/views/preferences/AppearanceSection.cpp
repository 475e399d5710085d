/*
 * Builds the appearance tab and keeps its controls in step with the configuration. A user's change
 * goes from a control to a Configuration setter; the configuration's signals lead to sync, which
 * sets the controls again and runs the refreshers registered by the background and groups
 * builders. The Dock and menu bar switches go another way: they live in UserDefaults and are
 * loaded when the tab is first shown. Effects outside the tab run through a shared set of shell
 * actions. The builders must run before the first sync, which uses their widgets unchecked.
 */
#include "views/preferences/AppearanceSection.h"

#include "platform/AppActivation.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "shell/AppDelegate.h"
#include "shell/StatusBarManager.h"
#include "views/preferences/PreferencesWidgets.h"

#include <QPointer>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace mosaro {

using namespace PreferencesWidgets;

namespace {

// A local static, so the set is built on first use and shared by every section. The default
// entries ask for the singletons only when they run, not when the set is read or replaced.
AppearanceSection::ShellActions& installedActions() {
    static AppearanceSection::ShellActions actions{
        [] { StatusBarManager::shared().updateStatusBarVisibility(); },
        [] { StatusBarManager::shared().applyIconStyle(); },
        [] { AppDelegate::shared().applyWindowMode(); },
        [] { AppDelegate::shared().resetWindowFrame(); },
    };
    return actions;
}

// Calling an empty std::function throws, so an action left out of a replaced set does nothing
// instead.
void run(const std::function<void()>& action) {
    if (action) {
        action();
    }
}

} // namespace

// Replaces the whole set: a field left empty does nothing and does not fall back to the default.
// Actions are looked up when they run, so existing sections use the new set too.
void AppearanceSection::setShellActions(ShellActions actions) {
    installedActions() = std::move(actions);
}

const AppearanceSection::ShellActions& AppearanceSection::shellActions() {
    return installedActions();
}

// The shown values start as the current settings, so the first sync finds no difference and does
// not apply the icon style or window mode just because the tab was created. Both references are
// kept and must outlive the section.
AppearanceSection::AppearanceSection(QWidget* parent, Configuration& config, LanguageManager& languageManager)
    : QWidget(parent), config_(config), manager_(languageManager), shownIconStyle_(config.menuBarIconStyle()),
      shownWindowMode_(config.windowMode()) {
    setObjectName(QStringLiteral("appearance_section"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    auto* form = new QVBoxLayout;
    form->setSpacing(8);
    stack->addLayout(form);
    buildVisibility(form);
    buildWindowMode(form);
    buildPageIndicator(form);
    buildBackground(form);
    buildGroups(form);
    form->addStretch(1);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(0, 8, 0, 8);
    bar->addStretch(1);
    resetButton_ = button(LocalizationKey("reset_to_defaults"), this, manager_);
    bar->addWidget(resetButton_);
    stack->addLayout(bar);
    connect(resetButton_, &QPushButton::clicked, this, &AppearanceSection::resetAppearanceDefaults);

    // The braced list needs one common type, so only signals with the same signature fit in it;
    // another kind needs its own connect. If a setting's signal were missing here, the controls
    // would not follow changes made elsewhere.
    for (auto signal :
         {&Configuration::menuBarIconStyleChanged, &Configuration::windowModeChanged,
          &Configuration::autoHideTopControlsChanged, &Configuration::pageSelectorStyleChanged,
          &Configuration::backgroundModeChanged, &Configuration::customBackgroundImageNameChanged,
          &Configuration::blurCustomBackgroundChanged, &Configuration::compactGroupViewChanged,
          &Configuration::groupBackgroundStyleChanged, &Configuration::liquidGlassBackgroundColorChanged,
          &Configuration::solidBackgroundColorChanged, &Configuration::liquidGlassBackgroundOpacityChanged,
          &Configuration::solidBackgroundOpacityChanged, &Configuration::liquidGlassGroupColorChanged,
          &Configuration::solidGroupColorChanged, &Configuration::liquidGlassGroupOpacityChanged,
          &Configuration::solidGroupOpacityChanged}) {
        connect(&config_, signal, this, &AppearanceSection::sync);
    }
    sync();
}

void AppearanceSection::buildVisibility(QVBoxLayout* form) {
    QVBoxLayout* rows = formSection(LocalizationKey("visibility"), this, form, manager_);
    dockToggle_ = toggle(LocalizationKey("show_in_dock"), this, manager_);
    rows->addWidget(dockToggle_);
    menuBarToggle_ = toggle(LocalizationKey("show_in_menu_bar"), this, manager_);
    rows->addWidget(menuBarToggle_);
    auto* iconRow = new QHBoxLayout;
    iconRow->addWidget(label(LocalizationKey("menu_bar_icon_style"), this, manager_));
    iconRow->addStretch(1);
    menuBarIconPicker_ = new LocalizedPicker(
        {LocalizationKey("menu_bar_icon_monochrome"), LocalizationKey("menu_bar_icon_colored")}, this,
        manager_);
    menuBarIconPicker_->setObjectName(QStringLiteral("menu_bar_icon_picker"));
    iconRow->addWidget(menuBarIconPicker_);
    rows->addLayout(iconRow);
    autoHideToggle_ = toggle(LocalizationKey("auto_hide_top_controls"), this, manager_);
    rows->addWidget(autoHideToggle_);

    // Set before the connections are made, so the starting state is not taken for a user's click.
    dockToggle_->setChecked(showInDock_);
    menuBarToggle_->setChecked(showInMenuBar_);
    connect(dockToggle_, &QCheckBox::toggled, this, &AppearanceSection::setShowInDock);
    connect(menuBarToggle_, &QCheckBox::toggled, this, &AppearanceSection::setShowInMenuBar);
    connect(menuBarIconPicker_, &QComboBox::currentIndexChanged, this, [this](int index) {
        config_.setMenuBarIconStyle(index == 1 ? MenuBarIconStyle::colored : MenuBarIconStyle::monochrome);
    });
    connect(autoHideToggle_, &QCheckBox::toggled, this,
            [this](bool on) { config_.setAutoHideTopControls(on); });
}

void AppearanceSection::buildWindowMode(QVBoxLayout* form) {
    QVBoxLayout* rows = formSection(LocalizationKey("window_mode"), this, form, manager_);
    windowModeGroup_ =
        radioGroup({LocalizationKey("full_screen"), LocalizationKey("window")}, this, rows, manager_);
    resetWindowPosition_ = button(LocalizationKey("reset_window_position"), this, manager_);
    rows->addWidget(resetWindowPosition_, 0, Qt::AlignLeading);
    // idClicked comes from clicks and not from setChecked, so sync can select a button without a
    // blocker and without writing the mode back.
    connect(windowModeGroup_, &QButtonGroup::idClicked, this,
            [this](int id) { config_.setWindowMode(id == 1 ? WindowMode::window : WindowMode::fullScreen); });
    connect(resetWindowPosition_, &QPushButton::clicked, this, [] { run(shellActions().resetWindowFrame); });
}

void AppearanceSection::buildPageIndicator(QVBoxLayout* form) {
    QVBoxLayout* rows = formSection(LocalizationKey("page_indicator"), this, form, manager_);
    pageIndicatorGroup_ = radioGroup({LocalizationKey("page_indicator_dots_classic"),
                                      LocalizationKey("page_indicator_category_labels"),
                                      LocalizationKey("page_indicator_hidden")},
                                     this, rows, manager_);
    // The button's id is the index of the enum case, so the labels must keep the order of
    // PageSelectorStyle.
    connect(pageIndicatorGroup_, &QButtonGroup::idClicked, this,
            [this](int id) { config_.setPageSelectorStyle(enumAllCases<PageSelectorStyle>()[size_t(id)]); });
}

void AppearanceSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!appeared_) {
        appeared_ = true;
        loadVisibilityFlags();
    }
}

// object tells a missing key from a stored false. A missing key gets its default, Dock off and
// menu bar on, written here because setChecked emits nothing when the switch already has that
// state. When the state does change, toggled runs the setter, which saves and applies it.
void AppearanceSection::loadVisibilityFlags() {
    UserDefaults& defaults = UserDefaults::standard();
    const QString dockKey = QLatin1String(showInDockKey);
    const QString menuBarKey = QLatin1String(showInMenuBarKey);
    if (defaults.object(dockKey)) {
        dockToggle_->setChecked(defaults.boolean(dockKey));
    } else {
        dockToggle_->setChecked(false);
        defaults.setBool(dockKey, false);
    }
    if (defaults.object(menuBarKey)) {
        menuBarToggle_->setChecked(defaults.boolean(menuBarKey));
    } else {
        menuBarToggle_->setChecked(true);
        defaults.setBool(menuBarKey, true);
    }
}

void AppearanceSection::setShowInDock(bool value) {
    if (value == showInDock_) {
        return;
    }
    showInDock_ = value;
    UserDefaults::standard().setBool(QLatin1String(showInDockKey), value);
    // The policy is applied later, from the main queue. The section may be destroyed by then; the
    // QPointer is null in that case and the call is skipped.
    QPointer<AppearanceSection> self(this);
    MainQueue::async([self, value] {
        if (self) {
            self->applyDockVisibility(value);
        }
    });
}

void AppearanceSection::setShowInMenuBar(bool value) {
    if (value == showInMenuBar_) {
        return;
    }
    showInMenuBar_ = value;
    // Every write reaches the defaults file at once; nothing to synchronise.
    UserDefaults::standard().setBool(QLatin1String(showInMenuBarKey), value);
    menuBarIconPicker_->setEnabled(value);
    MainQueue::async([] { run(shellActions().updateStatusBarVisibility); });
}

// The regular policy stands for an application with a Dock icon, accessory for one without. The
// status bar is brought up to date after the policy is set.
void AppearanceSection::applyDockVisibility(bool visible) {
    AppActivation::shared()->setActivationPolicy(visible ? ActivationPolicy::regular
                                                         : ActivationPolicy::accessory);
    run(shellActions().updateStatusBarVisibility);
}

void AppearanceSection::applyMenuBarIconStyle() {
    run(shellActions().applyMenuBarIconStyle);
}

void AppearanceSection::resetAppearanceDefaults() {
    dockToggle_->setChecked(false);
    menuBarToggle_->setChecked(true);
    config_.setMenuBarIconStyle(MenuBarIconStyle::monochrome);
    config_.setAutoHideTopControls(false);
    UserDefaults& defaults = UserDefaults::standard();
    // The switches above save only when they change. If the Dock switch was already off no signal
    // came, so both values are written here in any case.
    defaults.setBool(QLatin1String(showInDockKey), false);
    defaults.setBool(QLatin1String(showInMenuBarKey), true);
    config_.setWindowMode(WindowMode::fullScreen);
    config_.setPageSelectorStyle(PageSelectorStyle::circle);
    config_.setBackgroundMode(BackgroundMode::liquidGlass);
    // The colours and opacities of both modes are reset, whatever the current mode, so no old
    // value comes back on a later switch.
    config_.setLiquidGlassBackgroundColor(Configuration::defaultLiquidGlassBackgroundColor());
    config_.setLiquidGlassBackgroundOpacity(0.3);
    config_.setSolidBackgroundColor(Configuration::defaultSolidBackgroundColor());
    config_.setSolidBackgroundOpacity(1.0);
    // The image file stays; only its name is forgotten.
    config_.setCustomBackgroundImageName(std::nullopt);
    config_.setBlurCustomBackground(true);
    config_.setCompactGroupView(true);
    config_.setGroupBackgroundStyle(GroupBackgroundStyle::liquidGlass);
    config_.setLiquidGlassGroupColor(Configuration::defaultLiquidGlassGroupColor());
    config_.setLiquidGlassGroupOpacity(0.5);
    config_.setSolidGroupColor(Configuration::defaultSolidGroupColor());
    config_.setSolidGroupOpacity(0.7);
    // Acts only in window mode, so with the mode just reset it keeps the saved frames.
    run(shellActions().resetWindowFrame);
}

void AppearanceSection::sync() {
    // Sync also runs for unrelated settings such as a colour, so the action runs only on a real
    // change. The new value is remembered first, so a sync started by the action would not run it
    // again.
    if (config_.menuBarIconStyle() != shownIconStyle_) {
        shownIconStyle_ = config_.menuBarIconStyle();
        applyMenuBarIconStyle();
    }
    if (config_.windowMode() != shownWindowMode_) {
        shownWindowMode_ = config_.windowMode();
        run(shellActions().applyWindowMode);
    }
    menuBarIconPicker_->setIndexSilently(config_.menuBarIconStyle() == MenuBarIconStyle::colored ? 1 : 0);
    menuBarIconPicker_->setEnabled(showInMenuBar_);
    {
        const QSignalBlocker block(autoHideToggle_);
        autoHideToggle_->setChecked(config_.autoHideTopControls());
    }
    const bool window = config_.windowMode() == WindowMode::window;
    windowModeGroup_->button(window ? 1 : 0)->setChecked(true);
    resetWindowPosition_->setVisible(window);
    // Turns the style into a button id: the third case gives 2. If no case matched, the first
    // button would be selected.
    int indicator = 0;
    const auto styles = enumAllCases<PageSelectorStyle>();
    for (size_t i = 0; i < styles.size(); ++i) {
        if (styles[i] == config_.pageSelectorStyle()) {
            indicator = int(i);
        }
    }
    pageIndicatorGroup_->button(indicator)->setChecked(true);
    // The background and groups controls come last, in the order they were registered.
    for (const auto& refresh : refreshers_) {
        refresh();
    }
}

} // namespace mosaro

/*
 * Lets the user record the global hot key and puts a new one into use at once. The constructor
 * reads the stored combination into three fields and hands them to the recorder; each recording
 * comes back through recorded, which updates the fields and calls saveHotkey if the display string
 * differs. saveHotkey writes the fields to the user defaults and then has the manager register the
 * hot key.
 */
#include "views/preferences/OnboardingHotkeyStep.h"

#include "platform/UserDefaults.h"
#include "settings/LanguageManager.h"
#include "shell/HotkeyManager.h"
#include "shell/HotkeyRecorder.h"
#include "views/preferences/OnboardingStyle.h"

#include <QtWidgets/QVBoxLayout>

namespace mosaro {

OnboardingHotkeyStep::OnboardingHotkeyStep(QWidget* parent)
    : OnboardingHotkeyStep(HotkeyManager::shared(), LanguageManager::shared(), parent) {}

OnboardingHotkeyStep::OnboardingHotkeyStep(HotkeyManager& hotkeyManager, LanguageManager& languageManager,
                                           QWidget* parent)
    : QWidget(parent), hotkeyManager_(hotkeyManager) {
    setObjectName(QStringLiteral("onboarding_hotkey_step"));

    // What is stored now: the text as the manager reads the hot key; no
    // defaults for the numbers (the manager applies its own), and a value
    // that is not an unsigned 32-bit number counts as not stored.
    const UserDefaults& defaults = UserDefaults::standard();
    hotkeyString_ = HotkeyManager::storedHotkey(defaults).displayString;
    // A missing number becomes 0 in the field and in the recorder. A recording replaces all three
    // fields before anything is saved, so it does not store this 0 by itself.
    hotkeyKeyCode_ = HotkeyManager::storedValue(defaults, HotkeyManager::keyCodeDefaultsKey).value_or(0);
    hotkeyModifiers_ = HotkeyManager::storedValue(defaults, HotkeyManager::modifiersDefaultsKey).value_or(0);

    using namespace OnboardingStyle;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 8, 28, 0);
    column->setSpacing(24);
    column->addWidget(stepHeader(LocalizationKey("onboarding_hotkey_title"),
                                 LocalizationKey("onboarding_hotkey_subtitle"), this, languageManager));

    auto* current = new QVBoxLayout;
    current->setSpacing(8);
    current->addWidget(text(LocalizationKey("onboarding_hotkey_current"), this, languageManager,
                            TextStyle::caption, secondaryColor(this)));
    recorder_ = new HotkeyRecorder(this);
    recorder_->setFixedHeight(36);
    // Done before the signal is connected, so filling the recorder with the stored values cannot
    // lead to a save.
    recorder_->setValues(hotkeyString_, hotkeyKeyCode_, hotkeyModifiers_);
    current->addWidget(recorder_, 0, Qt::AlignLeading);
    column->addLayout(current);
    column->addStretch(1);

    connect(recorder_, &HotkeyRecorder::hotkeyRecorded, this, &OnboardingHotkeyStep::recorded);
}

void OnboardingHotkeyStep::recorded(const QString& hotkey, quint32 keyCode, quint32 modifiers) {
    // Must be compared before the fields are overwritten, or the two strings would always be
    // equal. The numbers are taken over in either case: the same string with another key code
    // updates hotkeyKeyCode_ but neither stores nor registers it.
    const bool changed = hotkey != hotkeyString_;
    hotkeyString_ = hotkey;
    hotkeyKeyCode_ = keyCode;
    hotkeyModifiers_ = modifiers;
    // Only a new display string counts as a change.
    if (changed) {
        saveHotkey();
    }
}

// Writes whatever the fields hold, without asking if they changed. Registration comes last because
// registerHotkey is given no values, and the settings should be complete by then.
void OnboardingHotkeyStep::saveHotkey() {
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setObject(QLatin1String(HotkeyManager::stringDefaultsKey), hotkeyString_);
    defaults.setInteger(QLatin1String(HotkeyManager::keyCodeDefaultsKey), hotkeyKeyCode_);
    defaults.setInteger(QLatin1String(HotkeyManager::modifiersDefaultsKey), hotkeyModifiers_);
    hotkeyManager_.registerHotkey();
}

} // namespace mosaro

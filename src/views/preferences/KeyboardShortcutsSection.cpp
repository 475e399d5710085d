/*
 * Builds the activation controls and keeps three settings in step with their widgets: hot key, hot
 * corner and pinch count. A user change arrives by a recorder or picker signal, passes a setter
 * that updates field and widget, and reaches a save or apply method when the value differs from
 * the old one. Loading on first show uses the same setters while isInitializing_ is true, which
 * makes the save and apply methods return early. The conflict banner follows conflictInfo_; the
 * permission notices follow the chosen values and the monitors' permission flags.
 */
#include "views/preferences/KeyboardShortcutsSection.h"

#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "shell/HotkeyManager.h"
#include "shell/HotkeyRecorder.h"
#include "views/preferences/OnboardingGesturesStep.h"
#include "views/preferences/PreferencesWidgets.h"

#include <QPointer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace mosaro {

using namespace PreferencesWidgets;
using HotkeyConflictDetector::ConflictSeverity;
using TextStyle = OnboardingStyle::TextStyle;

namespace {

// Keeps the order of the options, so an index in a picker built from these keys is also the index
// into the option list. The picker handlers in the constructor rely on this.
template <typename T> QStringList keysOf(const std::vector<std::pair<T, const char*>>& options) {
    QStringList keys;
    for (const auto& option : options) {
        keys << QString::fromLatin1(option.second);
    }
    return keys;
}

// Returns the position of the first match. A value that is not in the list gives 0, so the picker
// then falls back to the first option: with three options, the last one gives 2 and an unlisted
// value gives 0.
template <typename T> int indexOf(const std::vector<std::pair<T, const char*>>& options, T value) {
    for (size_t i = 0; i < options.size(); ++i) {
        if (options[i].first == value) {
            return int(i);
        }
    }
    return 0;
}

} // namespace

// The same choices, in the same order, as the onboarding's gestures step.
const std::vector<std::pair<HotCorner, const char*>>& KeyboardShortcutsSection::hotCornerOptions() {
    return OnboardingGesturesStep::hotCornerOptions();
}

const std::vector<std::pair<PinchFingerCount, const char*>>& KeyboardShortcutsSection::pinchOptions() {
    return OnboardingGesturesStep::pinchOptions();
}

// Medium and high share a colour in severityColor, so the outlined and the filled triangle are
// what tells them apart in the banner.
QString KeyboardShortcutsSection::severitySymbol(ConflictSeverity severity) {
    switch (severity) {
    case ConflictSeverity::low:
        return QStringLiteral("info.circle");
    case ConflictSeverity::medium:
        return QStringLiteral("exclamationmark.triangle");
    case ConflictSeverity::high:
        return QStringLiteral("exclamationmark.triangle.fill");
    case ConflictSeverity::critical:
        return QStringLiteral("xmark.octagon.fill");
    }
    return {};
}

QColor KeyboardShortcutsSection::severityColor(ConflictSeverity severity) {
    switch (severity) {
    case ConflictSeverity::low:
        return blue();
    case ConflictSeverity::medium:
    case ConflictSeverity::high:
        return orange();
    case ConflictSeverity::critical:
        return red();
    }
    return orange();
}

// The recorder, picker and monitor signals are connected last, so no index change made while
// building the pickers reaches a setter. Stored values are not read here; that waits for the first
// show.
KeyboardShortcutsSection::KeyboardShortcutsSection(QWidget* parent, HotCornerMonitor& hotCornerMonitor,
                                                   PinchGestureMonitor& pinchGestureMonitor,
                                                   LanguageManager& languageManager)
    : QWidget(parent), hotCornerMonitor_(hotCornerMonitor), pinchGestureMonitor_(pinchGestureMonitor),
      manager_(languageManager) {
    setObjectName(QStringLiteral("keyboard_shortcuts_section"));
    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(8);

    // Hot key.
    QVBoxLayout* hotkey = formSection(LocalizationKey("keyboard_shortcut"), this, form, manager_);
    auto* hotkeyRow = new QHBoxLayout;
    hotkeyRow->addWidget(label(LocalizationKey("show_mosaro"), this, manager_));
    hotkeyRow->addStretch(1);
    recorder_ = new HotkeyRecorder(this);
    recorder_->setFixedSize(120, 28);
    recorder_->setValues(hotkeyString_, hotkeyKeyCode_, hotkeyModifiers_);
    hotkeyRow->addWidget(recorder_);
    hotkey->addLayout(hotkeyRow);
    hotkey->addWidget(description(LocalizationKey("click_hotkey_field_to_record"), this, manager_));

    conflictBanner_ = new TintedBox(orange(), this);
    conflictBanner_->setObjectName(QStringLiteral("conflict_banner"));
    auto* bannerRow = new QHBoxLayout(conflictBanner_);
    conflictSymbol_ = new QLabel(conflictBanner_);
    bannerRow->addWidget(conflictSymbol_);
    auto* bannerTexts = new QVBoxLayout;
    bannerTexts->setSpacing(2);
    conflictTitle_ = label(LocalizationKey("potential_conflict_detected"), conflictBanner_, manager_,
                           TextStyle::caption, false, QFont::Medium);
    conflictDetail_ = new ReactiveLocalizedText(LocalizationKey("shortcut_used_by_app_for_function"), {},
                                                conflictBanner_, manager_);
    conflictDetail_->setObjectName(QStringLiteral("shortcut_used_by_app_for_function"));
    conflictDetail_->setFont(OnboardingStyle::font(font(), TextStyle::caption));
    OnboardingStyle::setTextColor(conflictDetail_, OnboardingStyle::secondaryColor(this));
    bannerTexts->addWidget(conflictTitle_);
    bannerTexts->addWidget(conflictDetail_);
    bannerRow->addLayout(bannerTexts);
    bannerRow->addStretch(1);
    hotkey->addWidget(conflictBanner_);
    conflictBanner_->hide();

    // Hot corner.
    QVBoxLayout* corner = formSection(LocalizationKey("hot_corner_activation"), this, form, manager_);
    auto* cornerRow = new QHBoxLayout;
    cornerRow->addWidget(label(LocalizationKey("hot_corner_position"), this, manager_));
    cornerRow->addStretch(1);
    hotCornerPicker_ = new LocalizedPicker(keysOf(hotCornerOptions()), this, manager_);
    hotCornerPicker_->setObjectName(QStringLiteral("hot_corner_picker"));
    cornerRow->addLayout(atLeastWide(hotCornerPicker_, 150));
    corner->addLayout(cornerRow);
    hotCornerNotice_ = accessibilityNotice(&hotCornerNoticeButton_,
                                           [this] { hotCornerMonitor_.requestAccessibilityPermission(); });
    hotCornerNotice_->setObjectName(QStringLiteral("hot_corner_notice"));
    corner->addWidget(hotCornerNotice_);

    // Pinch.
    QVBoxLayout* pinch = formSection(LocalizationKey("pinch_gesture_activation"), this, form, manager_);
    auto* pinchRow = new QHBoxLayout;
    pinchRow->addWidget(label(LocalizationKey("pinch_gesture_fingers"), this, manager_));
    pinchRow->addStretch(1);
    pinchPicker_ = new LocalizedPicker(keysOf(pinchOptions()), this, manager_);
    pinchPicker_->setObjectName(QStringLiteral("pinch_picker"));
    pinchRow->addLayout(atLeastWide(pinchPicker_, 150));
    pinch->addLayout(pinchRow);
    pinch->addWidget(description(LocalizationKey("pinch_gesture_description"), this, manager_));
    pinchNotice_ = accessibilityNotice(&pinchNoticeButton_,
                                       [this] { pinchGestureMonitor_.requestAccessibilityPermission(); });
    pinchNotice_->setObjectName(QStringLiteral("pinch_notice"));
    pinch->addWidget(pinchNotice_);
    form->addStretch(1);
    // Needs both notices to exist, as it sets the visibility of both. Corner and count still have
    // their disabled defaults here, so both notices start hidden.
    updateNotices();

    connect(recorder_, &HotkeyRecorder::hotkeyRecorded, this,
            [this](const QString& hotkey, quint32 keyCode, quint32 modifiers) {
                // Key code and modifiers must be set before setHotkeyString, which hands all three
                // fields to the recorder and may save them at once. The other way round, the new
                // text would be stored with the old key code.
                hotkeyKeyCode_ = keyCode;
                hotkeyModifiers_ = modifiers;
                setHotkeyString(hotkey);
            });
    connect(hotCornerPicker_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // QComboBox reports -1 when it has no current item; the check keeps that, and an index
        // past the end, away from the vector.
        if (index >= 0 && index < int(hotCornerOptions().size())) {
            setHotCornerPosition(hotCornerOptions()[size_t(index)].first);
        }
    });
    connect(pinchPicker_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && index < int(pinchOptions().size())) {
            setPinchFingerCount(pinchOptions()[size_t(index)].first);
        }
    });
    connect(&hotCornerMonitor_, &HotCornerMonitor::hasAccessibilityPermissionChanged, this,
            &KeyboardShortcutsSection::updateNotices);
    connect(&pinchGestureMonitor_, &PinchGestureMonitor::hasAccessibilityPermissionChanged, this,
            &KeyboardShortcutsSection::updateNotices);
}

// Hands the button back through the first argument, which is written without a check and so must
// not be null. The box is a child of the section, so Qt deletes it with the section. The parameter
// hides the helper that is also named button, which is why that call names its namespace.
TintedBox* KeyboardShortcutsSection::accessibilityNotice(QPushButton** button,
                                                         std::function<void()> request) {
    auto* box = new TintedBox(orange(), this);
    auto* row = new QHBoxLayout(box);
    row->addWidget(symbolLabel(QStringLiteral("exclamationmark.triangle.fill"), 13, orange(), box));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* title = label(LocalizationKey("accessibility_permission_required"), box, manager_,
                        TextStyle::caption, false, QFont::Medium);
    OnboardingStyle::setTextColor(title, orange());
    texts->addWidget(title);
    *button = PreferencesWidgets::button(LocalizationKey("open_system_settings"), box, manager_);
    (*button)->setFont(OnboardingStyle::font(font(), TextStyle::caption));
    connect(*button, &QPushButton::clicked, this, std::move(request));
    texts->addWidget(*button, 0, Qt::AlignLeading);
    row->addLayout(texts);
    row->addStretch(1);
    return box;
}

// Qt sends a show event whenever the section is shown again; appeared_ limits the loading to the
// first one, so later visits keep the current fields.
void KeyboardShortcutsSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!appeared_) {
        appeared_ = true;
        appear();
    }
}

// Runs with isInitializing_ still true, so the setters fill fields and pickers without writing
// anything back. The permission checks come before updateNotices, so the notices use the flags as
// they stand after the checks.
void KeyboardShortcutsSection::appear() {
    loadHotkey();
    setHotCornerPosition(hotCornerMonitor_.activeCorner());
    hotCornerMonitor_.checkAccessibilityPermission();
    setPinchFingerCount(pinchGestureMonitor_.fingerCount());
    pinchGestureMonitor_.checkAccessibilityPermission();
    updateNotices();
    QPointer<KeyboardShortcutsSection> self(this);
    MainQueue::asyncAfter(initializingDelay, [self] {
        if (self) {
            self->isInitializing_ = false;
        }
    });
}

void KeyboardShortcutsSection::loadHotkey() {
    // What the hot-key manager registers, so the conflict check is about it too.
    const HotkeyManager::StoredHotkey stored = HotkeyManager::storedHotkey(UserDefaults::standard());
    hotkeyKeyCode_ = stored.combination.keyCode;
    hotkeyModifiers_ = stored.combination.modifiers;
    setHotkeyString(stored.displayString);
    // setHotkeyString leads to no lookup while the section is initializing, nor when the text is
    // unchanged, so the lookup and the banner update are done here as well.
    conflictInfo_ = HotkeyConflictDetector::knownConflicts().lookup(hotkeyString_);
    recorder_->setValues(hotkeyString_, hotkeyKeyCode_, hotkeyModifiers_);
    updateConflictBanner();
}

void KeyboardShortcutsSection::setHotkeyString(const QString& hotkey) {
    const bool changed = hotkey != hotkeyString_;
    hotkeyString_ = hotkey;
    recorder_->setValues(hotkeyString_, hotkeyKeyCode_, hotkeyModifiers_);
    // Only a new display string counts as a change.
    if (changed) {
        saveHotkey();
    }
}

// A conflict is a warning and does not stop the save: the three values are stored whether or not
// the lookup finds an entry.
void KeyboardShortcutsSection::saveHotkey() {
    if (isInitializing_) {
        return;
    }
    conflictInfo_ = HotkeyConflictDetector::knownConflicts().lookup(hotkeyString_);
    updateConflictBanner();
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setObject(QLatin1String(HotkeyManager::stringDefaultsKey), hotkeyString_);
    defaults.setInteger(QLatin1String(HotkeyManager::keyCodeDefaultsKey), hotkeyKeyCode_);
    defaults.setInteger(QLatin1String(HotkeyManager::modifiersDefaultsKey), hotkeyModifiers_);
    // Posted after all three values are written, so an observer that reads the defaults gets the
    // whole new combination and not a mix of old and new.
    NotificationCenter::defaultCenter().post(QLatin1String(HotkeyManager::updateNotification));
}

// The picker is set before the early return, so it is brought in line even when the field already
// holds the corner, as when a disabled corner is loaded over the disabled default.
void KeyboardShortcutsSection::setHotCornerPosition(HotCorner corner) {
    hotCornerPicker_->setIndexSilently(indexOf(hotCornerOptions(), corner));
    if (corner == hotCornerPosition_) {
        return;
    }
    hotCornerPosition_ = corner;
    updateNotices();
    applyHotCorner(corner);
}

// Works like setHotCornerPosition. The early return also spares the monitor: picking the count
// already in force does not reach setFingerCount, so the helper is not restarted.
void KeyboardShortcutsSection::setPinchFingerCount(PinchFingerCount count) {
    pinchPicker_->setIndexSilently(indexOf(pinchOptions(), count));
    if (count == pinchFingerCount_) {
        return;
    }
    pinchFingerCount_ = count;
    updateNotices();
    applyPinchFingerCount(count);
}

void KeyboardShortcutsSection::applyHotCorner(HotCorner corner) {
    if (isInitializing_) {
        return;
    }
    hotCornerMonitor_.setCorner(corner);
}

void KeyboardShortcutsSection::applyPinchFingerCount(PinchFingerCount count) {
    if (isInitializing_) {
        return;
    }
    UserDefaults::standard().setInteger(QLatin1String(pinchDefaultsKey), rawValue(count));
    // The monitor restarts its helper for every count it is given.
    pinchGestureMonitor_.setFingerCount(count);
}

// Draws what conflictInfo_ holds, so the lookup has to come first. Tint, symbol, title and detail
// are all set before show(), so the banner does not appear with the content of an earlier
// conflict.
void KeyboardShortcutsSection::updateConflictBanner() {
    if (!conflictInfo_) {
        conflictBanner_->hide();
        return;
    }
    const QColor color = severityColor(conflictInfo_->severity);
    conflictBanner_->setTint(color);
    setSymbol(conflictSymbol_, severitySymbol(conflictInfo_->severity), 13, color);
    OnboardingStyle::setTextColor(conflictTitle_, color);
    conflictDetail_->setArguments({conflictInfo_->application, conflictInfo_->function});
    conflictBanner_->show();
}

// A notice appears when its feature is on and its own monitor lacks the permission. Without the
// permission, a disabled corner shows nothing; choosing a corner brings up the notice, and the
// permission signal takes it away again.
void KeyboardShortcutsSection::updateNotices() {
    hotCornerNotice_->setVisible(!hotCornerMonitor_.hasAccessibilityPermission() &&
                                 hotCornerPosition_ != HotCorner::disabled);
    pinchNotice_->setVisible(pinchFingerCount_ != PinchFingerCount::disabled &&
                             !pinchGestureMonitor_.hasAccessibilityPermission());
}

} // namespace mosaro

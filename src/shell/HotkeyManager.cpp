/*
 * Keeps one system-wide hot key in step with the user defaults and toggles the grid when it is
 * pressed. Stored numbers are checked by storedValue, completed by resolve and then registered,
 * and storedHotkey uses the same path so that the settings show the combination that registration
 * would use. The reference, the combination and the registrar are set together on success and
 * cleared together before each new attempt. Watching for changes does not register anything by
 * itself, so registerHotkey must also be called once at the start.
 */
#include "shell/HotkeyManager.h"

#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "settings/MosaroLogger.h"
#include "shell/HotkeyNotation.h"
#include "shell/ShellBridge.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace mosaro {

// The codes are scattered (F1 is 122, F17 is 64) with other keys between them, so a range test
// would not do.
bool isFunctionKey(quint32 keyCode) {
    static constexpr std::array<quint32, 19> functionKeys{122, 120, 99,  118, 96,  97,  98, 100, 101, 109,
                                                          103, 111, 105, 107, 113, 106, 64, 79,  80};
    return std::find(functionKeys.begin(), functionKeys.end(), keyCode) != functionKeys.end();
}

HotkeyManager::HotkeyManager(std::shared_ptr<GlobalHotKey> hotKeys, QObject* parent)
    : QObject(parent), hotKeys_(std::move(hotKeys)) {}

// The reference goes back to the registrar that issued it. Calling hotKeys() here would ask for
// the shared one again, which need not be the same object.
HotkeyManager::~HotkeyManager() {
    if (currentHotKeyRef_ && registeredWith_) {
        registeredWith_->unregisterHotKey(*currentHotKeyRef_);
    }
}

HotkeyManager& HotkeyManager::shared() {
    static auto* instance = new HotkeyManager; // lives until exit
    return *instance;
}

std::shared_ptr<GlobalHotKey> HotkeyManager::hotKeys() const {
    return hotKeys_ ? hotKeys_ : GlobalHotKey::shared();
}

// Numbers pass only if they fit 32 unsigned bits exactly: 19 and 19.0 give 19, while -1, 19.5 and
// 4294967296 give nothing. A string such as "19" or a boolean falls to the default case and counts
// as missing.
std::optional<quint32> HotkeyManager::storedValue(const UserDefaults& defaults, const char* key) {
    const auto stored = defaults.object(QLatin1String(key));
    if (!stored) {
        return std::nullopt;
    }
    constexpr double maxValue = double(std::numeric_limits<quint32>::max());
    switch (stored->metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong: {
        const qint64 value = stored->toLongLong();
        return value >= 0 && value <= qint64(std::numeric_limits<quint32>::max())
                   ? std::optional(quint32(value))
                   : std::nullopt;
    }
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
        const quint64 value = stored->toULongLong();
        return value <= std::numeric_limits<quint32>::max() ? std::optional(quint32(value)) : std::nullopt;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double value = stored->toDouble();
        // The range is tested before the cast, since converting a double that does not fit to an
        // unsigned integer is undefined.
        return std::isfinite(value) && value >= 0 && value <= maxValue && std::floor(value) == value
                   ? std::optional(quint32(value))
                   : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Stored modifiers of 0 are treated like missing ones. Key code 122 (F1) with 0 stays without
// modifiers, key code 0 (the A key) with 0 gets 768, and nothing stored at all gives 19 with 768.
HotkeyManager::Combination HotkeyManager::resolve(std::optional<quint32> storedKeyCode,
                                                  std::optional<quint32> storedModifiers) {
    Combination combination;
    combination.keyCode = storedKeyCode.value_or(defaultKeyCode);
    if (storedModifiers && *storedModifiers != 0) {
        combination.modifiers = *storedModifiers;
    } else {
        // Only a function key may go without modifiers.
        combination.modifiers = storedKeyCode && isFunctionKey(*storedKeyCode) ? 0 : defaultModifiers;
    }
    return combination;
}

HotkeyManager::Combination HotkeyManager::storedCombination(const UserDefaults& defaults) {
    return resolve(storedValue(defaults, keyCodeDefaultsKey), storedValue(defaults, modifiersDefaultsKey));
}

HotkeyManager::StoredHotkey HotkeyManager::storedHotkey(const UserDefaults& defaults) {
    StoredHotkey hotkey{HotkeyNotation::defaultDisplayString(), storedCombination(defaults)};
    if (!storedValue(defaults, keyCodeDefaultsKey)) {
        return hotkey;
    }
    // An empty stored text counts as none, and the text is then built from the combination: key
    // code 0 with 768 becomes "⇧⌘A".
    if (const auto text = defaults.string(QLatin1String(stringDefaultsKey)); text && !text->isEmpty()) {
        hotkey.displayString = *text;
        return hotkey;
    }
    hotkey.displayString.clear();
    for (const HotkeyNotation::Modifier& modifier : HotkeyNotation::modifiers()) {
        if (hotkey.combination.modifiers & modifier.carbonBit) {
            hotkey.displayString += modifier.symbol;
        }
    }
    hotkey.displayString += HotkeyNotation::keyName(hotkey.combination.keyCode);
    return hotkey;
}

// The old key is released first, so a failed registration leaves no hot key active and the three
// fields empty.
void HotkeyManager::registerHotkey() {
    if (currentHotKeyRef_) {
        if (registeredWith_) {
            registeredWith_->unregisterHotKey(*currentHotKeyRef_);
        }
        currentHotKeyRef_.reset();
        registered_.reset();
        registeredWith_.reset();
    }
    const Combination combination = storedCombination(UserDefaults::standard());
    // Held in a local so that the registration, the handler and registeredWith_ all refer to one
    // registrar.
    const auto target = hotKeys();
    GlobalHotKey::HotKeyRef ref = 0;
    const int status = target->registerHotKey(combination.keyCode, combination.modifiers, hotKeyID, &ref);
    if (status != GlobalHotKey::noErr) {
        qCCritical(MosaroLogger::hotkey(), "Failed to register global hotkey: %d", status);
        return;
    }
    currentHotKeyRef_ = ref;
    registered_ = combination;
    registeredWith_ = target;
    QPointer<HotkeyManager> self(this);
    target->installPressedHandler([self](GlobalHotKey::HotKeyID id) {
        if (id.id != hotKeyID.id) {
            return; // the signature is not compared
        }
        // The press is handled later on the main queue. The manager may be destroyed before the
        // block runs, hence the guarded pointer.
        MainQueue::async([self] {
            if (self) {
                self->handleHotkeyPressed();
            }
        });
    });
    qCInfo(MosaroLogger::hotkey(), "Global hotkey registered with keyCode: %u, modifiers: %u",
           combination.keyCode, combination.modifiers);
}

void HotkeyManager::observeHotkeyChanges() {
    // A second observer would register the key twice for each notification.
    if (observing_) {
        return;
    }
    observing_ = true;
    QPointer<HotkeyManager> self(this);
    NotificationCenter::defaultCenter().addObserver(QLatin1String(updateNotification), this,
                                                    [self](const Notification&) {
                                                        if (self) {
                                                            self->registerHotkey();
                                                        }
                                                    });
}

// Visibility is read from the shell at each press, so the toggle stays right when the grid was
// opened or closed by other means.
void HotkeyManager::handleHotkeyPressed() {
    const auto shell = ShellBridge::shared();
    if (shell->isGridVisible()) {
        qCInfo(MosaroLogger::hotkey(), "Global hotkey triggered - hiding Mosaro");
        shell->hideWindow(QStringLiteral("hotkey"), true);
    } else {
        qCInfo(MosaroLogger::hotkey(), "Global hotkey triggered - showing Mosaro");
        shell->showWindow(true, QStringLiteral("hotkey"));
    }
}

} // namespace mosaro

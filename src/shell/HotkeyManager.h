#pragma once

// The global hot key: reads the stored combination, registers it (replacing
// the one before), re-registers on "UpdateGlobalHotkey", and turns each
// press into a hide or show of the grid with the trigger "hotkey".
//
// A stored key code of 0 is the A key; only a missing value (or one outside
// the unsigned 32-bit range) falls back to the "2" key.

#include "platform/GlobalHotKey.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

namespace mosaro {

class UserDefaults;

// The 19 key codes of F1 to F19.
bool isFunctionKey(quint32 keyCode);

class HotkeyManager : public QObject {
    Q_OBJECT
public:
    static constexpr const char* keyCodeDefaultsKey = "Mosaro.HotkeyKeyCode";
    static constexpr const char* modifiersDefaultsKey = "Mosaro.HotkeyModifiers";
    static constexpr const char* stringDefaultsKey = "Mosaro.HotkeyString";
    static constexpr const char* updateNotification = "UpdateGlobalHotkey";
    static constexpr quint32 defaultKeyCode = 19;    // "2"
    static constexpr quint32 defaultModifiers = 768; // Command + Shift
    static constexpr GlobalHotKey::HotKeyID hotKeyID{GlobalHotKey::fourCharCode("LRKY"), 1};

    struct Combination {
        quint32 keyCode = defaultKeyCode;
        quint32 modifiers = defaultModifiers;
        friend bool operator==(const Combination&, const Combination&) = default;
    };

    // hotKeys: where to register; nothing takes GlobalHotKey::shared().
    explicit HotkeyManager(std::shared_ptr<GlobalHotKey> hotKeys = nullptr, QObject* parent = nullptr);
    ~HotkeyManager() override;

    // The one manager of the process.
    static HotkeyManager& shared();

    virtual void registerHotkey();
    virtual void observeHotkeyChanges();
    void handleHotkeyPressed();

    std::optional<GlobalHotKey::HotKeyRef> currentHotKeyRef() const { return currentHotKeyRef_; }
    std::optional<Combination> registeredCombination() const { return registered_; }

    // A stored integer as an unsigned 32-bit value; nothing when it is
    // missing, not a number or out of range.
    static std::optional<quint32> storedValue(const UserDefaults& defaults, const char* key);
    // The combination to register for what is stored.
    static Combination resolve(std::optional<quint32> storedKeyCode, std::optional<quint32> storedModifiers);
    static Combination storedCombination(const UserDefaults& defaults);

    // The stored hot key as every reader takes it: the combination that is
    // registered and the text shown for it. Without a stored key code that
    // is "⌘⇧2"; with one (0 is the A key), the stored text, or when none is
    // stored, the combination written out.
    struct StoredHotkey {
        QString displayString;
        Combination combination;
    };
    static StoredHotkey storedHotkey(const UserDefaults& defaults);

private:
    std::shared_ptr<GlobalHotKey> hotKeys() const;

    std::shared_ptr<GlobalHotKey> hotKeys_;
    std::shared_ptr<GlobalHotKey> registeredWith_;
    std::optional<GlobalHotKey::HotKeyRef> currentHotKeyRef_;
    std::optional<Combination> registered_;
    bool observing_ = false;
};

} // namespace mosaro

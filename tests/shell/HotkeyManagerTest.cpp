// The global hot key: what the stored values register, re-registration and
// what a press does.

#include "ShellFakes.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "shell/HotkeyManager.h"
#include "support/RecordingShellBridge.h"

#include <gtest/gtest.h>

#include <limits>

using namespace mosaro;
using namespace mosaro::test;

namespace {

using RecordingBridge = RecordingShellBridge;

// Runs HotkeyManager against the hotKeys fake that the base fixture supplies. A test stores a key
// code and a Carbon modifier mask in the user defaults, then calls registerHotkey() or posts the
// change notification, and reads the outcome from the fake's active and history lists. Presses are
// injected through the fake and show up at the recording bridge once the main queue has been
// drained. The manager is a fixture member, so each test starts with a new one.
class HotkeyManagerTest : public ShellTest {
protected:
    // Writes the two values and nothing more. The manager picks them up at the next
    // registerHotkey() or change notification.
    void storeCombination(const QVariant& keyCode, const QVariant& modifiers) {
        UserDefaults& d = UserDefaults::standard();
        d.setObject(QLatin1String(HotkeyManager::keyCodeDefaultsKey), keyCode);
        d.setObject(QLatin1String(HotkeyManager::modifiersDefaultsKey), modifiers);
    }

    // The base part of the fixture is constructed before this member, so hotKeys can be handed
    // over in the initializer.
    HotkeyManager manager{hotKeys};
};

TEST(HotkeyFunctionKeys, ExactlyTheNineteenFunctionKeyCodes) {
    const quint32 functionKeys[] = {122, 120, 99,  118, 96,  97,  98, 100, 101, 109,
                                    103, 111, 105, 107, 113, 106, 64, 79,  80};
    int count = 0;
    // Sweeping 0 to 255 also checks the codes that must be refused, not just the nineteen that are
    // listed.
    for (quint32 code = 0; code < 256; ++code) {
        const bool expected =
            std::find(std::begin(functionKeys), std::end(functionKeys), code) != std::end(functionKeys);
        EXPECT_EQ(isFunctionKey(code), expected) << code;
        // The bool adds 0 or 1. The total guards the list above as well: a code entered twice in
        // place of another would leave 18.
        count += isFunctionKey(code);
    }
    EXPECT_EQ(count, 19);
}

// The two values fall back separately. A missing or unusable key code becomes 19 while a stored
// mask of 256 is kept. A missing or zero mask becomes 768, which is Command 256 plus Shift 512,
// unless the key is a function key, which may stand alone with 0.
TEST_F(HotkeyManagerTest, StoredValuesResolveToTheRegisteredCombination) {
    // 4294967296, one past the largest quint32. The cast comes before the addition because in 32
    // bits the sum would wrap to 0, which is the valid code of the A key.
    const qint64 tooLarge = qint64(std::numeric_limits<quint32>::max()) + 1;
    struct Case {
        const char* name;
        QVariant keyCode; // invalid: not stored
        QVariant modifiers;
        quint32 expectedKey;
        quint32 expectedModifiers;
    };
    const Case cases[] = {
        {"nothing stored", {}, {}, 19, 768},
        {"key A (0) is a key, not unset", qint64(0), qint64(2048), 0, 2048},
        {"key A with no modifiers gets Command + Shift", qint64(0), qint64(0), 0, 768},
        {"F5 alone", qint64(96), qint64(0), 96, 0},
        {"F5 with modifiers missing", qint64(96), {}, 96, 0},
        {"a letter with no modifiers gets Command + Shift", qint64(14), qint64(0), 14, 768},
        {"stored modifiers are used as they are", qint64(14), qint64(4096 | 512), 14, 4096 | 512},
        {"also for a function key", qint64(122), qint64(256), 122, 256},
        {"key code out of range counts as missing", tooLarge, qint64(256), 19, 256},
        {"negative key code counts as missing", qint64(-5), qint64(256), 19, 256},
        {"modifiers out of range count as missing", qint64(14), tooLarge, 14, 768},
        {"a string is not a number", QStringLiteral("14"), qint64(256), 19, 256},
        {"a whole real number counts", 96.0, 0.0, 96, 0},
        {"a fractional real does not", 96.5, 256.0, 19, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults& d = UserDefaults::standard();
        // Both values are cleared first, so that a case which stores nothing does not inherit
        // those of the case before.
        d.remove(QLatin1String(HotkeyManager::keyCodeDefaultsKey));
        d.remove(QLatin1String(HotkeyManager::modifiersDefaultsKey));
        if (c.keyCode.isValid()) {
            d.setObject(QLatin1String(HotkeyManager::keyCodeDefaultsKey), c.keyCode);
        }
        if (c.modifiers.isValid()) {
            d.setObject(QLatin1String(HotkeyManager::modifiersDefaultsKey), c.modifiers);
        }
        // One manager serves the whole table. Each call replaces the registration of the previous
        // case, which is why exactly one is expected in force.
        manager.registerHotkey();
        ASSERT_EQ(hotKeys->active.size(), 1u);
        EXPECT_EQ(hotKeys->active.front().keyCode, c.expectedKey);
        EXPECT_EQ(hotKeys->active.front().modifiers, c.expectedModifiers);
        EXPECT_EQ(hotKeys->active.front().id,
                  (GlobalHotKey::HotKeyID{GlobalHotKey::fourCharCode("LRKY"), 1}));
    }
}

TEST_F(HotkeyManagerTest, TheIdentityIsLRKYAndOne) {
    // The four bytes are the ASCII codes of the letters, 4C for L, 52 for R, 4B for K and 59 for
    // Y, with the first letter in the highest byte.
    EXPECT_EQ(HotkeyManager::hotKeyID.signature, 0x4C524B59u);
    EXPECT_EQ(HotkeyManager::hotKeyID.id, 1u);
}

TEST_F(HotkeyManagerTest, ARegistrationReplacesTheOneBeforeSoOnlyOneIsInForce) {
    manager.registerHotkey();
    storeCombination(qint64(96), qint64(0));
    manager.registerHotkey();
    ASSERT_EQ(hotKeys->active.size(), 1u);
    EXPECT_EQ(hotKeys->active.front().keyCode, 96u);
    // The history counts both registrations, although just the second is still active.
    EXPECT_EQ(hotKeys->history.size(), 2u);
}

TEST_F(HotkeyManagerTest, AFailedRegistrationLeavesNoHotKeyAndALaterOneWorks) {
    manager.registerHotkey();
    // The failure is switched on after a successful registration, so there is an old hot key whose
    // removal can be observed.
    hotKeys->failWith = GlobalHotKey::eventHotKeyExistsErr;
    manager.registerHotkey();
    EXPECT_TRUE(hotKeys->active.empty()) << "the old one was removed first";
    EXPECT_FALSE(manager.currentHotKeyRef());
    hotKeys->failWith = GlobalHotKey::noErr;
    // A manager left without a hot key must still be able to register; the earlier failure is not
    // remembered.
    manager.registerHotkey();
    EXPECT_EQ(hotKeys->active.size(), 1u);
    EXPECT_TRUE(manager.currentHotKeyRef());
}

TEST_F(HotkeyManagerTest, TheChangeNotificationReRegistersWithTheNewValues) {
    manager.observeHotkeyChanges();
    manager.observeHotkeyChanges(); // once is enough
    manager.registerHotkey();
    storeCombination(qint64(0), qint64(4096));
    NotificationCenter::defaultCenter().post(QLatin1String(HotkeyManager::updateNotification));
    ASSERT_EQ(hotKeys->active.size(), 1u);
    EXPECT_EQ(hotKeys->active.front().keyCode, 0u);
    EXPECT_EQ(hotKeys->active.front().modifiers, 4096u);
    // One registration comes from the direct call and one from the notification. Storing the
    // values adds none, and a second observer would have made it three.
    EXPECT_EQ(hotKeys->history.size(), 2u);
}

TEST_F(HotkeyManagerTest, APressTogglesTheGridOnTheMainQueueAndOtherIdsAreIgnored) {
    auto bridge = std::make_shared<RecordingBridge>();
    ShellBridge::setShared(bridge);
    manager.registerHotkey();

    // This press has the right signature and the next one has none, but both carry id 2, so it is
    // the id that decides.
    hotKeys->press({GlobalHotKey::fourCharCode("LRKY"), 2});
    hotKeys->press({0, 2});
    MainQueue::drain();
    EXPECT_TRUE(bridge->calls.isEmpty());

    hotKeys->press({0, 1}); // the signature is not compared
    EXPECT_TRUE(bridge->calls.isEmpty()) << "handled on the main queue, not in the handler";
    // Drained before visible changes, so that the first press is handled while the grid counts as
    // hidden and asks for it to be shown. The second press then finds it visible and asks for it
    // to be hidden.
    MainQueue::drain();
    bridge->visible = true;
    hotKeys->press(HotkeyManager::hotKeyID);
    MainQueue::drain();
    EXPECT_EQ(bridge->calls, (QStringList{"show 1 hotkey", "hide hotkey 1"}));
}

TEST_F(HotkeyManagerTest, DestroyingTheManagerUnregistersItsHotKey) {
    {
        // The inner scope ends this manager's life before the last check. The fixture's own
        // manager registers nothing in this test, so the one active hot key belongs to this
        // object.
        HotkeyManager shortLived(hotKeys);
        shortLived.registerHotkey();
        EXPECT_EQ(hotKeys->active.size(), 1u);
    }
    EXPECT_TRUE(hotKeys->active.empty());
}

} // namespace

#pragma once

// A system-wide hot key: a key position with a modifier mask that reaches
// this process whichever application is in front. Registrations are
// identified by a reference; presses reach the one installed handler with
// the identity given at registration. The standard instance grabs the key on
// the X11 root window; tests install their own.

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace mosaro {

class GlobalHotKey {
public:
    // Who a registration belongs to: a four-character signature and an id.
    struct HotKeyID {
        quint32 signature = 0;
        quint32 id = 0;
        friend bool operator==(const HotKeyID&, const HotKeyID&) = default;
    };
    using HotKeyRef = quint64;
    using PressedHandler = std::function<void(HotKeyID)>;

    // Registration results, in the manner of the platform's status codes.
    static constexpr int noErr = 0;
    static constexpr int paramErr = -50;               // no such key position here
    static constexpr int eventHotKeyExistsErr = -9878; // another client holds it
    static constexpr int eventHotKeyInvalidErr = -9879;
    static constexpr int unavailableErr = -9870; // no X11 display

    // "LRKY" -> the ASCII bytes as one number, the first in the high byte.
    static constexpr quint32 fourCharCode(const char (&code)[5]) {
        return (quint32(quint8(code[0])) << 24) | (quint32(quint8(code[1])) << 16) |
               (quint32(quint8(code[2])) << 8) | quint32(quint8(code[3]));
    }

    virtual ~GlobalHotKey() = default;

    static std::shared_ptr<GlobalHotKey> shared();
    // nullptr puts the X11 one back.
    static void setShared(std::shared_ptr<GlobalHotKey> hotKey);

    // Registers the key position (a Mac virtual key code) with a Carbon
    // modifier mask; noErr and the new reference, or a failure status.
    virtual int registerHotKey(quint32 keyCode, quint32 modifiers, HotKeyID hotKeyId, HotKeyRef* ref) = 0;
    virtual int unregisterHotKey(HotKeyRef ref) = 0;

    // The handler every press goes to; installing one replaces the last.
    void installPressedHandler(PressedHandler handler);

protected:
    // Called by implementations on the main thread for each press.
    void deliverPress(HotKeyID hotKeyId);

private:
    std::mutex mutex_;
    PressedHandler handler_;
};

} // namespace mosaro

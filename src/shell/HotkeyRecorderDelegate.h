#pragma once

// Receives the combinations a hot-key recorder accepts.

#include <QString>

namespace mosaro {

class HotkeyRecorderDelegate {
public:
    virtual ~HotkeyRecorderDelegate() = default;
    virtual void didRecordHotkey(const QString& hotkey, quint32 keyCode, quint32 modifiers) = 0;
};

} // namespace mosaro

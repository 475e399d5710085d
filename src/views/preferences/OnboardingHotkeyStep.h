#pragma once

// The hot-key step of onboarding: a title, a subtitle and the recorder of
// the global hot key. It starts from what the user defaults hold when it is
// made; a recorded combination with a new display string is written to the
// three hot-key settings at once and the hot-key manager registers it again
// (no "UpdateGlobalHotkey" is posted).

#include <QString>
#include <QtWidgets/QWidget>

namespace mosaro {

class HotkeyManager;
class HotkeyRecorder;
class LanguageManager;

class OnboardingHotkeyStep : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingHotkeyStep(QWidget* parent = nullptr);
    OnboardingHotkeyStep(HotkeyManager& hotkeyManager, LanguageManager& languageManager,
                         QWidget* parent = nullptr);

    const QString& hotkeyString() const { return hotkeyString_; }
    quint32 hotkeyKeyCode() const { return hotkeyKeyCode_; }
    quint32 hotkeyModifiers() const { return hotkeyModifiers_; }
    HotkeyRecorder* recorder() const { return recorder_; }

    // Writes the three values and registers the hot key again.
    void saveHotkey();

private:
    void recorded(const QString& hotkey, quint32 keyCode, quint32 modifiers);

    HotkeyManager& hotkeyManager_;
    QString hotkeyString_;
    quint32 hotkeyKeyCode_ = 0;
    quint32 hotkeyModifiers_ = 0;
    HotkeyRecorder* recorder_ = nullptr;
};

} // namespace mosaro

#pragma once

// The activation tab of the preferences: the global hot key (with a warning
// when the combination is a known shortcut of the system or of common
// applications), the hot corner and the pinch finger count. Every change
// applies at once; what is read when the section appears is never written
// back, and changes in the first 0.1 s after appearing are ignored.

#include "settings/LanguageManager.h"
#include "shell/HotCornerMonitor.h"
#include "shell/HotkeyConflictDetector.h"
#include "shell/PinchGestureMonitor.h"

#include <QtWidgets/QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace mosaro {

class HotkeyRecorder;
class LocalizedPicker;
class ReactiveLocalizedText;
class TintedBox;

class KeyboardShortcutsSection : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* pinchDefaultsKey = "PinchFingerCount";
    static constexpr double initializingDelay = 0.1;

    explicit KeyboardShortcutsSection(
        QWidget* parent = nullptr, HotCornerMonitor& hotCornerMonitor = HotCornerMonitor::shared(),
        PinchGestureMonitor& pinchGestureMonitor = PinchGestureMonitor::shared(),
        LanguageManager& languageManager = LanguageManager::shared());

    // The pickers' options in display order, with their text keys.
    static const std::vector<std::pair<HotCorner, const char*>>& hotCornerOptions();
    static const std::vector<std::pair<PinchFingerCount, const char*>>& pinchOptions();

    const QString& hotkeyString() const { return hotkeyString_; }
    quint32 hotkeyKeyCode() const { return hotkeyKeyCode_; }
    quint32 hotkeyModifiers() const { return hotkeyModifiers_; }
    const std::optional<HotkeyConflictDetector::ConflictInfo>& conflictInfo() const { return conflictInfo_; }
    bool isInitializing() const { return isInitializing_; }
    HotCorner hotCornerPosition() const { return hotCornerPosition_; }
    PinchFingerCount pinchFingerCount() const { return pinchFingerCount_; }

    HotkeyRecorder* recorder() const { return recorder_; }
    LocalizedPicker* hotCornerPicker() const { return hotCornerPicker_; }
    LocalizedPicker* pinchPicker() const { return pinchPicker_; }
    // The banner and the two notices (hidden while they do not apply).
    TintedBox* conflictBanner() const { return conflictBanner_; }
    QLabel* conflictSymbol() const { return conflictSymbol_; }
    ReactiveLocalizedText* conflictDetail() const { return conflictDetail_; }
    TintedBox* hotCornerNotice() const { return hotCornerNotice_; }
    TintedBox* pinchNotice() const { return pinchNotice_; }
    QPushButton* hotCornerNoticeButton() const { return hotCornerNoticeButton_; }
    QPushButton* pinchNoticeButton() const { return pinchNoticeButton_; }

    void loadHotkey();
    void saveHotkey();
    void applyHotCorner(HotCorner corner);
    void applyPinchFingerCount(PinchFingerCount count);

    // Symbol name and colour of a severity.
    static QString severitySymbol(HotkeyConflictDetector::ConflictSeverity severity);
    static QColor severityColor(HotkeyConflictDetector::ConflictSeverity severity);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void appear();
    void setHotkeyString(const QString& hotkey);
    void setHotCornerPosition(HotCorner corner);
    void setPinchFingerCount(PinchFingerCount count);
    void updateConflictBanner();
    void updateNotices();
    TintedBox* accessibilityNotice(QPushButton** button, std::function<void()> request);

    HotCornerMonitor& hotCornerMonitor_;
    PinchGestureMonitor& pinchGestureMonitor_;
    LanguageManager& manager_;

    QString hotkeyString_;
    quint32 hotkeyKeyCode_ = 19;
    quint32 hotkeyModifiers_ = 0;
    std::optional<HotkeyConflictDetector::ConflictInfo> conflictInfo_;
    bool isInitializing_ = true;
    HotCorner hotCornerPosition_ = HotCorner::disabled;
    PinchFingerCount pinchFingerCount_ = PinchFingerCount::disabled;
    bool appeared_ = false;

    HotkeyRecorder* recorder_ = nullptr;
    LocalizedPicker* hotCornerPicker_ = nullptr;
    LocalizedPicker* pinchPicker_ = nullptr;
    TintedBox* conflictBanner_ = nullptr;
    QLabel* conflictSymbol_ = nullptr;
    ReactiveLocalizedText* conflictTitle_ = nullptr;
    ReactiveLocalizedText* conflictDetail_ = nullptr;
    TintedBox* hotCornerNotice_ = nullptr;
    TintedBox* pinchNotice_ = nullptr;
    QPushButton* hotCornerNoticeButton_ = nullptr;
    QPushButton* pinchNoticeButton_ = nullptr;
};

} // namespace mosaro

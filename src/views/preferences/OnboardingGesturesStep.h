#pragma once

// The onboarding step that picks a hot corner and a pinch finger count.
// It edits only the flow's two selections, through bindings; nothing is
// stored and no monitor changes until the flow completes.

#include "settings/LanguageManager.h"
#include "shell/HotCornerMonitor.h"
#include "shell/PinchGestureMonitor.h"

#include <QtWidgets/QWidget>

#include <functional>

class QComboBox;

namespace mosaro {

class OnboardingGesturesStep : public QWidget {
    Q_OBJECT
public:
    // A value owned elsewhere, read and written through two functions.
    template <typename T> struct Binding {
        std::function<T()> get;
        std::function<void(T)> set;
    };

    OnboardingGesturesStep(Binding<HotCorner> selectedHotCorner, Binding<PinchFingerCount> selectedPinch,
                           QWidget* parent = nullptr,
                           LanguageManager& languageManager = LanguageManager::shared());

    // The pickers' options in display order, with their text keys.
    static const std::vector<std::pair<HotCorner, const char*>>& hotCornerOptions();
    static const std::vector<std::pair<PinchFingerCount, const char*>>& pinchOptions();

    QComboBox* hotCornerPicker() const { return hotCornerPicker_; }
    QComboBox* pinchPicker() const { return pinchPicker_; }

private:
    void updateTexts();

    Binding<HotCorner> selectedHotCorner_;
    Binding<PinchFingerCount> selectedPinch_;
    LanguageManager& manager_;
    QComboBox* hotCornerPicker_;
    QComboBox* pinchPicker_;
};

} // namespace mosaro

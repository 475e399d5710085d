#pragma once

// The onboarding step shown when a hot corner or a pinch is chosen: both
// need the Accessibility permission. It says which gesture needs it, shows
// whether it is there, offers a button that asks for it, and checks once a
// second (on the dispatch clock) while it is on screen. When the permission
// arrives it brings the grid window back to the front, once. The check and
// the request go through the pinch monitor for either gesture.

#include "platform/Dispatch.h"
#include "settings/LanguageManager.h"

#include <QtWidgets/QWidget>

class QLabel;
class QPushButton;

namespace mosaro {

class PinchGestureMonitor;
class ReactiveLocalizedText;

class OnboardingAccessibilityStep : public QWidget {
    Q_OBJECT
public:
    static constexpr Seconds grantPollInterval = 1.0;
    static constexpr const char* grantedTrigger = "onboarding_accessibility_granted";

    OnboardingAccessibilityStep(bool hotCornerEnabled, bool pinchEnabled,
                                PinchGestureMonitor& pinchGestureMonitor, QWidget* parent = nullptr,
                                LanguageManager& languageManager = LanguageManager::shared());
    ~OnboardingAccessibilityStep() override;

    // The subtitle's key for the two choices.
    static const char* subtitleKey(bool hotCornerEnabled, bool pinchEnabled);

    // One tick of the poll.
    void checkGrant();
    void bringWindowForward();

    bool hasPermission() const;
    QPushButton* requestButton() const { return requestButton_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void schedulePoll();
    void updateStatus();

    bool hotCornerEnabled_;
    bool pinchEnabled_;
    PinchGestureMonitor& monitor_;
    bool appeared_ = false;
    WorkItemPtr grantPoll_;
    QWidget* statusCard_;
    QLabel* statusSymbol_;
    ReactiveLocalizedText* statusText_;
    QPushButton* requestButton_;
    QWidget* instructions_;
};

} // namespace mosaro
